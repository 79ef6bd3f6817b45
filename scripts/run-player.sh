#!/usr/bin/env bash
# Starts the player; without a display it says how to get one.
set -uo pipefail
player="$1"; shift
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "vestrelplayer: no display here. Run it from a desktop session, or under"
  echo "a virtual one:  bash scripts/with-display.sh $player $*"
fi
exec "$player" "$@"
