#!/usr/bin/env bash
# Runs a command with a display.
#   with-display.sh COMMAND...
#     the caller's DISPLAY when set, else a private Xvfb that is stopped
#     afterwards.
#   with-display.sh --lanes N COMMAND...
#     N private Xvfb displays (one pointer and one keyboard focus each) for
#     the e2e lanes, listed as ctest "display" slots in a resource spec file
#     whose path is exported as VP_RESOURCE_SPEC. DISPLAY stays the caller's
#     when set (the unit and gl tests use it), else it is the first lane's.
#     Without Xvfb the caller's DISPLAY is the one lane.
set -uo pipefail
lanes=0
if [ "${1:-}" = "--lanes" ]; then
  lanes="${2:-1}"
  shift 2
  [ "$lanes" -ge 1 ] 2>/dev/null || lanes=1
fi
if [ "$lanes" -eq 0 ] && [ -n "${DISPLAY:-}" ]; then
  exec "$@"
fi

work=$(mktemp -d /tmp/vp-displays.XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Starts one Xvfb; Xvfb itself picks a free display number (-displayfd), so
# runs side by side never race for one. Sets `started` to the number.
started=""
start_xvfb() {
  local i="$1" numfile="$work/display$1" log="$work/xvfb$1.log"
  # -noreset: the server is not reset each time its last client leaves, which
  # between two tests would make the next one's first connection wait.
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset +extension GLX 3>"$numfile" >"$log" 2>&1 &
  local pid=$!
  pids+=("$pid")
  for _ in $(seq 1 400); do
    if grep -q '^[0-9][0-9]*$' "$numfile" 2>/dev/null && [ -e "/tmp/.X11-unix/X$(head -n 1 "$numfile")" ]; then
      started=$(head -n 1 "$numfile")
      return 0
    fi
    if ! kill -0 "$pid" 2>/dev/null; then
      echo "with-display: Xvfb failed to start:" >&2
      cat "$log" >&2
      return 1
    fi
    sleep 0.05
  done
  echo "with-display: Xvfb gave no display number in 20 s" >&2
  return 1
}

displays=()
if command -v Xvfb >/dev/null 2>&1; then
  for i in $(seq 1 "$([ "$lanes" -gt 0 ] && echo "$lanes" || echo 1)"); do
    start_xvfb "$i" || exit 1
    displays+=("$started")
  done
  # Mesa's software renderer, so GL tests behave the same on every machine.
  export LIBGL_ALWAYS_SOFTWARE=1
  export GALLIUM_DRIVER=llvmpipe
  [ -n "${DISPLAY:-}" ] || export DISPLAY=":${displays[0]}"
elif [ -n "${DISPLAY:-}" ]; then
  # No lanes: the e2e tests take turns on the caller's display (the
  # harness holds a lock per display).
  lanes=0
else
  echo "with-display: no DISPLAY and no Xvfb (run scripts/setup-deps.sh)" >&2
  exit 1
fi

if [ "$lanes" -gt 0 ]; then
  # ctest's resource ids are lower-case names and digits: the id is the
  # display's number (the e2e harness sets DISPLAY=:<id>).
  spec="$work/resources.json"
  {
    printf '{"version": {"major": 1, "minor": 0}, "local": [{"display": ['
    sep=""
    for n in "${displays[@]}"; do
      printf '%s{"id": "%s", "slots": 1}' "$sep" "${n%%.*}"
      sep=", "
    done
    printf ']}]}\n'
  } >"$spec"
  export VP_RESOURCE_SPEC="$spec"
  export VP_DISPLAY_LANES="${#displays[@]}"
fi
"$@"
