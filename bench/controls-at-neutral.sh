#!/bin/bash
# What the player's controls cost at neutral settings, in instructions:
# callgrind counts the instructions of the processor's audio calls while
# emberhollow-bench-processor --neutral-render plays 6 s of noise at High,
# 48 kHz, and this prints the share of them spent in the controls' own
# functions (dwell, pre-delay, low cut, the crash and its triggers, and the
# chain's steps that call them). Instruction counts repeat from run to run
# whatever else the machine is doing, where timings of a cost this small do
# not. Code inlined into other functions (reading the four parameters) is not
# counted. Needs valgrind; takes about two minutes.
#
#   bench/controls-at-neutral.sh [build folder, default build]
set -euo pipefail

if [ $# -gt 1 ] || [[ ${1:-} == -* ]]; then
    [[ ${1:-} == --help || ${1:-} == -h ]] || echo "controls-at-neutral.sh: unknown argument ${1:-} (see --help)" >&2
    echo "usage: bench/controls-at-neutral.sh [build folder, default build]"
    echo "Counts, under callgrind, the share of the processor's instructions the player's"
    echo "controls take at neutral settings (High, 48 kHz, 6 s of noise)."
    [[ ${1:-} == --help || ${1:-} == -h ]] && exit 0 || exit 2
fi

build=${1:-build}
bench="$build/bench/emberhollow-bench-processor"
if [ ! -x "$bench" ]; then
    echo "controls-at-neutral.sh: $bench is not built (cmake --build $build --target emberhollow-bench-processor)" >&2
    exit 1
fi
command -v valgrind > /dev/null || { echo "controls-at-neutral.sh: valgrind is not installed" >&2; exit 1; }

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
valgrind --tool=callgrind --callgrind-out-file="$out/callgrind.out" --toggle-collect='*processBlock*' "$bench" --neutral-render \
    > "$out/log" 2>&1 || { cat "$out/log" >&2; exit 1; }

# Exclusive counts per function; the total is every instruction of the audio calls.
callgrind_annotate --threshold=100 "$out/callgrind.out" > "$out/annotated"
awk '
    /PROGRAM TOTALS/ { gsub(",", "", $1); total = $1 }
    /DwellDrive::|PreDelayLine::|LowCutFilter::|CrashBurst::|CrashTriggers::|ReverbChain::placeKick|ReverbChain::driveTank/ {
        gsub(",", "", $1); controls += $1
    }
    END {
        if (total == 0) { print "controls-at-neutral.sh: callgrind counted nothing" > "/dev/stderr"; exit 1 }
        printf "player'"'"'s controls at neutral: %d of %d instructions of the audio calls (%.2f %%; target: within 2 %%)\n", controls, total, 100 * controls / total
    }' "$out/annotated"
