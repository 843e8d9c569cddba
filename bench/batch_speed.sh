#!/usr/bin/env bash
# Batch conversion: zantor --export-dir over COUNT files (the demos and
# encoder-made files of every kind: FLI, FLC at 320x200 and 640x480, the
# rendered FLC, FLH, deep-colour DTA and FLX) to GIF and to MP4 at --jobs = all cores, beside
# xargs -P <cores> ffmpeg -i F out.gif / out.mp4 (ffmpeg's own defaults)
# over the same files; then zantor's scaling over --jobs=1, 2, 4, 8, all.
# Each run: files a second by the wall clock, and the CPU time a file (user
# + system of the whole run, children included: the figure that means
# something when the machine is shared), the machine's load before it;
# the outputs' total size and the mean PSNR of a sample of ten (each output
# against its source as ffmpeg decodes it, frames paired by time).
#
# usage: bash bench/batch_speed.sh [BUILD] [COUNT]
set -euo pipefail
build=${1:-build}
count=${2:-200}
command -v ffmpeg >/dev/null || { echo "ffmpeg is not installed"; exit 0; }
[[ -x /usr/bin/time ]] || { echo "/usr/bin/time is not installed (apt-get install time)"; exit 0; }
cores=$(nproc)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in"
"$build/zanenc" demo "$work/in" >/dev/null
kinds=("--gen=plasma --size=320x200 --frames=24 fli" "--gen=sunset --size=320x200 --frames=24 flc"
       "--gen=sunset --size=640x480 --frames=12 flc" "--gen=render --size=320x240 --frames=6 flc"
       "--gen=balls --size=320x200 --frames=16 flh" "--gen=plasma --size=160x100 --frames=32 fli"
       "--depth=16 --size=320x200 --frames=8 dta" "--size=320x200 --frames=8 flx")
for ((i = 4; i < count; i++)); do
    read -r -a args <<<"${kinds[i % ${#kinds[@]}]}"
    kind=${args[-1]}
    unset 'args[-1]'
    "$build/zanenc" "${args[@]}" --speed=$((3 + i % 4)) "$work/in/f$i.$kind" >/dev/null
done
files=("$work"/in/*)
load() { cut -d' ' -f1 /proc/loadavg; }

# One run: "files/s  CPU-ms/file  load" (the command's output in $work/log).
timed() {
    local before
    before=$(load)
    /usr/bin/time -f '%e %U %S' -o "$work/time" "$@" >"$work/log" 2>&1 || true
    read -r wall user sys <"$work/time"
    echo "$(echo "scale=1; $count / $wall" | bc -l) $(echo "scale=1; ($user + $sys) * 1000 / $count" | bc -l) $before"
}
ffmpeg_all() {  # FORMAT OUT
    printf '%s\0' "${files[@]}" | xargs -0 -P "$cores" -I{} sh -c \
        'ffmpeg -nostdin -v error -i "$1" -y "$2/$(basename "$1").$3"' _ {} "$2" "$1"
}
# The mean PSNR of every 20th output of folder DIR (named NAME.FORMAT or
# NAME.EXT.FORMAT) against its source, FLH, DTA and FLX files left out
# (ffmpeg reads them as other FLIC files and shows something else: no
# reference).
psnr() {  # DIR FORMAT
    local sum=0 n=0 i=0 f out
    for f in "${files[@]}"; do
        [[ $f == *.flh || $f == *.dta || $f == *.flx ]] && continue
        ((i++ % 20 == 0)) || continue
        out=$(ls "$1/$(basename "${f%.*}")".*"$2" "$1/$(basename "$f").$2" 2>/dev/null | head -1)
        [[ -n $out ]] || continue
        local p
        p=$(ffmpeg -nostdin -i "$f" -i "$out" -lavfi "[0:v]format=rgb24[a];[1:v]format=rgb24[b];[a][b]psnr" \
            -f null - 2>&1 | sed -n 's/.*PSNR.* average:\([0-9.inf]*\).*/\1/p' | tail -1)
        [[ $p == inf ]] && p=99
        [[ -n $p ]] && { sum=$(echo "$sum + $p" | bc -l); n=$((n + 1)); }
    done
    ((n > 0)) && echo "scale=2; $sum / $n" | bc -l || echo "-"
}
size() { du -sb "$1" | cut -f1; }
outputs() { find "$1" -type f -size +0 | wc -l; }

echo "$count files ($(du -sh "$work/in" | cut -f1)), $cores cores"
printf '| %-44s | %8s | %10s | %6s | %11s | %7s | %6s |\n' run "files/s" "CPU ms/file" load "output" files PSNR
printf '|%s|%s|%s|%s|%s|%s|%s|\n' ---------------------------------------------- ---------: -----------: -------: \
    ------------: --------: -------:
for format in gif mp4; do
    rm -rf "$work/ours" "$work/theirs"
    mkdir -p "$work/theirs"
    read -r ofps oms oload < <(timed "$build/zantor" --export-dir="$work/ours" --export-format=$format "$work/in")
    grep -v "files: .* converted" "$work/log" | head -3 || true
    read -r tfps tms tload < <(timed bash -c "$(declare -f ffmpeg_all); files=(${files[*]@Q}); cores=$cores; ffmpeg_all $format '$work/theirs'")
    complaints=$(grep -c "^\[flic @" "$work/log" || true)
    ((complaints == 0)) || echo "(ffmpeg's FLIC decoder: $complaints lines of errors)"
    printf '| %-44s | %8s | %11s | %6s | %8d KB | %7s | %6s |\n' "zantor --export-dir, $format, --jobs=$cores" "$ofps" "$oms" \
        "$oload" $(( $(size "$work/ours") / 1024 )) "$(outputs "$work/ours")" "$(psnr "$work/ours" $format)"
    printf '| %-44s | %8s | %11s | %6s | %8d KB | %7s | %6s |\n' "xargs -P $cores ffmpeg -i F out.$format" "$tfps" "$tms" \
        "$tload" $(( $(size "$work/theirs") / 1024 )) "$(outputs "$work/theirs")" "$(psnr "$work/theirs" $format)"
    printf '| %-44s | %8s | %11s | %6s | %11s | %7s | %6s |\n' "ratio (ours / ffmpeg's files a second)" \
        "$(echo "scale=2; $ofps / $tfps" | bc -l)" "$(echo "scale=2; $tms / $oms" | bc -l)" "" "" "" ""
done
echo
echo "Scaling (GIF):"
printf '| %-10s | %8s | %11s | %6s | %16s |\n' "--jobs" "files/s" "CPU ms/file" load "files/s of 1 job"
printf '|%s|%s|%s|%s|%s|\n' ------------ ---------: ------------: -------: -----------------:
one= one_load= eight=
for jobs in 1 2 4 8 "$cores"; do
    rm -rf "$work/ours"
    read -r fps ms l < <(timed "$build/zantor" --export-dir="$work/ours" --jobs="$jobs" "$work/in")
    [[ -n $one ]] || { one=$fps; one_load=$l; }
    [[ $jobs != 8 || -n $eight ]] || eight="$(echo "scale=2; $fps / $one" | bc -l) times the files a second of --jobs=1 (load $one_load then $l)"
    printf '| %-10s | %8s | %11s | %6s | %16s |\n' "$jobs" "$fps" "$ms" "$l" "$(echo "scale=2; $fps / $one" | bc -l)"
done
echo "scaling: --jobs=8 $eight"
