# shellcheck shell=bash
# Fetches Debian's source packages, for the scripts that build libraries from them:
#   fetch_debian_sources NAME FOLDER PACKAGE[=VERSION]...
# Downloads them into FOLDER/sources from bookworm, the release the project builds on, through
# a list of sources of its own in FOLDER/apt: the system's apt settings stay as they are. Every
# file that a .dsc there lists is checked against its SHA-256 sum; where one differs, NAME says
# which package in one line, and the script ends with status 1.

debian_release=bookworm

fetch_debian_sources() {
  local name=$1 folder=$2
  shift 2
  local apt=$folder/apt sources=$folder/sources
  mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/sources.list.d" "$sources"
  echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian $debian_release main" \
    >"$apt/sources.list"
  local options=(-q -o "Dir::Etc::SourceList=$apt/sources.list" -o "Dir::Etc::SourceParts=$apt/sources.list.d"
    -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache" -o APT::Sandbox::User=root)
  apt-get "${options[@]}" update >/dev/null
  (cd "$sources" && apt-get "${options[@]}" source --download-only "$@" >/dev/null)
  local dsc
  for dsc in "$sources"/*.dsc; do
    (cd "$sources" && awk '/^Checksums-Sha256:/ {on = 1; next} /^[^ ]/ {on = 0} on {print $1 "  " $3}' \
      "$(basename "$dsc")" | sha256sum --check --quiet --strict) || {
      echo "$name: the sources of $(basename "$dsc" .dsc) do not match their .dsc" >&2
      exit 1
    }
  done
}
