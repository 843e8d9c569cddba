#!/usr/bin/env bash
# The Debian package as a user gets it: built by cpack from the build
# folder, checked by lintian, unpacked into a fresh root and run from
# there (--version, --info --json against its schema, the thumbnailer as
# a file manager runs it, bash completion); the MIME entry read by
# shared-mime-info's database and the desktop's type query.
#   deb_test.sh BUILD_DIR
# Exit 77 (skipped) without cpack's dpkg tools.
set -euo pipefail
build=$(cd "$1" && pwd)
for tool in dpkg-deb dpkg-shlibdeps cpack; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/zantor-deb-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
py=/usr/bin/python3; [ -x "$py" ] || py=python3

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack -G DEB"; }
deb=$(ls "$work"/pkg/zantor_*.deb)
dpkg-deb -f "$deb" Depends Recommends | tee "$work/fields"
grep -q '^Depends:.*libpng16-16' "$work/fields" || fail "Depends lacks libpng16-16 (zantor is linked with it)"
grep -q '^Depends:.*libc6' "$work/fields" || fail "Depends lacks libc6"
for lib in libsdl2-2.0-0 libchafa0 libgif7 libavformat; do
  grep -q "^Recommends:.*$lib" "$work/fields" || fail "Recommends lacks $lib (opened on first use)"
done
grep -q '^Depends:.*libsdl2' "$work/fields" && fail "SDL2 is opened on first use, not a dependency"
if command -v lintian >/dev/null; then
  lintian --fail-on error "$deb" 2>/dev/null | tee "$work/lintian" || fail "lintian reports errors"
  grep -q '^E:' "$work/lintian" && fail "lintian reports errors"
else
  fail "lintian is not installed (scripts/install-deps installs it)"
fi

root=$work/root
dpkg-deb -x "$deb" "$root"
bin=$root/usr/bin
share=$root/usr/share
for f in bin/zantor bin/zanenc share/man/man1/zantor.1.gz share/applications/zantor.desktop \
         share/thumbnailers/zantor.thumbnailer share/mime/packages/zantor.xml \
         share/bash-completion/completions/zantor share/bash-completion/completions/zanenc share/zantor/demo.fli share/zantor/demo.flc \
         share/zantor/demo.flh share/zantor/zantor-info.schema.json share/doc/zantor/copyright; do
  [ -e "$root/usr/$f" ] || fail "the package has no /usr/$f"
done
if [ -e "$(dirname "$0")/../../tools/zanenc.1" ]; then
  [ -e "$share/man/man1/zanenc.1.gz" ] || fail "the package has no manual page of zanenc"
fi
for page in "$share"/man/man1/*.1.gz; do
  gzip -t "$page" || fail "$page is not whole"
done
[ "$("$bin/zantor" --version | head -1)" = "zantor 0.1" ] || fail "zantor --version"
"$bin/zantor" --version | grep -q "The MIT licence" || fail "zantor --version names the licence"
grep -q "^License: Expat" "$root/usr/share/doc/zantor/copyright" || fail "the copyright file names the licence"
"$bin/zanenc" --version | grep -q '0\.1' || fail "zanenc --version"

if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$share/applications/zantor.desktop" || fail "the desktop entry"
fi
grep -q '^MimeType=video/x-flic;video/x-flh;video/x-fli;video/x-flc;$' "$share/applications/zantor.desktop" ||
  fail "the desktop entry's types"

# The icon: the entry names it, the theme has the drawing and a PNG of each
# size, and the PNGs are the drawing as scripts/render-icons renders it.
grep -q '^Icon=zantor$' "$share/applications/zantor.desktop" || fail "the desktop entry names no icon"

# The AppStream entry, as software centres read it, with the entry it
# launches; the completions of zsh and fish where those shells look.
command -v appstreamcli >/dev/null || fail "appstreamcli is not installed (scripts/install-deps installs it)"
appstreamcli validate --no-net "$share/metainfo/org.example.zantor.metainfo.xml" || fail "the AppStream entry"
appstreamcli validate-tree --no-net "$root" || fail "the AppStream entry and the desktop entry"
for program in zantor zanenc; do
  [ -e "$share/zsh/vendor-completions/_$program" ] || fail "the package has no zsh completion of $program"
  [ -e "$share/fish/vendor_completions.d/$program.fish" ] || fail "the package has no fish completion of $program"
done
if command -v zsh >/dev/null; then
  # What an interactive zsh lists for a line and two Tabs, its completion
  # functions those of the package.
  zsh_lists() {
    zsh -f -c '
      zmodload zsh/zpty
      zpty z zsh -f -i
      zpty -w z "PS1=\"> \"; fpath=($1 \$fpath); PATH=$2:\$PATH; autoload -Uz compinit; compinit -u -D"
      sleep 1
      zpty -w -n z "$3"$'"'"'\t\t'"'"'
      sleep 2
      out=; while zpty -r -t z chunk; do out+=$chunk; done
      print -r -- "$out"; zpty -d z' zsh "$share/zsh/vendor-completions" "$bin" "$1" 2>/dev/null
  }
  for program in zantor zanenc; do zsh -n "$share/zsh/vendor-completions/_$program" || fail "the zsh completion of $program"; done
  got=$(zsh_lists "zantor --card=tseng")
  [[ $got == *tseng3000*tseng4000* ]] || fail "zsh completes zantor --card=tseng as: $got"
  got=$(zsh_lists "zanenc --kind=f")
  [[ $got == *flc*flh*fli* ]] || fail "zsh completes zanenc --kind=f as: $got"
fi
if command -v fish >/dev/null; then
  fish_completes() {  # PROGRAM LINE
    PATH=$bin:$PATH fish --no-config -c "source $share/fish/vendor_completions.d/$1.fish; complete -C '$2'" | cut -f1 | xargs
  }
  for program in zantor zanenc; do fish -n "$share/fish/vendor_completions.d/$program.fish" || fail "the fish completion of $program"; done
  got=$(fish_completes zantor "zantor --card=tseng")
  [ "$got" = "--card=tseng3000 --card=tseng4000" ] || fail "fish completes zantor --card=tseng as: $got"
  got=$(fish_completes zanenc "zanenc --kind=fl")
  [ "$got" = "--kind=flc --kind=flh --kind=fli --kind=flx" ] || fail "fish completes zanenc --kind=fl as: $got"
fi
icons=$share/icons/hicolor
grep -q '<svg' "$icons/scalable/apps/zantor.svg" || fail "the theme has no scalable icon"
"$py" "$(dirname "$0")/../../scripts/render-icons" "$work/icons"
for size in 16 22 24 32 48 64 128 256; do
  png=$icons/${size}x$size/apps/zantor.png
  [ -e "$png" ] || fail "the theme has no ${size}x$size icon"
  got=$("$py" -c "import struct,sys; d=open(sys.argv[1],'rb').read(24); print('%dx%d' % struct.unpack('>II', d[16:24]))" "$png")
  [ "$got" = "${size}x$size" ] || fail "the ${size}x$size icon is $got"
  cmp -s "$png" "$work/icons/${size}x$size.png" || fail "the ${size}x$size icon is not the drawing (scripts/render-icons)"
done

# The probe, against the schema the package installs.
"$bin/zantor" --info --json "$share"/zantor/demo.fl? >"$work/info.json" || fail "zantor --info --json"
if "$py" -c 'import jsonschema' 2>/dev/null; then
  "$py" "$(dirname "$0")/../support/validate_json.py" "$share/zantor/zantor-info.schema.json" "$work/info.json" ||
    fail "--info --json does not follow its schema"
else
  fail "python3-jsonschema is not installed (scripts/install-deps installs it)"
fi
[ "$(grep -c '"animation": true' "$work/info.json")" = 3 ] || fail "--info --json of the three demos"

# The thumbnailer's Exec line as a file manager runs it, on the file and on
# a copy without a suffix, as GNOME's thumbnailer hands it over.
exec_line=$(sed -n 's/^Exec=//p' "$share/thumbnailers/zantor.thumbnailer")
cp "$share/zantor/demo.flc" "$work/gnome-thumbnail-copy"
for size in 128 256; do
  line=${exec_line//%s/$size}
  input=$share/zantor/demo.flc
  [ "$size" = 256 ] && input=$work/gnome-thumbnail-copy
  line=${line//%i/$input}
  line=${line//%o/$work/thumb$size.png}
  PATH=$bin:/usr/bin:/bin eval "$line" || fail "the thumbnailer: $line"
  got=$("$py" -c "from PIL import Image; print('%dx%d' % Image.open('$work/thumb$size.png').size)")
  [ "$got" = "${size}x$((size * 3 / 4))" ] || fail "thumbnail of $size is $got"
done

# Completion in an interactive bash, of "zantor --card=t".
cards=$(PATH=$bin:$PATH bash --norc -i -c '
  source "$1"
  COMP_WORDS=(zantor --card = t); COMP_CWORD=3; COMP_LINE="zantor --card=t"; COMP_POINT=${#COMP_LINE}
  $(complete -p zantor | sed "s/.*-F \([^ ]*\) .*/\1/") zantor t =
  printf "%s\n" "${COMPREPLY[@]}"' bash "$share/bash-completion/completions/zantor" 2>/dev/null | sort | xargs)
[ "$cards" = "trident trident8900 tseng3000 tseng4000" ] || fail "completion of --card=t gave: $cards"

# The kinds completed after --terminal-graphics= are those zantor takes;
# zanenc's options come from its own help.
complete_line() {  # PROGRAM WORD...: what completion offers for the last word
  local program=$1; shift
  PATH=$bin:$PATH bash --norc -i -c '
    source "$1"; shift
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
    $(complete -p "$1" | sed "s/.*-F \([^ ]*\) .*/\1/") "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
    printf "%s\n" "${COMPREPLY[@]}"' bash "$share/bash-completion/completions/$program" "$program" "$@" 2>/dev/null |
    sort | xargs
}
kinds=$(complete_line zantor --terminal-graphics = "")
[ -n "$kinds" ] || fail "no --terminal-graphics= kinds completed"
for k in $kinds; do
  "$bin/zantor" --terminal-graphics="$k" --version >/dev/null || fail "completion offers --terminal-graphics=$k"
done
[ "$(complete_line zanenc --ov)" = "--overwrite" ] || fail "zanenc --ov completed as: $(complete_line zanenc --ov)"
[ "$(complete_line zanenc --kind = f)" = "flc flh fli flx" ] || fail "zanenc --kind=f completed as: $(complete_line zanenc --kind = f)"

# The MIME entry: an FLH (and an FLC) renamed to .bin is known by its magic.
mkdir -p "$work/xdg/mime/packages"
cp "$share/mime/packages/zantor.xml" "$work/xdg/mime/packages/"
XDG_DATA_HOME=$work/xdg update-mime-database "$work/xdg/mime"
cp "$share/zantor/demo.flh" "$work/anim.bin"
cp "$share/zantor/demo.flc" "$work/other.bin"
for pair in anim.bin:video/x-flh other.bin:video/x-flic; do
  type=$(XDG_DATA_HOME=$work/xdg XDG_CURRENT_DESKTOP=GNOME xdg-mime query filetype "$work/${pair%%:*}")
  [ "$type" = "${pair#*:}" ] || fail "${pair%%:*} is $type, not ${pair#*:}"
done
grep -q '^video/x-flc video/x-flic$' "$work/xdg/mime/aliases" || fail "video/x-flc is no alias of video/x-flic"
grep -q '^video/x-fli video/x-flic$' "$work/xdg/mime/aliases" || fail "video/x-fli is no alias of video/x-flic"

# Which program opens them, with a desktop's database and without one
# (xdg-mime then asks file(1), which says video/x-fli and video/x-flc): the
# entry, installed in a private data folder with its cache of types.
mkdir -p "$work/xdg/applications" "$work/config"
cp "$share/applications/zantor.desktop" "$work/xdg/applications/"
update-desktop-database "$work/xdg/applications"
mime() {  # DESKTOP ARGS...: xdg-mime in the private folders, as under DESKTOP ("" none)
  local desktop=$1; shift
  env -u XDG_CURRENT_DESKTOP -u DESKTOP_SESSION -u GNOME_DESKTOP_SESSION_ID -u KDE_FULL_SESSION \
    ${desktop:+XDG_CURRENT_DESKTOP=$desktop} XDG_DATA_HOME="$work/xdg" XDG_DATA_DIRS="$work/none" \
    XDG_CONFIG_HOME="$work/config" XDG_CONFIG_DIRS="$work/none" xdg-mime "$@"
}
for case in ":demo.fli:video/x-fli" ":demo.flc:video/x-flc" "GNOME:demo.fli:video/x-flic" \
            "GNOME:demo.flc:video/x-flic" "GNOME:demo.flh:video/x-flh"; do
  IFS=: read -r desktop file want <<<"$case"
  type=$(mime "$desktop" query filetype "$share/zantor/$file")
  [ "$type" = "$want" ] || fail "$file is $type, not $want (desktop: ${desktop:-none})"
  app=$(mime "$desktop" query default "$type")
  [ "$app" = "zantor.desktop" ] || fail "$type opens with \"$app\", not zantor.desktop (desktop: ${desktop:-none})"
done
echo "package test passed"
