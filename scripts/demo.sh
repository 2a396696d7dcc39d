#!/usr/bin/env bash
# Builds EmberHollow, installs it where VST3 and LV2 hosts look, and shows what a host sees.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_packages
configure_and_build

echo "== installing the plug-in into ~/.vst3"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/EmberHollow1.vst3"
cp -r "$(bundle_path)" "$HOME/.vst3/"

echo "== installing the plug-in into ~/.lv2"
mkdir -p "$HOME/.lv2"
rm -rf "$HOME/.lv2/EmberHollow1.lv2"
cp -r "$BUILD_DIR/EmberHollow_artefacts/Release/LV2/EmberHollow1.lv2" "$HOME/.lv2/"

echo "== what a VST3 host sees"
"$BUILD_DIR/tools/emberhollow-inspect" "$HOME/.vst3/EmberHollow1.vst3"

echo "== what an LV2 host sees (the start of lv2info's report)"
LV2_PATH="$HOME/.lv2" lv2info https://quillmoor.example/plugins/emberhollow | sed -n '1,16p'

echo "== rendering a dry phrase through the reverb"
DEMO_DIR="$ROOT/out/demo"
mkdir -p "$DEMO_DIR"
"$BUILD_DIR/tools/emberhollow-phrase" "$DEMO_DIR/phrase.wav"

for type in "70's Spring" "Dubb king 1" "MetalAmp" "Mode 05"; do
    name="$(echo "$type" | tr '[:upper:]' '[:lower:]' | tr -c 'a-z0-9\n' '-' | tr -s '-')"
    echo
    echo "-- $type -> out/demo/$name.wav"
    "$BUILD_DIR/tools/emberhollow-render" --plugin "$HOME/.vst3/EmberHollow1.vst3" \
        --type "$type" --mix 0.4 --quality high --spectrogram "$DEMO_DIR/$name.png" \
        "$DEMO_DIR/phrase.wav" "$DEMO_DIR/$name.wav"
done
echo
echo "== listen to out/demo/*.wav; the .png files show input above output"
