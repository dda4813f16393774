#!/usr/bin/env bash
# Builds the Debian package tarn-well-tube-saturation_<version>_<arch>.deb from the Release build
# in build/ (against Debian's JUCE) and prints its path. Install it with
#   sudo apt install ./build/package/tarn-well-tube-saturation_<version>_<arch>.deb
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

scripts/setup.sh --package
scripts/configure.sh build
cmake --build build --parallel "$(nproc)" --target TarnWell_All tarnwell tarnwell_desktop_files
mkdir -p build/package
(cd build && umask 022 && cpack --config CPackConfig.cmake > package/cpack.log 2>&1) || {
    cat build/package/cpack.log >&2
    exit 1
}
sed -n 's/^CPack: - package: \(.*\.deb\) generated\.$/\1/p' build/package/cpack.log
