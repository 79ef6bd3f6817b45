#!/usr/bin/env bash
# Runs every test through ctest with a display for the gl and e2e labels.
set -uo pipefail
build="${1:-build}"; shift || true
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cd "$build" || exit 1
exec bash "$here/with-display.sh" ctest --output-on-failure -j "$(nproc)" "$@"
