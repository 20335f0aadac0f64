# shellcheck shell=bash disable=SC2034,SC2054
# The build folders, their options and the tests' environment, shared by scripts/test.sh and
# scripts/run-test.sh (both source this file from the repository's root), so that a test run on
# its own runs exactly as it does in the whole suite.

root="$PWD"

# The editor tests open windows, so the tests run under a virtual X display. The server runs with
# -noreset: between two tests it may have no client, and a server that resets then can drop a
# test that connects in the middle of it.
virtual_display=(xvfb-run -a -s "-screen 0 1920x1080x24 -noreset")

release_dir=build/test-release
release_options=(-DCMAKE_BUILD_TYPE=Release)

asan_dir=build/test-asan
asan_options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVEL_SANITIZE=address,undefined -DTARVEL_BUILD_BENCHMARKS=OFF)
asan_env=(ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
          LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
          UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1")

# The test program of this build holds only the sources with stress tests, the ones it runs
# (the ctest label "stress").
tsan_dir=build/test-tsan
tsan_options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVEL_SANITIZE=thread -DTARVEL_BUILD_BENCHMARKS=OFF
              -DTARVEL_BUILD_HOST_TESTS=OFF -DTARVEL_STRESS_TESTS_ONLY=ON)
tsan_env=(TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/scripts/tsan.supp")

# Configures a build folder with the given options; every test build is a unity build
# (docs/build-notes.md says why).
configure_test_build() {
    local dir="$1"; shift
    cmake -S . -B "$dir" -G Ninja "$@" -DTARVEL_UNITY_BUILD=ON >/dev/null
}

# The targets the ctest runs of a build need: the unit tests, the hosted tests (which build the
# VST3 module) when with_host is 1, the fuzz replay drivers and the preset writer's check.
suite_targets() {
    local with_host="$1"
    local targets=(tarvel_tests tarvel_preset_writer)
    [ "$with_host" = 1 ] && targets+=(tarvel_host_tests)
    local f
    for f in fuzz/*Fuzzer.cpp; do
        f="${f##*/}"
        targets+=("tarvel_fuzz_${f%Fuzzer.cpp}")
    done
    echo "${targets[@]}"
}
