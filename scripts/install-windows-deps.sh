#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to cross-build quillmark-lsp.exe for 64-bit
# Windows and to test it under Wine: the MinGW-w64 toolchain with the posix thread model (for
# std::thread), Wine, and a deb-src entry so that the C libraries can be rebuilt from Debian's
# own source packages (scripts/build-windows-deps.sh does that).
# Idempotent and quiet when everything is already present.
set -euo pipefail

APT_PACKAGES=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev
  wine wine64
  dpkg-dev xz-utils
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

# Source packages come from the same archives as the binary ones.
SRC_LIST=/etc/apt/sources.list.d/quillmark-deb-src.sources
updated=0
if ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ && ! grep -qs '^deb-src' /etc/apt/sources.list; then
  echo "install-windows-deps: adding deb-src entries ($SRC_LIST)"
  $SUDO tee "$SRC_LIST" >/dev/null <<'SOURCES'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
  $SUDO apt-get -o DPkg::Lock::Timeout=600 update -qq
  updated=1
fi

missing=()
for pkg in "${APT_PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done

if [ "${#missing[@]}" -gt 0 ]; then
  echo "install-windows-deps: installing ${missing[*]}"
  if [ "$updated" -eq 0 ]; then $SUDO apt-get -o DPkg::Lock::Timeout=600 update -qq; fi
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
