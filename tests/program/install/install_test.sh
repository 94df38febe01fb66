#!/usr/bin/env bash
# Installs the build into a temporary folder, as `cmake --install` does for a user or a
# packager, and checks the installed tree: every file in place, the program runs, and the
# desktop entry, AppStream metadata, manual page and shell completions pass their own tools.
#   install_test.sh BUILD_FOLDER VERSION MONITORS
# DISPLAYS: the --display values the build offers, in the program's order.
set -euo pipefail

fail() {
  echo "install test: $*" >&2
  exit 1
}

installer=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)/script/install

# Every name, kind and mode in a tree, and every file's contents.
tree_of() {
  (cd "$1" && find . -printf '%P %y %m %l\n' | LC_ALL=C sort && find . -type f -exec sha256sum {} + | LC_ALL=C sort)
}

# script/install onto PLACE/p when the files cannot all be written, there being no room left
# on PLACE's disk (WAY disk: it has room for the install and half of another) or a file size
# limit (WAY limit): onto nothing and over an earlier install, it fails with one line and
# leaves every file as it was, and no temporary.
check_failed_installs() {
  local build=$1 place=$2 way=$3 need=$4
  local prefix=$place/p
  attempt() {
    local out status=0
    if [ "$way" = limit ]; then
      # Half the program's size, whatever its build puts into it: the program cannot be written whole.
      local limit
      limit=$(($(stat -c %s "$build/dotsphere") / 2048 + 1))
      out=$( (ulimit -f "$limit" && DOTSPHERE_INSTALL_BUILD=$build "$installer" "$prefix") 2>&1) || status=$?
    else
      out=$(DOTSPHERE_INSTALL_BUILD=$build "$installer" "$prefix" 2>&1) || status=$?
    fi
    [ "$status" -eq 1 ] || fail "an install that cannot be written ends with $status: $out"
    [[ $out == "dotsphere: cannot install under $prefix: "* && $out != *$'\n'* ]] ||
      fail "an install that cannot be written says: $out"
  }
  if [ "$way" = disk ]; then fallocate -l "${need}k" "$place/filler"; fi
  attempt
  [ ! -e "$prefix" ] || fail "an install onto a full disk left: $(cd "$place" && find p)"
  if [ "$way" = disk ]; then rm "$place/filler"; fi
  DOTSPHERE_INSTALL_BUILD=$build "$installer" "$prefix" >/dev/null || fail "script/install failed"
  local before
  before=$(tree_of "$prefix")
  attempt
  [ "$(tree_of "$prefix")" = "$before" ] || fail "an install that failed ($way) changed the one before it"
}

# Run again in a mount namespace of its own, with a small disk mounted at the place.
if [ "${1:-}" = --failed-installs-on-a-small-disk ]; then
  mount -t tmpfs -o size="$(($5 * 3 / 2))k" tmpfs "$3"
  check_failed_installs "$2" "$3" disk "$5"
  exit 0
fi

build=$1
version=$2
monitors=$3

tools=(desktop-file-validate appstreamcli mandoc man zsh fish)
missing=()
for tool in "${tools[@]}"; do command -v "$tool" >/dev/null || missing+=("$tool"); done
if [ ${#missing[@]} -gt 0 ]; then
  # script/test installs them: in CI their absence is a broken set-up, not a reason to skip.
  [ -n "${CI:-}" ] && fail "missing ${missing[*]}"
  echo "install test skipped: no ${missing[*]} (packages desktop-file-utils appstream mandoc man-db zsh fish)"
  exit 77
fi

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

# A user's own prefix, without root: everything below it, the program in its bin folder.
cmake --install "$build" --prefix "$root/home/.local" >/dev/null
[ -x "$root/home/.local/bin/dotsphere" ] || fail "no bin/dotsphere under a user's prefix"
for file in share/man/man6/dotsphere.6.gz share/zsh/site-functions/_dotsphere; do
  [ -f "$root/home/.local/$file" ] || fail "no $file under a user's prefix"
done
# The screensaver daemons run and describe their modules from /usr alone.
for file in share/xscreensaver share/applications/screensavers libexec/xscreensaver; do
  [ ! -e "$root/home/.local/$file" ] || fail "$file under a user's prefix"
done
outside=$(find "$root" -mindepth 1 -maxdepth 1 ! -name home)
[ -z "$outside" ] || fail "installed outside the prefix: $outside"

# The system prefix through DESTDIR, as a package is made.
DESTDIR="$root/stage" cmake --install "$build" --prefix /usr >/dev/null
usr=$root/stage/usr
expected=(
  games/dotsphere
  share/man/man6/dotsphere.6.gz
  share/applications/dotsphere.desktop
  share/applications/screensavers/dotsphere.desktop
  share/xscreensaver/config/dotsphere.xml
  share/icons/hicolor/256x256/apps/dotsphere.png
  share/icons/hicolor/48x48/apps/dotsphere.png
  share/icons/hicolor/scalable/apps/dotsphere.svg
  share/bash-completion/completions/dotsphere
  share/zsh/vendor-completions/_dotsphere
  share/fish/vendor_completions.d/dotsphere.fish
  share/doc/dotsphere/README.md
  share/doc/dotsphere/LICENSE
  share/doc/dotsphere/CHANGELOG.md
  share/doc/dotsphere/copyright
  share/doc/dotsphere/changelog.gz
)
for file in "${expected[@]}"; do [ -f "$usr/$file" ] || fail "missing $file"; done
# Where MATE's screensaver runs the program its entry names, by that name.
[ "$(readlink "$usr/libexec/xscreensaver/dotsphere")" = ../../games/dotsphere ] ||
  fail "no link to the program in libexec/xscreensaver"
grep -qx 'Exec=dotsphere --root' "$usr/share/applications/screensavers/dotsphere.desktop" ||
  fail "the screensaver entry does not run dotsphere --root"
metainfo=("$usr"/share/metainfo/*.metainfo.xml)
[ -f "${metainfo[0]}" ] || fail "missing the AppStream metadata"
# The other back end's program, where built, with its manual page and completions.
for program in "$usr"/games/dotsphere-*; do
  [ -e "$program" ] || continue
  name=$(basename "$program")
  for file in "share/man/man6/$name.6.gz" "share/bash-completion/completions/$name" \
    "share/fish/vendor_completions.d/$name.fish"; do
    [ -e "$usr/$file" ] || fail "missing $file"
  done
  # Its name opens the one page, which names it.
  [ "$(MANPATH="$usr/share/man" man -w "$name")" = "$usr/share/man/man6/dotsphere.6.gz" ] ||
    fail "man $name does not open dotsphere(6)"
  zcat "$usr/share/man/man6/dotsphere.6.gz" | sed -n '/^\.SH NAME/,/^\.SH SYNOPSIS/p' | grep -qF "${name//-/\\-}" ||
    fail "the manual page's NAME does not list $name"
done

"$usr/games/dotsphere" --version | grep -q "^dotsphere $version " || fail "the installed program is not $version"
"$usr/games/dotsphere" --display none --rate 0 --seed 1 || fail "the installed program does not run"

# A build that records videos installs its recorder, a private module of the programs, in the
# library folder, and the installed programs of both back ends, under either prefix, find it
# there.
if [ -f "$build/dotsphere-video.so" ]; then
  modules=$(cd "$usr" && find . -name dotsphere-video.so)
  [[ $modules =~ ^\./lib/([a-z0-9_]+-[a-z0-9_]+-[a-z0-9_]+/)?dotsphere/dotsphere-video\.so$ ]] ||
    fail "the video recorder is installed as: ${modules:-nothing}"
  [ "$(stat -c %a "$usr/$modules")" = 644 ] || fail "the video recorder's mode is $(stat -c %a "$usr/$modules")"
  for program in "$usr"/games/dotsphere* "$root/home/.local/bin/dotsphere"; do
    "$program" --display none --seed 1 --record "$root/run.mkv" || fail "$program does not record a video"
    [ -s "$root/run.mkv" ] || fail "$program recorded an empty video"
    rm "$root/run.mkv"
  done
fi

# The icon at 256x256: a PNG's width and height follow its 16-byte signature and chunk header.
size=$(od -An -tu1 -j16 -N8 "$usr/share/icons/hicolor/256x256/apps/dotsphere.png" | tr -s ' ')
[ "$size" = " 0 0 1 0 0 0 1 0" ] || fail "the 256x256 icon is not 256x256:$size"

desktop-file-validate "$usr/share/applications/dotsphere.desktop"
# A screensaver's category is none of the menus' main ones, which the validator hints at.
screensaver_lint=$(desktop-file-validate "$usr/share/applications/screensavers/dotsphere.desktop" 2>&1) ||
  fail "the screensaver entry: $screensaver_lint"
[ -z "$(grep -v ': hint: ' <<<"$screensaver_lint")" ] || fail "the screensaver entry: $screensaver_lint"
appstreamcli validate --no-net "${metainfo[0]}" >/dev/null || appstreamcli validate --no-net "${metainfo[0]}" >&2 ||
  fail "AppStream metadata"
lint=$(zcat "$usr/share/man/man6/dotsphere.6.gz" | mandoc -T lint 2>&1) || true
[ -z "$lint" ] || fail "manual page: $lint"

# Each completion offers the options and the monitors as a shell would.
bash_words=$(bash -c 'source "$1"
  COMP_WORDS=(dotsphere --display ""); COMP_CWORD=2; _dotsphere; echo "${COMPREPLY[*]}"
  COMP_WORDS=(dotsphere --ful); COMP_CWORD=1; _dotsphere; echo "${COMPREPLY[*]}"
  COMP_WORDS=(dotsphere --aspect 4 :); COMP_CWORD=3; _dotsphere; echo "${COMPREPLY[*]}"' _ \
  "$usr/share/bash-completion/completions/dotsphere")
# bash splits "4:" at the colon, and puts the answer after it.
[ "$bash_words" = "$monitors"$'\n--fullscreen\n3' ] || fail "bash completion gave: $bash_words"
fish_words=$(fish -c 'source $argv[1]; complete -C "dotsphere --display="; complete -C "dotsphere --ful"' \
  "$usr/share/fish/vendor_completions.d/dotsphere.fish" | cut -f1 | tr '\n' ' ')
fish_expected=$(printf -- '--display=%s\n' $monitors | LC_ALL=C sort | tr '\n' ' ')
[ "$fish_words" = "$fish_expected--fullscreen " ] ||
  fail "fish completion gave: $fish_words"
zsh -n "$usr/share/zsh/vendor-completions/_dotsphere" || fail "zsh completion does not parse"

# A full disk where root or a user namespace may mount one; a file size limit everywhere.
need=$(du -sk "$root/home/.local" | cut -f1)
mkdir "$root/disk" "$root/limited"
namespace=(unshare --mount --propagation private)
[ "$(id -u)" -eq 0 ] || namespace=(unshare --map-root-user --mount --propagation private)
if "${namespace[@]}" mount -t tmpfs -o size=1m tmpfs "$root/disk" 2>/dev/null; then
  "${namespace[@]}" "$0" --failed-installs-on-a-small-disk "$build" "$root/disk" disk "$need"
else
  # script/test runs this as root: there no disk is a broken set-up.
  [ -z "${CI:-}" ] || [ "$(id -u)" -ne 0 ] || fail "cannot mount a small disk"
  echo "no small disk can be mounted here: only a file size limit is tried"
fi
check_failed_installs "$build" "$root/limited" limit "$need"
echo "installed tree checked"
