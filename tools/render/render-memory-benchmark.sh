#!/usr/bin/env bash
# Peak resident memory of emberhollow-render on long stereo files: a render
# streams its input, so the figure should not grow with the length.
#   tools/render/render-memory-benchmark.sh [BUILD_DIR]
set -euo pipefail
build="${1:-build}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

for minutes in 10 60; do
    "$build/tools/emberhollow-phrase" --seconds $((minutes * 60)) "$work/long.wav" > /dev/null
    peak="$("$build/tools/emberhollow-render" --quality high "$work/long.wav" "$work/out.wav" | sed -n 's/^memory: *//p')"
    echo "$minutes-minute stereo 44.1 kHz render, quality High: $peak (target: under 150 MB)"
    rm -f "$work/long.wav" "$work/out.wav"
done
