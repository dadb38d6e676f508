#!/usr/bin/env bash
# Runs CTest in a Windows build directory with one Wine server kept alive for the whole run (each
# Wine start then costs a few hundredths of a second instead of most of a second), and stops it
# afterwards. The Wine server and Wine's own helper processes are started here with their
# standard streams on /dev/null: started by a test, they would hold that test's output pipe open
# and CTest would wait for them.
# Usage: wine-ctest.sh <build dir> [ctest options]
set -euo pipefail

BUILD="$(cd "$1" && pwd)"
shift
export WINEPREFIX="$BUILD/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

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
