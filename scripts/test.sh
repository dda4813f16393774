#!/usr/bin/env bash
# Builds and runs every test: the unit tests (plain, under ThreadSanitizer, and under
# AddressSanitizer with UndefinedBehaviorSanitizer), the test hosts' checks on the VST3, LV2 and
# CLAP (plain, and under AddressSanitizer with UndefinedBehaviorSanitizer; their threads check
# under ThreadSanitizer), a bounded run of the state fuzzer, the other checks on the built
# plug-ins, and the validators (pluginval, the VST3 validator) when ../shared holds them, all
# against Debian's JUCE; then, when TARNWELL_JUCE8_DIR names a JUCE 8 checkout, the whole ctest
# suite and the validators again against it, and a check that both builds sound the same and read
# each other's states; then the arm64 leg: the cross build for 64-bit ARM, its named subset of
# tests under qemu-user and its comparison with the x86-64 build; last, the Windows leg: the MinGW
# cross build for 64-bit Windows, its named subset of tests under Wine (with the zip and the
# installer) and its comparison with the Linux build.
# Environment: FUZZ_SEED (default 1), FUZZ_RUNS (default 60000) and FUZZ_SECONDS (default 0, no
# limit) shape the fuzzer run; TARNWELL_JUCE8_DIR (default none) names the JUCE 8 checkout;
# TARNWELL_ARM64 (default on) set to off leaves out the arm64 leg, and set to all runs every test
# there (scripts/test-arm64.sh --all); TARNWELL_WINDOWS does the same for the Windows leg.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
jobs="$(nproc)"

scripts/setup.sh --tests

echo "== Build and unit tests (Debian's JUCE)"
scripts/configure.sh build
cmake --build build --parallel "$jobs"
ctest --test-dir build --output-on-failure --no-tests=error --parallel "$jobs"

echo "== Validators: pluginval and the VST3 SDK's validator on the built bundles"
scripts/validate.sh build

echo "== ThreadSanitizer: parameter and state hand-over to the audio thread, in-process and through each format"
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNWELL_SANITIZER=thread \
      -DTARNWELL_BUILD_TOOLS=OFF -DTARNWELL_BUILD_BENCHMARK=OFF
cmake --build build-tsan --parallel "$jobs" --target tarnwell_tests tarnwell_testhost
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
build-tsan/tests/tarnwell_tests --gtest_filter='Threading.*:Exactness.*:StatePersistence.*:HostileInput.TheOutputField*:EditorOutputField.*'
# The framework-based host's threads check on the VST3 and LV2 bundles (the build registers only
# that check under ThreadSanitizer).
ctest --test-dir build-tsan -R '^testhost\.(vst3|lv2)$' --output-on-failure --no-tests=error
unset TSAN_OPTIONS

echo "== AddressSanitizer and UndefinedBehaviorSanitizer: all unit tests, then the state fuzzer"
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNWELL_SANITIZER=fuzzer \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTARNWELL_BUILD_BENCHMARK=OFF
cmake --build build-fuzz --parallel "$jobs" --target tarnwell_tests tarnwell_state_fuzzer tarnwell_claphost tarnwell_testhost
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$root/tests/sanitizers/ubsan.supp"
build-fuzz/tests/tarnwell_tests

# Every test host check on the three formats, host and plug-in both built with the sanitizers. The
# sanitizer build's .clap checks every CLAP call (the extension's maximal checking level); the
# CLAP host fails on anything it reports.
# The leaks that tests/sanitizers/lsan.supp sets aside lie in a library the framework opens at run
# time and closes again: only a full unwind of each allocation names the framework's call into it.
echo "== The plug-ins under the sanitizers: the test hosts' checks on the VST3, the LV2 and the CLAP"
LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp" ASAN_OPTIONS="fast_unwind_on_malloc=0:malloc_context_size=30" \
    ctest --test-dir build-fuzz -R '^testhost\.(vst3|lv2|clap)$' --output-on-failure --no-tests=error

corpus="$(mktemp -d)"
trap 'rm -rf "$corpus"' EXIT
cp tests/fuzz/corpus/* "$corpus"/
# A fixed seed and number of runs make the run repeatable: the same build always tries the same
# inputs. FUZZ_SEED=0 picks a fresh seed, FUZZ_RUNS=-1 with FUZZ_SECONDS explores for longer.
build-fuzz/tests/tarnwell_state_fuzzer -seed="${FUZZ_SEED:-1}" -runs="${FUZZ_RUNS:-60000}" \
    -max_total_time="${FUZZ_SECONDS:-0}" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -dict=tests/fuzz/state.dict "$corpus"

echo "== JUCE 8: every ctest test against a JUCE 8 checkout"
if [[ -z "${TARNWELL_JUCE8_DIR:-}" ]]; then
    echo "JUCE 8 leg skipped: TARNWELL_JUCE8_DIR names no JUCE 8 checkout"
elif [[ ! -f "$TARNWELL_JUCE8_DIR/modules/juce_core/juce_core.h" ]]; then
    echo "TARNWELL_JUCE8_DIR is not a JUCE checkout: $TARNWELL_JUCE8_DIR" >&2
    exit 1
else
    juce8="$(cd "$TARNWELL_JUCE8_DIR" && pwd)"
    scripts/configure.sh build-juce8 -DTARNWELL_JUCE_DIR="$juce8"
    cmake --build build-juce8 --parallel "$jobs"
    ctest --test-dir build-juce8 --output-on-failure --no-tests=error --parallel "$jobs"

    echo "== Validators on the JUCE 8 bundles"
    scripts/validate.sh build-juce8

    echo "== Both frameworks: the same sound, and each reads the other's states"
    scripts/compare-builds.sh build build-juce8
fi

echo "== arm64: the cross build, its tests under qemu-user, and the same bits as x86-64"
case "${TARNWELL_ARM64:-on}" in
    off) echo "arm64 leg skipped: TARNWELL_ARM64=off" ;;
    on) scripts/build-arm64.sh && scripts/test-arm64.sh ;;
    all) scripts/build-arm64.sh && scripts/test-arm64.sh --all ;;
    *) echo "TARNWELL_ARM64 must be on, off or all" >&2; exit 2 ;;
esac

echo "== Windows x64: the MinGW cross build, its tests under Wine, the packages, and the same bits as Linux"
case "${TARNWELL_WINDOWS:-on}" in
    off) echo "Windows leg skipped: TARNWELL_WINDOWS=off" ;;
    on) scripts/build-windows.sh && scripts/test-windows.sh ;;
    all) scripts/build-windows.sh && scripts/test-windows.sh --all ;;
    *) echo "TARNWELL_WINDOWS must be on, off or all" >&2; exit 2 ;;
esac

echo "== All tests passed"
