#!/usr/bin/env bash
# Builds the Debian package from a build folder into a scratch folder and checks it: its control
# fields and file list, lintian (any tag not accepted in packaging/linux/lintian-accepted-tags
# fails), and the package unpacked, from where LV2 hosts find the plug-in, the test host loads
# and runs both bundles and their factory presets, the CLAP host the .clap, and tarnwell runs.
# Usage: check-package.sh <build folder> <tarnwell_testhost> <tarnwell_testhost_reference> <LV2 URI> \
#                         [<tarnwell_claphost>]
set -euo pipefail

[[ ($# -eq 4 || $# -eq 5) && -f "$1/CPackConfig.cmake" && -x "$2" && -x "$3" ]] || {
    echo "usage: check-package.sh <build folder with CPackConfig.cmake> <tarnwell_testhost> <tarnwell_testhost_reference> <LV2 URI> [<tarnwell_claphost>]" >&2
    exit 2
}
build=$(cd "$1" && pwd)
testhost=$2
reference=$3
uri=$4
# In a cross build the built programs run through the emulator that TARNWELL_EMULATOR names.
read -r -a run_built <<< "${TARNWELL_EMULATOR:-}"
claphost=${5:-}
packaging="$(cd "$(dirname "$0")/../../packaging/linux" && pwd)"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

if ! (cd "$scratch" && umask 022 && cpack --config "$build/CPackConfig.cmake" -B "$scratch/out" > cpack.log 2>&1); then
    cat "$scratch/cpack.log"
    echo "FAIL: cpack failed"
    exit 1
fi
debs=("$scratch"/out/*.deb)
[[ ${#debs[@]} -eq 1 && -f "${debs[0]}" ]] || { echo "FAIL: expected one package, found: ${debs[*]}"; exit 1; }
deb=${debs[0]}

field() { dpkg-deb -f "$deb" "$1"; }
package=$(field Package)
version=$(field Version)
arch=$(field Architecture)
echo "Package: $(basename "$deb") ($(du -h "$deb" | cut -f1))"

[[ "$(basename "$deb")" == "${package}_${version}_${arch}.deb" ]] || fail "file name $(basename "$deb") is not ${package}_${version}_${arch}.deb"
[[ "$(field Section)" == sound ]] || fail "section is '$(field Section)', not sound"
[[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^@]+@[^\>]+\>$ ]] || fail "maintainer '$(field Maintainer)' is not 'Name <address>'"
grep -q "libc6" <<< "$(field Depends)" || fail "Depends '$(field Depends)' was not computed from the binaries"
echo "Depends: $(field Depends)"
grep -q "libjack" <<< "$(field Recommends)" || fail "Recommends '$(field Recommends)' does not name the JACK library"

# The file list, without the folders, against the list the project expects, with the VST3
# bundle's folder for the package's architecture.
case "$arch" in
    amd64) vst3_arch=x86_64-linux ;;
    arm64) vst3_arch=aarch64-linux ;;
    *) vst3_arch="(no VST3 folder known for $arch)" ;;
esac
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^[^.]*\.\//, "/"); print }' | sed 's/ -> .*//' | sort > "$scratch/files"
if ! diff -u <(grep -v '^#' "$packaging/package-files" | sed "s/@VST3_ARCH@/$vst3_arch/" | sort) "$scratch/files"; then
    fail "the package's files differ from packaging/linux/package-files (- expected, + in the package)"
fi

# lintian: every tag it reports must be one the project accepts, with its reason.
lintian --tag-display-limit 0 --display-level '>=pedantic' --info "$deb" > "$scratch/lintian" 2>&1 || true
accepted=$(sed -n 's/^\([a-z0-9][a-z0-9-]*\).*/\1/p' "$packaging/lintian-accepted-tags")
while read -r line; do
    tag=$(sed -n 's/^[EWIPX]: [^ ]*: \([a-z0-9-]*\).*/\1/p' <<< "$line")
    [[ -z "$tag" ]] && continue
    if ! grep -qx "$tag" <<< "$accepted"; then
        fail "lintian: $line"
    fi
done < "$scratch/lintian"
echo "lintian: $(grep -c "^[EWIPX]: " "$scratch/lintian" || true) tags reported"

# The package's contents, unpacked where no host would look.
root="$scratch/root"
dpkg-deb -x "$deb" "$root"

LV2_PATH="$root/usr/lib/lv2" lv2ls | grep -qx "$uri" || fail "lv2ls does not list $uri from the unpacked package"

for format in vst3 lv2; do
    # The plug-in's bundle is the one with a binary; beside the LV2 one lies the presets' bundle.
    bundles=()
    presets=()
    for bundle in "$root/usr/lib/$format"/*."$format"; do
        if [[ -n "$(find "$bundle" -name '*.so' -print -quit)" ]]; then
            bundles+=("$bundle")
        else
            presets+=("$bundle")
        fi
    done
    [[ "$format" == vst3 ]] && presets=("$root"/usr/share/vst3/presets/*/*)

    if [[ ${#bundles[@]} -ne 1 || ! -d "${bundles[0]}" ]]; then
        fail "$format: expected one bundle in /usr/lib/$format"
        continue
    fi
    if [[ ${#presets[@]} -ne 1 || ! -d "${presets[0]}" ]]; then
        fail "$format: expected one folder of factory presets, found: ${presets[*]}"
        continue
    fi
    "${run_built[@]}" "$testhost" "$format" "${bundles[0]}" --reference "$reference" --only identity,parameters,reference,state,presets \
        --presets "${presets[0]}" || fail "$format: the test host failed on the packaged bundle or presets"
done

if [[ -n "$claphost" ]]; then
    "${run_built[@]}" "$claphost" "$root/usr/lib/clap/Tarn Well Tube Saturation.clap" --reference "$reference" \
        --only descriptor,parameters,reference,state,presets || fail "clap: the CLAP host failed on the packaged .clap"
fi

"${run_built[@]}" "$root/usr/bin/tarnwell" --version | grep -q "^tarnwell $version " || fail "the packaged tarnwell does not say version $version"

if [[ $failures -eq 0 ]]; then
    echo "PASS: the package is complete, lintian-clean but for the accepted tags, and its plug-ins load and run"
    exit 0
fi
echo "$failures failures"
exit 1
