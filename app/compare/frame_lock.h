// The reference frame lock: each track may hold one frame on screen (and in
// the RAM cache) while the playhead moves, so a moving shot can be compared
// against a fixed frame. Set from the divider's menu; the difference band
// compares against the locked frame too. UI thread.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

class RAMCache;
struct DrawnMenu;

struct FrameLockRecord {
  bool lock_a = false, lock_b = false;
  std::int32_t frame_a = 0, frame_b = 0;
  // The clip key the lock was set on; the lock holds only while it is shown.
  std::string clip_a, clip_b;
};
extern FrameLockRecord g_frame_lock;

// A typed frame within 0 .. count - 1 (0 for an empty clip).
std::int32_t ClampLockedFrame(std::int64_t frame, std::int64_t count);

// The frame a track shows: the locked one (clamped) while the lock is on and
// set on `clip`, else `due`.
std::int32_t FrameUnderLock(bool locked, const std::string& lock_clip, std::int32_t locked_frame,
                            const std::string& clip, std::int32_t due, std::int32_t count);

// Whether the lock of track 0 (A) or 1 (B) applies to `clip` now.
bool FrameLockHolds(int track, const std::string& clip);

// Tells the cache which frames eviction must keep.
void PushFrameLockToCache(RAMCache& cache);

struct FrameLockFacts {
  std::int32_t playhead = 0;
  std::int32_t frame_b_due = 0;  // B's frame for the playhead
  std::int64_t frames_a = 0, frames_b = 0;
  std::string clip_a, clip_b;
  bool b_holds_clip = false;
};
// The menu's "Reference / Frame Lock" section, inside an open menu.
void DrawFrameLockItems(const FrameLockFacts& facts, DrawnMenu& menu);

// {"a": {"locked", "frame"}, "b": {...}}, "locked" only while it applies.
nlohmann::json FrameLockJson(const std::string& clip_a, const std::string& clip_b);
