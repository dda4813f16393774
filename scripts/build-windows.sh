#!/usr/bin/env bash
# Cross-builds for 64-bit Windows into build-windows/ with MinGW-w64 against Debian's JUCE 7.0.5
# (JUCE 8 dropped MinGW): tarnwell.exe, the VST3 (Contents/x86_64-win), the CLAP, the Standalone
# app and the unit tests (GoogleTest built from Debian's sources with the same toolchain); scripts/test-windows.sh
# runs them under Wine. Installs what it needs first and builds the codecs for Windows
# (scripts/setup.sh --windows). Everything is linked statically, so the programs need only the
# DLLs that come with Windows. Programs that the build runs run under Wine; the framework's own
# helper runs natively.
# Usage: scripts/build-windows.sh [extra cmake options...]   (--plugins, once needed, is still taken)
# Environment: TARNWELL_JOBS (default: the number of cores) compiles that many files at once.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

# Every target is built: --plugins, which once added the plug-ins to tarnwell.exe, changes nothing.
if [[ "${1:-}" == --plugins ]]; then
    shift
fi

scripts/setup.sh --windows

# Debian's framework package keeps its CMake files in the build machine's multiarch folder.
juce_config="$(dpkg -L juce-modules-source | grep '/JUCEConfig\.cmake$' | head -n 1)"

# Wine makes its prefix the first time it runs: here, rather than in the middle of the build (with
# its memory laid out the same way every time, as cmake/toolchains/wine-run.sh explains).
WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" setarch "$(uname -m)" -R wineboot --init > /dev/null 2>&1

# No benchmark yet.
scripts/configure.sh build-windows \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/x86_64-w64-mingw32.cmake" \
    -DJUCE_DIR="$(dirname "$juce_config")" \
    -DTARNWELL_BUILD_TESTS=ON -DTARNWELL_BUILD_BENCHMARK=OFF "$@"
cmake --build build-windows --parallel "${TARNWELL_JOBS:-$(nproc)}"

echo
echo "Built for Windows:"
echo build-windows/tools/tarnwell/tarnwell.exe
echo build-windows/tests/tarnwell_tests.exe
find build-windows/TarnWell_artefacts/Release -maxdepth 2 \( -name '*.vst3' -o -name '*.clap' -o -name '*.exe' \) -print 2>/dev/null || true
