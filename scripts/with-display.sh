#!/usr/bin/env bash
# Runs a command with a display: the caller's DISPLAY when set, else a private
# Xvfb on a free display number that is stopped afterwards.
set -uo pipefail
if [ -n "${DISPLAY:-}" ]; then
  exec "$@"
fi
if ! command -v Xvfb >/dev/null 2>&1; then
  echo "with-display: no DISPLAY and no Xvfb (run scripts/setup-deps.sh)" >&2
  exit 1
fi
num=""
for n in $(seq 90 199); do
  if [ ! -e "/tmp/.X${n}-lock" ] && [ ! -e "/tmp/.X11-unix/X${n}" ]; then num=$n; break; fi
done
if [ -z "$num" ]; then
  echo "with-display: no free display number" >&2
  exit 1
fi
log=$(mktemp /tmp/vp-xvfb.XXXXXX)
Xvfb ":$num" -screen 0 1920x1080x24 -nolisten tcp +extension GLX >"$log" 2>&1 &
xvfb_pid=$!
cleanup() { kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; rm -f "$log"; }
trap cleanup EXIT INT TERM
for _ in $(seq 1 100); do
  [ -e "/tmp/.X11-unix/X${num}" ] && break
  if ! kill -0 "$xvfb_pid" 2>/dev/null; then
    echo "with-display: Xvfb failed to start:" >&2; cat "$log" >&2; exit 1
  fi
  sleep 0.05
done
export DISPLAY=":$num"
# Mesa's software renderer, so GL tests behave the same on every machine.
export LIBGL_ALWAYS_SOFTWARE=1
export GALLIUM_DRIVER=llvmpipe
"$@"
