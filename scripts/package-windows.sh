#!/usr/bin/env bash
# Builds for 64-bit Windows (scripts/build-windows.sh) and makes the two Windows packages from that
# build, printing their paths:
#   build-windows/packages/tarn-well-tube-saturation-<version>-windows-x64.zip        to unpack by hand
#   build-windows/packages/tarn-well-tube-saturation-<version>-windows-x64-setup.exe  the installer
# Both hold the VST3, the CLAP, the Standalone app, tarnwell.exe, the factory presets and the
# licences; the zip also a text on where each goes. The files carry the last commit's time (or
# SOURCE_DATE_EPOCH's), so the same sources make the same zip.
# Usage: scripts/package-windows.sh [extra cmake options for scripts/build-windows.sh...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

scripts/build-windows.sh --plugins "$@"
cmake --build build-windows --parallel "${TARNWELL_JOBS:-$(nproc)}" --target TarnWell_WindowsPackages > build-windows/packages.log 2>&1 || {
    cat build-windows/packages.log >&2
    exit 1
}
grep -E '^/.*\.(zip|exe)$' build-windows/packages.log
