#!/usr/bin/env bash
# Whole-program throughput: zantor --display=none --clock=virtual FILE
# /N=k /SPEED=0 on encoder-made files of several sizes.  Frames per second
# over the whole process (start-up, file copy to extended memory and mode
# set included) and its peak memory, from /usr/bin/time -v.  A pass shows
# the header's frame count (its last frame is the ring frame).
#
# usage: bench/throughput.sh [BUILD_DIR] [PASSES]   (default: build-bench, 50)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build-bench}" && pwd)
passes=${2:-50}
card=${CARD:-vesa}
source "$root/bench/files.sh"
work=${BENCH_FILES:-$build/bench/files}
make_bench_files "$work" "$build/zanenc"

printf '%-22s %6s %8s %9s %9s %8s\n' file frames wall_s fps Mpx/s peak_MB
for f in "${FILES[@]}"; do
    n=$(header_frames "$f")
    frames=$((n * passes))
    size=$(basename "$f" | sed -E 's/.*-([0-9]+x[0-9]+)\..*/\1/')
    px=$(( ${size%x*} * ${size#*x} ))
    log=$(mktemp)
    t0=$(date +%s%N)
    ( cd "$(dirname "$f")" && /usr/bin/time -v "$build/zantor" --card="$card" --display=none --clock=virtual \
        "$(basename "$f")" "/N=$passes" /SPEED=0 >/dev/null 2>"$log" ) || { echo "zantor failed on $f" >&2; cat "$log" >&2; }
    t1=$(date +%s%N)
    wall=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f", (b - a) / 1e9 }')
    rss=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$log")
    rm -f "$log"
    awk -v f="$(basename "$f")" -v fr="$frames" -v w="$wall" -v px="$px" -v rss="$rss" 'BEGIN {
        fps = w > 0 ? fr / w : 0
        printf "%-22s %6d %8.3f %9.0f %9.1f %8.1f\n", f, fr, w, fps, fps * px / 1e6, rss / 1024 }'
done
