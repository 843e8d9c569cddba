#!/usr/bin/env bash
# Peak memory of reading an animation from a pipe: 256 MB exactly (read
# whole, then found no animation), one byte more and an endless pipe (both
# refused at the first byte past 256 MB).  The maximum resident set of the
# whole process (/usr/bin/time -f %M); the target is under 300 MB.
#
# usage: bash bench/pipe_memory.sh [BUILD]   (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
zantor=${1:-$root/build}/zantor
most=$((256 << 20))
run() {  # LABEL COMMAND: the peak of zantor reading COMMAND's output
  local kb out
  out=$(mktemp)
  eval "$2" | /usr/bin/time -o "$out" -f %M "$zantor" --display=none - >/dev/null 2>&1 || true
  kb=$(tail -1 "$out")
  rm -f "$out"
  printf '%-28s %7d MB peak\n' "$1" $((kb / 1024))
}
run "256 MB exactly" "head -c $most /dev/zero"
run "256 MB + 1 byte" "head -c $((most + 1)) /dev/zero"
run "endless (cat /dev/zero)" "cat /dev/zero"
