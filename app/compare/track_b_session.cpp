/*
 * Converts B's kept state to and from JSON and applies it once after start-up. ArmTrackBRestore
 * parses the configuration into g_pending; ApplyTrackBRestoreIfArmed may be called repeatedly and
 * does its work on the first call that finds nothing in the way. The work on B itself goes through
 * g_hooks, which must be installed before that call, since an unset hook is skipped.
 */
#include "app/compare/track_b_session.h"

#include <cmath>
#include <filesystem>
#include <system_error>

#include "app/core/log.h"
#include "color/grading_json.h"
#include "compare/wipe_geometry.h"
#include "ui/shell/notifications.h"

using nlohmann::json;

std::string g_track_b_restore_outcome = "none";

namespace {

// True from arming until the restore is applied; it also decides whether a save writes g_pending
// or the live state.
bool g_armed = false;
TrackBSessionState g_pending;
TrackBRestoreHooks g_hooks;

// Writes `out` only on success, so a caller's earlier value survives a missing, non-numeric or
// non-finite entry.
bool Number(const json& o, const char* key, double& out) {
  const auto it = o.find(key);
  if (it == o.end() || !it->is_number()) return false;
  const double v = it->get<double>();
  if (!std::isfinite(v)) return false;
  out = v;
  return true;
}

bool Bool(const json& o, const char* key, bool fallback) {
  const auto it = o.find(key);
  return (it != o.end() && it->is_boolean()) ? it->get<bool>() : fallback;
}

// With compare off the view is written as "wipe" whatever it holds, which matches the reader: it
// ignores the word unless compare is on.
const char* ViewWord(const TrackBSessionState& s) {
  if (!s.ab_mode) return "wipe";
  return s.view == 0 ? "a" : s.view == 2 ? "b" : "wipe";
}

}  // namespace

float KeptWipePosition(double v) {
  if (!std::isfinite(v)) return 0.5f;
  return float(v < 0.0 ? 0.0 : v > 1.0 ? 1.0 : v);
}

float KeptWipeAngle(double v) {
  if (!std::isfinite(v)) return 0.0f;
  // fmod keeps the sign, so -90 stays -90 and becomes 270 below, while 725 becomes 5.
  double a = std::fmod(v, 360.0);
  if (a < 0.0) a += 360.0;
  // A tiny negative remainder such as -1e-20 plus 360 rounds to exactly 360.0, which is the same
  // angle as 0.
  if (a >= 360.0) a = 0.0;
  return float(a);
}

json TrackBSessionToJson(const TrackBSessionState& s) {
  return json{{"path", s.path},
              {"is_video", s.is_video},
              {"ab_mode", s.ab_mode},
              {"edit_target", s.edit_target == 1 ? 1 : 0},
              {"wipe", {{"position", double(KeptWipePosition(s.wipe_position))},
                        {"angle", double(KeptWipeAngle(s.wipe_angle))}}},
              {"view", ViewWord(s)},
              {"pinned", s.pinned && !s.path.empty()},
              {"grade", GradingToJson(s.grade, GradingKeys::All)}};
}

TrackBSessionState TrackBSessionFromJson(const json& o) {
  TrackBSessionState s;
  if (!o.is_object()) return s;
  if (const auto it = o.find("path"); it != o.end() && it->is_string()) s.path = it->get<std::string>();
  s.is_video = Bool(o, "is_video", false);
  s.ab_mode = Bool(o, "ab_mode", false);
  double v = 0;
  // Only the exact number 1 selects B; 2, 1.5 or a string all fall back to A.
  s.edit_target = (Number(o, "edit_target", v) && v == 1.0) ? 1 : 0;
  if (const auto w = o.find("wipe"); w != o.end() && w->is_object()) {
    if (Number(*w, "position", v)) s.wipe_position = KeptWipePosition(v);
    if (Number(*w, "angle", v)) s.wipe_angle = KeptWipeAngle(v);
  }
  s.view = 1;
  if (const auto it = o.find("view"); s.ab_mode && it != o.end() && it->is_string()) {
    std::string word = it->get<std::string>();
    for (char& ch : word)
      if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
    // Letter case is ignored, and an unknown word means the wipe.
    s.view = word == "a" ? 0 : word == "b" ? 2 : 1;
  }
  // A pin without a clip is dropped on reading, as it is on writing.
  s.pinned = !s.path.empty() && Bool(o, "pinned", false);
  if (const auto g = o.find("grade"); g != o.end() && g->is_object()) s.grade = GradingFromJson(*g);
  return s;
}

std::string TrackBMissingNotice(const std::string& name) {
  return "Track B not restored: " + name + " is no longer there";
}

// Arms even when the block is missing or malformed. The default state then has an empty path, so
// applying it ends in "none" and sets the default wipe.
void ArmTrackBRestore(const json& config) {
  TrackBSessionState s;
  if (config.is_object()) {
    const auto last = config.find("last_session");
    if (last != config.end() && last->is_object()) {
      const auto tb = last->find("track_b");
      if (tb != last->end() && tb->is_object()) s = TrackBSessionFromJson(*tb);
    }
  }
  g_pending = s;
  g_armed = true;
  g_track_b_restore_outcome = "pending";
}

json TrackBSessionJsonToSave() {
  if (g_armed) return TrackBSessionToJson(g_pending);
  return TrackBSessionToJson(g_hooks.live ? g_hooks.live() : TrackBSessionState());
}

void InstallTrackBRestoreHooks(TrackBRestoreHooks hooks) { g_hooks = std::move(hooks); }

void ApplyTrackBRestoreIfArmed(bool rows_restoring, bool drop_pending) {
  if (!g_armed || rows_restoring || drop_pending) return;
  // Disarmed before the hooks run, so a save made from here on writes the live state.
  g_armed = false;
  const TrackBSessionState s = g_pending;
  if (s.path.empty()) {
    g_track_b_restore_outcome = "none";
  } else {
    std::error_code ec;
    // The error_code overload reports failure instead of throwing; a path that cannot be examined
    // counts as missing.
    const bool there = std::filesystem::exists(s.path, ec) && !ec;
    if (there) {
      if (g_hooks.put_on_b) g_hooks.put_on_b(s.path);
      // Runs after put_on_b, so the pin, grade and view are set once the kept clip has been handed
      // to B.
      if (g_hooks.apply) g_hooks.apply(s);
      g_track_b_restore_outcome = "restored";
      LogMsg("[Session] track B restored: " + s.path);
    } else {
      ShowMediaNotice(TrackBMissingNotice(s.path));
      g_track_b_restore_outcome = "missing";
    }
  }
  // The wipe comes back whether or not B did.
  g_ab_swipe = s.wipe_position;
  g_ab_angle = s.wipe_angle;
  // Derived from the angle rather than kept in the file, so the two cannot disagree after a
  // restore.
  g_ab_direction = AbDirectionForAngle(s.wipe_angle);
}
