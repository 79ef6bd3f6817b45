#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a bounded time.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${FUZZ_SECONDS:-60}"
cmake -S "$here" -B "$here/build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVP_FUZZ=ON \
  -DVP_BUILD_TESTS=OFF -DVP_BUILD_BENCH=OFF >/dev/null || exit 1
cmake --build "$here/build-fuzz" -j "$(nproc)" || exit 1
shopt -s nullglob
targets=("$here"/build-fuzz/fuzz/fuzz_*)
if [ "${#targets[@]}" -eq 0 ]; then echo "no fuzz targets yet"; exit 0; fi
status=0
for t in "${targets[@]}"; do
  name=$(basename "$t")
  corpus="$here/build-fuzz/corpus/$name"; mkdir -p "$corpus"
  seeds="$here/fuzz/corpus/$name"
  echo "== $name for ${seconds}s"
  "$t" -max_total_time="$seconds" -artifact_prefix="$here/build-fuzz/$name-" "$corpus" $( [ -d "$seeds" ] && echo "$seeds" ) || status=1
done
exit $status
