# shellcheck shell=bash
# Installs the Debian packages a script needs, for the scripts that source this file:
#   install_packages NAME PACKAGE...
# Only the missing ones, as root or through sudo. Another apt or dpkg at work (a freshly booted
# machine runs its updates) is waited for, up to DOTSPHERE_APT_WAIT seconds (10 minutes by
# default). Without root and without sudo, NAME says in one line what to install, and the
# script ends with status 1.
#   update_package_lists NAME
# Reads apt's lists anew (after a dpkg architecture was added), waiting in the same way.

# Sets apt_get to the apt-get command line, as root or through sudo; without either, says in one
# line what to run as root ($2) and ends the script.
choose_apt_get() {
  local name=$1 what=$2 sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
      echo "$name: needs packages that are not installed; as root, run: $what" >&2
      exit 1
    fi
    sudo=(sudo)
  fi
  apt_get=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -q -o "DPkg::Lock::Timeout=${DOTSPHERE_APT_WAIT:-600}")
}

update_package_lists() {
  local name=$1 apt_get
  choose_apt_get "$name" "apt-get update"
  # apt-get waits for dpkg's lock by itself, but not for the lock of its lists, which another
  # apt-get update holds: that one is tried again until the same deadline.
  local deadline=$((SECONDS + ${DOTSPHERE_APT_WAIT:-600})) said=0 log
  until log=$("${apt_get[@]}" update 2>&1); do
    if ! grep -q 'Could not get lock' <<<"$log" || [ "$SECONDS" -ge "$deadline" ]; then
      printf '%s\n' "$log" >&2
      exit 1
    fi
    [ "$said" = 1 ] || echo "$name: waiting for another apt to finish with its lists" >&2
    said=1
    sleep 2
  done
}

install_packages() {
  local name=$1
  shift
  local missing=() package apt_get
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$package")
    fi
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  choose_apt_get "$name" "apt-get install --no-install-recommends ${missing[*]}"
  echo "Installing: ${missing[*]}" >&2
  update_package_lists "$name"
  "${apt_get[@]}" install -y --no-install-recommends "${missing[@]}"
}
