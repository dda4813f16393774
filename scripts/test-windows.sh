#!/usr/bin/env bash
# Runs the Windows build's tests under Wine (scripts/build-windows.sh builds them, and is run here
# first when build-windows/ has no build yet). By default a named subset that takes a few minutes:
# exactness against the literal chain, faults and bounds, the tone filters, state, the parameters,
# the allocation counter's real-time checks, the renderer with its batches and streams, the picture
# guide, the test hosts and clap-info with the VST3 and the CLAP, the VST3 SDK's validator, the zip
# and the installer, and the check that no aligned wide move is left on the stack; --all runs every
# test. Then it compares the renders, states and presets with the Linux build in build/
# (scripts/compare-builds.sh). Windows always has a desktop, and Wine's is an X display:
# without one, the tests run on a virtual display of their own.
# Usage: scripts/test-windows.sh [--all]
# Environment: TARNWELL_JOBS (default: the number of cores) builds and tests that many at once.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

# The subset: the unit tests of these groups, these ctest tests, and the VST3 validator's.
subset_groups=(Exactness Faults Bounds ToneFilters StatePersistence ParameterSet RealtimeSafety
               TarnwellRender TarnwellState TarnwellParams TarnwellBatch TarnwellStreams TarnwellCommands)
subset_tests=(testhost.vst3 testhost.clap testhost.clap-info GuideIsCurrent package.windows
              WindowsBinariesKeepNoAlignedWideMovesOnTheStack)

case "${1:-}" in
    "") all=false ;;
    --all) all=true ;;
    *) echo "usage: scripts/test-windows.sh [--all]" >&2; exit 2 ;;
esac

jobs="${TARNWELL_JOBS:-$(nproc)}"
scripts/setup.sh --tests --windows
if [[ ! -f build-windows/CMakeCache.txt ]]; then
    scripts/build-windows.sh
fi
# Configuring again picks up what changed since the build; building brings every target up to date.
cmake build-windows > /dev/null
cmake --build build-windows --parallel "$jobs"

filter=()
if ! $all; then
    regex="^($(IFS='|'; echo "${subset_groups[*]}")|$(IFS='|'; echo "${subset_tests[*]}" | sed 's/\./\\./g'))(\\.|\$)|[Vv]alidator"
    filter=(-R "$regex")
fi

# The tests run in a Wine prefix of their own, on one display. Wine's desktop belongs to the prefix
# and keeps the display of the program that started it; a desktop left by the build's programs
# (which run without a display) or by an earlier run on a virtual display that has gone would fail
# every window, so the prefix's programs are ended before and after the run.
export WINEPREFIX="$root/build-windows/wine-tests"
end_wine() { wineserver -k 2> /dev/null || true; wineserver -w 2> /dev/null || true; }
end_wine
trap end_wine EXIT
# Made (the first time) and left with nothing running: the tests' first program starts its
# services and desktop on the tests' display.
WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" setarch "$(uname -m)" -R wineboot --init > /dev/null 2>&1
end_wine

run=(ctest --test-dir build-windows --output-on-failure --no-tests=error --parallel "$jobs" "${filter[@]}")
if [[ -n "${DISPLAY:-}" ]]; then
    "${run[@]}"
else
    xvfb-run -a -s "-screen 0 1280x1024x24" "${run[@]}"
fi

echo "== Windows against Linux: renders, states and presets"
if [[ -x build/tools/tarnwell/tarnwell && -f build/tools/crosscheck/libtarnwell_agreed_math.so ]]; then
    scripts/compare-builds.sh build build-windows
else
    echo "build/ holds no Linux build with its tests: run scripts/test.sh first, then scripts/compare-builds.sh build build-windows" >&2
    exit 1
fi
