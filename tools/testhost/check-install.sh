#!/usr/bin/env bash
# Installs the plug-ins from a build folder into a temporary prefix, checks that the installed
# bundles are the built ones, and has the test host load and run them from there.
# Usage: check-install.sh <build folder> <tarnwell_testhost> <tarnwell_testhost_reference> \
#                         vst3=<built bundle> lv2=<built bundle>
set -euo pipefail

usage() {
    echo "usage: check-install.sh <build folder> <tarnwell_testhost> <tarnwell_testhost_reference> vst3|lv2=<built bundle>..." >&2
    exit 2
}
[[ $# -ge 4 && -d "$1" && -x "$2" && -x "$3" ]] || usage
build=$1
testhost=$2
reference=$3
shift 3

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

if ! cmake --install "$build" --prefix "$prefix" --component plugins > "$prefix/install.log" 2>&1; then
    cat "$prefix/install.log"
    echo "FAIL: cmake --install failed"
    exit 1
fi

for entry in "$@"; do
    format=${entry%%=*}
    built=${entry#*=}
    [[ "$format" == vst3 || "$format" == lv2 ]] || usage
    if [[ ! -d "$built" ]]; then
        fail "$format: no built bundle at $built"
        continue
    fi

    installed=$(find "$prefix" -type d -name "$(basename "$built")" -prune)
    if [[ $(wc -l <<< "$installed") -ne 1 || -z "$installed" ]]; then
        fail "$format: expected one installed $(basename "$built"), found: ${installed:-none}"
        continue
    fi

    case "$installed" in
        "$prefix"/lib*/"$format"/*) ;;
        *) fail "$format: installed at ${installed#"$prefix"/}, not in a lib/$format folder, where hosts look" ;;
    esac

    if ! diff -r "$built" "$installed" > /dev/null; then
        fail "$format: the installed bundle differs from the built one"
        diff -rq "$built" "$installed" | sed 's/^/    /' || true
    fi

    echo "Installed $format bundle: ${installed#"$prefix"/}"
    "$testhost" "$format" "$installed" --reference "$reference" --only identity,parameters,reference,state \
        || fail "$format: the test host failed on the installed bundle"
done

if [[ $failures -eq 0 ]]; then
    echo "PASS: the installed plug-ins load and run"
    exit 0
fi
echo "$failures failures"
exit 1
