#!/usr/bin/env bash
# Side by side with ffmpeg's decoder of the same files:
#   ours:   zantor --display=none --clock=virtual FILE /N=k /SPEED=0
#   ffmpeg: ffmpeg -threads 1 [-stream_loop k-1] -i FILE -f null -
# Frames per second over the whole process for one pass ("1 pass") and the
# cost of further passes alone ("steady": k passes less one pass, so the
# start-up of either program drops out), by the wall clock and by the CPU
# time of the process (which a loaded machine disturbs less), and our
# figure over ffmpeg's.  Each time is the best of RUNS runs (default 5:
# on a shared machine the slow runs are other programs' doing).  A pass of
# ours shows the header's frame count; ffmpeg decodes the ring frame as one
# more.  FLH files are left out: ffmpeg's decoder does not read them.
#
# usage: bench/versus_ffmpeg.sh [BUILD_DIR] [PASSES]   (default: build-bench, 100; RUNS=n)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build-bench}" && pwd)
passes=${2:-100}
runs=${RUNS:-5}
command -v ffmpeg >/dev/null || { echo "versus_ffmpeg.sh: ffmpeg is not installed (apt-get install -y ffmpeg)" >&2; exit 77; }
source "$root/bench/files.sh"
work=${BENCH_FILES:-$build/bench/files}
make_bench_files "$work" "$build/zanenc"

# The best wall time and the best CPU time (user + system) of $runs runs
# of a command, in seconds: "wall cpu".
best() {
    local bw="" bc="" t w c i TIMEFORMAT='%R %U %S'
    for ((i = 0; i < runs; ++i)); do
        t=$( { time "$@" >/dev/null 2>&1; } 2>&1 ) || { echo "failed: $*" >&2; return 1; }
        read -r w c <<<"$(awk -v t="$t" 'BEGIN { split(t, a, " "); printf "%.3f %.3f", a[1], a[2] + a[3] }')"
        [[ -z $bw ]] || awk -v a="$w" -v b="$bw" 'BEGIN { exit !(a < b) }' && bw=$w
        [[ -z $bc ]] || awk -v a="$c" -v b="$bc" 'BEGIN { exit !(a < b) }' && bc=$c
    done
    echo "$bw $bc"
}
ours() { (cd "$(dirname "$1")" && "$build/zantor" --card=vesa --display=none --clock=virtual "$(basename "$1")" "/N=$2" /SPEED=0); }
theirs() { ffmpeg -nostdin -v error -threads 1 -stream_loop "$(($2 - 1))" -i "$1" -f null -; }

echo "ffmpeg: $(ffmpeg -version | head -1 | cut -d' ' -f1-3); $passes passes for the steady figures"
printf '%-22s | %-22s | %-22s | %-22s\n' "" "1 pass, wall" "steady, wall" "steady, CPU time"
printf '%-22s | %6s %6s %7s | %6s %6s %7s | %6s %6s %7s\n' file ours ffmpeg ratio ours ffmpeg ratio ours ffmpeg ratio
for f in "${FILES[@]}"; do
    [[ $f == *.flh ]] && continue
    n=$(header_frames "$f")
    read -r o1 o1c <<<"$(best ours "$f" 1)"; read -r ok okc <<<"$(best ours "$f" "$passes")"
    read -r t1 t1c <<<"$(best theirs "$f" 1)"; read -r tk tkc <<<"$(best theirs "$f" "$passes")"
    awk -v f="$(basename "$f")" -v n="$n" -v k="$passes" -v o1="$o1" -v ok="$ok" -v t1="$t1" -v tk="$tk" \
        -v o1c="$o1c" -v okc="$okc" -v t1c="$t1c" -v tkc="$tkc" '
        function rate(frames, a, b) { return b > a ? frames / (b - a) : 0 }
        function ratio(a, b) { return b > 0 ? a / b : 0 }
        BEGIN {
            of = n / o1; tf = (n + 1) / t1
            os = rate((k - 1) * n, o1, ok); ts = rate((k - 1) * (n + 1), t1, tk)
            oc = rate((k - 1) * n, o1c, okc); tc = rate((k - 1) * (n + 1), t1c, tkc)
            printf "%-22s | %6.0f %6.0f %7.2f | %6.0f %6.0f %7.2f | %6.0f %6.0f %7.2f\n", f,
                   of, tf, ratio(of, tf), os, ts, ratio(os, ts), oc, tc, ratio(oc, tc) }'
done
