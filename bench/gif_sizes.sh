#!/usr/bin/env bash
# GIF export against gifsicle -O3: each file played once with
# --display=none --clock=virtual --export, then gifsicle -O3 run on our GIF;
# the sizes side by side, and the time of our export.  Beside them the GIF
# that ffmpeg makes in two passes as users run it (-vf palettegen, then
# -lavfi paletteuse; "-" where ffmpeg does not read the file), and the CPU
# time (user + system) of our export, of ffmpeg's two passes together and of
# gifsicle -O3, with theirs over ours: each the least of RUNS runs (default
# 3; on a shared machine the slow runs are other programs' doing), the
# export's wall time that of the same runs.  The files: the four
# demos, a 384-frame 320x200 FLI of our encoder (plasma, palette cycling,
# large deltas) and, where ffmpeg is installed, a HiColor FLH of 24 frames
# of ffmpeg's testsrc2 at 640x480 (thousands of colours a frame, a still
# background with moving parts).
#
# usage: bash bench/gif_sizes.sh [BUILD] [RUNS]
set -euo pipefail
build=${1:-build}
runs=${2:-3}
command -v gifsicle >/dev/null || { echo "gifsicle is not installed (apt-get install gifsicle)"; exit 0; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/zanenc" --gen=plasma --frames=384 --speed=5 "$work/long.fli" >/dev/null
files=("$build/demo/demo.fli" "$build/demo/demo.flc" "$build/demo/render.flc" "$build/demo/demo.flh" "$work/long.fli")
if command -v ffmpeg >/dev/null; then
    mkdir "$work/src"
    ffmpeg -v error -f lavfi -i testsrc2=size=640x480:rate=10 -frames:v 24 "$work/src/f%03d.png"
    "$build/zanenc" --from="$work/src" "$work/testsrc2.flh" >/dev/null 2>&1
    files+=("$work/testsrc2.flh")
fi
# The least CPU seconds (user + system) of RUNS runs of a command, its
# output thrown away, "-" where it failed; the least wall seconds of them
# in $work/wall.
cpu() {
    local i
    : >"$work/times"
    for ((i = 0; i < runs; i++)); do
        /usr/bin/time -f '%U %S %e' -o "$work/time" "$@" >/dev/null 2>&1 || { echo -; return; }
        cat "$work/time" >>"$work/times"
    done
    awk 'NR == 1 || $1 + $2 < c { c = $1 + $2 } NR == 1 || $3 < w { w = $3 }
         END { printf "%.3f", c; printf "%.2f", w > "'"$work/wall"'" }' "$work/times"
}
ratio() { [[ $1 == - || $2 == - ]] && echo - || echo "$1 / $2" | bc -l | xargs printf '%.2f'; }
echo "load $(cut -d' ' -f1-3 /proc/loadavg); CPU seconds, $( ((runs == 1)) && echo "one run" || echo "the least of $runs runs")"
printf '| %-22s | %6s | %12s | %12s | %7s | %12s | %8s | %8s | %8s | %6s | %8s | %6s |\n' file frames ours \
    "gifsicle -O3" ours/O3 "ffmpeg 2-pass" "export" "our CPU" "ffmpeg" "ratio" "gifsicle" "ratio"
printf '|%s|%s|%s|%s|%s|%s|%s|%s|%s|%s|%s|%s|\n' ------------------------ -------: -------------: -------------: \
    --------: -------------: ---------: ---------: ---------: -------: ---------: -------:
for f in "${files[@]}"; do
    name=$(basename "$f")
    [[ $f == "$work/long.fli" ]] && name="plasma 384 frames .fli"
    [[ $f == "$work/testsrc2.flh" ]] && name="testsrc2 HiColor .flh"
    ours_cpu=$(cpu "$build/zantor" --display=none --clock=virtual --export="$work/ours.gif" --overwrite "$f" /N=1)
    wall=$(cat "$work/wall")
    o3_cpu=$(cpu gifsicle -O3 --no-warnings "$work/ours.gif" -o "$work/o3.gif")
    ours=$(stat -c %s "$work/ours.gif") o3=$(stat -c %s "$work/o3.gif")
    frames=$(gifsicle --info "$work/ours.gif" | awk 'NR == 1 {print $3}')
    ff_size=- ff_cpu=-
    if [[ $f != *.flh ]] && command -v ffmpeg >/dev/null; then
        pass1=$(cpu ffmpeg -v error -i "$f" -vf palettegen -y "$work/palette.png")
        pass2=$(cpu ffmpeg -v error -i "$f" -i "$work/palette.png" -lavfi paletteuse -y "$work/ffmpeg.gif")
        if [[ $pass1 != - && $pass2 != - ]]; then
            ff_cpu=$(echo "$pass1 + $pass2" | bc -l | xargs printf '%.3f')
            ff_size=$(stat -c %s "$work/ffmpeg.gif")
        fi
    fi
    printf '| %-22s | %6s | %12s | %12s | %+6.2f%% | %12s | %7.2f s | %8s | %8s | %6s | %8s | %6s |\n' "$name" "$frames" \
        "$ours" "$o3" "$(echo "($ours - $o3) * 100 / $o3" | bc -l)" "$ff_size" "$wall" \
        "$ours_cpu" "$ff_cpu" "$(ratio "$ff_cpu" "$ours_cpu")" "$o3_cpu" "$(ratio "$o3_cpu" "$ours_cpu")"
done
