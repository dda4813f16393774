#!/usr/bin/env bash
# Checks two builds of the project against each other: one against Debian's JUCE and one against
# JUCE 8, or one for x86-64 and one for arm64 (run here through qemu-user). Both renderers must
# give the same audio to the bit: the demo with every factory preset, a setting with every stage
# and filter engaged saved as a state by each build and rendered by each from both states, the
# same setting with --oversample 8 and at 44.1 and 96 kHz; and each build must read the states
# that the other saves.
#
# Between builds for different processors one cause of difference is known and allowed: the C
# library's single-precision tangent, which the framework's tone-filter design calls, rounds some
# arguments differently on each processor. Wherever renders differ, the script reports by how
# much, then renders everything again on both builds with a tangent that agrees across
# processors preloaded (tools/crosscheck); those renders must be the same to the bit, which
# proves that the tangent is the only cause. Between builds for one processor nothing may differ.
# Usage: scripts/compare-builds.sh BUILD_A BUILD_B
set -euo pipefail

if [[ $# -ne 2 ]]; then
    echo "usage: $0 BUILD_A BUILD_B" >&2
    exit 2
fi

declare -A builds=([a]="$1" [b]="$2") processors emulators
for side in a b; do
    build=${builds[$side]}
    [[ -x "$build/tools/tarnwell/tarnwell" ]] || { echo "no renderer at $build/tools/tarnwell/tarnwell" >&2; exit 1; }
    [[ -f "$build/target-machine.sh" ]] || { echo "$build/target-machine.sh is missing: configure $build again" >&2; exit 1; }
    # shellcheck source=/dev/null
    processors[$side]=$(source "$build/target-machine.sh" && echo "$target_processor")
    # shellcheck source=/dev/null
    emulators[$side]=$(source "$build/target-machine.sh" && echo "$emulator")
done

cross=false
[[ "${processors[a]}" != "${processors[b]}" ]] && cross=true
if $cross; then
    for side in a b; do
        [[ -f "${builds[$side]}/tools/crosscheck/libtarnwell_agreed_tangent.so" ]] \
            || { echo "${builds[$side]} has no agreed tangent library: build it with the tests" >&2; exit 1; }
    done
fi

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
failures=0

# run SIDE MODE ARGS...: one build's tarnwell, through its emulator if it has one, with the C
# library's tangent (MODE plain) or the agreed one (MODE agreed).
run() {
    local side=$1 mode=$2
    shift 2
    local tool="${builds[$side]}/tools/tarnwell/tarnwell" emulator=()
    read -r -a emulator <<< "${emulators[$side]}"
    if [[ "$mode" == plain ]]; then
        "${emulator[@]}" "$tool" "$@"
    elif (( ${#emulator[@]} > 0 )); then
        # qemu-user passes the variable on to the emulated program, not to itself.
        "${emulator[@]}" -E "LD_PRELOAD=${builds[$side]}/tools/crosscheck/libtarnwell_agreed_tangent.so" "$tool" "$@"
    else
        LD_PRELOAD="${builds[$side]}/tools/crosscheck/libtarnwell_agreed_tangent.so" "$tool" "$@"
    fi
}

# A copy of a WAV file that claims another sample rate: the same samples, run at that rate.
with_rate() {
    local from=$1 to=$2 rate=$3 fmt align
    cp "$from" "$to"
    fmt=$(grep -obUa 'fmt ' "$to" | head -n 1 | cut -d: -f1)
    align=$(od -An -tu2 -j $((fmt + 20)) -N 2 "$to" | tr -d ' ')
    le32() { printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24 & 255)))"; }
    le32 "$rate" | dd of="$to" bs=1 seek=$((fmt + 12)) conv=notrunc status=none
    le32 $((rate * align)) | dd of="$to" bs=1 seek=$((fmt + 16)) conv=notrunc status=none
}

# One setting with every stage and filter engaged.
settings=(--set beauty=62.5 --set beautyType=D --set "beautyFilter=3150 Hz" --set beast=41.25
          --set beastType=Y --set "beastFilter=2200 Hz" --set output=-4.5)
renders=(from-a.wav from-b.wav 8x.wav at-44100.wav at-96000.wav)

# Everything each build makes, with the given tangent, into $scratch/MODE/SIDE.
produce() {
    local mode=$1 side out
    for side in a b; do
        out="$scratch/$mode/$side"
        mkdir -p "$out"
        run "$side" "$mode" demo "$out/demo" > /dev/null
        run "$side" "$mode" state "${settings[@]}" "$out/saved.state" > /dev/null
    done
    for side in a b; do
        out="$scratch/$mode/$side"
        for state in a b; do
            run "$side" "$mode" render "$input" "$out/from-$state.wav" --state "$scratch/$mode/$state/saved.state" --quiet > /dev/null
        done
        run "$side" "$mode" render "$input" "$out/8x.wav" "${settings[@]}" --oversample 8 --quiet > /dev/null
        for rate in 44100 96000; do
            run "$side" "$mode" render "$scratch/input-$rate.wav" "$out/at-$rate.wav" "${settings[@]}" --quiet > /dev/null
        done
    done
}

same() {
    if cmp -s "$1" "$2"; then
        echo "same: $3"
    else
        echo "DIFFERENT: $3" >&2
        failures=$((failures + 1))
    fi
}

# The largest difference between two float WAV files of one layout, and in how many samples.
difference() {
    local data
    data=$(grep -obUa 'data' "$1" | head -n 1 | cut -d: -f1)
    paste <(od -An -v -t f4 -w4 -j $((data + 8)) "$1") <(od -An -v -t f4 -w4 -j $((data + 8)) "$2") |
        awk '{ d = $1 - $2; if (d < 0) d = -d; if (d > 0) n++; if (d > m) m = d }
             END { printf "at most %.3g, in %d samples", m, n }'
}

# The demo's input, and the same samples at two other rates, feed every render of both builds.
run a plain demo "$scratch/input" > /dev/null
input="$scratch/input/input.wav"
with_rate "$input" "$scratch/input-44100.wav" 44100
with_rate "$input" "$scratch/input-96000.wav" 96000

produce plain
plain="$scratch/plain"
same "$input" "$plain/b/demo/input.wav" "the demo's input"
same "$plain/a/saved.state" "$plain/b/saved.state" "the state each build saves"
# Each build renders the other's state as its own, and a state as its settings.
for side in a b; do
    other=$([[ $side == a ]] && echo b || echo a)
    same "$plain/$side/from-$side.wav" "$plain/$side/from-$other.wav" "build $side rendering the state saved by build $other"
done
run a plain render "$input" "$scratch/from-settings.wav" "${settings[@]}" --quiet > /dev/null
same "$plain/a/from-a.wav" "$scratch/from-settings.wav" "a saved state renders as its settings"

# The two builds' audio, file by file.
compared=()
for wav in "$plain"/a/demo/*.wav; do
    [[ "${wav##*/}" == input.wav ]] || compared+=("demo/${wav##*/}")
done
compared+=("${renders[@]}")

agreed_made=false
tangent_only=0
for name in "${compared[@]}"; do
    if cmp -s "$plain/a/$name" "$plain/b/$name"; then
        echo "same: $name"
    elif ! $cross; then
        echo "DIFFERENT: $name" >&2
        failures=$((failures + 1))
    else
        if ! $agreed_made; then
            produce agreed
            agreed_made=true
        fi
        if cmp -s "$scratch/agreed/a/$name" "$scratch/agreed/b/$name"; then
            echo "same but for the tangent: $name differs $(difference "$plain/a/$name" "$plain/b/$name"), and is the same with the agreed tangent"
            tangent_only=$((tangent_only + 1))
        else
            echo "DIFFERENT: $name, also with the agreed tangent ($(difference "$scratch/agreed/a/$name" "$scratch/agreed/b/$name"))" >&2
            failures=$((failures + 1))
        fi
    fi
done

if (( failures > 0 )); then
    echo "$failures comparisons differ" >&2
    exit 1
fi
if (( tangent_only > 0 )); then
    echo "Both builds (${processors[a]}, ${processors[b]}) give the same bits but where the processors' single-precision tangent differs ($tangent_only files), and read each other's states."
else
    echo "Both builds (${processors[a]}, ${processors[b]}) give the same bits and read each other's states."
fi
