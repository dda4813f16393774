#!/usr/bin/env bash
# Unpacks the Windows zip and checks it: exactly the files packaging/windows/zip-files lists, each
# with the package's time (SOURCE_DATE_EPOCH) and no Unix owner or permissions; the texts with
# Windows line endings; the where-it-goes text naming each Windows folder; the binaries the built
# ones, stripped; the presets the built ones; and tarnwell.exe from the zip runs on its own.
# Usage: check-windows-zip.sh <zip> <expected list> <version> clap=true|false strip=<strip program> \
#                             <path in the package>=<built file or folder>...
# Environment: SOURCE_DATE_EPOCH, the time the packages were made with; TARNWELL_EMULATOR, Wine.
set -euo pipefail

[[ $# -ge 5 && -f "$1" && -f "$2" && -n "${SOURCE_DATE_EPOCH:-}" ]] || {
    echo "usage: SOURCE_DATE_EPOCH=<time> check-windows-zip.sh <zip> <expected list> <version> clap=true|false strip=<program> <path>=<built>..." >&2
    exit 2
}
zip=$1
list=$2
version=$3
clap=${4#clap=}
strip_program=${5#strip=}
shift 5
read -r -a run_built <<< "${TARNWELL_EMULATOR:-}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The archive's own records: names in order, one time for all, made on (and for) Windows.
python3 - "$zip" "$SOURCE_DATE_EPOCH" > "$work/records" <<'EOF' || fail "the zip's records: $(cat "$work/records")"
import datetime, sys, zipfile
archive = zipfile.ZipFile(sys.argv[1])
expected = datetime.datetime.fromtimestamp(int(sys.argv[2]), datetime.timezone.utc).timetuple()[:6]
names = [info.filename for info in archive.infolist()]
problems = []
if names != sorted(names):
    problems.append("entries are not in sorted order")
for info in archive.infolist():
    if info.date_time != expected:
        problems.append(f"{info.filename}: time {info.date_time}, not {expected}")
    if info.create_system != 0 or info.external_attr >> 16:
        problems.append(f"{info.filename}: carries Unix attributes")
print("\n".join(problems))
sys.exit(1 if problems else 0)
EOF

python3 -m zipfile -e "$zip" "$work/unpacked"
top="$work/unpacked/$(basename "$zip" .zip)"

expected=$(grep -v '^#' "$list" | sed "s/@VERSION@/$version/g")
if [[ "$clap" != true ]]; then
    expected=$(grep -v '/CLAP/' <<< "$expected")
fi
actual=$(cd "$work/unpacked" && find . -type f -printf '%P\n' | LC_ALL=C sort)
if [[ "$(LC_ALL=C sort <<< "$expected")" != "$actual" ]]; then
    fail "the zip's files differ from $list (< expected, > in the zip):"
    diff <(LC_ALL=C sort <<< "$expected") <(echo "$actual") | grep '^[<>]' | sed 's/^/    /' || true
fi

# Texts for Windows editors: every line ends in CR LF.
while IFS= read -r -d '' text; do
    if [[ $(LC_ALL=C grep -c $'\r$' "$text") -ne $(wc -l < "$text") ]]; then
        fail "${text#"$top"/}: not every line ends in CR LF"
    fi
done < <(find "$top" -name '*.txt' -print0)

readme=$(tr -d '\r' < "$top/README.txt" 2>/dev/null || true)
destinations=('C:\Program Files\Common Files\VST3' 'C:\ProgramData\VST3 Presets' 'PATH')
if [[ "$clap" == true ]]; then
    destinations+=('C:\Program Files\Common Files\CLAP')
fi
for destination in "${destinations[@]}"; do
    grep -qF "$destination" <<< "$readme" || fail "README.txt does not name $destination"
done
if [[ "$clap" != true ]] && grep -qF 'CLAP' <<< "$readme"; then
    fail "README.txt names a CLAP that the package does not hold"
fi

# The packaged files against the built ones; binaries as the package strips them.
for entry in "$@"; do
    packaged="$top/${entry%%=*}"
    built=${entry#*=}
    while IFS= read -r -d '' file; do
        relative=${file#"$built"}
        [[ -f "$packaged$relative" ]] || { fail "${entry%%=*}$relative: not in the zip"; continue; }
        case "$file" in
            *.exe | *.vst3 | *.clap)
                SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH "$strip_program" --strip-all -o "$work/stripped" "$file"
                cmp -s "$work/stripped" "$packaged$relative" || fail "${entry%%=*}$relative: not the built binary, stripped"
                ;;
            *) cmp -s "$file" "$packaged$relative" || fail "${entry%%=*}$relative: not the built file" ;;
        esac
    done < <(if [[ -d "$built" ]]; then find "$built" -type f -print0; else printf '%s\0' "$built"; fi)
done

# The renderer as unpacked, alone in its folder, runs.
if [[ ${#run_built[@]} -gt 0 && -f "$top/tarnwell.exe" ]]; then
    version_line=$(cd "$top" && { "${run_built[@]}" ./tarnwell.exe --version 2>&1 || true; } | tr -d '\r')
    [[ "$version_line" == "tarnwell $version "* ]] || fail "tarnwell.exe from the zip printed '$version_line' for --version"
fi

if [[ $failures -eq 0 ]]; then
    echo "PASS: the zip holds what it should, as it should"
    exit 0
fi
echo "$failures failures"
exit 1
