#!/usr/bin/env bash
# Installs what is missing, builds the plug-in (Release) and installs the VST3 bundle into ~/.vst3.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

export CCACHE_BASEDIR="$PWD"
jobs=$(nproc)
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build/release -j"$jobs" --target tarvel_VST3

bundle="build/release/tarvel_artefacts/Release/VST3/QANDEL Tarvel.vst3"
if [ ! -d "$bundle" ]; then
    echo "The VST3 bundle was not built: $bundle" >&2
    exit 1
fi
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/QANDEL Tarvel.vst3"
cp -R "$bundle" "$HOME/.vst3/"
echo "Installed $HOME/.vst3/QANDEL Tarvel.vst3"
