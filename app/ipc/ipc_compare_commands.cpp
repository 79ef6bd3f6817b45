/*
 * Answers the commands that set the wipe, choose the A/B view and flip between the tracks. The
 * reply builders work on values passed in by the caller, and the registered handlers load these
 * from the viewer's globals and store them back afterwards. View changes need compare mode to be
 * on, while the wipe can be set at any time.
 */
#include "app/ipc/ipc_compare_commands.h"

#include <cmath>
#include <string>

#include "compare/wipe_geometry.h"
#include "render/grading_shader.h"

using nlohmann::json;

namespace {

constexpr const char* kAbOff = "A/B mode is off (set-ab-mode first)";

json Refusal(const char* cmd, const char* reason) {
  return json{{"cmd", cmd}, {"reason", reason}, {"status", "error"}};
}

// Changes only A to Z, so the result does not depend on the locale and other bytes pass through
// untouched.
std::string AsciiLower(std::string s) {
  for (char& ch : s)
    if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
  return s;
}

}  // namespace

// The order matters: views 0 and 2 are named first, so leftover difference flags cannot hide them.
// true_difference counts only while difference is set.
const char* AbViewName(const AbViewChoice& c) {
  if (c.view == 0) return "a";
  if (c.view == 2) return "b";
  if (c.difference) return c.true_difference ? "true_difference" : "difference";
  return "wipe";
}

json SetWipeReply(const json& request, float& swipe, float& angle) {
  if (request.is_object()) {
    const auto p = request.find("position");
    if (p != request.end() && p->is_number()) {
      const double v = p->get<double>();
      // A value that is not finite puts the wipe in the middle; others are held at the ends, so
      // 1.5 becomes 1.
      swipe = !std::isfinite(v) ? 0.5f : v < 0.0 ? 0.0f : v > 1.0 ? 1.0f : float(v);
    }
    const auto a = request.find("angle");
    if (a != request.end() && a->is_number()) {
      double v = a->get<double>();
      if (!std::isfinite(v)) {
        v = 0.0;
      } else {
        // fmod keeps the sign of its first argument, so -90 stays -90 and needs the added turn to
        // become 270; 725 becomes 5.
        v = std::fmod(v, 360.0);
        if (v < 0.0) v += 360.0;
        if (v >= 360.0) v = 0.0;  // -1e-18 + 360 rounds up to 360
      }
      angle = float(v);
      // Derived from the wrapped angle and written to a global, so it must be updated whenever the
      // angle is.
      g_ab_direction = AbDirectionForAngle(angle);
    }
  }
  return json{{"cmd", "set-wipe"}, {"status", "ok"}, {"position", double(swipe)}, {"angle", double(angle)}};
}

json SetAbViewReply(const json& request, bool ab_mode, AbViewChoice& choice) {
  const char* cmd = "set-ab-view";
  const auto v = request.is_object() ? request.find("value") : request.end();
  // All checks work on this copy, so a refusal at any point leaves the caller's choice unchanged.
  AbViewChoice next = choice;
  const std::string name = (v != request.end() && v->is_string()) ? AsciiLower(v->get<std::string>()) : std::string();
  if (name == "a") {
    next.view = 0;
  } else if (name == "wipe") {
    next.view = 1;
  } else if (name == "b") {
    next.view = 2;
  } else if (name == "difference" || name == "true_difference") {
    next.view = 1;
  } else {
    return Refusal(cmd, "value must be \"a\", \"wipe\", \"b\", \"difference\" or \"true_difference\"");
  }
  next.difference = name == "difference" || name == "true_difference";
  next.true_difference = name == "true_difference";
  // Only an object with a known name gets this far. Without "gain" the previous gain stays.
  const auto g = request.find("gain");
  if (g != request.end()) {
    const double d = g->is_number() ? g->get<double>() : 0.0;
    // Whole numbers written as floats pass, so 2.0 is taken as 2, while 2.5, 0 and true are
    // refused.
    if (!g->is_number() || !std::isfinite(d) || d != std::floor(d) || d < 1.0 || d > 16.0)
      return Refusal(cmd, "gain must be a whole number from 1 to 16");
    next.gain = int(d);
  }
  // Tested after the arguments, so a bad value is reported as such even while compare mode is off.
  if (!ab_mode) return Refusal(cmd, kAbOff);
  choice = next;
  return json{{"cmd", cmd}, {"gain", choice.gain}, {"status", "ok"}, {"value", AbViewName(choice)}};
}

json AbFlipReply(bool ab_mode, AbViewChoice& choice) {
  if (!ab_mode) return Refusal("ab-flip", kAbOff);
  choice.difference = false;
  choice.true_difference = false;
  // The wipe and the difference both have view 1, so the first flip from either shows B and the
  // next one A. The gain is kept for a later difference.
  choice.view = choice.view == 2 ? 0 : 2;
  return json{{"cmd", "ab-flip"}, {"status", "ok"}, {"value", AbViewName(choice)}};
}

namespace {

AbViewChoice ViewerChoice() {
  AbViewChoice c;
  c.view = g_viewer_compare.ab_view;
  c.difference = g_viewer_compare.ab_difference;
  c.true_difference = g_viewer_compare.ab_true_difference;
  // The viewer stores the gain as a float; rounding avoids a step down when it lies just below a
  // whole number.
  c.gain = int(std::lround(g_viewer_compare.ab_difference_gain));
  return c;
}

void PutViewerChoice(const AbViewChoice& c) {
  g_viewer_compare.ab_view = c.view;
  g_viewer_compare.ab_difference = c.difference;
  g_viewer_compare.ab_true_difference = c.true_difference;
  g_viewer_compare.ab_difference_gain = float(c.gain);
}

}  // namespace

void RegisterCompareCommands(IpcCommandHandlers& h, const CompareCommandServices& sv) {
  h.Set("set-wipe", [](IpcCall& c) { c.Reply(SetWipeReply(c.request(), g_ab_swipe, g_ab_angle)); });
  // The services are captured by value, so the handler keeps its own copy, and ab_mode must hold a
  // callable because it is called without a test. The store also runs after a refusal and then
  // writes back what was read, with the gain rounded.
  h.Set("set-ab-view", [sv](IpcCall& c) {
    AbViewChoice choice = ViewerChoice();
    const json reply = SetAbViewReply(c.request(), sv.ab_mode(), choice);
    PutViewerChoice(choice);
    c.Reply(reply);
  });
  h.Set("ab-flip", [sv](IpcCall& c) {
    AbViewChoice choice = ViewerChoice();
    const json reply = AbFlipReply(sv.ab_mode(), choice);
    PutViewerChoice(choice);
    c.Reply(reply);
  });
}
