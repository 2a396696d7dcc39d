#!/usr/bin/env bash
# Builds the plug-in, its tests and tools, and runs every test through CTest.
# Two sanitizer stages run first, each in its own tree built only as far as it
# needs:
#   build-asan  clang, AddressSanitizer + UndefinedBehaviorSanitizer, with
#               libFuzzer instrumentation: the plug-in, hosted, reverb and
#               reliability tests (sweeps at reduced size) and a bounded run of
#               the saved-state fuzzer;
#   build-tsan  ThreadSanitizer: the concurrency tests.
# SKIP_SANITIZERS=1 leaves them out. Any sanitizer report fails its test.
# The script ends with the summary of the main test run and exits non-zero if
# any stage failed.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

ASAN_DIR="${ASAN_DIR:-$ROOT/build-asan}"
TSAN_DIR="${TSAN_DIR:-$ROOT/build-tsan}"
jobs="$(nproc)"
failed=()
stage_times=()

# Runs a stage and notes how long it took.
timed() {
    local name="$1" start=$SECONDS
    shift
    echo "== $name"
    "$@"
    stage_times+=("$name $((SECONDS - start)) s")
}

# Any sanitizer report ends the process with an error, so its test fails
# (the trees are also built with -fno-sanitize-recover=all). Nothing is
# suppressed: the runs are clean, JUCE included.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:strict_init_order=1:check_initialization_order=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"

asan_targets=(plugin_tests reverb_tests hosted_tests reliability_hosted_tests reliability_direct_tests
              emberhollow-state-seeds emberhollow-state-fuzzer)

build_asan() {
    if [ ! -f "$ASAN_DIR/build.ninja" ]; then
        CC=clang CXX=clang++ cmake -S "$ROOT" -B "$ASAN_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
            "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG" \
            "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG" \
            -DEMBERHOLLOW_SANITIZERS=address,undefined,fuzzer-no-link \
            -DEMBERHOLLOW_BUILD_TOOLS=OFF -DEMBERHOLLOW_BUILD_BENCH=OFF
    fi
    cmake --build "$ASAN_DIR" --parallel "$jobs" --target "${asan_targets[@]}"
}

build_tsan() {
    if [ ! -f "$TSAN_DIR/build.ninja" ]; then
        cmake -S "$ROOT" -B "$TSAN_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
            "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" \
            "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" \
            -DEMBERHOLLOW_SANITIZERS=thread -DEMBERHOLLOW_BUILD_TOOLS=OFF -DEMBERHOLLOW_BUILD_BENCH=OFF
    fi
    cmake --build "$TSAN_DIR" --parallel "$jobs" --target concurrency_tests
}

# Runs CTest in a tree; a failure is remembered, not fatal, so every stage runs.
run_ctest() {
    local name="$1" dir="$2"
    shift 2
    (cd "$dir" && ctest --output-on-failure --timeout 900 "$@") || failed+=("$name")
}

timed "install packages" install_packages

if [ "${SKIP_SANITIZERS:-0}" != 1 ]; then
    timed "address+undefined build" build_asan
    timed "address+undefined tests" run_ctest "address+undefined" "$ASAN_DIR" -j "$jobs" -L "plugin|reverb|hosted|reliability"
    timed "thread build" build_tsan
    timed "thread tests" run_ctest "thread" "$TSAN_DIR" -L concurrency
fi

timed "release build" configure_and_build

# Window tests need an X server; start a private one when there is no display.
if [ -z "${DISPLAY:-}" ]; then
    display=":$((90 + RANDOM % 100))"
    Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
    export DISPLAY="$display"
    sleep 1
fi

echo "== stage times: ${stage_times[*]/%/;}"
if [ ${#failed[@]} -gt 0 ]; then
    echo "== FAILED stages: ${failed[*]}"
fi

echo "== release tests"
status=0
(cd "$BUILD_DIR" && ctest --output-on-failure --timeout 900 -j "$jobs") || status=$?
[ ${#failed[@]} -eq 0 ] || status=1
exit "$status"
