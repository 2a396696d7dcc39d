#!/usr/bin/env bash
# Builds EmberHollow, installs it where VST3 hosts look, and shows what a host sees.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_packages
configure_and_build

echo "== installing the plug-in into ~/.vst3"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/EmberHollow1.vst3"
cp -r "$(bundle_path)" "$HOME/.vst3/"

echo "== what a host sees"
"$BUILD_DIR/tools/emberhollow-inspect" "$HOME/.vst3/EmberHollow1.vst3"
