#!/usr/bin/env bash
# The WebAssembly core's speed against the native one on the bench files:
# bench_core (native) and core_bench.js (the page's build of the same code,
# under Node.js) play each file with no display, and the share of native
# each gets is printed.
#
#   bash bench/wasm_speed.sh [BUILD] [WEB_BUILD] [RUNS]
#
# BUILD holds bench/bench_core and zanenc (default build-bench-release),
# WEB_BUILD core_bench.js (default BUILD-web, else build-web).  Each
# figure is the best of RUNS (default 5) runs by CPU time.  bench/run's
# step 10, when the web build is there or can be made.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench-release}
web=${2:-}
runs=${3:-5}
if [[ -z $web ]]; then
    web=$build-web
    [[ -f $web/core_bench.js ]] || web=$root/build-web
fi
for f in "$build/bench/bench_core" "$build/zanenc" "$web/core_bench.js"; do
    [[ -e $f ]] || { echo "wasm_speed.sh: $f is missing (build the benchmarks and the web page first)" >&2; exit 1; }
done
# Whole paths: under Node.js the core's working folder is its own file
# system's root, so a file named from here would not be found.
build=$(cd "$build" && pwd)
web=$(cd "$web" && pwd)
command -v node >/dev/null || { echo "wasm_speed.sh: node is not installed" >&2; exit 77; }
source "$root/bench/files.sh"
BENCH_FILES=${BENCH_FILES:-$build/bench/files}
make_bench_files "$BENCH_FILES" "$build/zanenc"

printf '%-22s %12s %12s %7s\n' file native wasm share
for f in "${FILES[@]}"; do
    # Passes by frame size, as in side_by_side.py (fewer: Node.js is slower).
    case $f in
        *320x200*) passes=300 ;;
        *1024x768*) passes=80 ;;
        *) passes=120 ;;
    esac
    native=$("$build/bench/bench_core" --passes=$passes --runs="$runs" "$f" | sed -E 's/.* ([0-9]+) frames\/s.*/\1/')
    wasm=$(node --no-experimental-fetch "$web/core_bench.js" --passes=$passes --runs="$runs" "$f" |
           sed -E 's/.* ([0-9]+) frames\/s.*/\1/')
    printf '%-22s %12s %12s %6.0f%%\n' "$(basename "$f")" "$native" "$wasm" "$(echo "100 * $wasm / $native" | bc -l)"
done
