#!/usr/bin/env bash
# Neovim 0.7 with the shipped editors/neovim/quillmark-0.7.lua installed unchanged as the user's
# plugin/quillmark.lua, and quillmark-lsp on PATH: the steps a user takes, checked by
# client_test.lua. HOME and the XDG folders point into a scratch folder, so no other user
# configuration takes part.
# Usage: run.sh <path to quillmark-lsp>
set -euo pipefail
server="$(realpath "$1")"
here="$(cd "$(dirname "$0")" && pwd)"
setup="$(realpath "$here/../../../../editors/neovim/quillmark-0.7.lua")"
if ! command -v nvim >/dev/null 2>&1; then
  echo "FAIL: nvim is not installed (scripts/install-deps.sh installs it)"
  exit 1
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/home/.config/nvim/plugin" "$work/project/.git" "$work/project/docs"
ln -s "$server" "$work/bin/quillmark-lsp"
ln -s "$setup" "$work/home/.config/nvim/plugin/quillmark.lua"
printf 'We leverage synergy here.\n\nTea came first \xe2\x80\x94 then cake \xe2\x80\x94 then bed.\n' >"$work/project/docs/notes.md"
printf 'We leverage synergy there.\n' >"$work/project/other.md"

cd "$work/project"
HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
  XDG_STATE_HOME="$work/home/.local/state" XDG_CACHE_HOME="$work/home/.cache" \
  PATH="$work/bin:$PATH" \
  timeout 60 nvim --headless -n -i NONE -c "luafile $here/client_test.lua"
