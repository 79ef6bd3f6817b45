#!/usr/bin/env bash
# Runs every test through ctest with a display for the gl and e2e labels.
# With no filter of its own, the e2e tests run after the rest rather than
# beside it: they drive a real player against wall-clock waits, and a machine
# busy with a thousand unit tests starves its frames.
set -uo pipefail
build="${1:-build}"; shift || true
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cd "$build" || exit 1
if [ "$#" -gt 0 ]; then
  exec bash "$here/with-display.sh" ctest --output-on-failure -j "$(nproc)" "$@"
fi
bash "$here/with-display.sh" ctest --output-on-failure -j "$(nproc)" -LE e2e
first=$?
bash "$here/with-display.sh" ctest --output-on-failure -j "$(nproc)" -L e2e
second=$?
[ "$first" -eq 0 ] && [ "$second" -eq 0 ]
