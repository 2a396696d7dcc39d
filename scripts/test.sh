#!/usr/bin/env bash
# Builds the plug-in, its tests and tools, and runs every test through CTest.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_packages
configure_and_build

# Window tests need an X server; start a private one when there is no display.
if [ -z "${DISPLAY:-}" ]; then
    display=":$((90 + RANDOM % 100))"
    Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
    export DISPLAY="$display"
    sleep 1
fi

cd "$BUILD_DIR"
ctest --output-on-failure --timeout 900 -j "$(nproc)"
