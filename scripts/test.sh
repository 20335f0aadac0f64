#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test three ways:
#   1. a Release build, the whole suite under a virtual X display;
#   2. AddressSanitizer + UndefinedBehaviorSanitizer, the whole suite again;
#   3. ThreadSanitizer, the concurrency stress tests.
# Any failing test or sanitizer report fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

export CCACHE_BASEDIR="$PWD"
jobs=$(nproc)
root="$PWD"

run_ctest() {
    local dir="$1"; shift
    (cd "$dir" && xvfb-run -a -s "-screen 0 1920x1080x24" ctest --output-on-failure -j"$jobs" "$@")
}

echo "=== Release build and tests"
cmake -S . -B build/test-release -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build/test-release -j"$jobs"
run_ctest build/test-release

echo "=== AddressSanitizer + UndefinedBehaviorSanitizer build and tests"
cmake -S . -B build/test-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVEL_SANITIZE=address,undefined \
    -DTARVEL_BUILD_BENCHMARKS=OFF
cmake --build build/test-asan -j"$jobs"
ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1" \
LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0" \
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    run_ctest build/test-asan

echo "=== ThreadSanitizer build and stress tests"
cmake -S . -B build/test-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVEL_SANITIZE=thread \
    -DTARVEL_BUILD_BENCHMARKS=OFF -DTARVEL_BUILD_HOST_TESTS=OFF
cmake --build build/test-tsan -j"$jobs"
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/scripts/tsan.supp" \
    run_ctest build/test-tsan -L stress --no-tests=error

# The full runs above use the widest vector level this processor has; the DSP and kernel tests
# run again at every lower level it has (TARVEL_VECTOR_LEVEL caps the level), in both builds.
echo "=== DSP and kernel tests at the lower vector levels"
cpu_flags=" $(grep -m1 '^flags' /proc/cpuinfo | cut -d: -f2) "
has_flags() { for f in "$@"; do [[ "$cpu_flags" == *" $f "* ]] || return 1; done; }
lower_levels="default"
if has_flags avx2 fma avx512f avx512bw avx512cd avx512dq avx512vl; then
    lower_levels="default avx2"
elif ! has_flags avx2 fma; then
    lower_levels=""
fi
dsp_suites="AllocationCounter*:BeatPhasor*:BiFilterStage*:Biquad*:Clock*:CurveSequencer*:DCBlocker*:DSPKernel*:DesignTangent*"
dsp_suites+=":DryWet*:Dsp*:EnvelopeFollower*:FastMath*:Gain*:Lfo2*:LookupLinear*:Noise*:Oscillator*:ParameterInput*:PeakMeter*"
dsp_suites+=":Phasor*:Quessel2DSPKernel*:SampleAndHold*:Sequencer*:Smooth*:TableWaveshaper*:TriggerDetector*:VectorPrimitives*"
dsp_suites+=":Waveshaper*:VectorLevel*:Modulation*:RoutingFixture*:SmoothingFixture*:RangeConverters*-*Stress*"
for level in $lower_levels; do
    echo "--- vector level $level"
    TARVEL_VECTOR_LEVEL=$level build/test-release/tests/tarvel_tests --gtest_filter="$dsp_suites" --gtest_brief=1
    TARVEL_VECTOR_LEVEL=$level ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1" \
    LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
        build/test-asan/tests/tarvel_tests --gtest_filter="$dsp_suites" --gtest_brief=1
done

echo "=== All test runs passed"
