#!/usr/bin/env bash
# Installs what is missing, builds the plug-in (Release) and installs the VST3 bundle into ~/.vst3.
#   TARVEL_BUILD_DIR   the build folder (default build/release; scripts/test.sh passes its own
#                      Release folder, so that the check builds nothing twice)
#   TARVEL_JOBS        build jobs (default: the processor count)
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

export CCACHE_BASEDIR="$PWD"
jobs="${TARVEL_JOBS:-$(nproc)}"
build="${TARVEL_BUILD_DIR:-build/release}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j"$jobs" --target tarvel_VST3

bundle="$build/tarvel_artefacts/Release/VST3/QANDEL Tarvel.vst3"
if [ ! -d "$bundle" ]; then
    echo "The VST3 bundle was not built: $bundle" >&2
    exit 1
fi
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/QANDEL Tarvel.vst3"
cp -R "$bundle" "$HOME/.vst3/"
echo "Installed $HOME/.vst3/QANDEL Tarvel.vst3"
