#!/usr/bin/env bash
# Side by side with ffmpeg's decoder of the same files:
#   ours:   zantor --display=none --clock=virtual FILE /N=k /SPEED=0
#   ffmpeg: ffmpeg -threads 1 [-stream_loop k-1] -i FILE -f null -
# Frames per second over the whole process for one pass ("1 pass") and the
# cost of further passes alone ("steady": k passes less one pass, so the
# start-up of either program drops out), and our figure over ffmpeg's.
# Each figure is the best of three runs.  A pass of ours shows the header's
# frame count; ffmpeg decodes the ring frame as one more.  FLH files are
# left out: ffmpeg's decoder does not read them.
#
# usage: bench/versus_ffmpeg.sh [BUILD_DIR] [PASSES]   (default: build-bench, 100)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build-bench}" && pwd)
passes=${2:-100}
command -v ffmpeg >/dev/null || { echo "versus_ffmpeg.sh: ffmpeg is not installed (apt-get install -y ffmpeg)" >&2; exit 77; }
source "$root/bench/files.sh"
work=${BENCH_FILES:-$build/bench/files}
make_bench_files "$work" "$build/zanenc"

# The best wall time of three runs of a command, in seconds.
best() {
    local best="" t0 t1 i
    for i in 1 2 3; do
        t0=$(date +%s%N)
        "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; return 1; }
        t1=$(date +%s%N)
        [[ -z $best || $((t1 - t0)) -lt $best ]] && best=$((t1 - t0))
    done
    awk -v n="$best" 'BEGIN { printf "%.4f", n / 1e9 }'
}
ours() { (cd "$(dirname "$1")" && "$build/zantor" --card=vesa --display=none --clock=virtual "$(basename "$1")" "/N=$2" /SPEED=0); }
theirs() { ffmpeg -nostdin -v error -threads 1 -stream_loop "$(($2 - 1))" -i "$1" -f null -; }

echo "ffmpeg: $(ffmpeg -version | head -1 | cut -d' ' -f1-3); $passes passes for the steady figures"
printf '%-22s | %9s %9s %6s | %9s %9s %6s\n' "" "1 pass" "" "" "steady" "" ""
printf '%-22s | %9s %9s %6s | %9s %9s %6s\n' file ours_fps ffm_fps ratio ours_fps ffm_fps ratio
for f in "${FILES[@]}"; do
    [[ $f == *.flh ]] && continue
    n=$(header_frames "$f")
    o1=$(best ours "$f" 1); ok=$(best ours "$f" "$passes")
    t1=$(best theirs "$f" 1); tk=$(best theirs "$f" "$passes")
    awk -v f="$(basename "$f")" -v n="$n" -v k="$passes" -v o1="$o1" -v ok="$ok" -v t1="$t1" -v tk="$tk" 'BEGIN {
        of = n / o1; tf = (n + 1) / t1
        os = (ok > o1) ? (k - 1) * n / (ok - o1) : 0
        ts = (tk > t1) ? (k - 1) * (n + 1) / (tk - t1) : 0
        printf "%-22s | %9.0f %9.0f %6.2f | %9.0f %9.0f %6.2f\n", f, of, tf, of / tf, os, ts, (ts > 0 ? os / ts : 0) }'
done
