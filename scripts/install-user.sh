#!/usr/bin/env bash
# Installs the plug-ins for the current user only: VST3 into ~/.vst3, LV2 into ~/.lv2, the
# Standalone app and tarnwell into ~/.local/bin.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release \
      -DTARNWELL_VST3_INSTALL_DIR="$HOME/.vst3" -DTARNWELL_LV2_INSTALL_DIR="$HOME/.lv2"
cmake --build build --parallel "$(nproc)"
cmake --install build --prefix "$HOME/.local"
