#!/usr/bin/env bash
# zanenc on real input of 300 frames of 640x480: peak memory (the maximum
# resident set, /usr/bin/time -f %M), wall and CPU time of each way in.
# zanenc counts the colours and remaps the frames itself and keeps
# libimagequant (its palette from the colours counted) on one thread, so the
# CPU time is the work's whatever the machine's load.  The frames
# come from ffmpeg's testsrc2 with grain (tens of thousands of colours a
# frame, so the colours are reduced with libimagequant): as PNG files in a
# folder, through a printf pattern, and as an H.264 video.
#
# usage: bash bench/zanenc_memory.sh [BUILD] [FRAMES]
set -euo pipefail
build=${1:-build}
frames=${2:-300}
command -v ffmpeg >/dev/null || { echo "ffmpeg is not installed"; exit 0; }
[[ -x /usr/bin/time ]] || { echo "/usr/bin/time is not installed (apt-get install time)"; exit 0; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/png"
src="testsrc2=size=640x480:rate=25,noise=alls=12:allf=t"
ffmpeg -v error -f lavfi -i "$src" -frames:v "$frames" "$work/png/f%d.png"
ffmpeg -v error -f lavfi -i "$src" -frames:v "$frames" -pix_fmt yuv420p "$work/clip.mp4"
echo "$frames frames of 640x480 (testsrc2 with grain)"
printf '| %-44s | %10s | %8s | %8s | %10s |\n' input "peak RSS" wall CPU output
printf '|%s|%s|%s|%s|%s|\n' ---------------------------------------------- -----------: ---------: ---------: -----------:
one() {
    local label=$1
    shift
    /usr/bin/time -f '%M %e %U %S' -o "$work/time" "$build/zanenc" --overwrite "$@" >/dev/null 2>"$work/err" ||
        { cat "$work/err"; return 1; }
    read -r kb seconds user sys <"$work/time"
    local out=${*: -1}
    printf '| %-44s | %7d MB | %6.1f s | %6.1f s | %7d KB |\n' "$label" $((kb / 1024)) "$seconds" \
        "$(echo "$user + $sys" | bc -l)" $(($(stat -c %s "$out") / 1024))
}
one "folder of PNG, FLC, one palette (two passes)" --from="$work/png" "$work/a.flc"
one "folder of PNG, FLC, a palette per frame" --from="$work/png" --palette=per-frame "$work/b.flc"
one "pattern f%d.png, FLH" --from="$work/png/f%d.png" "$work/c.flh"
one "H.264 video, FLC, one palette (two passes)" --from="$work/clip.mp4" "$work/d.flc"
