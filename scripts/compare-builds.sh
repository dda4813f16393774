#!/usr/bin/env bash
# Checks two builds of the project against each other (for example one against Debian's JUCE and
# one against JUCE 8): the renderer gives the same audio to the bit, and each build restores the
# states that the other saves.
# Usage: scripts/compare-builds.sh BUILD_A BUILD_B
set -euo pipefail

if [[ $# -ne 2 ]]; then
    echo "usage: $0 BUILD_A BUILD_B" >&2
    exit 2
fi

tool_a="$1/tools/tarnwell/tarnwell"
tool_b="$2/tools/tarnwell/tarnwell"
for tool in "$tool_a" "$tool_b"; do
    [[ -x "$tool" ]] || { echo "no renderer at $tool" >&2; exit 1; }
done

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
failures=0

same() {
    if cmp -s "$1" "$2"; then
        echo "same: $3"
    else
        echo "DIFFERENT: $3 ($1, $2)" >&2
        failures=$((failures + 1))
    fi
}

# The demo renders a few seconds of music through each of its named settings.
"$tool_a" demo "$scratch/a" > /dev/null
"$tool_b" demo "$scratch/b" > /dev/null
for wav in "$scratch"/a/*.wav; do
    same "$wav" "$scratch/b/${wav##*/}" "demo ${wav##*/}"
done

# One setting with every stage and filter engaged, saved by each build and rendered by each build
# from both states.
settings=(--set beauty=62.5 --set beautyType=D --set "beautyFilter=3150 Hz" --set beast=41.25
          --set beastType=Y --set "beastFilter=2200 Hz" --set output=-4.5)
"$tool_a" state "${settings[@]}" "$scratch/a.state" > /dev/null
"$tool_b" state "${settings[@]}" "$scratch/b.state" > /dev/null

for build in a b; do
    tool="tool_$build"
    for state in a b; do
        "${!tool}" render "$scratch/a/input.wav" "$scratch/$build-from-$state.wav" --state "$scratch/$state.state" --quiet > /dev/null
    done
done
"$tool_a" render "$scratch/a/input.wav" "$scratch/a-from-settings.wav" "${settings[@]}" --quiet > /dev/null
for render in b-from-b a-from-b b-from-a; do
    same "$scratch/a-from-a.wav" "$scratch/$render.wav" "build ${render%%-*} rendering the state saved by build ${render##*-}"
done
same "$scratch/a-from-a.wav" "$scratch/a-from-settings.wav" "a saved state renders as its settings"

# Oversampled, the same setting runs between filters that each build designs with its framework.
for build in a b; do
    tool="tool_$build"
    "${!tool}" render "$scratch/a/input.wav" "$scratch/$build-8x.wav" "${settings[@]}" --oversample 8 --quiet > /dev/null
done
same "$scratch/a-8x.wav" "$scratch/b-8x.wav" "the setting rendered with --oversample 8"

if (( failures > 0 )); then
    echo "$failures comparisons differ" >&2
    exit 1
fi
echo "Both builds give the same bits and read each other's states."
