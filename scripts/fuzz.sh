#!/usr/bin/env bash
# Fuzzes one target with libFuzzer for a given time:
#   scripts/fuzz.sh <Name> <seconds> [extra libFuzzer options...]
# <Name> is a fuzz/<Name>Fuzzer.cpp (StateRestore, PresetReader, ...). Builds build/fuzz with
# clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer (scripts/install-deps.sh
# installs clang when it is missing), fuzzes into a scratch corpus seeded from the committed
# fuzz/corpus/<Name>/, and copies every crash, timeout or out-of-memory input into the committed
# corpus, so that the replay tests keep checking it. Two jobs at most by default (FUZZ_JOBS), as the machine is shared.
# The executions of all jobs together are printed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -lt 2 ]; then
    echo "usage: $0 <Name> <seconds> [libFuzzer options...]" >&2
    exit 2
fi
name="$1"; seconds="$2"; shift 2
if [ ! -f "fuzz/${name}Fuzzer.cpp" ]; then
    echo "no fuzz target fuzz/${name}Fuzzer.cpp" >&2
    exit 2
fi

bash scripts/install-deps.sh

export CCACHE_BASEDIR="$PWD"
root="$PWD"
build="build/fuzz"
# FUZZ_NO_BUILD=1 fuzzes with the target as last built (while the sources change meanwhile).
if [ "${FUZZ_NO_BUILD:-0}" != "1" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DTARVEL_SANITIZE=address,undefined -DTARVEL_LIBFUZZER=ON \
        -DTARVEL_BUILD_BENCHMARKS=OFF -DTARVEL_BUILD_HOST_TESTS=OFF
    cmake --build "$build" -j"${FUZZ_BUILD_JOBS:-3}" --target "tarvel_fuzz_${name}"
fi

corpus="fuzz/corpus/${name}"
scratch="$build/corpus/${name}"
artifacts="$build/artifacts/${name}"
# Failing inputs of earlier runs are in the committed corpus already.
rm -rf "$artifacts"
mkdir -p "$corpus" "$scratch" "$artifacts"
cp -n "$corpus"/* "$scratch"/ 2>/dev/null || true

jobs="${FUZZ_JOBS:-2}"
logs="$root/$build/logs/${name}"
rm -rf "$logs"
mkdir -p "$logs"
status=0
# libFuzzer writes one log per job into the working folder: keep them in the build folder.
(cd "$logs" && ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:strict_string_checks=1" \
    UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    "$root/$build/fuzz/tarvel_fuzz_${name}" "$root/$scratch" "$@" \
        -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -jobs="$jobs" -workers="$jobs" -print_final_stats=1 \
        -artifact_prefix="$root/$artifacts/") || status=$?

executions=$(cat "$logs"/fuzz-*.log 2>/dev/null | sed -n 's/^stat::number_of_executed_units: *//p' | awk '{ n += $1 } END { print n + 0 }')
echo "executions of ${name}: ${executions} (logs in $logs)"

# Every failing input stays in the committed corpus.
found=0
for input in "$artifacts"/crash-* "$artifacts"/timeout-* "$artifacts"/oom-* "$artifacts"/leak-*; do
    [ -f "$input" ] || continue
    cp "$input" "$corpus/"
    echo "kept $(basename "$input") in $corpus"
    found=1
done

if [ "$status" -ne 0 ] || [ "$found" -ne 0 ]; then
    echo "fuzzing ${name} found a failure (status $status); the inputs are in $corpus" >&2
    exit 1
fi
echo "fuzzing ${name} for ${seconds} s found nothing"
