#!/usr/bin/env bash
# CPU use of a real-time play: a 320x200 FLI at speed 5 (325 clock units,
# about 70 ms a frame) played on the real clock without a picture, once
# with /N=1 and once as a looping play stopped by a scripted key.  Prints
# the CPU time (user + system) of the whole program against the wall time.
# The waits between frames must sleep, not spin: the target is under 5 %.
#
# usage: bench/realtime.sh [BUILD_DIR] [FRAMES]   (default: build, 100)
set -euo pipefail

build=${1:-build}
frames=${2:-100}
zantor=${ZANTOR:-$build/zantor}
zanenc=${ZANENC:-$build/zanenc}
for tool in "$zantor" "$zanenc"; do
    [[ -x $tool ]] || { echo "realtime.sh: $tool not found; build it first" >&2; exit 2; }
done
zantor=$(realpath "$zantor")
zanenc=$(realpath "$zanenc")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$zanenc" --gen=plasma --size=320x200 --frames="$frames" --speed=5 "$work/BENCH.FLI" >/dev/null

# Runs zantor with the arguments given; prints "wall cpu percent".
measure() {
    local TIMEFORMAT='%R %U %S' t
    t=$( { time (cd "$work" && "$zantor" --display=none --clock=real "$@" >/dev/null 2>&1 ||
                 echo "realtime.sh: zantor $* failed" >&2) ; } 2>&1 )
    awk -v t="$t" 'BEGIN { split(t, a, " "); cpu = a[2] + a[3];
                           printf "%.2f %.3f %.2f\n", a[1], cpu, (a[1] > 0 ? 100 * cpu / a[1] : 0) }'
}

expected=$(awk -v n="$frames" 'BEGIN { printf "%.2f", (n - 1) * 325 * 256 / 1193182 }')
status=0
report() {
    local name=$1 wall cpu pct
    read -r wall cpu pct <<<"$2"
    local verdict=ok
    awk -v p="$pct" 'BEGIN { exit !(p >= 5) }' && { verdict="OVER the 5 % target"; status=1; }
    printf '%-28s wall %6.2f s  cpu %6.3f s  %5.2f %%  %s\n' "$name" "$wall" "$cpu" "$pct" "$verdict"
}

echo "320x200 FLI, $frames frames at speed 5: about $expected s of waiting per pass"
report "one pass (/N=1)" "$(measure BENCH.FLI /N=1)"
report "looping, key after a pass" "$(measure --keys="$frames:esc" BENCH.FLI)"
exit $status
