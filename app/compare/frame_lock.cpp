/*
 * Keeps one lock record for both tracks and answers from it which frame a track shows. The menu
 * section writes the record: ticking a box stores the clip on screen and the frame due at that
 * moment. The queries compare that stored clip with the one they are given, so a lock goes quiet
 * when another clip is shown and applies again when its own returns. The menu does not tell the
 * cache; PushFrameLockToCache has to run after a change.
 */
#include "app/compare/frame_lock.h"

#include <algorithm>

#include <imgui.h>
#include <nlohmann/json.hpp>

#include "app/compare/ab_true_difference_items.h"
#include "media/ram_cache.h"
#include "ui/shell/skin_widgets.h"

FrameLockRecord g_frame_lock;

// Frame 250 of a 100-frame clip gives 99; a negative frame or an empty clip gives 0, so an empty
// clip still yields an index.
std::int32_t ClampLockedFrame(std::int64_t frame, std::int64_t count) {
  if (count <= 0 || frame < 1) return 0;
  return static_cast<std::int32_t>(std::min<std::int64_t>(frame, std::min<std::int64_t>(count - 1, 0x7fffffff)));
}

std::int32_t FrameUnderLock(bool locked, const std::string& lock_clip, std::int32_t locked_frame,
                            const std::string& clip, std::int32_t due, std::int32_t count) {
  if (!locked || clip.empty() || lock_clip != clip) return due;
  return ClampLockedFrame(locked_frame, count);
}

bool FrameLockHolds(int track, const std::string& clip) {
  const FrameLockRecord& r = g_frame_lock;
  const bool on = track == 1 ? r.lock_b : r.lock_a;
  const std::string& at = track == 1 ? r.clip_b : r.clip_a;
  return on && !clip.empty() && at == clip;
}

void PushFrameLockToCache(RAMCache& cache) {
  const FrameLockRecord& r = g_frame_lock;
  cache.set_lock_a(r.lock_a, r.clip_a, r.frame_a);
  cache.set_lock_b(r.lock_b, r.clip_b, r.frame_b);
}

namespace {

void TrackLockItems(const char* label, const char* field, bool& on, std::int32_t& frame, std::string& clip,
                    const std::string& clip_now, std::int32_t due, std::int64_t count, bool enabled,
                    DrawnMenu& menu) {
  // A lock set on another clip shows as unticked; ticking the box then moves the lock, clip and
  // frame, to the clip on screen.
  bool checked = on && clip == clip_now;
  if (!enabled) ImGui::BeginDisabled();
  if (ImGui::Checkbox(label, &checked)) {
    on = checked;
    if (checked) {
      clip = clip_now;
      frame = ClampLockedFrame(due, count);
    }
  }
  if (!enabled) ImGui::EndDisabled();
  // Recorded after the click is applied, so the menu record holds the new state.
  RecordMenuItem(menu, label, on && clip == clip_now, enabled);
  if (on && clip == clip_now) {
    int value = frame;
    ImGui::SetNextItemWidth(80.0f);
    if (ImGui::InputInt(field, &value, 1, 100)) frame = ClampLockedFrame(value, count);
    RecordMenuItem(menu, field, false, true);
  }
}

}  // namespace

void DrawFrameLockItems(const FrameLockFacts& f, DrawnMenu& menu) {
  if (!SkinSectionLabel("Reference / Frame Lock")) ImGui::TextUnformatted("Reference / Frame Lock");
  FrameLockRecord& r = g_frame_lock;
  TrackLockItems("Lock Track A Frame", "##LockFrameAInput", r.lock_a, r.frame_a, r.clip_a, f.clip_a, f.playhead,
                 f.frames_a, !f.clip_a.empty() && f.frames_a > 0, menu);
  TrackLockItems("Lock Track B Frame", "##LockFrameBInput", r.lock_b, r.frame_b, r.clip_b, f.clip_b, f.frame_b_due,
                 f.frames_b, f.b_holds_clip && !f.clip_b.empty() && f.frames_b > 0, menu);
}

nlohmann::json FrameLockJson(const std::string& clip_a, const std::string& clip_b) {
  const FrameLockRecord& r = g_frame_lock;
  return nlohmann::json{{"a", {{"locked", FrameLockHolds(0, clip_a)}, {"frame", r.frame_a}}},
                        {"b", {{"locked", FrameLockHolds(1, clip_b)}, {"frame", r.frame_b}}}};
}
