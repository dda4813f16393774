#!/usr/bin/env bash
# Checks two builds of the project against each other: one against Debian's JUCE and one against
# JUCE 8, one for x86-64 and one for arm64 (run here through qemu-user), or one for Linux and one
# for Windows (run here through Wine). Both renderers must give the same audio to the bit: the
# demo with every factory preset, a setting with every stage and filter engaged saved as a state
# by each build and rendered by each from both states, the same setting with --oversample 8 and at
# 44.1 and 96 kHz; and each build must read the states that the other saves.
#
# Between builds for different processors or C libraries known causes of difference are allowed:
# the C library's single-precision tangent, which the framework's tone-filter design calls, rounds
# some arguments differently on each processor; between glibc and MinGW's library the
# single-precision power that the output level's ramp takes (decibels to gain) differs as well.
# Wherever renders differ, the script reports by how much, then renders everything again on both
# builds with functions that agree everywhere (tools/crosscheck): the tangent alone between
# processors, the tangent and the power between C libraries, preloaded on Linux and linked into a
# second renderer on Windows. Those renders must be the same to the bit, which proves that these
# functions are the only cause. Between C libraries a setting with every stage engaged but no tone
# filter and no output change, which calls neither function, must also give the same bits as it
# is. Between builds for one processor and one system nothing may differ.
# Usage: scripts/compare-builds.sh BUILD_A BUILD_B
set -euo pipefail

if [[ $# -ne 2 ]]; then
    echo "usage: $0 BUILD_A BUILD_B" >&2
    exit 2
fi

declare -A builds=([a]="$1" [b]="$2") processors systems emulators tools agreed
for side in a b; do
    build=${builds[$side]}
    [[ -f "$build/target-machine.sh" ]] || { echo "$build/target-machine.sh is missing: configure $build again" >&2; exit 1; }
    target_processor='' target_system='' executable_suffix='' emulator=''
    # shellcheck source=/dev/null
    source "$build/target-machine.sh"
    [[ -n "$target_system" ]] || { echo "$build/target-machine.sh names no system: configure $build again" >&2; exit 1; }
    processors[$side]=$target_processor
    systems[$side]=$target_system
    emulators[$side]=$emulator
    tools[$side]="$build/tools/tarnwell/tarnwell$executable_suffix"
    [[ -x "${tools[$side]}" ]] || { echo "no renderer at ${tools[$side]}" >&2; exit 1; }
done

# What may differ between the two builds: nothing (one processor, one system), the tangent (two
# processors, one C library) or the tangent and the power (one processor, two C libraries).
if [[ "${processors[a]}" != "${processors[b]}" && "${systems[a]}" != "${systems[b]}" ]]; then
    echo "${builds[a]} and ${builds[b]} differ in both processor and system: compare each with a build that shares one" >&2
    exit 1
elif [[ "${processors[a]}" != "${processors[b]}" ]]; then
    cross=processors
    agreed_functions="the tangent"
elif [[ "${systems[a]}" != "${systems[b]}" ]]; then
    cross=libraries
    agreed_functions="the tangent and the power"
else
    cross=none
fi

# How each side renders with the agreed functions: a library to preload, or on Windows a renderer
# with them linked in.
if [[ $cross != none ]]; then
    for side in a b; do
        build=${builds[$side]}
        if [[ "${systems[$side]}" == Windows ]]; then
            agreed[$side]="$build/tools/crosscheck/tarnwell_agreed.exe"
            what="no renderer with the agreed functions linked in: build the target tarnwell_agreed (scripts/build-windows.sh)"
        elif [[ $cross == processors ]]; then
            agreed[$side]="$build/tools/crosscheck/libtarnwell_agreed_tangent.so"
            what="no agreed tangent library: build it with the tests"
        else
            agreed[$side]="$build/tools/crosscheck/libtarnwell_agreed_math.so"
            what="no agreed tangent and power library: build it with the tests"
        fi
        [[ -f "${agreed[$side]}" ]] || { echo "$build has $what" >&2; exit 1; }
    done
fi

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
failures=0

# run SIDE MODE ARGS...: one build's tarnwell, through its emulator if it has one, with the C
# library's functions (MODE plain) or the agreed ones (MODE agreed).
run() {
    local side=$1 mode=$2
    shift 2
    local tool="${tools[$side]}" emulator=()
    read -r -a emulator <<< "${emulators[$side]}"
    if [[ "$mode" == plain ]]; then
        "${emulator[@]}" "$tool" "$@"
    elif [[ "${systems[$side]}" == Windows ]]; then
        "${emulator[@]}" "${agreed[$side]}" "$@"
    elif (( ${#emulator[@]} > 0 )); then
        # qemu-user passes the variable on to the emulated program, not to itself.
        "${emulator[@]}" -E "LD_PRELOAD=${agreed[$side]}" "$tool" "$@"
    else
        LD_PRELOAD="${agreed[$side]}" "$tool" "$@"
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
# The same stages without their tone filters, at full output: no tangent, no power.
untoned=(--set beauty=62.5 --set beautyType=D --set beast=41.25 --set beastType=Y)
untoned_renders=(untoned.wav untoned-8x.wav untoned-at-44100.wav untoned-at-96000.wav)

# Everything each build makes, with the given functions, into $scratch/MODE/SIDE; the untoned
# renders only between C libraries, with their own functions.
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
        [[ $mode == plain && $cross == libraries ]] || continue
        run "$side" "$mode" render "$input" "$out/untoned.wav" "${untoned[@]}" --quiet > /dev/null
        run "$side" "$mode" render "$input" "$out/untoned-8x.wav" "${untoned[@]}" --oversample 8 --quiet > /dev/null
        for rate in 44100 96000; do
            run "$side" "$mode" render "$scratch/input-$rate.wav" "$out/untoned-at-$rate.wav" "${untoned[@]}" --quiet > /dev/null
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

# Without a tone filter or an output change the builds agree as they are, whatever differs.
if [[ $cross == libraries ]]; then
    for name in "${untoned_renders[@]}"; do
        same "$plain/a/$name" "$plain/b/$name" "$name, with neither tone filter nor output change"
    done
fi

# The two builds' audio, file by file.
compared=()
for wav in "$plain"/a/demo/*.wav; do
    [[ "${wav##*/}" == input.wav ]] || compared+=("demo/${wav##*/}")
done
compared+=("${renders[@]}")

agreed_made=false
agreed_only=0
for name in "${compared[@]}"; do
    if cmp -s "$plain/a/$name" "$plain/b/$name"; then
        echo "same: $name"
    elif [[ $cross == none ]]; then
        echo "DIFFERENT: $name" >&2
        failures=$((failures + 1))
    else
        if ! $agreed_made; then
            produce agreed
            agreed_made=true
        fi
        if cmp -s "$scratch/agreed/a/$name" "$scratch/agreed/b/$name"; then
            echo "same but for $agreed_functions: $name differs $(difference "$plain/a/$name" "$plain/b/$name"), and is the same with the agreed functions"
            agreed_only=$((agreed_only + 1))
        else
            echo "DIFFERENT: $name, also with the agreed functions ($(difference "$scratch/agreed/a/$name" "$scratch/agreed/b/$name"))" >&2
            failures=$((failures + 1))
        fi
    fi
done

if (( failures > 0 )); then
    echo "$failures comparisons differ" >&2
    exit 1
fi
machines="${processors[a]} ${systems[a]}, ${processors[b]} ${systems[b]}"
if (( agreed_only > 0 )) && [[ $cross == processors ]]; then
    echo "Both builds ($machines) give the same bits but where the processors' single-precision tangent differs ($agreed_only files), and read each other's states."
elif (( agreed_only > 0 )); then
    echo "Both builds ($machines) give the same bits but where the C libraries' single-precision tangent and power differ ($agreed_only files), and read each other's states."
else
    echo "Both builds ($machines) give the same bits and read each other's states."
fi
