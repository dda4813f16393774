#!/usr/bin/env bash
# The VST3 SDK's validator, plain and extended, on a build's VST3 bundle, with the same verdict as
# scripts/validate.sh (scripts/vst3-validator-verdict.sh): exactly one failed test, the accepted
# finding, and nothing else amiss. The validator is built once with the build's own toolchain into
# <build folder>/vst3-validator (cmake/validators/vst3sdk), and runs through the emulator that
# TARNWELL_EMULATOR names. Native Linux builds run it from scripts/validate.sh beside pluginval;
# without the SDK beside the project the check is skipped.
# Usage: check-vst3-validator.sh <build folder> <bundle.vst3>
set -euo pipefail

[[ $# -eq 2 && -d "$1" && -d "$2" ]] || { echo "usage: check-vst3-validator.sh <build folder> <bundle.vst3>" >&2; exit 2; }
build=$(cd "$1" && pwd)
bundle=$2
root="$(cd "$(dirname "$0")/../.." && pwd)"
sdk="$(cd "$root/.." && pwd)/shared/vst3sdk-3.7.14"

if [[ ! -f "$sdk/CMakeLists.txt" ]]; then
    echo "VST3 validator skipped: no VST3 SDK beside the project ($sdk)"
    exit 0
fi

toolchain=$(sed -n 's/^CMAKE_TOOLCHAIN_FILE:[A-Z]*=//p' "$build/CMakeCache.txt")
read -r -a run_built <<< "${TARNWELL_EMULATOR:-}"

tools="$build/vst3-validator"
launcher=()
if [[ -x "$build/ccache-launcher" ]]; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER="$build/ccache-launcher" -DCMAKE_CXX_COMPILER_LAUNCHER="$build/ccache-launcher")
fi
if ! { cmake -S "$root/cmake/validators/vst3sdk" -B "$tools" -DCMAKE_BUILD_TYPE=Release -DTARNWELL_VST3SDK_DIR="$sdk" \
          ${toolchain:+"-DCMAKE_TOOLCHAIN_FILE=$toolchain"} "${launcher[@]}" \
        && cmake --build "$tools" --target validator; } > "$build/vst3-validator-build.log" 2>&1; then
    tail -n 30 "$build/vst3-validator-build.log"
    echo "FAIL: building the VST3 validator"
    exit 1
fi
validator="$tools/bin/validator"
[[ -f "$validator.exe" ]] && validator+=.exe

# shellcheck source=scripts/vst3-validator-verdict.sh
source "$root/scripts/vst3-validator-verdict.sh"
failures=0
mkdir -p "$build/validation"

for mode in "" -extended; do
    log="$build/validation/vst3-validator$mode.txt"
    flags=()
    [[ "$mode" == -extended ]] && flags=(-e)
    "${run_built[@]}" "$validator" "${flags[@]}" "$bundle" > "$log" 2>&1 || true
    vst3_validator_verdict "$log" "${flags[@]}" || failures=$((failures + 1))
done
exit $((failures > 0))
