#!/usr/bin/env bash
# Frame pacing with each display back end: a 70-frame FLI at speed 5 (325
# units of 1/256 BIOS tick between frames, about 69.7 ms) in real time.
# Each pass shows its first frame at once and then waits 69 delays:
# 69 x 325 units = 4.81 s whatever the back end.  The script plays one pass
# and three passes; their difference over two is the time of one pass
# without the start-up (opening a window, say), and the one-pass wall time
# is shown beside it.
#   usage: bench/display_pacing.sh [BUILD_DIR]   (default: build)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
zantor="$build/zantor"
work="$(mktemp -d)"
trap 'rm -rf "$work"; [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null; tmux -L "pacing$$" kill-server 2>/dev/null; true' EXIT

"$build/zanenc" --gen=plasma --frames=70 --speed=5 "$work/pace.fli" >/dev/null

seconds() {  # the wall time of a command, in seconds with milliseconds
  local t0 t1
  t0=$(date +%s%N)
  "$@" >/dev/null 2>&1 </dev/null || true
  t1=$(date +%s%N)
  echo "$(( (t1 - t0) / 1000000 ))" | sed 's/...$/.&/'
}

expected=$(awk 'BEGIN { printf "%.2f", 69 * 325 * 65536 / 1193182 / 256 }')
echo "expected: 69 delays x 325 units = ${expected} s"
# "name: one-pass wall time, per-pass time from the three-pass run".
report() {
  local name=$1 one=$2 three=$3
  awk -v n="$name" -v a="$one" -v b="$three" -v e="$expected" \
    'BEGIN { p = (b - a) / 2; printf "%-9s one pass %.3f s; per pass %.3f s (%+.1f%%)\n", n":", a, p, 100 * (p - e) / e }'
}

report none "$(seconds "$zantor" --display=none "$work/pace.fli" /N=1)" \
            "$(seconds "$zantor" --display=none "$work/pace.fli" /N=3)"

terminal_run() {  # the wall time of a run in a tmux pane, in seconds
  rm -f "$work/term.ms"
  tmux -L "pacing$$" new-session -d -x 120 -y 40 \
    "t0=\$(date +%s%N); '$zantor' --display=terminal '$work/pace.fli' $1; t1=\$(date +%s%N); echo \$(( (t1 - t0) / 1000000 )) > '$work/term.ms'"
  for _ in $(seq 1 400); do [ -s "$work/term.ms" ] && break; sleep 0.1; done
  sed 's/...$/.&/' "$work/term.ms"
}

if command -v tmux >/dev/null; then
  report terminal "$(terminal_run /N=1)" "$(terminal_run /N=3)"
else
  echo "terminal: tmux is not installed"
fi

if command -v Xvfb >/dev/null; then
  n=$(( 300 + $$ % 3000 ))
  Xvfb ":$n" -screen 0 1600x1200x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  sleep 1
  export DISPLAY=":$n"
  report window "$(seconds "$zantor" --display=window "$work/pace.fli" /N=1)" \
                "$(seconds "$zantor" --display=window "$work/pace.fli" /N=3)"
else
  echo "window:   Xvfb is not installed"
fi
