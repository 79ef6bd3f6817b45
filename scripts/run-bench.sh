#!/usr/bin/env bash
# Runs every benchmark under bench/ (each prints its own figures and ratios).
set -uo pipefail
build="${1:-build}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
shopt -s nullglob
benches=("$build"/bench/bench_*)
if [ "${#benches[@]}" -eq 0 ]; then
  echo "no benchmarks built yet"
  exit 0
fi
status=0
for b in "${benches[@]}"; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  bash "$here/with-display.sh" "$b" || status=1
done
exit $status
