#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a bounded time.
#   scripts/run-fuzzers.sh BUILD_DIR SECONDS
# Each fuzz_<name> starts from the seeds that seed_<name> writes (when it
# exists) and the regressions kept in fuzz/corpus/<name>/; what it learns
# goes to fuzz/corpus-work/<name>/, and so does any crashing input. Fails
# when a target crashes, leaks or times out.
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 BUILD_DIR SECONDS" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
seconds=$2
root=$(cd "$(dirname "$0")/.." && pwd)

shopt -s nullglob
fuzzers=("$build"/bin/fuzz_*)
if [ ${#fuzzers[@]} -eq 0 ]; then
  echo "no fuzz targets in $build/bin" >&2
  exit 1
fi

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
failed=()
for fuzzer in "${fuzzers[@]}"; do
  name=$(basename "$fuzzer")
  name=${name#fuzz_}
  work=$root/fuzz/corpus-work/$name
  seeds=$build/fuzz-seeds/$name
  mkdir -p "$work"
  rm -rf "$seeds"
  mkdir -p "$seeds"
  if [ -x "$build/bin/seed_$name" ]; then
    "$build/bin/seed_$name" "$seeds"
  fi
  corpora=("$work" "$seeds")
  if [ -d "$root/fuzz/corpus/$name" ]; then
    corpora+=("$root/fuzz/corpus/$name")
  fi
  echo "== fuzz_$name for ${seconds}s"
  if ! "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -max_len=65536 -artifact_prefix="$work/" -print_final_stats=1 "${corpora[@]}" \
      > "$work/last-run.log" 2>&1; then
    tail -n 40 "$work/last-run.log" >&2
    failed+=("$name")
  else
    grep -E '^(stat::number_of_executed_units|Done )' "$work/last-run.log" || true
  fi
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzz targets that failed: ${failed[*]} (inputs in fuzz/corpus-work/)" >&2
  exit 1
fi
echo "all fuzz targets ran clean"
