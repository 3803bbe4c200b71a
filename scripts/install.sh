#!/usr/bin/env bash
# Sets up the machine, builds the plug-in (Release), installs the VST3 and LV2 into ~/.vst3 and ~/.lv2,
# prepares the shared settings folder and runs the main job.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

jobs=$(nproc)
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVO_BUILD_TESTS=OFF -DTARVO_BUILD_BENCHMARKS=OFF
cmake --build build/release --parallel "$jobs"

artefacts=build/release/MorvishTarvoX_artefacts/Release
mkdir -p "$HOME/.vst3" "$HOME/.lv2"
rm -rf "$HOME/.vst3/Morvish Tarvo X.vst3" "$HOME/.lv2/Morvish Tarvo X.lv2"
cp -r "$artefacts/VST3/Morvish Tarvo X.vst3" "$HOME/.vst3/"
cp -r "$artefacts/LV2/Morvish Tarvo X.lv2" "$HOME/.lv2/"
echo "Installed the VST3 into $HOME/.vst3 and the LV2 into $HOME/.lv2"

# The plug-in keeps "Settings.txt" and its window size in the common application-data folder, which on
# Linux is /opt; it never creates that folder itself.
product_folder="/opt/Application Support/Morvish Audio/TarvoX"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
"${sudo_cmd[@]}" mkdir -p "$product_folder"
"${sudo_cmd[@]}" chown "$(id -u):$(id -g)" "$product_folder"
echo "Settings folder: $product_folder"

bash scripts/main-job.sh
