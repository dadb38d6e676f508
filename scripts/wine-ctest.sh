#!/usr/bin/env bash
# Runs CTest in a Windows build directory with one Wine server kept alive for the whole run (each
# Wine start then costs a few hundredths of a second instead of most of a second), and stops it
# afterwards. The Wine server and Wine's own helper processes are started here with their
# standard streams on /dev/null: started by a test, they would hold that test's output pipe open
# and CTest would wait for them.
#
# Everything runs without address space randomisation (setarch -R, inherited by every process
# started from here). Debian's Wine 8 has no preloader: its loader sits at a fixed address and
# the kernel puts the process heap at a random offset above it, which now and then covers the
# page at 0x7ffe0000 that Wine must map for the shared user data. That Wine start then fails
# ("failed to map the shared user data", exit status 1, no output) about once in 7,500 starts,
# and the end-to-end tests start several hundred. Where setarch is refused (some container
# profiles forbid changing the personality) the tests run as they are, after a message.
# Wine's own errors are printed (WINEDEBUG err+all) so that a failure of that kind names its
# cause in the test output.
# Usage: wine-ctest.sh <build dir> [ctest options]
set -euo pipefail

if [ -z "${WINE_CTEST_FIXED_LAYOUT:-}" ]; then
  export WINE_CTEST_FIXED_LAYOUT=1
  if setarch "$(uname -m)" -R true >/dev/null 2>&1; then
    exec setarch "$(uname -m)" -R "$0" "$@"
  fi
  echo "wine-ctest: setarch -R is refused here; the tests run with address space randomisation," \
    "under which a Wine start fails now and then (\"failed to map the shared user data\")" >&2
fi

BUILD="$(cd "$1" && pwd)"
shift
export WINEPREFIX="$BUILD/wine" WINEDEBUG=-all,err+all WINEDLLOVERRIDES="mscoree,mshtml="

# The Wine server refuses to start for a prefix folder that does not exist yet (and then each Wine
# start brings up a server and Wine's services anew, a second or more each). A server already
# running for this prefix makes wineserver -p fail; it serves the run and is stopped at the end
# like one started here.
mkdir -p "$WINEPREFIX"
wineserver -p >/dev/null 2>&1 </dev/null || true
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
# Creates the prefix on the first run, and starts Wine's services.
wine cmd /c exit >/dev/null 2>&1 </dev/null

cd "$BUILD" && ctest --output-on-failure "$@"
