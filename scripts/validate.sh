#!/usr/bin/env bash
# Runs the validators that plug-in developers trust on the built bundles: pluginval at strictness
# level 10 (with its editor tests, under Xvfb) on the VST3 and LV2 bundles, and the VST3 SDK's
# validator, plain and extended, on the VST3 bundle. Both validators are built once from the
# read-only copies in ../shared (pluginval against the JUCE 8 checkout there) into
# build/validators, and reused by later runs.
#
# Usage: scripts/validate.sh [BUILD_DIR...]      (default: build)
# Environment: PLUGINVAL_SEED (default 0x2a) seeds pluginval's random tests and test order.
# Logs: <BUILD_DIR>/validation/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
jobs="$(nproc)"

shared="$(cd "$root/.." && pwd)/shared"
if [[ ! -f "$shared/pluginval-1.0.3/CMakeLists.txt" || ! -f "$shared/vst3sdk-3.7.14/CMakeLists.txt" \
      || ! -f "$shared/juce-8.0.12/CMakeLists.txt" ]]; then
    echo "Validators skipped: ../shared with pluginval-1.0.3, vst3sdk-3.7.14 and juce-8.0.12 is not beside the project"
    exit 0
fi

builds=("$@")
if (( ${#builds[@]} == 0 )); then
    builds=(build)
fi

tools="$root/build/validators"
seed="${PLUGINVAL_SEED:-0x2a}"

echo "== Building the validators (once) into $tools"
cmake -S cmake/validators -B "$tools/pluginval" -DCMAKE_BUILD_TYPE=Release -DTARNWELL_SHARED_DIR="$shared" > /dev/null
cmake --build "$tools/pluginval" --parallel "$jobs" --target pluginval MinimalLv2_LV2 > "$tools/pluginval-build.log" 2>&1 \
    || { tail -n 30 "$tools/pluginval-build.log"; exit 1; }
pluginval="$tools/pluginval/pluginval/pluginval_artefacts/Release/pluginval"
minimal_lv2="$tools/pluginval/MinimalLv2_artefacts/Release/LV2/Minimal LV2.lv2"

launcher=()
if [[ -x "$tools/pluginval/ccache-launcher" ]]; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER="$tools/pluginval/ccache-launcher"
              -DCMAKE_CXX_COMPILER_LAUNCHER="$tools/pluginval/ccache-launcher")
fi
cmake -S "$shared/vst3sdk-3.7.14" -B "$tools/vst3sdk" -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" \
      -DSMTG_ENABLE_VST3_PLUGIN_EXAMPLES=OFF -DSMTG_ENABLE_VST3_HOSTING_EXAMPLES=OFF \
      -DSMTG_ENABLE_VSTGUI_SUPPORT=OFF -DSMTG_RUN_VST_VALIDATOR=OFF > /dev/null
cmake --build "$tools/vst3sdk" --parallel "$jobs" --target validator > "$tools/vst3sdk-build.log" 2>&1 \
    || { tail -n 30 "$tools/vst3sdk-build.log"; exit 1; }
validator="$tools/vst3sdk/bin/Release/validator"

# The framework's LV2 host keeps its own copy of every parameter and learns the plug-in's values
# only from messages that the plug-in sends while it processes audio. pluginval's "Plugin state
# restoration" test sets a value, restores a state and reads the value back with no audio in
# between, so any plug-in on the framework's LV2 wrapper fails it whenever an earlier test left
# the host's copy out of step; the default order happens to leave it in step. The LV2 bundle runs
# in the default order (docs/testing.md, "Validators").
run_pluginval() {
    local format="$1" bundle="$2" logs="$3"
    local order=(--randomise)
    [[ "$format" == lv2 ]] && order=()

    echo "pluginval, strictness 10, seed $seed, ${order[*]:-default order}: $bundle"
    if ! xvfb-run -a -s "-screen 0 1280x1024x24" "$pluginval" --strictness-level 10 --random-seed "$seed" \
            "${order[@]}" --output-dir "$logs" --timeout-ms 120000 --validate "$bundle" > "$logs/pluginval-$format.txt" 2>&1; then
        grep -E "^!!! |FAILED" "$logs/pluginval-$format.txt" | head -n 20 || true
        echo "FAIL: pluginval found faults in the $format bundle (log: $logs/pluginval-$format.txt)"
        return 1
    fi
    echo "pass: pluginval, $format"
}

# The same test on a minimal plug-in on the framework's own parameter state, in a random order:
# it must fail there too, and only there. Should the framework's LV2 host ever pass it, this says
# so, and the plug-in's LV2 bundle can run in a random order as well.
check_lv2_state_restoration_is_the_frameworks() {
    local logs="$1" log="$1/pluginval-minimal-lv2.txt"
    echo "pluginval, strictness 10, seed $seed, --randomise: the minimal LV2 plug-in"

    if xvfb-run -a -s "-screen 0 1280x1024x24" "$pluginval" --strictness-level 10 --random-seed "$seed" --randomise \
            --timeout-ms 120000 --validate "$minimal_lv2" > "$log" 2>&1; then
        echo "FAIL: the minimal LV2 plug-in now passes in a random order; run the LV2 bundle with --randomise too (scripts/validate.sh)"
        return 1
    fi

    if ! grep -qE '^!!! .* not restored on setStateInformation' "$log" \
        || grep -E '^!!! ' "$log" | grep -qv 'not restored on setStateInformation'; then
        grep -E '^!!! ' "$log" | head -n 20
        echo "FAIL: the minimal LV2 plug-in fails otherwise than in restoring its state (log: $log)"
        return 1
    fi
    echo "as expected: the framework's LV2 host fails the minimal plug-in's state restoration in a random order ($(grep -cE '^!!! ' "$log") parameters)"
}

# shellcheck source=scripts/vst3-validator-verdict.sh
source "$root/scripts/vst3-validator-verdict.sh"

run_vst3_validator() {
    local bundle="$1" logs="$2" mode="$3"
    local flags=() log="$logs/vst3-validator$mode.txt"
    [[ "$mode" == -extended ]] && flags=(-e)

    "$validator" "${flags[@]}" "$bundle" > "$log" 2>&1 || true
    vst3_validator_verdict "$log" "${flags[@]}"
}

failures=0
mkdir -p "$tools/logs"
check_lv2_state_restoration_is_the_frameworks "$tools/logs" || failures=$((failures + 1))

for build in "${builds[@]}"; do
    artefacts="$(cd "$build" && pwd)/TarnWell_artefacts/Release"
    logs="$(cd "$build" && pwd)/validation"
    rm -rf "$logs" && mkdir -p "$logs"
    vst3="$artefacts/VST3/Tarn Well Tube Saturation.vst3"
    lv2="$artefacts/LV2/Tarn Well Tube Saturation.lv2"
    echo "== Validating the bundles of $build"

    run_pluginval vst3 "$vst3" "$logs" || failures=$((failures + 1))
    run_pluginval lv2 "$lv2" "$logs" || failures=$((failures + 1))
    run_vst3_validator "$vst3" "$logs" "" || failures=$((failures + 1))
    run_vst3_validator "$vst3" "$logs" -extended || failures=$((failures + 1))
done

if (( failures > 0 )); then
    echo "$failures validator runs failed"
    exit 1
fi
echo "All validators passed."
