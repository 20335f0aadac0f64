#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test, in five stages:
#   release  a Release build: the whole suite under a virtual X display, plus the README's
#            commands for a Release build, run briefly (scripts/build.sh into a scratch home,
#            scripts/run-test.sh, one benchmark, the factory preset writer, TARVEL_PRESET_RENDERS);
#   asan     AddressSanitizer + UndefinedBehaviorSanitizer, the whole suite again (and
#            scripts/run-test.sh --asan on a few tests);
#   tsan     ThreadSanitizer, the concurrency stress tests (and scripts/run-test.sh --tsan on a
#            few of them);
#   vector   the DSP and kernel tests again at every lower vector level this processor has, with
#            the release and asan builds;
#   fuzz     the libFuzzer targets built with clang (ASan + UBSan), then scripts/fuzz.sh on each
#            for a few seconds.
# The build folders and their options are in scripts/test-settings.sh. Each stage builds only the
# targets it runs. Every stage runs even when an earlier one failed; the failures are listed at
# the end and make the script exit non-zero. Each stage prints the time its build and its tests
# took (wall clock, and the processor time of all jobs together); the end prints the disk space of
# each build folder and of the compiler cache.
#
#   TARVEL_TEST_STAGES="release tsan"   runs only the stages named (default: all, in this order)
#   TARVEL_JOBS=3                       build and test jobs (default: the processor count)
set -uo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh || exit 1

export CCACHE_BASEDIR="$PWD"
# shellcheck source=scripts/test-settings.sh
source scripts/test-settings.sh
jobs="${TARVEL_JOBS:-$(nproc)}"
stages="${TARVEL_TEST_STAGES:-release asan tsan vector fuzz}"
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
run_ctest() {
    local dir="$1"; shift
    (cd "$dir" && env "${test_env[@]}" "${virtual_display[@]}" ctest --output-on-failure -j"$jobs" "$@")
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
    shift
    targets=("$@")
    configure_test_build "$dir" "${configure[@]}" || return 1
    timed "$stage build" cmake --build "$dir" -j"$jobs" --target "${targets[@]}"
}

stage_release() {
    local dir="$release_dir"
    # shellcheck disable=SC2046
    configure_and_build release "$dir" "${release_options[@]}" -- $(suite_targets 1) tarvel_bench \
        || { fail "release: build"; return; }

    touch "$dir/tests-started"
    # The factory presets' sound tests run below, as the README shows them.
    timed "release tests" run_ctest "$dir" -E '^FactoryPresetSound\.' || fail "release: tests: $(failed_tests "$dir")"

    # The README's ways of running some tests: the factory presets' sound tests writing their
    # renders, and one suite.
    local renders="$dir/preset-renders"
    rm -rf "$renders"
    TARVEL_PRESET_RENDERS="$root/$renders" TARVEL_JOBS="$jobs" timed "release: factory preset renders" \
        bash scripts/run-test.sh FactoryPresetSound -V || fail "release: scripts/run-test.sh FactoryPresetSound"
    if ! ls "$renders"/*.wav >/dev/null 2>&1; then
        fail "release: TARVEL_PRESET_RENDERS wrote no renders into $renders"
    fi
    TARVEL_JOBS="$jobs" timed "release: scripts/run-test.sh" bash scripts/run-test.sh BiquadFilter \
        || fail "release: scripts/run-test.sh BiquadFilter"
    # Pictures and renders belong under the build folder, never in the source tree.
    local strays
    strays=$(find . -path ./build -prune -o -path ./.git -prune -o -type f \( -name '*.png' -o -name '*.wav' \) \
        -newer "$dir/tests-started" -print | head -5)
    [ -z "$strays" ] || fail "release: the tests wrote into the source tree: $strays"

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

    # One benchmark, briefly, pinned to one core as the README shows (the first core this script
    # may use).
    local core
    core=$(taskset -pc $$ | sed 's/.*: *//; s/[-,].*//')
    timed "release: benchmark" taskset -c "$core" "$dir/bench/tarvel_bench" \
        --benchmark_filter='Quessel2DSPKernel_AllModules/64$' --benchmark_min_time=0.01 || fail "release: benchmark"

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
    local dir="$asan_dir"
    # shellcheck disable=SC2046
    configure_and_build asan "$dir" "${asan_options[@]}" -- $(suite_targets 1) \
        || { fail "asan: build"; return; }
    test_env=("${asan_env[@]}")
    timed "asan tests" run_ctest "$dir" || fail "asan: tests: $(failed_tests "$dir")"
    test_env=()
    # The README's way of running some tests in this build.
    TARVEL_JOBS="$jobs" timed "asan: scripts/run-test.sh --asan" bash scripts/run-test.sh --asan '^BiquadFilter\.' \
        || fail "asan: scripts/run-test.sh --asan"
}

stage_tsan() {
    local dir="$tsan_dir"
    configure_and_build tsan "$dir" "${tsan_options[@]}" -- tarvel_tests \
        || { fail "tsan: build"; return; }
    test_env=("${tsan_env[@]}")
    timed "tsan tests" run_ctest "$dir" -L stress --no-tests=error || fail "tsan: tests: $(failed_tests "$dir")"
    test_env=()
    # The README's way of running some tests in this build.
    TARVEL_JOBS="$jobs" timed "tsan: scripts/run-test.sh --tsan" bash scripts/run-test.sh --tsan SafeFileWriterStress -V \
        || fail "tsan: scripts/run-test.sh --tsan"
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
echo
echo "=== Disk space of the build folders and of the compiler cache"
du -sch build/* 2>/dev/null
ccache --show-stats 2>/dev/null | grep -i 'cache size' || true

if [ ${#failures[@]} -gt 0 ]; then
    echo
    echo "=== ${#failures[@]} failure(s):" >&2
    printf '  %s\n' "${failures[@]}" >&2
    exit 1
fi
echo "=== All test runs passed"
