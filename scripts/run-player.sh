#!/usr/bin/env bash
# Starts the player; without a display it says how to get one.
set -uo pipefail
player="$1"; shift
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "vestrelplayer needs a display to open its window. Run it from a desktop"
  echo "session (make run ARGS=\"clip.mov\"), or under a virtual display:"
  echo "  bash scripts/with-display.sh $player ${*:-clip.mov}"
  exit 0
fi
exec "$player" "$@"
