#!/usr/bin/env bash
# Cross-builds everything for 64-bit ARM Linux (Raspberry Pi 4 and 5, Asahi Linux, LV2 boards)
# into build-arm64/ against Debian's JUCE: the VST3 (Contents/aarch64-linux), LV2 and Standalone
# plug-ins, tarnwell, the test programs, and the arm64 Debian package in build-arm64/package/.
# Installs what it needs first (Debian's arm64 architecture, the cross compilers, qemu-user and
# the arm64 libraries). Programs that the build runs (the LV2 manifest writer, the presets and
# icon writers, tarnwell for its manual page) run under qemu-user; the framework's own helper
# runs natively. scripts/test-arm64.sh then runs the tests under qemu.
# Usage: scripts/build-arm64.sh [extra cmake options...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

scripts/setup.sh --package --arm64

# Debian's framework package keeps its CMake files in the build machine's multiarch folder, where
# a search for arm64 packages does not look.
juce_config="$(dpkg -L juce-modules-source | grep '/JUCEConfig\.cmake$' | head -n 1)"

scripts/configure.sh build-arm64 \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/aarch64-linux-gnu.cmake" \
    -DJUCE_DIR="$(dirname "$juce_config")" \
    -DTARNWELL_BUILD_BENCHMARK=OFF "$@"
cmake --build build-arm64 --parallel "$(nproc)"

(cd build-arm64 && cpack --config CPackConfig.cmake > /dev/null)

echo
echo "Built for arm64:"
find build-arm64/TarnWell_artefacts/Release -maxdepth 2 \( -name '*.vst3' -o -name '*.lv2' -o -type f -perm -u+x \) -print
echo build-arm64/tools/tarnwell/tarnwell
ls build-arm64/package/*.deb
