// Uploaded frames of the clip on screen kept as textures in video memory, one
// ring per clip (the others parked), within the budget of vram_budget.h.
// UI thread only.
#pragma once

#include "render/gl_ext.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

struct FrameData;

// What the ring needs of one decoded frame.
struct RingFrame {
  std::string clip;  // the clip path as FrameID spells it
  int32_t frame = 0;
  int32_t layer = 0;
  bool ready = false;
  bool placeholder = false;
  int32_t width = 0;
  int32_t height = 0;
  uint32_t gl_type = GL_UNSIGNED_BYTE;
  uint32_t route_tag = 0;
  float scale = 1.0f;
  bool has_alpha = true;
  const void* pixels = nullptr;
  uint64_t byte_count = 0;
};

RingFrame RingFrameOf(const FrameData& frame);

// The clip facts of one offer.
struct RingClipFacts {
  bool is_movie = false;
  int32_t movie_total_frames = 0;
  int32_t in_point = -1;
  int32_t out_point = -1;
  bool playing = false;
};

struct VRamRingEntry {
  GLuint texture = 0;
  int32_t width = 0;
  int32_t height = 0;
  uint32_t gl_type = 0;
  uint64_t bytes = 0;
  uint32_t route_tag = 0;
  float scale = 1.0f;
};

using VRamRingMap = std::unordered_map<int32_t, VRamRingEntry>;

struct VRamClipRing {
  VRamRingMap entries;
  uint64_t bytes = 0;
  double parked_at = 0.0;
};

struct VRamRingYield {
  bool active = false;
  bool hold_while_playing = false;
  int32_t uploads_left = 0;
  bool frame_size_known = false;
  bool grew_while_paused = false;
  std::string clip;
  int32_t layer = 0;
};

// The neighbours the ring talks to: the RAM cache's shown tracks, the GPU
// routes and the clock. Each may be left empty.
struct VRamRingEnv {
  // The shown proxy scale of the RAM cache's track showing `clip` on layer 0;
  // false when none does (or there is no RAM cache).
  std::function<bool(const std::string& clip, float& scale)> shown_scale;
  std::function<uint64_t()> ram_cache_changes;
  std::function<double()> now;
  bool yuv_route_on = false;
  bool prores_route_on = false;
  bool kevo_route_on = false;
  std::function<bool(const RingFrame&, GLuint texture)> yuv_ring_upload;   // "GYU1" and "GPR1"
  std::function<bool(const RingFrame&, GLuint texture)> kevo_ring_upload;  // "KVG1"
  std::function<bool(const RingFrame&)> prores_has_alpha;
};
extern VRamRingEnv g_vram_ring_env;

extern VRamRingMap g_vram_ring_a;
extern std::string g_vram_ring_clip_id;
extern std::unordered_map<std::string, VRamClipRing> g_vram_rings_parked;
extern uint64_t g_vram_ring_bytes_used;
// g_vram_ring_budget_bytes (atomic, shared with the memory ledger) comes from
// media/memory_ceiling.h through render/gl_ext.h.
extern std::atomic<uint64_t> g_vram_ring_failed_uploads;
extern bool g_vram_ring_refused;
extern bool g_vram_ring_neighbours_only;
extern VRamRingYield g_vram_ring_yield;

constexpr uint32_t kRouteYuv = 0x47595531;     // "GYU1"
constexpr uint32_t kRouteProRes = 0x47505231;  // "GPR1"
constexpr uint32_t kRouteKevo = 0x4B564731;    // "KVG1"

uint64_t VRamRingBytesOf(const RingFrame& frame);
void MaybeUploadToVRamRing(const RingFrame& frame, const std::string& clip, int32_t playhead,
                           int32_t frame_count, const RingClipFacts& facts);
bool MakeRoomInVRamRing(uint64_t bytes, int32_t playhead, int32_t frame_count, uint64_t limit);
void MakeRoomInVRamRingNoWrap(uint64_t bytes, int32_t playhead, uint64_t limit);
void SwitchVRamRingToClip(const std::string& clip);
void DropVRamRingOffShownTier();
void ClearVRamRing();
// The texture of a frame of the active ring, 0 when it is not there.
GLuint VRamRingTextureFor(const std::string& clip, int32_t frame);
