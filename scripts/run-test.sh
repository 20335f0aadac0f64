#!/usr/bin/env bash
# Runs the tests whose names match a pattern, in one of the test builds, the way scripts/test.sh
# runs the whole suite there (same build folder and options, virtual X display, sanitizer options):
#   scripts/run-test.sh [--asan | --tsan] <pattern> [ctest options...]
# <pattern> is a ctest regular expression over the test names (Suite.Test, as GoogleTest names
# them; e.g. 'BiquadTest' or '^Layering\.IncludesPointDown$'). Without an option the Release build
# (build/test-release) is used; --asan uses build/test-asan (AddressSanitizer + UBSan), --tsan
# build/test-tsan (ThreadSanitizer, stress tests only). Configures the folder if it is new and
# builds what the tests need first. Further options go to ctest (e.g. -V shows a passing test's
# output). Fails when no test matches.
#   TARVEL_JOBS   build and test jobs (default: the processor count)
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
    echo "usage: $0 [--asan | --tsan] <pattern> [ctest options...]" >&2
    exit 2
}

build=release
case "${1:-}" in
    --asan) build=asan; shift ;;
    --tsan) build=tsan; shift ;;
    -*|"") usage ;;
esac
[ $# -ge 1 ] || usage
pattern="$1"; shift

bash scripts/install-deps.sh
export CCACHE_BASEDIR="$PWD"
# shellcheck source=scripts/test-settings.sh
source scripts/test-settings.sh
jobs="${TARVEL_JOBS:-$(nproc)}"

test_env=()
extra=()
case "$build" in
    release) dir="$release_dir"; options=("${release_options[@]}"); read -ra targets <<<"$(suite_targets 1)" ;;
    asan)    dir="$asan_dir"; options=("${asan_options[@]}"); read -ra targets <<<"$(suite_targets 1)"
             test_env=("${asan_env[@]}") ;;
    tsan)    dir="$tsan_dir"; options=("${tsan_options[@]}"); targets=(tarvel_tests)
             test_env=("${tsan_env[@]}"); extra=(-L stress) ;;
esac

[ -f "$dir/CMakeCache.txt" ] || configure_test_build "$dir" "${options[@]}"
cmake --build "$dir" -j"$jobs" --target "${targets[@]}"
cd "$dir"
env "${test_env[@]}" "${virtual_display[@]}" \
    ctest --output-on-failure -j"$jobs" --no-tests=error "${extra[@]}" -R "$pattern" "$@"
