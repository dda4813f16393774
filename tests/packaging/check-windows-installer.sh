#!/usr/bin/env bash
# Installs with the Windows installer silently under Wine, in a Wine prefix of the test's own, and
# checks that every file lands where `cmake --install` puts it below the system drive, as packaged;
# that the Start menu has the app and Windows' installed programs the uninstaller (64-bit registry);
# that the installed VST3 (with its presets) and CLAP load and run in the test hosts; then
# uninstalls the way Windows does, with the command the registry names, and checks that nothing of
# it is left: files, folders, the Start menu entry, the registry key.
# Usage: check-windows-installer.sh <setup.exe> <build folder> <work folder> \
#                                   [testhost=<tarnwell_testhost> reference=<tarnwell_testhost_reference>] \
#                                   [claphost=<tarnwell_claphost>]
# The packaged files are the ones staged beside the installer (stage/<package name>/).
# Environment: TARNWELL_EMULATOR, how to run Windows programs here (Wine).
set -euo pipefail

[[ $# -ge 3 && -f "$1" && -d "$2" && -n "${TARNWELL_EMULATOR:-}" ]] || {
    echo "usage: TARNWELL_EMULATOR=<wine> check-windows-installer.sh <setup.exe> <build folder> <work folder> [testhost=... reference=...] [claphost=...]" >&2
    exit 2
}
installer=$(realpath "$1")
build=$2
work=$3
shift 3
read -r -a wine <<< "$TARNWELL_EMULATOR"
declare -A hosts=()
for entry in "$@"; do
    hosts[${entry%%=*}]=${entry#*=}
done

stage="$(dirname "$installer")/stage/$(basename "$installer" -setup.exe)"
[[ -d "$stage" ]] || { echo "FAIL: no staged package at $stage"; exit 1; }

# A fresh prefix of the test's own: never the shared one, since this installs and writes the
# registry. Its processes are ended when the test ends, however it ends.
rm -rf "$work"
mkdir -p "$work"
work=$(realpath "$work")
export WINEPREFIX="$work/wineprefix"
trap 'wineserver -k 2> /dev/null || true' EXIT
drive="$WINEPREFIX/drive_c"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Orvane Tarn Well Tube Saturation'

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Wine runs a program to its end, but a program may leave others running in the prefix (the
# uninstaller's copy of itself): the prefix's server ends once every one of them has.
settle() { wineserver -w; }

# What the installer may touch, as a list of paths: the program folders, ProgramData (the presets
# and the all-users Start menu). Wine's own folders and the temporary folder are left out.
snapshot() {
    (cd "$drive" && find "Program Files" "Program Files (x86)" "ProgramData" -printf '%p\n' | LC_ALL=C sort)
}
registry_value() {
    "${wine[@]}" reg query "$uninstall_key" /v "$1" /reg:64 2> /dev/null | tr -d '\r' \
        | sed -n "s/^ *$1 *REG_[A-Z_]* *//p"
}

"${wine[@]}" wineboot --init > "$work/wineboot.log" 2>&1 || {
    cat "$work/wineboot.log"
    echo "FAIL: Wine could not make its prefix"
    exit 1
}
settle
before=$(snapshot)

# Silent install, as an administrator would script it.
"${wine[@]}" "$installer" /S > "$work/install.log" 2>&1 || fail "the installer exited with $?"
settle

# Every file that `cmake --install` puts below the system drive is there, as packaged.
cmake --install "$build" --prefix "$work/expected" --component plugins > /dev/null
cmake --install "$build" --prefix "$work/expected" --component tools > /dev/null
declare -A package_folder=(
    ["Program Files/Common Files/VST3"]=VST3
    ["Program Files/Common Files/CLAP"]=CLAP
    ["ProgramData/VST3 Presets"]="VST3 Presets"
    ["Program Files/Orvane/Tarn Well Tube Saturation"]=.
)
installed_count=0
while IFS= read -r -d '' file; do
    relative=${file#"$work/expected/"}
    installed="$drive/$relative"
    if [[ ! -f "$installed" ]]; then
        fail "not installed: C:/$relative"
        continue
    fi
    installed_count=$((installed_count + 1))
    packaged=""
    for folder in "${!package_folder[@]}"; do
        if [[ "$relative" == "$folder/"* ]]; then
            packaged="$stage/${package_folder[$folder]}/${relative#"$folder/"}"
        fi
    done
    if [[ -z "$packaged" ]]; then
        fail "C:/$relative: cmake --install puts it outside the folders the installer knows"
    elif ! cmp -s "$packaged" "$installed"; then
        fail "C:/$relative: not the packaged file"
    fi
done < <(find "$work/expected" -type f -print0)
echo "Installed $installed_count files where cmake --install puts them"

app_folder="$drive/Program Files/Orvane/Tarn Well Tube Saturation"
for file in LICENSE.txt Licences/THIRD-PARTY.txt Uninstall.exe; do
    [[ -f "$app_folder/$file" ]] || fail "not installed: $file in the app's folder"
done

shortcut="$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/Tarn Well Tube Saturation.lnk"
if [[ ! -f "$shortcut" ]]; then
    fail "no Start menu entry for the app"
elif ! LC_ALL=C grep -qa 'Tarn Well Tube Saturation.exe' "$shortcut" && ! iconv -f UTF-16LE -t UTF-8 "$shortcut" 2> /dev/null | grep -qa 'Tarn Well Tube Saturation.exe'; then
    fail "the Start menu entry does not point at the app"
fi

# Installed programs: the 64-bit registry, not the 32-bit one.
for value in "DisplayName=Tarn Well Tube Saturation" "DisplayVersion=$(basename "$installer" | sed -E 's/^.*-([0-9][0-9.]*)-windows-x64-setup\.exe$/\1/')" \
             "Publisher=Orvane" 'InstallLocation=C:\Program Files\Orvane\Tarn Well Tube Saturation'; do
    actual=$(registry_value "${value%%=*}")
    [[ "$actual" == "${value#*=}" ]] || fail "uninstall key: ${value%%=*} is '$actual', not '${value#*=}'"
done
if "${wine[@]}" reg query "$uninstall_key" /reg:32 > /dev/null 2>&1; then
    fail "the uninstall key is in the 32-bit registry too"
fi

# The installed plug-ins in the test hosts, from their Windows folders.
vst3="$drive/Program Files/Common Files/VST3/Tarn Well Tube Saturation.vst3"
presets="$drive/ProgramData/VST3 Presets/Orvane/Tarn Well Tube Saturation"
clap="$drive/Program Files/Common Files/CLAP/Tarn Well Tube Saturation.clap"
if [[ -n "${hosts[testhost]:-}" ]]; then
    "${wine[@]}" "${hosts[testhost]}" vst3 "$vst3" --reference "${hosts[reference]}" \
        --only identity,parameters,reference,state,presets --presets "$presets" \
        || fail "the test host failed on the installed VST3"
else
    echo "SKIP: no test host in this build: the installed VST3 was not loaded"
fi
if [[ -n "${hosts[claphost]:-}" ]]; then
    "${wine[@]}" "${hosts[claphost]}" "$clap" --reference "${hosts[reference]}" --only descriptor,parameters,reference,state \
        || fail "the CLAP host failed on the installed .clap"
elif [[ -f "$clap" ]]; then
    echo "SKIP: no CLAP host in this build: the installed .clap was not loaded"
fi
settle

# Uninstall as Windows' installed programs do: with the quiet command the registry names. The
# uninstaller copies itself to the temporary folder, starts the copy and returns; settle waits for
# the copy.
quiet=$(registry_value QuietUninstallString)
if [[ "$quiet" =~ ^\"([^\"]+)\"\ (.*)$ ]]; then
    uninstaller=${BASH_REMATCH[1]}
    read -r -a arguments <<< "${BASH_REMATCH[2]}"
    "${wine[@]}" "$uninstaller" "${arguments[@]}" > "$work/uninstall.log" 2>&1 || fail "the uninstaller exited with $?"
    settle
else
    fail "no quiet uninstall command in the uninstall key: '$quiet'"
fi

after=$(snapshot)
if [[ "$before" != "$after" ]]; then
    fail "the uninstall left these behind (> left, < removed that was there before):"
    diff <(echo "$before") <(echo "$after") | grep '^[<>]' | sed 's/^/    /' || true
fi
if "${wine[@]}" reg query "$uninstall_key" /reg:64 > /dev/null 2>&1; then
    fail "the uninstall key is still in the registry"
fi

if [[ $failures -eq 0 ]]; then
    echo "PASS: installed where it belongs, and uninstalled without a trace"
    exit 0
fi
echo "$failures failures"
exit 1
