#!/usr/bin/env bash
# Shrinks each kept corpus in fuzz/corpus/ to the inputs that together reach
# all the code it reaches, with the fuzz targets of a fuzz build.
#   scripts/minimise-corpora.sh BUILD_DIR [TARGET...]
# Inputs named by hand or by a finding (anything but a 40-digit content
# hash: crash-*, oom-*, timeout-*, leak-*, named regressions) always stay.
set -euo pipefail

if [ $# -lt 1 ]; then
  echo "usage: $0 BUILD_DIR [TARGET...]" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
shift
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/fuzz-flags.sh
source "$root/scripts/fuzz-flags.sh"
export ASAN_OPTIONS=detect_leaks=0

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for fuzzer in "$build"/bin/fuzz_*; do targets+=("${fuzzer##*/fuzz_}"); done
fi

for name in "${targets[@]}"; do
  kept=$root/fuzz/corpus/$name
  [ -d "$kept" ] || continue
  read_own_flags "$name"
  fresh=$(mktemp -d)
  findings=$(mktemp -d)
  "$build/bin/fuzz_$name" -merge=1 "${limits[@]}" "${own[@]}" -artifact_prefix="$findings/" \
    "$fresh" "$kept" > "$findings/merge.log" 2>&1 || {
    echo "merge of $name failed, see $findings/merge.log" >&2
    exit 1
  }
  before=$(find "$kept" -type f | wc -l)
  find "$kept" -type f -regextype posix-extended -regex '.*/[0-9a-f]{40}' -delete
  cp -n "$fresh"/* "$kept"/ 2>/dev/null || true
  echo "$name: $before inputs, now $(find "$kept" -type f | wc -l)"
  rm -rf "$fresh" "$findings"
done
