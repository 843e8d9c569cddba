# Sourced by the bench scripts: makes the encoder's test files in $1 and
# lists them in FILES (name, then frames in the header) unless they exist.
#   320x200 FLI: sunset (mostly small deltas) and plasma (palette cycling,
#   large deltas); FLC at 640x480, 800x600 and 1024x768 (sunset); FLH at
#   640x480 (balls).
make_bench_files() {
    local dir=$1 zanenc=$2
    mkdir -p "$dir"
    local item
    for item in sunset:320x200:fli plasma:320x200:fli sunset:640x480:flc sunset:800x600:flc \
                sunset:1024x768:flc balls:640x480:flh; do
        IFS=: read -r gen size kind <<<"$item"
        local f="$dir/$gen-$size.$kind"
        [[ -s $f ]] || "$zanenc" --gen="$gen" --size="$size" --frames=60 --speed=0 "$f" >/dev/null
    done
    FILES=("$dir"/sunset-320x200.fli "$dir"/plasma-320x200.fli "$dir"/sunset-640x480.flc
           "$dir"/sunset-800x600.flc "$dir"/sunset-1024x768.flc "$dir"/balls-640x480.flh)
}

# Frames in the header of an animation file (bytes 6-7).
header_frames() { od -An -tu2 -j6 -N2 "$1" | tr -d ' '; }
