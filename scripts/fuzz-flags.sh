# Flags every fuzz run and corpus merge takes, sourced by the fuzz scripts.
# `root` is the project's root folder.

# The same bounds for every target.
limits=(-timeout=10 -rss_limit_mb=2048 -max_len=65536)

# Fills the array `own` with the flags of target $1 from fuzz/<name>.options,
# one a line (blank lines and # comments skipped).
read_own_flags() {
  own=()
  if [ -f "$root/fuzz/$1.options" ]; then
    mapfile -t own < <(grep -v '^\s*\(#\|$\)' "$root/fuzz/$1.options")
  fi
}
