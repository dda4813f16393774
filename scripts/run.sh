#!/usr/bin/env bash
# The main job: builds the plug-ins and the command-line renderer, then renders the built-in
# demonstration through the plug-in's engine into demo-output/.
# Usage: scripts/run.sh [OUTDIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

scripts/setup.sh

scripts/configure.sh build
cmake --build build --parallel "$(nproc)" --target TarnWell_All TarnWell_CLAP tarnwell

echo
echo "Plug-ins built:"
find build/TarnWell_artefacts/Release -maxdepth 2 \( -name '*.vst3' -o -name '*.lv2' -o -name '*.component' -o -name '*.clap' -o -type f -perm -u+x \) -print

echo
build/tools/tarnwell/tarnwell demo "${1:-demo-output}"
