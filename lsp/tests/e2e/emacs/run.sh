#!/usr/bin/env bash
# Emacs (batch, no window system) with eglot and markdown-mode from Debian's packages, the
# shipped editors/emacs/quillmark.el loaded unchanged, and quillmark-lsp on PATH: the steps a
# user takes, checked by client_test.el.
# Usage: run.sh <path to quillmark-lsp>
set -euo pipefail
server="$(realpath "$1")"
here="$(cd "$(dirname "$0")" && pwd)"
setup="$(realpath "$here/../../../../editors/emacs/quillmark.el")"
if ! command -v emacs >/dev/null 2>&1; then
  echo "FAIL: emacs is not installed (scripts/install-deps.sh installs emacs-nox, elpa-eglot and elpa-markdown-mode)"
  exit 1
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/home" "$work/project/.git"
ln -s "$server" "$work/bin/quillmark-lsp"
printf 'We leverage synergy here.\n\nTea came first \xe2\x80\x94 then cake \xe2\x80\x94 then bed.\n' >"$work/project/notes.md"

cd "$work/project"
# --batch reads no init file and activates no packages; startup would activate them before
# the init file, so the test does that first, then loads the setup as an init file would.
HOME="$work/home" PATH="$work/bin:$PATH" \
  timeout 60 emacs --batch --eval '(package-activate-all)' -l "$setup" -l "$here/client_test.el" </dev/null
