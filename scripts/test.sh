#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test, in five stages:
#   release  a Release build: the whole suite under a virtual X display, plus every command the
#            README documents, run briefly (scripts/build.sh into a scratch home, the benchmark,
#            the factory preset writer, TARVEL_PRESET_RENDERS);
#   asan     AddressSanitizer + UndefinedBehaviorSanitizer, the whole suite again;
#   tsan     ThreadSanitizer, the concurrency stress tests;
#   vector   the DSP and kernel tests again at every lower vector level this processor has, with
#            the release and asan builds;
#   fuzz     the libFuzzer targets built with clang (ASan + UBSan), then scripts/fuzz.sh on each
#            for a few seconds.
# Each stage builds only the targets it runs. Every stage runs even when an earlier one failed;
# the failures are listed at the end and make the script exit non-zero. Each stage prints the
# time its build and its tests took (wall clock, and the processor time of all jobs together).
#
#   TARVEL_TEST_STAGES="release tsan"   runs only the stages named (default: all, in this order)
#   TARVEL_JOBS=3                       build and test jobs (default: the processor count)
set -uo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh || exit 1

export CCACHE_BASEDIR="$PWD"
jobs="${TARVEL_JOBS:-$(nproc)}"
stages="${TARVEL_TEST_STAGES:-release asan tsan vector fuzz}"
root="$PWD"
failures=()
summary=()

fail() { failures+=("$*"); echo "FAILED: $*" >&2; }

# Runs a command, prints its wall-clock and processor time, and adds them to the summary.
TIMEFORMAT="%R %U %S"
timed() {
    local label="$1"; shift
    local status times
    { times=$( { time "$@" 1>&3 2>&4; } 2>&1 ); } 3>&1 4>&2
    status=$?
    # `time` reports the wall clock, then the user and system time of the command and its children.
    read -r real user system <<<"${times##*$'\n'}"
    local line
    line=$(awk -v l="$label" -v r="$real" -v u="$user" -v s="$system" \
        'BEGIN { printf "%-34s %7.1f s wall %8.1f s cpu", l, r, u + s }')
    echo "--- $line"
    summary+=("$line")
    return $status
}

# The environment of the next ctest run (sanitizer options).
test_env=()
# The display server runs with -noreset: between two tests it may have no client, and a server
# that resets then can drop a test that connects in the middle of it.
run_ctest() {
    local dir="$1"; shift
    (cd "$dir" && env "${test_env[@]}" xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" ctest --output-on-failure -j"$jobs" "$@")
}

# The names of the tests the last ctest run in a build folder failed, for the summary at the end
# (a long run's log is often seen only by its tail).
failed_tests() {
    local log="$1/Testing/Temporary/LastTestsFailed.log"
    [ -f "$log" ] && cut -d: -f2- "$log" | head -20 | paste -sd' ' -
}

configure_and_build() {
    local stage="$1" dir="$2"; shift 2
    local configure=() targets=()
    while [ $# -gt 0 ] && [ "$1" != "--" ]; do configure+=("$1"); shift; done
    configure+=(-DTARVEL_UNITY_BUILD=ON)
    shift
    targets=("$@")
    cmake -S . -B "$dir" -G Ninja "${configure[@]}" >/dev/null || return 1
    timed "$stage build" cmake --build "$dir" -j"$jobs" --target "${targets[@]}"
}

asan_env=(ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
          LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
          UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1")

# The targets the ctest runs of a build need: the unit tests, the hosted tests (which build the
# VST3 module), the fuzz replay drivers and the preset writer's check.
suite_targets() {
    local with_host="$1"
    local targets=(tarvel_tests tarvel_preset_writer)
    [ "$with_host" = 1 ] && targets+=(tarvel_host_tests)
    for f in fuzz/*Fuzzer.cpp; do
        f="${f##*/}"
        targets+=("tarvel_fuzz_${f%Fuzzer.cpp}")
    done
    echo "${targets[@]}"
}

stage_release() {
    local dir=build/test-release
    # shellcheck disable=SC2046
    configure_and_build release "$dir" -DCMAKE_BUILD_TYPE=Release -- $(suite_targets 1) tarvel_bench \
        || { fail "release: build"; return; }

    # The factory preset renders are written while the suite runs anyway.
    local renders="$dir/preset-renders"
    rm -rf "$renders"
    mkdir -p "$renders"
    touch "$dir/tests-started"
    TARVEL_PRESET_RENDERS="$root/$renders" timed "release tests" run_ctest "$dir" || fail "release: tests: $(failed_tests "$dir")"
    # Pictures and renders belong under the build folder, never in the source tree.
    local strays
    strays=$(find . -path ./build -prune -o -path ./.git -prune -o -type f \( -name '*.png' -o -name '*.wav' \) \
        -newer "$dir/tests-started" -print | head -5)
    [ -z "$strays" ] || fail "release: the tests wrote into the source tree: $strays"
    if ! ls "$renders"/*.wav >/dev/null 2>&1; then
        fail "release: TARVEL_PRESET_RENDERS wrote no renders into $renders"
    fi

    # The README's commands, briefly. scripts/build.sh reuses this build folder and installs into
    # a scratch home, not the user's.
    local home
    home=$(mktemp -d)
    if TARVEL_BUILD_DIR="$dir" TARVEL_JOBS="$jobs" HOME="$home" timed "release: scripts/build.sh" bash scripts/build.sh; then
        [ -f "$home/.vst3/QANDEL Tarvel.vst3/Contents/x86_64-linux/QANDEL Tarvel.so" ] \
            || fail "release: scripts/build.sh installed no module into ~/.vst3"
    else
        fail "release: scripts/build.sh"
    fi
    rm -rf "$home"

    timed "release: benchmark" "$dir/bench/tarvel_bench" --benchmark_filter='Quessel2DSPKernel_AllModules/64$' \
        --benchmark_min_time=0.01 || fail "release: benchmark"

    # The writer rewrites resources/factory; the suite checked above that the files are what it
    # writes, so it must leave them as they are.
    local before after
    before=$(cd resources/factory && find . -type f -exec sha256sum {} + | sort)
    timed "release: factory preset writer" cmake --build "$dir" -j"$jobs" --target tarvel_write_factory_presets \
        || fail "release: tarvel_write_factory_presets"
    after=$(cd resources/factory && find . -type f -exec sha256sum {} + | sort)
    [ "$before" = "$after" ] || fail "release: tarvel_write_factory_presets changed resources/factory"
}

stage_asan() {
    local dir=build/test-asan
    # shellcheck disable=SC2046
    configure_and_build asan "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVEL_SANITIZE=address,undefined \
        -DTARVEL_BUILD_BENCHMARKS=OFF -- $(suite_targets 1) \
        || { fail "asan: build"; return; }
    test_env=("${asan_env[@]}")
    timed "asan tests" run_ctest "$dir" || fail "asan: tests: $(failed_tests "$dir")"
    test_env=()
}

stage_tsan() {
    local dir=build/test-tsan
    # The test program of this build holds only the sources with stress tests, the ones it runs.
    configure_and_build tsan "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVEL_SANITIZE=thread \
        -DTARVEL_BUILD_BENCHMARKS=OFF -DTARVEL_BUILD_HOST_TESTS=OFF -DTARVEL_STRESS_TESTS_ONLY=ON -- tarvel_tests \
        || { fail "tsan: build"; return; }
    TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/scripts/tsan.supp" \
        timed "tsan tests" run_ctest "$dir" -L stress --no-tests=error || fail "tsan: tests: $(failed_tests "$dir")"
}

# The full runs use the widest vector level this processor has; the DSP and kernel tests run
# again at every lower level it has (TARVEL_VECTOR_LEVEL caps the level), in both builds.
stage_vector() {
    local cpu_flags lower_levels
    cpu_flags=" $(grep -m1 '^flags' /proc/cpuinfo | cut -d: -f2) "
    has_flags() { for f in "$@"; do [[ "$cpu_flags" == *" $f "* ]] || return 1; done; }
    lower_levels="default"
    if has_flags avx2 fma avx512f avx512bw avx512cd avx512dq avx512vl; then
        lower_levels="default avx2"
    elif ! has_flags avx2 fma; then
        lower_levels=""
    fi
    local dsp_suites="AllocationCounter*:BeatPhasor*:BiFilterStage*:Biquad*:Clock*:CurveSequencer*:DCBlocker*:DSPKernel*:DesignTangent*"
    dsp_suites+=":DryWet*:Dsp*:EnvelopeFollower*:FastMath*:Gain*:Lfo2*:LookupLinear*:Noise*:Oscillator*:ParameterInput*:PeakMeter*"
    dsp_suites+=":Phasor*:Quessel2DSPKernel*:SampleAndHold*:Sequencer*:Smooth*:TableWaveshaper*:TriggerDetector*:VectorPrimitives*"
    dsp_suites+=":Waveshaper*:VectorLevel*:Modulation*:RoutingFixture*:SmoothingFixture*:RangeConverters*-*Stress*"
    local level
    for level in $lower_levels; do
        local build
        for build in test-release test-asan; do
            local binary="build/$build/tests/tarvel_tests"
            if [ ! -x "$binary" ]; then
                fail "vector: $binary is not built (its stage did not run or failed to build)"
                continue
            fi
            timed "vector $level ($build)" env "${asan_env[@]}" TARVEL_VECTOR_LEVEL="$level" \
                "$binary" --gtest_filter="$dsp_suites" --gtest_brief=1 \
                || fail "vector: level $level in $build"
        done
    done
}

# Builds the libFuzzer targets as scripts/fuzz.sh does (clang, ASan + UBSan), then fuzzes each
# for a few seconds with it; the corpora are replayed by the suite in the other stages.
stage_fuzz() {
    local targets=() names=()
    for f in fuzz/*Fuzzer.cpp; do
        f="${f##*/}"
        names+=("${f%Fuzzer.cpp}")
        targets+=("tarvel_fuzz_${f%Fuzzer.cpp}")
    done
    configure_and_build fuzz build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DTARVEL_SANITIZE=address,undefined -DTARVEL_LIBFUZZER=ON \
        -DTARVEL_BUILD_BENCHMARKS=OFF -DTARVEL_BUILD_HOST_TESTS=OFF -- "${targets[@]}" \
        || { fail "fuzz: clang build"; return; }
    local name
    for name in "${names[@]}"; do
        FUZZ_BUILD_JOBS="$jobs" timed "fuzz: scripts/fuzz.sh $name 5" bash scripts/fuzz.sh "$name" 5 \
            || fail "fuzz: scripts/fuzz.sh $name"
    done
}

start=$SECONDS
for stage in $stages; do
    if ! declare -F "stage_$stage" >/dev/null; then
        fail "no stage '$stage' (stages: release asan tsan vector fuzz)"
        continue
    fi
    echo "=== stage $stage"
    stage_start=$SECONDS
    "stage_$stage"
    echo "=== stage $stage took $((SECONDS - stage_start)) s"
done

echo
echo "=== Times (wall clock; cpu: the processor time of all jobs together)"
printf '%s\n' "${summary[@]}"
echo "whole run: $((SECONDS - start)) s with $jobs jobs"

if [ ${#failures[@]} -gt 0 ]; then
    echo
    echo "=== ${#failures[@]} failure(s):" >&2
    printf '  %s\n' "${failures[@]}" >&2
    exit 1
fi
echo "=== All test runs passed"
