#!/usr/bin/env bash
# Checks the LV2 bundle's metadata with the LV2 tools themselves:
#   - lilv (lv2ls, lv2info) finds the plug-in with its name and its ports;
#   - lv2_validate (sord_validate over the installed LV2 schemas) finds no error in its Turtle
#     files, nor in those of the factory presets' bundle, other than the known ones below, which
#     the framework's generator writes and the project cannot change.
# Usage: check-lv2.sh <bundle.lv2> [<preset bundle.lv2>]
set -euo pipefail

uri="https://orvane.audio/plugins/tarn-well-tube-saturation"
name="Tarn Well Tube Saturation"

# Errors that the framework's LV2 generator makes, as "message | subject | property | object"
# with blank nodes written _:b. Each with its reason; any other error fails the check.
known_errors=(
    # doap:maintainer and doap:release have doap:Project as domain, and the LV2 schemas do not
    # make lv2:Plugin a doap:Project, although LV2's own examples describe plug-ins this way.
    "Subject not in domain <http://usefulinc.com/ns/doap#Project> | $uri | http://usefulinc.com/ns/doap#maintainer | _:b"
    "Subject not in domain <http://usefulinc.com/ns/doap#Project> | $uri | http://usefulinc.com/ns/doap#release | _:b"
    # The generator lists the UI's ui:noUserResize feature under lv2:extensionData.
    "Object not in range <http://lv2plug.in/ns/lv2core#ExtensionData> | $uri:UI | http://lv2plug.in/ns/lv2core#extensionData | http://lv2plug.in/ns/extensions/ui#noUserResize"
    # ...and the options interface (extension data) under lv2:optionalFeature.
    "Object not in range <http://lv2plug.in/ns/lv2core#Feature> | $uri:UI | http://lv2plug.in/ns/lv2core#optionalFeature | http://lv2plug.in/ns/ext/options#interface"
    # The generated preset stores the program number under a state key of the framework's own
    # (<uri>:Program) that no Turtle file defines or labels.
    "Use of undefined property | _:b | $uri:Program | 0"
    "Property <$uri:Program> has no label | _:b | $uri:Program | 0"
)

# index|symbol|types (sorted, short names): what every LV2 host sees of the plug-in.
expected_ports=(
    "0|audio_in_1|AudioPort,InputPort"
    "1|audio_in_2|AudioPort,InputPort"
    "2|audio_out_1|AudioPort,OutputPort"
    "3|audio_out_2|AudioPort,OutputPort"
    "4|in|AtomPort,InputPort"
    "5|out|AtomPort,OutputPort"
    "6|latency|ControlPort,OutputPort"
    "7|freeWheeling|ControlPort,InputPort"
    "8|enabled|ControlPort,InputPort"
)

if [[ $# -lt 1 || $# -gt 2 || ! -d "$1" || ( $# -eq 2 && ! -d "${2:-}" ) ]]; then
    echo "usage: check-lv2.sh <bundle.lv2> [<preset bundle.lv2>]" >&2
    exit 2
fi
bundle=$(cd "$1" && pwd)

for tool in lv2ls:lilv-utils lv2info:lilv-utils lv2_validate:lv2-dev sord_validate:sordi; do
    if ! command -v "${tool%%:*}" > /dev/null; then
        echo "FAIL: ${tool%%:*} is missing (Debian package ${tool#*:})"
        exit 1
    fi
done

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# lilv reads only the folders in LV2_PATH; lv2_validate passes its arguments on unquoted, so the
# bundle is reached through a link without spaces.
mkdir "$work/lv2"
ln -s "$bundle" "$work/lv2/tarnwell.lv2"
turtle_files=("$work/lv2/tarnwell.lv2"/*.ttl)
if [[ $# -eq 2 ]]; then
    ln -s "$(cd "$2" && pwd)" "$work/lv2/tarnwell-presets.lv2"
    turtle_files+=("$work/lv2/tarnwell-presets.lv2"/*.ttl)
fi
export LV2_PATH="$work/lv2"

# --- lilv ------------------------------------------------------------------------------------
if [[ "$(lv2ls)" != "$uri" ]]; then
    fail "lv2ls lists '$(lv2ls | tr '\n' ' ')', expected $uri alone"
fi

if ! info=$(lv2info "$uri" 2>&1); then
    fail "lv2info cannot describe $uri: $info"
else
    grep -q "^[[:space:]]*Name:[[:space:]]*$name\$" <<< "$info" || fail "lv2info shows no name '$name'"
    grep -q "^[[:space:]]*Binary:.*\.so\$" <<< "$info" || fail "lv2info shows no binary"

    actual_ports=$(awk '
        function flush() {
            if (index_ != "") {
                for (i = 2; i <= n; i++) for (j = i; j > 1 && types[j - 1] > types[j]; j--) { v = types[j]; types[j] = types[j - 1]; types[j - 1] = v }
                t = ""; for (i = 1; i <= n; i++) t = t (i > 1 ? "," : "") types[i]; print index_ "|" symbol "|" t
            }
            n = 0; index_ = ""; symbol = ""
        }
        /^[[:space:]]*Port [0-9]+:/ { flush(); index_ = $2; sub(":", "", index_); intype = 0; next }
        index_ == "" { next }
        /^[[:space:]]*Type:/ { intype = 1; v = $2; sub(/.*#/, "", v); types[++n] = v; next }
        intype && /^[[:space:]]+http[^ ]*$/ { v = $1; sub(/.*#/, "", v); types[++n] = v; next }
        { intype = 0 }
        /^[[:space:]]*Symbol:/ { symbol = $2 }
        END { flush() }' <<< "$info")
    expected=$(printf '%s\n' "${expected_ports[@]}")
    if [[ "$actual_ports" != "$expected" ]]; then
        fail "lv2info shows other ports:"
        diff <(echo "$expected") <(echo "$actual_ports") | sed 's/^/    /' || true
    fi
fi

# --- lv2_validate ----------------------------------------------------------------------------
validation=$(lv2_validate "${turtle_files[@]}" 2>&1) || true

if ! grep -q "^Found [0-9]* errors\|^Found 0 errors\|checked [0-9]* restrictions" <<< "$validation"; then
    fail "lv2_validate did not run:"
    sed 's/^/    /' <<< "$validation"
fi

# Each error is a line "error: message" followed by its subject, property and object lines.
reported=$(awk '
    /^error: / { if (msg != "") print msg; msg = substr($0, 8); n = 0; next }
    msg != "" && /^[[:space:]]+[^[:space:]]/ { v = $1; if (v ~ /^b[0-9]+$/) v = "_:b"; msg = msg " | " v; next }
    /^[^[:space:]]/ { if (msg != "") print msg; msg = "" }
    END { if (msg != "") print msg }' <<< "$validation")

while IFS= read -r error; do
    [[ -z "$error" ]] && continue
    known=0
    for k in "${known_errors[@]}"; do
        [[ "$error" == "$k" ]] && known=1
    done
    if [[ $known -eq 0 ]]; then
        fail "lv2_validate: $error"
    fi
done <<< "$reported"

for k in "${known_errors[@]}"; do
    grep -qxF "$k" <<< "$reported" || echo "note: known error no longer reported, remove it from this script: $k"
done

if [[ $failures -eq 0 ]]; then
    echo "PASS: lilv lists $uri with its ${#expected_ports[@]} ports; lv2_validate reports only the ${#known_errors[@]} known errors"
    exit 0
fi
echo "$failures failures"
exit 1
