# Sourced by scripts/validate.sh (native builds) and tools/testhost/check-vst3-validator.sh (cross
# builds): the one verdict on a log of the VST3 SDK's validator.

# The only finding accepted: the plug-in has one program and, as it must, gives it no name.
accepted_vst3_finding='Programlist 000->Program 000: has no name!!!'

# vst3_validator_verdict LOG [FLAG...]: exactly one failed test, whose only error is the accepted
# finding, and nothing else amiss. Prints the verdict; returns 1 on any other finding. The log is
# read without carriage returns (a Windows validator writes them).
vst3_validator_verdict() {
    local log="$1"
    shift
    local label="VST3 validator${*:+ $*}" text failed others
    text="$(tr -d '\r' < "$log")"
    failed="$(grep -c '^\[XXXXXXX Failed\]$' <<< "$text" || true)"
    others="$(grep -E 'ERROR|Failed to|[Cc]rash' <<< "$text" | grep -vxF "ERROR: $accepted_vst3_finding" || true)"
    if [[ "$failed" != 1 || -n "$others" ]] || ! grep -qE '^Result: [0-9]+ tests passed, 1 tests failed$' <<< "$text"; then
        grep -E 'ERROR|Failed|Result' <<< "$text" | head -n 20
        echo "FAIL: the $label has findings beyond the accepted one (log: $log)"
        return 1
    fi
    echo "pass: $label ($(grep -c 'Succeeded' <<< "$text") tests passed; accepted: $accepted_vst3_finding)"
}
