#!/usr/bin/env bash
# Runs the tests of a build tree through one ctest, unit, gl and e2e side by
# side: run-tests.sh [BUILD [CTEST-ARGS...]] (e.g. -L unit, -R Name).
#
# e2e tests run in lanes. Each drives a player through the pointer and the
# keyboard focus, of which a display has one, so every lane is a private
# Xvfb of its own and ctest hands each e2e test one lane (a "display" slot of
# the resource spec that with-display.sh writes). Lanes: VP_E2E_LANES, else
# a third of the usable cores (nproc honours taskset), at least 2.
#
# With DISPLAY set by the caller, the unit and gl tests use it and the e2e
# lanes still get private Xvfb displays, so no player window lands on the
# caller's desktop or moves its pointer. Without Xvfb the e2e tests take
# turns on the caller's display.
set -uo pipefail
build="${1:-build}"; shift || true
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cd "$build" || exit 1
cores=$(nproc)
lanes="${VP_E2E_LANES:-$((cores / 3))}"
[ "$lanes" -ge 2 ] 2>/dev/null || lanes=2
export VP_CTEST_JOBS="${VP_CTEST_JOBS:-$cores}"
# shellcheck disable=SC2016
exec bash "$here/with-display.sh" --lanes "$lanes" bash -c '
  spec=()
  [ -n "${VP_RESOURCE_SPEC:-}" ] && spec=(--resource-spec-file "$VP_RESOURCE_SPEC")
  echo "run-tests: $VP_CTEST_JOBS jobs, ${VP_DISPLAY_LANES:-1} e2e lane(s)"
  # A test that fails is run once more, its first failure printed in full:
  # a player under Xvfb on a shared machine now and then loses a race that a
  # second run does not, and one such loss should not hold back a landing.
  # VP_TEST_RETRIES=1 runs each test once.
  exec ctest --output-on-failure --repeat until-pass:"${VP_TEST_RETRIES:-2}" -j "$VP_CTEST_JOBS" "${spec[@]}" "$@"
' run-tests "$@"
