# shellcheck shell=bash
# Installs the Debian packages a script needs, for the scripts that source this file:
#   install_packages NAME PACKAGE...
# Only the missing ones, as root or through sudo. Another apt or dpkg at work (a freshly booted
# machine runs its updates) is waited for, up to DOTSPHERE_APT_WAIT seconds (10 minutes by
# default). Without root and without sudo, NAME says in one line what to install, and the
# script ends with status 1.

install_packages() {
  local name=$1
  shift
  local missing=() package
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$package")
    fi
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
      echo "$name: needs packages that are not installed; as root, run: apt-get install --no-install-recommends ${missing[*]}" >&2
      exit 1
    fi
    sudo=(sudo)
  fi
  echo "Installing: ${missing[*]}" >&2
  local wait=${DOTSPHERE_APT_WAIT:-600}
  # apt-get waits for dpkg's lock by itself, but not for the lock of its lists, which another
  # apt-get update holds: that one is tried again until the same deadline.
  local apt_get=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -q -o "DPkg::Lock::Timeout=$wait")
  local deadline=$((SECONDS + wait)) said=0 log
  until log=$("${apt_get[@]}" update 2>&1); do
    if ! grep -q 'Could not get lock' <<<"$log" || [ "$SECONDS" -ge "$deadline" ]; then
      printf '%s\n' "$log" >&2
      exit 1
    fi
    [ "$said" = 1 ] || echo "$name: waiting for another apt to finish with its lists" >&2
    said=1
    sleep 2
  done
  "${apt_get[@]}" install -y --no-install-recommends "${missing[@]}"
}
