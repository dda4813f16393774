#!/usr/bin/env bash
# Runs the arm64 build's tests under qemu-user (scripts/build-arm64.sh builds them), then compares
# its renders, states and presets with the x86-64 build in build/ (scripts/compare-builds.sh).
# Emulation is slow, and the editor's timing tests are at its mercy, so by default this runs a
# named subset that covers exactness against the literal chain, state, the renderer, the presets
# and the bundles in the test host (about a third of the whole suite's time); --all runs every test.
# Usage: scripts/test-arm64.sh [--all]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

# The subset: the unit tests of these groups, and these ctest tests.
subset_groups=(Exactness Faults Bounds ToneFilters StatePersistence ParameterSet TarnwellRender TarnwellState
               TarnwellParams TarnwellBatch TarnwellStreams)
subset_tests=(testhost.vst3 testhost.lv2 testhost.clap testhost.lv2-metadata testhost.install package.deb GuideIsCurrent)

case "${1:-}" in
    "") all=false ;;
    --all) all=true ;;
    *) echo "usage: scripts/test-arm64.sh [--all]" >&2; exit 2 ;;
esac

scripts/setup.sh --tests --arm64
[[ -f build-arm64/CMakeCache.txt ]] || { echo "build-arm64 is not configured: run scripts/build-arm64.sh first" >&2; exit 1; }
# Configuring again picks up test tools installed since the build (xvfb-run for the editor checks).
cmake build-arm64 > /dev/null
cmake --build build-arm64 --parallel "$(nproc)"

if $all; then
    ctest --test-dir build-arm64 --output-on-failure --no-tests=error --parallel "$(nproc)"
else
    regex="^($(IFS='|'; echo "${subset_groups[*]}")|$(IFS='|'; echo "${subset_tests[*]}" | sed 's/\./\\./g'))(\\.|\$)"
    ctest --test-dir build-arm64 --output-on-failure --no-tests=error --parallel "$(nproc)" -R "$regex"
fi

echo "== arm64 against x86-64: renders, states and presets"
if [[ -x build/tools/tarnwell/tarnwell && -f build/tools/crosscheck/libtarnwell_agreed_tangent.so ]]; then
    scripts/compare-builds.sh build build-arm64
else
    echo "build/ holds no x86-64 build with its tests: run scripts/test.sh first, then scripts/compare-builds.sh build build-arm64" >&2
    exit 1
fi
