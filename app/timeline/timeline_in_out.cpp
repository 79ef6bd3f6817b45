/*
 * Loads and saves the lock and timecode flags, and turns key presses into in and out points.
 * Loading also copies the flags into a saved pair, so the per-frame keep call writes only after a
 * later change. The key step stores the playhead first and normalises both points afterwards, even
 * on frames without a press.
 */
#include "app/timeline/timeline_in_out.h"

#include <imgui.h>

#include <GLFW/glfw3.h>

#include "app/loop_state.h"
#include "app/playback_globals.h"
#include "app/prefs/session_config_keys.h"
#include "app/timeline/timeline_seams.h"
#include "app/keymap/key_actions.h"
#include "ui/shell/key_layer.h"
#include "ui/timeline/timeline_panel_rules.h"

bool g_display_in_timecode = false;
BracketDrag g_bracket_drag;

namespace {

bool g_saved_lock = false;
bool g_saved_timecode = false;

}  // namespace

void ApplyTimelineInOutSettings(const nlohmann::json& config) {
  if (!config.is_object()) return;
  const auto tc = config.find("display_in_timecode");
  if (tc != config.end() && tc->is_boolean()) g_display_in_timecode = tc->get<bool>();
  const auto lock = config.find("lock_in_out");
  if (lock != config.end() && lock->is_boolean()) g_lock_in_out = lock->get<bool>();
  // Taken even when a member was absent or of the wrong type: whatever is in force after loading
  // counts as saved.
  g_saved_lock = g_lock_in_out;
  g_saved_timecode = g_display_in_timecode;
}

void KeepTimelineInOutSettings() {
  if (g_saved_lock == g_lock_in_out && g_saved_timecode == g_display_in_timecode) return;
  // Updated along with the write, so one change makes one save call instead of one per frame.
  g_saved_lock = g_lock_in_out;
  g_saved_timecode = g_display_in_timecode;
  SaveSessionConfigMembers(nlohmann::json{{"display_in_timecode", g_display_in_timecode}, {"lock_in_out", g_lock_in_out}});
}

void TimelineInOutKeys(LoopState& st, std::int64_t n, bool allowed) {
  bool set_in = false, set_out = false;
  if (allowed) {
    set_in = TimelineActionPressed("Set In Point");
    set_out = TimelineActionPressed("Set Out Point");
    // The raw in and out keys of the timeline under the mouse, read through
    // the key layer: a press and release inside one frame still counts.
    if (!KeyboardShortcutsSuspended()) {
      using namespace VrKeys;
      if (ChordPressed({LeftBracket}, true) || ChordPressed({K5}, true) || ChordPressed({K9, false, true, false}, true))
        set_in = true;
      if (ChordPressed({RightBracket}, true) || ChordPressed({Minus}, true) ||
          ChordPressed({K0, false, true, false}, true))
        set_out = true;
    }
  }
  if (set_in) st.in_point = st.playhead;
  if (set_out) st.out_point = st.playhead;
  // Without frames there is no range to normalise into, so a point set just above stays as it is.
  if (n <= 0) return;
  const InOutPoints p = NormaliseInOut({st.in_point, st.out_point}, n);
  st.in_point = p.in;
  st.out_point = p.out;
}
