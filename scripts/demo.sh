#!/usr/bin/env bash
# Renders the built-in chart and a photograph through the main presets and
# says where the previews and reports are, with each preset's CIEDE2000.
#   bash scripts/demo.sh BUILD_DIR
set -euo pipefail

build=${1:-build}
inkrender="$build/bin/inkrender"
photo=/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg
presets=(cmyk-diffusion cmyk-dither photo6-paired mono)
out=out

if [ ! -x "$inkrender" ]; then
  echo "demo: $inkrender is missing; build first (make build)" >&2
  exit 1
fi

sources=(chart)
if [ -f "$photo" ]; then
  sources+=("$photo")
else
  echo "demo: $photo is missing (Debian package python-matplotlib-data); rendering the chart only" >&2
fi

# "mean 3.21, p95 7.80" from a report.json, without a JSON tool.
delta_e() {
  local mean p95
  mean=$(grep -o '"meanDeltaE2000": *[0-9.eE+-]*' "$1" | grep -o '[0-9.eE+-]*$' || true)
  p95=$(grep -o '"p95DeltaE2000": *[0-9.eE+-]*' "$1" | grep -o '[0-9.eE+-]*$' || true)
  printf 'mean %.2f, p95 %.2f' "${mean:-0}" "${p95:-0}"
}

printf '%-16s %-16s %-28s %s\n' image preset "CIEDE2000" "preview"
for source in "${sources[@]}"; do
  if [ "$source" = chart ]; then
    name=chart
    input=(--chart)
  else
    name=$(basename "${source%.*}")
    input=("$source")
  fi
  for preset in "${presets[@]}"; do
    dir="$out/$name/$preset"
    "$inkrender" "${input[@]}" -o "$dir" --preset "$preset" --compare --quiet
    printf '%-16s %-16s %-28s %s\n' "$name" "$preset" "$(delta_e "$dir/report.json")" \
      "$dir/preview.png"
  done
done
echo
echo "Dot planes (PBM/PGM), preview.png and report.json of each render are in $out/<image>/<preset>/."
