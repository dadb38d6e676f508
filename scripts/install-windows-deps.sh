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

. "$(dirname "$0")/apt-install-missing.sh"

# Source packages come from the same archives as the binary ones.
SRC_LIST=/etc/apt/sources.list.d/quillmark-deb-src.sources
if [ ! -f "$SRC_LIST" ]; then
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
  apt_update
fi

apt_install_missing install-windows-deps "${APT_PACKAGES[@]}"
