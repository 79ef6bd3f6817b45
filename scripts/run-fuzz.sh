#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs every fuzz_* program for a
# bounded time, seeded from fuzz/corpus/<target>/. Any crash, leak, timeout or
# undefined-behaviour report fails the run; the failing input is kept as
# build-fuzz/<target>-crash-... (or -leak-, -timeout-, -oom-).
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${FUZZ_SECONDS:-20}"
jobs="${FUZZ_BUILD_JOBS:-$(nproc)}"
cmake -S "$here" -B "$here/build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVP_FUZZ=ON \
  -DVP_BUILD_TESTS=OFF -DVP_BUILD_BENCH=OFF >/dev/null || exit 1
cmake --build "$here/build-fuzz" -j "$jobs" --target fuzz_all || exit 1
[ -n "${FUZZ_BUILD_ONLY:-}" ] && exit 0
shopt -s nullglob
targets=()
for t in "$here"/build-fuzz/fuzz/fuzz_*; do
  [ -f "$t" ] && [ -x "$t" ] && targets+=("$t")
done
if [ "${#targets[@]}" -eq 0 ]; then
  echo "run-fuzz: no fuzz targets were built" >&2
  exit 1
fi
export ASAN_OPTIONS="${ASAN_OPTIONS:-halt_on_error=1:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
# Each target is one process on one core: several run side by side (each
# under its own memory caps), and their results are told in a fixed order.
# Half the usable cores, at most 6 (each may hold 2 GiB), at least 2.
cores=$(nproc)
parallel="${FUZZ_PARALLEL:-$(( cores / 2 > 6 ? 6 : (cores / 2 < 2 ? 2 : cores / 2) ))}"
run_one() {
  local t="$1" name corpus seeds log
  name=$(basename "$t")
  corpus="$here/build-fuzz/corpus/$name"
  mkdir -p "$corpus"
  seeds="$here/fuzz/corpus/$name"
  local dirs=("$corpus")
  [ -d "$seeds" ] && dirs+=("$seeds")
  log="$here/build-fuzz/$name.log"
  rm -f "$here/build-fuzz/$name.ok"
  # A 2 GiB resident cap and a 512 MiB single-allocation cap: a length field
  # that asks for more is a fault of the parser, not of the machine.
  if "$t" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 -malloc_limit_mb=512 \
      -print_final_stats=1 -artifact_prefix="$here/build-fuzz/$name-" "${dirs[@]}" >"$log" 2>&1; then
    touch "$here/build-fuzz/$name.ok"
  fi
}
running=0
for t in "${targets[@]}"; do
  name=$(basename "$t")
  [ -d "$here/fuzz/corpus/$name" ] || echo "run-fuzz: $name has no seed folder fuzz/corpus/$name" >&2
  echo "== $name for ${seconds}s"
  run_one "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$parallel" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait
failed=()
for t in "${targets[@]}"; do
  name=$(basename "$t")
  log="$here/build-fuzz/$name.log"
  if [ -f "$here/build-fuzz/$name.ok" ]; then
    echo "-- $name"
    grep -E '^stat::number_of_executed_units|^#[0-9]+ +DONE' "$log" | tail -2
  else
    echo "run-fuzz: $name FAILED (log: $log)" >&2
    tail -n 60 "$log" >&2
    failed+=("$name")
  fi
done
if [ "${#failed[@]}" -ne 0 ]; then
  echo "run-fuzz: ${#failed[@]} of ${#targets[@]} targets failed: ${failed[*]}" >&2
  exit 1
fi
echo "run-fuzz: all ${#targets[@]} targets ran ${seconds}s without a finding"
