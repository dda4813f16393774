#!/usr/bin/env bash
# Installs the plug-ins for the current user only: VST3 into ~/.vst3, LV2 into ~/.lv2, CLAP into
# ~/.clap, the factory presets into ~/.vst3/presets and beside the LV2 bundle, the Standalone app
# and tarnwell into ~/.local/bin, with the app's menu entry and icon and the manual pages below
# ~/.local/share.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

scripts/setup.sh
scripts/configure.sh build -DTARNWELL_VST3_INSTALL_DIR="$HOME/.vst3" -DTARNWELL_LV2_INSTALL_DIR="$HOME/.lv2" \
    -DTARNWELL_CLAP_INSTALL_DIR="$HOME/.clap" -DTARNWELL_VST3_PRESET_INSTALL_DIR="$HOME/.vst3/presets"
# The user's folders hold for this install only: build/ goes back to the system-wide defaults.
trap 'cmake -S . -B build -UTARNWELL_VST3_INSTALL_DIR -UTARNWELL_LV2_INSTALL_DIR -UTARNWELL_CLAP_INSTALL_DIR -UTARNWELL_VST3_PRESET_INSTALL_DIR > /dev/null' EXIT
cmake --build build --parallel "$(nproc)" --target TarnWell_All TarnWell_CLAP TarnWell_Presets tarnwell tarnwell_desktop_files
for component in plugins tools desktop; do
    cmake --install build --prefix "$HOME/.local" --component "$component"
done
