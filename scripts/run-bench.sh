#!/usr/bin/env bash
# Runs every benchmark under bench/ (each prints its own figures and ratios),
# then repeats every figure that has a goal, met or missed, as a summary.
# Figure lines look like
#   "<figure>: ours X, peer Y, ratio R (median of N pairs, spread a–b), load L, goal >= G: met|missed"
# A goal line that names no load gets the load at the end of its bench.
set -uo pipefail
build="${1:-build}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
shopt -s nullglob
benches=("$build"/bench/bench_*)
if [ "${#benches[@]}" -eq 0 ]; then
  echo "no benchmarks built yet"
  exit 0
fi
out="$build/bench/last-run.txt"
: >"$out"
status=0
for b in "${benches[@]}"; do
  [ -x "$b" ] || continue
  name="$(basename "$b")"
  echo "== $name" | tee -a "$out"
  bash "$here/with-display.sh" "$b" 2>&1 | tee "$out.one"
  rc=${PIPESTATUS[0]}
  # Each line is tagged with its bench for the summary; a goal line without
  # a load of its own gets the load at the end of its bench.
  load_now="$(cut -d' ' -f1 /proc/loadavg)"
  sed -E "/(^|[^a-z])goal/I{/load [0-9]/!s|\$| [load $load_now at the end of this bench]|}; s|^|$name\t|" "$out.one" >>"$out"
  [ "$rc" -eq 0 ] || { status=1; echo "$name failed (exit $rc)" | tee -a "$out"; }
done
rm -f "$out.one"
# Every line that names a goal; a verdict counts when the line gives one.
goals="$(grep -iE '(^|[^a-z])goal' "$out" | grep -v '^== ' || true)"
echo
echo "== summary: every figure with a goal (machine load now: $(cut -d' ' -f1-3 /proc/loadavg); a loaded machine lowers the figures of the benches that use every core)"
if [ -z "$goals" ]; then
  echo "no figure with a goal was printed"
else
  met=$(grep -cE 'goal[^:]*: met' <<<"$goals" || true)
  missed=$(grep -cE 'goal[^:]*: missed' <<<"$goals" || true)
  total=$(grep -c . <<<"$goals" || true)
  echo "$goals" | sed 's|^\([^\t]*\)\t *|  [\1] |'
  echo "$met met, $missed missed, $((total - met - missed)) without a verdict in their line"
fi
exit $status
