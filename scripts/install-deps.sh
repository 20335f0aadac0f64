#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the fuzzing need, when any is missing.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config ccache patch
    juce-modules-source libcurl4-openssl-dev
    libflac-dev libvorbis-dev libogg-dev libpng-dev libjpeg-dev zlib1g-dev libfreetype-dev libexpat1-dev
    libfontconfig-dev libutf8proc-dev
    # Typefaces for names in other scripts (Greek, Chinese, Japanese, Korean), which the editor's
    # tests draw; the embedded typeface has Latin and Cyrillic letters only.
    fonts-dejavu-core fonts-wqy-microhei
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth
    # scripts/fuzz.sh: clang with libFuzzer and the sanitizer runtimes, and the symbolizer for
    # readable stack traces.
    clang libclang-rt-dev llvm
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    SUDO=""
    if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
