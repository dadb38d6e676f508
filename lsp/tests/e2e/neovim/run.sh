#!/usr/bin/env bash
# Attaches Neovim's built-in LSP client to quillmark-lsp on a Markdown file (headless) and
# checks the diagnostics and a quick fix. Exit status 77 means skipped (no nvim).
set -euo pipefail
server="$1"
if ! command -v nvim >/dev/null 2>&1; then
  echo "SKIPPED: nvim is not installed"
  exit 77
fi
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
printf 'Intro line.\nWe leverage synergy here.\nLast line.\n' >"$work/notes.md"
QUILLMARK_LSP="$server" QUILLMARK_DOC="$work/notes.md" HOME="$work" XDG_STATE_HOME="$work" \
  timeout 90 nvim --headless --clean -n -i NONE -u NONE -c "luafile $here/quickfix.lua"
