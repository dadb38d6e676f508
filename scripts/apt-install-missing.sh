# Sourced by the install scripts: apt_install_missing LABEL PACKAGE... installs the packages
# that are not installed yet (one apt-get update first, unless APT_UPDATED=1), quietly when
# every one is present.
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
APT_UPDATED=${APT_UPDATED:-0}

apt_update() {
  $SUDO apt-get -o DPkg::Lock::Timeout=600 update -qq
  APT_UPDATED=1
}

apt_install_missing() {
  local label="$1"
  shift
  local missing=() pkg
  for pkg in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$pkg")
    fi
  done
  [ "${#missing[@]}" -gt 0 ] || return 0
  echo "$label: installing ${missing[*]}"
  [ "$APT_UPDATED" -eq 1 ] || apt_update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
    --no-install-recommends "${missing[@]}" >/dev/null
}
