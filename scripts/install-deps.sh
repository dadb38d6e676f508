#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build, test and run Quillmark.
# Idempotent and quiet when everything is already present.
set -euo pipefail

APT_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libyaml-dev libpcre2-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libtree-sitter-dev unicode-data
  neovim python3
  emacs-nox elpa-eglot elpa-markdown-mode
  clang libclang-rt-14-dev
)

. "$(dirname "$0")/apt-install-missing.sh"
apt_install_missing install-deps "${APT_PACKAGES[@]}"

# The TypeScript grammar that quillmark-lsp exports (tree_sitter_typescript). Its C sources come
# from the npm package, unpacked into a build-local folder that is never committed.
TS_GRAMMAR_VERSION=0.23.2
TS_GRAMMAR_DIR="$(cd "$(dirname "$0")/.." && pwd)/third_party/tree-sitter-typescript-${TS_GRAMMAR_VERSION}"
if [ ! -f "${TS_GRAMMAR_DIR}/typescript/src/parser.c" ]; then
  if ! command -v npm >/dev/null 2>&1; then
    apt_install_missing install-deps npm
  fi
  echo "install-deps: fetching tree-sitter-typescript@${TS_GRAMMAR_VERSION}"
  tmp="$(mktemp -d)"
  trap 'rm -rf "$tmp"' EXIT
  (cd "$tmp" && npm pack --silent "tree-sitter-typescript@${TS_GRAMMAR_VERSION}" >/dev/null)
  mkdir -p "$tmp/unpacked"
  tar -xzf "$tmp/tree-sitter-typescript-${TS_GRAMMAR_VERSION}.tgz" -C "$tmp/unpacked"
  mkdir -p "$(dirname "$TS_GRAMMAR_DIR")"
  rm -rf "$TS_GRAMMAR_DIR"
  mv "$tmp/unpacked/package" "$TS_GRAMMAR_DIR"
fi
