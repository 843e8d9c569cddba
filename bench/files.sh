# Sourced by the bench scripts: makes the encoder's test files in $1 and
# lists them in FILES (name, then frames in the header) unless they exist.
#   320x200 FLI: sunset (mostly small deltas) and plasma (palette cycling,
#   large deltas); FLC at 320x200, 640x480, 800x600 and 1024x768 (sunset);
#   FLH at 640x480 (balls); 60 frames each.  STARTUP_FILE: a two-frame
#   320x200 FLI for the start-up time.
make_bench_files() {
    local dir=$1 zanenc=$2
    mkdir -p "$dir"
    local item
    for item in sunset:320x200:fli:60 plasma:320x200:fli:60 sunset:320x200:flc:60 sunset:640x480:flc:60 \
                sunset:800x600:flc:60 sunset:1024x768:flc:60 balls:640x480:flh:60 sunset:320x200:fli:2; do
        IFS=: read -r gen size kind frames <<<"$item"
        local f="$dir/$gen-$size.$kind"
        [[ $frames == 60 ]] || f="$dir/$gen-$size-$frames.$kind"
        [[ -s $f ]] || "$zanenc" --gen="$gen" --size="$size" --frames="$frames" --speed=0 "$f" >/dev/null
    done
    FILES=("$dir"/sunset-320x200.fli "$dir"/plasma-320x200.fli "$dir"/sunset-320x200.flc "$dir"/sunset-640x480.flc
           "$dir"/sunset-800x600.flc "$dir"/sunset-1024x768.flc "$dir"/balls-640x480.flh)
    STARTUP_FILE=$dir/sunset-320x200-2.fli
}

# Frames in the header of an animation file (bytes 6-7).
header_frames() { od -An -tu2 -j6 -N2 "$1" | tr -d ' '; }
