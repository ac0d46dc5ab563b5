#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a bounded time.
#   scripts/run-fuzzers.sh BUILD_DIR SECONDS [RUNS]
# With RUNS a target also stops after that many executions. FUZZ_JOBS
# (default 1) targets run at once; each writes its own log. FUZZ_TARGETS
# picks targets by name.
# Each fuzz_<name> starts from the seeds that seed_<name> writes (when it
# exists) and the corpus kept in fuzz/corpus/<name>/; what it learns goes to
# fuzz/corpus-work/<name>/. After the run the inputs that reach new code are
# merged into fuzz/corpus/<name>/ (which keeps every file it already has), and
# any crashing, leaking or timing-out input is copied there as well, so that
# the tests run it from then on (tests/fuzz_regressions). Fails when a target
# crashes, leaks or times out.
set -euo pipefail

if [ $# -lt 2 ] || [ $# -gt 3 ]; then
  echo "usage: $0 BUILD_DIR SECONDS [RUNS]" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
seconds=$2
runs=${3:-0}
parallel=${FUZZ_JOBS:-1}
root=$(cd "$(dirname "$0")/.." && pwd)

shopt -s nullglob
fuzzers=()
for fuzzer in "$build"/bin/fuzz_*; do
  name=${fuzzer##*/fuzz_}
  # FUZZ_TARGETS, when set, names the targets to run (space-separated).
  if [ -z "${FUZZ_TARGETS:-}" ] || [[ " $FUZZ_TARGETS " == *" $name "* ]]; then
    fuzzers+=("$fuzzer")
  fi
done
if [ ${#fuzzers[@]} -eq 0 ]; then
  echo "no fuzz targets in $build/bin" >&2
  exit 1
fi

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
# shellcheck source=scripts/fuzz-flags.sh
source "$root/scripts/fuzz-flags.sh"

# Adds to the kept corpus the grown inputs that reach code it does not.
merge_into_corpus() {
  local fuzzer=$1 kept=$2 work=$3 log=$4 findings=$5
  shift 5
  mkdir -p "$kept"
  # The target's own flags and findings folder hold here too: a kept input
  # that once crashed must not write its artifact into the working folder.
  "$fuzzer" -merge=1 "${limits[@]}" "$@" -artifact_prefix="$findings/" "$kept" "$work" \
    > "$log" 2>&1 ||
    echo "merge into $kept failed, see $log" >&2
}

# Keeps each finding beside the corpus under its libFuzzer name.
keep_findings() {
  local findings=$1 kept=$2
  local finding
  for finding in "$findings"/crash-* "$findings"/leak-* "$findings"/timeout-* \
                 "$findings"/oom-*; do
    mkdir -p "$kept"
    cp "$finding" "$kept/"
    echo "kept $(basename "$finding") in ${kept#"$root"/}" >&2
  done
}

# Logs stay out of every folder a fuzzer reads, so no log line ever turns
# into an input.
logs=$root/fuzz/corpus-work/logs
mkdir -p "$logs"

# Fuzzes one target, then keeps its findings and merges what it grew.
# Succeeds only when the target ran clean.
fuzz_target() {
  local fuzzer=$1 name work findings kept seeds status=0
  name=$(basename "$fuzzer")
  name=${name#fuzz_}
  work=$root/fuzz/corpus-work/$name
  findings=$root/fuzz/corpus-work/$name-findings
  kept=$root/fuzz/corpus/$name
  seeds=$build/fuzz-seeds/$name
  mkdir -p "$work" "$findings"
  rm -rf "$seeds"
  mkdir -p "$seeds"
  if [ -x "$build/bin/seed_$name" ]; then
    "$build/bin/seed_$name" "$seeds"
  fi
  local corpora=("$work" "$seeds")
  if [ -d "$kept" ]; then
    corpora+=("$kept")
  fi
  local run_limit=()
  if [ "$runs" -gt 0 ]; then
    run_limit=(-runs="$runs")
  fi
  local own
  read_own_flags "$name"
  if ! "$fuzzer" -max_total_time="$seconds" "${run_limit[@]}" "${limits[@]}" "${own[@]}" \
      -artifact_prefix="$findings/" -print_final_stats=1 "${corpora[@]}" \
      > "$logs/$name-last-run.log" 2>&1; then
    echo "== fuzz_$name failed:" >&2
    tail -n 40 "$logs/$name-last-run.log" >&2
    status=1
  else
    echo "== fuzz_$name" \
      "$(grep -E '^stat::(number_of_executed_units|average_exec_per_sec)' \
        "$logs/$name-last-run.log" | tr '\n' ' ')"
  fi
  keep_findings "$findings" "$kept"
  rm -f "$findings"/*
  merge_into_corpus "$fuzzer" "$kept" "$work" "$logs/$name-merge.log" "$findings" "${own[@]}"
  rm -f "$findings"/*
  return $status
}

echo "fuzzing ${#fuzzers[@]} targets for up to ${seconds}s each, $parallel at a time"
failed=()
pids=()
names=()
wait_for_oldest() {
  if ! wait "${pids[0]}"; then
    failed+=("${names[0]}")
  fi
  pids=("${pids[@]:1}")
  names=("${names[@]:1}")
}
for fuzzer in "${fuzzers[@]}"; do
  if [ ${#pids[@]} -ge "$parallel" ]; then
    wait_for_oldest
  fi
  fuzz_target "$fuzzer" &
  pids+=($!)
  names+=("$(basename "$fuzzer")")
done
while [ ${#pids[@]} -gt 0 ]; do
  wait_for_oldest
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzz targets that failed: ${failed[*]} (their inputs are kept in fuzz/corpus/)" >&2
  exit 1
fi
echo "all fuzz targets ran clean"
