#!/usr/bin/env bash
# Runs the tests most exposed to timing many times, to show that their verdicts do not depend on
# the machine's load or speed, and prints the failures of each test:
#   - the test hosts' checks on the VST3, LV2 and CLAP (testhost.vst3, testhost.lv2,
#     testhost.clap), natively;
#   - the arm64 test hosts' checks on the VST3 and LV2 under qemu-user, when build-arm64 exists;
#   - every unit test, on a virtual display, while stress-ng keeps every core busy.
# Expects the builds that scripts/test.sh makes (build/, and build-arm64/ for the second part).
# Not part of scripts/test.sh: at the default counts it runs for a few hours.
# Usage: scripts/stress.sh [--native N] [--arm64 N] [--loaded N]   (defaults 200, 50, 20; 0 skips)
# Logs of failed runs land in stress-logs/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

native_runs=200 arm64_runs=50 loaded_runs=20
while (( $# > 0 )); do
    case "$1" in
        --native) native_runs=$2; shift 2 ;;
        --arm64) arm64_runs=$2; shift 2 ;;
        --loaded) loaded_runs=$2; shift 2 ;;
        *) echo "usage: scripts/stress.sh [--native N] [--arm64 N] [--loaded N]" >&2; exit 2 ;;
    esac
done

scripts/setup.sh --tests --stress
[[ -x build/tests/tarnwell_tests ]] || { echo "build/ holds no tests: run scripts/test.sh first" >&2; exit 1; }

logs="$root/stress-logs"
mkdir -p "$logs"
declare -A runs failures

# name, then the command; counts one run and, if it failed, one failure, keeping its log.
record() {
    local name=$1 log
    shift
    log="$logs/${name//\//_}-$(( ${runs[$name]:-0} + 1 )).log"
    runs[$name]=$(( ${runs[$name]:-0} + 1 ))
    if "$@" > "$log" 2>&1; then
        rm -f "$log"
    else
        failures[$name]=$(( ${failures[$name]:-0} + 1 ))
        echo "FAILED: $name, run ${runs[$name]} (log: $log)"
    fi
}

# Each host check alone, so that one failure does not hide another.
host_checks() { # build folder, prefix for the names, number of runs, tests...
    local build=$1 prefix=$2 count=$3
    shift 3
    local run test
    for (( run = 1; run <= count; run++ )); do
        for test in "$@"; do
            record "$prefix$test" ctest --test-dir "$build" -R "^${test//./\\.}\$" --output-on-failure --no-tests=error
        done
    done
}

if (( native_runs > 0 )); then
    echo "== The test hosts' checks, natively, $native_runs runs"
    host_checks build "" "$native_runs" testhost.vst3 testhost.lv2 testhost.clap
fi

if (( arm64_runs > 0 )); then
    if [[ -f build-arm64/CMakeCache.txt ]]; then
        echo "== The arm64 test hosts' checks under qemu-user, $arm64_runs runs"
        host_checks build-arm64 "arm64 " "$arm64_runs" testhost.vst3 testhost.lv2
    else
        echo "== arm64 skipped: build-arm64 is not built (scripts/build-arm64.sh)"
    fi
fi

if (( loaded_runs > 0 )); then
    echo "== The unit tests with every core kept busy, $loaded_runs runs"
    stress-ng --cpu "$(nproc)" --timeout 0 --quiet &
    load=$!
    trap 'kill "$load" 2> /dev/null || true' EXIT
    for (( run = 1; run <= loaded_runs; run++ )); do
        log="$logs/unit-tests-$run.log"
        runs["unit tests"]=$run
        if xvfb-run -a -s "-screen 0 1280x1024x24" build/tests/tarnwell_tests > "$log" 2>&1; then
            rm -f "$log"
        else
            # One line per failed test; a crash counts as a failure of the run itself.
            failed=$(sed -n 's/^\[  FAILED  \] \([^ ,]*\).*/\1/p' "$log" | sort -u)
            [[ -n "$failed" ]] || failed="(the run itself)"
            while read -r test; do
                failures["unit $test"]=$(( ${failures["unit $test"]:-0} + 1 ))
                echo "FAILED: unit $test, run $run (log: $log)"
            done <<< "$failed"
        fi
    done
    kill "$load" 2> /dev/null || true
fi

echo
echo "== Failures per test"
total=0
for name in "${!runs[@]}"; do
    printf '%-28s %4d runs\n' "$name" "${runs[$name]}"
done | sort
for name in "${!failures[@]}"; do
    printf '%-28s %4d failed\n' "$name" "${failures[$name]}"
done | sort
for name in "${!failures[@]}"; do total=$(( total + failures[$name] )); done
echo "$total failures"
(( total == 0 ))
