#!/usr/bin/env bash
# Checks that nothing in a Windows build can fault on a misaligned 256-bit stack slot. Windows
# aligns the stack to 16 bytes, and MinGW's GCC cannot realign it to 32 for the AVX2 passes'
# values; an aligned vector move (vmovaps, vmovapd, vmovdqa, their non-temporal kin) of a ymm or
# zmm register to or from a slot addressed by rsp or rbp then faults whenever the slot is not
# aligned. The toolchain has the assembler write every aligned move as an unaligned one
# (cmake/toolchains/x86_64-w64-mingw32.cmake).
#
# Two checks:
# - a probe with such moves, compiled with the build's own compilers and flags, must come out
#   without them: the flag reaches the assembler (a build folder configured before it was added
#   keeps its old flags: configure it afresh);
# - the disassembly of every program and plug-in the build made must have none, but in functions
#   that align the stack to 32 bytes themselves before they use it (libjpeg-turbo's hand-written
#   AVX2 routines do).
# Usage: scripts/check-windows-stack-alignment.sh [BUILD_DIR]   (default build-windows)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-build-windows}"
objdump=x86_64-w64-mingw32-objdump

[[ -f "$build/CMakeCache.txt" ]] || { echo "$build is not a configured build folder" >&2; exit 1; }
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# The unsafe moves in a disassembly, one line each, with the function they are in. A function's
# local labels (name.label) belong to it; an `and` of rsp or rbp with -32 or -64 realigns it.
unsafe_moves() {
    awk '
        /^[0-9a-f]+ <[^>]+>:$/ {
            name = $2; gsub(/[<>:]/, "", name)
            if (index(name, function_name ".") != 1 || function_name == "") { function_name = name; realigned = 0 }
            next
        }
        /\tand +\$0xf+[ec]0,%r[sb]p/ { realigned = 1 }
        /\tv?mov(aps|apd|dqa|dqa32|dqa64|ntps|ntpd|ntdq) .*%[yz]mm/ && /\(%r[sb]p[,)]/ && !realigned {
            sub(/^ +/, ""); print function_name ": " $0
        }'
}

faults=0
cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
build_type="$(cache_value CMAKE_BUILD_TYPE | tr '[:lower:]' '[:upper:]')"
for language in C CXX; do
    # The toolchain file names the compilers; CMake keeps what it found out about each here.
    compiler="$(sed -n "s/^set(CMAKE_${language}_COMPILER \"\(.*\)\")$/\1/p" "$build"/CMakeFiles/*/CMake${language}Compiler.cmake | head -n 1)"
    [[ -x "$compiler" ]] || { echo "$build names no $language compiler" >&2; exit 1; }
    read -r -a flags <<< "$(cache_value "CMAKE_${language}_FLAGS") $(cache_value "CMAKE_${language}_FLAGS_${build_type}")"
    "$compiler" "${flags[@]}" -x c++ -c "$root/tests/windows/StackAlignmentProbe.cpp" -o "$scratch/probe-$language.o"
    found="$("$objdump" -d --no-show-raw-insn "$scratch/probe-$language.o" | unsafe_moves)"
    if [[ -n "$found" ]]; then
        echo "The $language compiler's flags in $build keep aligned moves (configure $build afresh):" >&2
        echo "$found" >&2
        faults=$((faults + 1))
    fi
done

# What the build compiled and linked: not the codecs' own build, CMake's compiler probes, the
# packages and what their tests unpack, nor Wine's prefixes (Wine's own DLLs, which the tests
# running beside this one make and remove).
mapfile -t binaries < <(find "$build" \( -path "$build/codecs" -o -name CMakeFiles -o -path "$build/packaging" \
                                         -o -path "$build/packages" -o -path "$build/wine-tests" -o -name wineprefix \) -prune \
                             -o -type f \( -name '*.exe' -o -name '*.dll' -o -name '*.vst3' -o -name '*.clap' \) -print | sort)
(( ${#binaries[@]} > 0 )) || { echo "$build holds no Windows programs or plug-ins" >&2; exit 1; }
for binary in "${binaries[@]}"; do
    found="$("$objdump" -d --no-show-raw-insn "$binary" | unsafe_moves)"
    if [[ -n "$found" ]]; then
        echo "Aligned 256-bit moves on an unaligned stack in $binary:" >&2
        echo "$found" | head -n 20 >&2
        faults=$((faults + 1))
    else
        echo "no aligned 256-bit stack moves: $binary"
    fi
done

(( faults == 0 )) || exit 1
echo "Every aligned vector move on the stack in $build is unaligned or in a function that aligns its stack."
