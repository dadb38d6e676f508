#!/usr/bin/env bash
# Runs each fuzz target for a bounded time: run.sh <fuzz build dir> <seconds per target>.
# The seeds in fuzz/corpus/<target> are read, never written; what the run finds goes to
# <build dir>/corpus/<target>, and a crashing input to <build dir>/artifacts/ (add it to the
# seeds once it is fixed). The full libFuzzer log of each run is kept in <build dir>/logs/.
set -euo pipefail
cd "$(dirname "$0")/.."
build="$1"
seconds="${2:-60}"
mkdir -p "$build/artifacts" "$build/logs"

failed=0
for target in config_fuzzer analysis_fuzzer protocol_fuzzer regex_fuzzer; do
  name="${target%_fuzzer}"
  mkdir -p "$build/corpus/$name"
  dict=()
  [ -f "fuzz/$name.dict" ] && dict=(-dict="fuzz/$name.dict")
  log="$build/logs/$name.log"
  echo "fuzz: $target for ${seconds}s"
  if "$build/fuzz/$target" "$build/corpus/$name" "fuzz/corpus/$name" "${dict[@]}" \
      -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2560 -max_len=8192 \
      -artifact_prefix="$build/artifacts/$name-" -print_final_stats=1 >"$log" 2>&1; then
    grep -E '^stat::number_of_executed_units|^Done' "$log" | tr '\n' ' '
    echo
  else
    echo "fuzz: $target failed; the end of $log:"
    tail -n 60 "$log"
    failed=1
  fi
done
exit "$failed"
