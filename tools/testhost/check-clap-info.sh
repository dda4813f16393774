#!/usr/bin/env bash
# Has clap-info, an independent CLAP loader, load a .clap and checks what it prints: the plug-in's
# id and features, one stereo input and one stereo output port, and the seven parameters with their
# names, ranges and defaults, and the ten factory presets that its preset discovery lists. clap-info
# is built once from the read-only copy beside the project into <build folder>/clap-info; without
# that copy the check is skipped.
# Usage: check-clap-info.sh <build folder> <file.clap>
set -euo pipefail

[[ $# -eq 2 && -d "$1" && -f "$2" ]] || { echo "usage: check-clap-info.sh <build folder> <file.clap>" >&2; exit 2; }
build=$(cd "$1" && pwd)
clap=$2
root="$(cd "$(dirname "$0")/../.." && pwd)"
source="$(cd "$root/.." && pwd)/shared/clap-info"

if [[ ! -f "$source/CMakeLists.txt" ]]; then
    echo "clap-info check skipped: no clap-info beside the project ($source)"
    exit 0
fi

# A cross build's clap-info is built with the same toolchain, to load the .clap of its processor,
# and runs through the emulator that TARNWELL_EMULATOR names.
toolchain=$(sed -n 's/^CMAKE_TOOLCHAIN_FILE:[A-Z]*=//p' "$build/CMakeCache.txt")
read -r -a run_built <<< "${TARNWELL_EMULATOR:-}"

tools="$build/clap-info"

# clap-info includes <shlobj_core.h>, which MinGW's Windows headers do not split out of <shlobj.h>:
# for a Windows build, a header of that name in a folder of the build includes the whole.
flags=()
if grep -q '^set(CMAKE_SYSTEM_NAME Windows)' "${toolchain:-/dev/null}"; then
    mkdir -p "$tools/include"
    echo '#include <shlobj.h>' > "$tools/include/shlobj_core.h"
    flags=("-DCMAKE_CXX_FLAGS=-I$tools/include")
fi

if ! { cmake -S "$source" -B "$tools" -DCMAKE_BUILD_TYPE=Release ${toolchain:+"-DCMAKE_TOOLCHAIN_FILE=$toolchain"} "${flags[@]}" \
        && cmake --build "$tools" --target clap-info; } > "$build/clap-info-build.log" 2>&1; then
    tail -n 30 "$build/clap-info-build.log"
    echo "FAIL: building clap-info"
    exit 1
fi

program="$tools/clap-info"
[[ -f "$program.exe" ]] && program+=.exe

# Given by its name in its own folder: built for Windows, clap-info would read a path that begins
# with a slash as an option.
cd "$(dirname "$clap")"
clap="./$(basename "$clap")" # a bare name would send dlopen to the search path

# clap-info reports the plug-in and, when asked on its own, the presets that the .clap's preset
# discovery lists: one report of both.
json=$(jq -s '.[0] + {"preset-discovery": .[1]."preset-discovery"}' \
    <("${run_built[@]}" "$program" "$clap") <("${run_built[@]}" "$program" --preset-discovery "$clap"))

# Each line: a jq expression that must print true, @, and what it checks.
failures=0
while IFS='@' read -r expression meaning; do
    if [[ "$(jq -r "$expression" <<< "$json")" != true ]]; then
        echo "FAIL: $meaning"
        failures=$((failures + 1))
    fi
done <<'CHECKS'
.plugins[0].descriptor.id == "audio.orvane.tarnwelltubesaturation" @ the CLAP id
.plugins[0].descriptor.name == "Tarn Well Tube Saturation" and .plugins[0].descriptor.vendor == "Orvane" @ the name and vendor
(.plugins[0].descriptor.features | sort) == ["audio-effect", "distortion", "stereo"] @ the features audio-effect, distortion, stereo
.plugins[0].extensions."clap.audio-ports"."input-port-count" == 1 and .plugins[0].extensions."clap.audio-ports"."output-port-count" == 1 @ one input and one output port
[.plugins[0].extensions."clap.audio-ports"."input-ports"[0], .plugins[0].extensions."clap.audio-ports"."output-ports"[0]] | all(."channel-count" == 2 and ."port-type" == "stereo") @ both ports stereo
.plugins[0].extensions."clap.params"."param-count" == 7 @ seven parameters
[.plugins[0].extensions."clap.params"."param-info"[] | [.name, .values.min, .values.max, .values.default]] == [["Beauty", 0, 100, 0], ["Beauty Type", 0, 4, 0], ["Beauty Filter", 200, 10000, 10000], ["Beast", 0, 100, 0], ["Beast Type", 0, 4, 0], ["Beast Filter", 500, 8000, 8000], ["Output", -36, 0, 0]] @ the parameters' names, ranges and defaults
[."preset-discovery".providers[].locations[].presets[] | .load_key] == ["gentle-warmth", "tube-glow", "tape-glue", "beauty-alone", "beast-alone", "both-stages", "bass-thickener", "hard-drive", "lo-fi-crunch", "dark-fuzz"] and all(."preset-discovery".providers[].locations[].presets[]; .plugin_ids == [{"abi": "clap", "id": "audio.orvane.tarnwelltubesaturation"}]) @ the ten factory presets through preset discovery, by id, for this plug-in
CHECKS

if [[ $failures -ne 0 ]]; then
    echo "clap-info printed:"
    echo "$json"
    exit 1
fi
echo "PASS: clap-info loads $(basename "$clap") and shows its id, features, ports, parameters and factory presets"
