#!/usr/bin/env bash
# Installs the plug-ins from a build folder into a temporary prefix, checks that the installed
# bundles and factory presets are the built ones and lie where hosts look for them, and has the test
# hosts load and run them from there (the .clap also clap-info, an independent loader).
# Usage: check-install.sh <build folder> <tarnwell_testhost> <tarnwell_testhost_reference> \
#                         vst3=<built bundle> lv2=<built bundle> \
#                         [vst3-presets=<built folder> lv2-presets=<built preset bundle>] \
#                         [clap=<built .clap> claphost=<tarnwell_claphost>]
set -euo pipefail

usage() {
    echo "usage: check-install.sh <build folder> <tarnwell_testhost> <tarnwell_testhost_reference> vst3|lv2[-presets]=<built path>..." >&2
    exit 2
}
[[ $# -ge 4 && -d "$1" && -x "$2" && -x "$3" ]] || usage
build=$1
testhost=$2
reference=$3
# In a cross build the built programs run through the emulator that TARNWELL_EMULATOR names.
read -r -a run_built <<< "${TARNWELL_EMULATOR:-}"
shift 3

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

declare -A built_presets=()
bundles=()
built_clap=""
claphost=""
for entry in "$@"; do
    case "$entry" in
        vst3-presets=* | lv2-presets=*) built_presets[${entry%%-presets=*}]=${entry#*=} ;;
        clap=*) built_clap=${entry#*=} ;;
        claphost=*) claphost=${entry#*=} ;;
        *) bundles+=("$entry") ;;
    esac
done

if ! cmake --install "$build" --prefix "$prefix" --component plugins > "$prefix/install.log" 2>&1; then
    cat "$prefix/install.log"
    echo "FAIL: cmake --install failed"
    exit 1
fi

for entry in "${bundles[@]}"; do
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
    checks=identity,parameters,reference,state
    presets=()

    if [[ -n "${built_presets[$format]:-}" ]]; then
        built_folder=${built_presets[$format]}
        if [[ "$format" == vst3 ]]; then
            # The VST3 preset folder of Linux hosts: <prefix>/share/vst3/presets/<company>/<plug-in>.
            installed_presets=$(find "$prefix" -type f -name '*.vstpreset' -printf '%h\n' | sort -u)
            [[ "$installed_presets" == "$prefix"/share/vst3/presets/*/* && $(wc -l <<< "$installed_presets") -eq 1 ]] \
                || fail "vst3: presets installed at '${installed_presets#"$prefix"/}', not in one share/vst3/presets/<company>/<plug-in> folder"
        else
            installed_presets=$(find "$prefix" -type d -name "$(basename "$built_folder")" -prune)
            [[ "$(dirname "$installed_presets")" == "$(dirname "$installed")" ]] \
                || fail "lv2: the preset bundle is installed at '${installed_presets#"$prefix"/}', not beside the plug-in's bundle"
        fi

        if [[ -d "$installed_presets" ]]; then
            diff -r "$built_folder" "$installed_presets" > /dev/null || fail "$format: the installed presets differ from the built ones"
            echo "Installed $format presets: ${installed_presets#"$prefix"/}"
            checks+=,presets
            presets=(--presets "$installed_presets")
        fi
    fi

    "${run_built[@]}" "$testhost" "$format" "$installed" --reference "$reference" --only "$checks" "${presets[@]}" \
        || fail "$format: the test host failed on the installed bundle"
done

if [[ -n "$built_clap" ]]; then
    installed=$(find "$prefix" -name "$(basename "$built_clap")")
    if [[ -z "$installed" || $(wc -l <<< "$installed") -ne 1 ]]; then
        fail "clap: expected one installed $(basename "$built_clap"), found: ${installed:-none}"
    else
        [[ "$installed" == "$prefix"/lib*/clap/* ]] \
            || fail "clap: installed at ${installed#"$prefix"/}, not in a lib/clap folder, where hosts look"
        cmp -s "$built_clap" "$installed" || fail "clap: the installed .clap differs from the built one"
        echo "Installed clap: ${installed#"$prefix"/}"
        "${run_built[@]}" "$claphost" "$installed" --reference "$reference" --only descriptor,parameters,reference,state \
            || fail "clap: the CLAP host failed on the installed .clap"
        "$(dirname "$0")/check-clap-info.sh" "$build" "$installed" || fail "clap: clap-info's view of the installed .clap"
    fi
fi

if [[ $failures -eq 0 ]]; then
    echo "PASS: the installed plug-ins load and run"
    exit 0
fi
echo "$failures failures"
exit 1
