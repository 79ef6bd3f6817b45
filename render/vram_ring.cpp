/*
 * Keeps decoded frames as GL textures, keyed by frame number, for the clip on screen, and parks
 * the rings of clips left behind. MaybeUploadToVRamRing is the way in: it checks the frame,
 * switches the ring to its clip, decides how much of the loop may be held, evicts until the frame
 * fits, and uploads. VRamRingTextureFor is the way out. Active and parked textures count together
 * in g_vram_ring_bytes_used, so each add or delete must keep that total in step. The calls touch
 * GL and plain globals, so they belong on the thread that owns the GL context.
 */
#include "render/vram_ring.h"

#include "app/core/log.h"
#include "media/frame_data.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

VRamRingEnv g_vram_ring_env;
VRamRingMap g_vram_ring_a;
std::string g_vram_ring_clip_id;
std::unordered_map<std::string, VRamClipRing> g_vram_rings_parked;
uint64_t g_vram_ring_bytes_used = 0;
std::atomic<uint64_t> g_vram_ring_failed_uploads{0};
bool g_vram_ring_refused = false;
bool g_vram_ring_neighbours_only = false;
VRamRingYield g_vram_ring_yield;

namespace {

// Remembers the clip of the last refusal so that the message is logged once, not for every frame
// offered.
std::string g_last_refused_clip;
// These three record the last tier pass, so that DropVRamRingOffShownTier scans the ring only when
// the clip or the RAM cache has changed.
uint64_t g_tier_counter_seen = 0;
std::string g_tier_clip_seen;
bool g_tier_pass_done = false;

// Stops at 0, since an unsigned total that wrapped would look like a full ring.
void TakeOff(uint64_t bytes) { g_vram_ring_bytes_used = bytes > g_vram_ring_bytes_used ? 0 : g_vram_ring_bytes_used - bytes; }

void DeleteEntry(VRamRingEntry& e) {
  if (e.texture) glDeleteTextures_ext(1, &e.texture);
  e.texture = 0;
  // The entry keeps its bytes field, which EvictParkedUntilFits reads after this call. Removing
  // the entry from its map is left to the caller.
  TakeOff(e.bytes);
}

int64_t Distance(int32_t frame, int32_t playhead, int32_t frame_count) {
  int64_t d = std::llabs(int64_t(frame) - playhead);
  // The clip is treated as a loop: with 100 frames, frame 98 is 4 away from playhead 2, not 96.
  if (frame_count > 0) d = std::min<int64_t>(d, int64_t(frame_count) - d);
  return d;
}

double Now() {
  if (g_vram_ring_env.now) return g_vram_ring_env.now();
  return glfwGetTime();
}

void EmptyActive() {
  for (auto& [n, e] : g_vram_ring_a) DeleteEntry(e);
  g_vram_ring_a.clear();
}

}  // namespace

RingFrame RingFrameOf(const FrameData& f) {
  RingFrame r;
  r.clip = f.id.path;
  r.frame = f.id.frame;
  r.layer = f.id.layer;
  r.ready = f.complete() && f.pixels != nullptr;
  r.placeholder = f.placeholder;
  r.width = f.width;
  r.height = f.height;
  r.gl_type = f.gl_type;
  r.route_tag = f.gpu_tag;
  r.scale = f.scale;
  r.has_alpha = f.has_alpha;
  // Only the pointer is taken, so the FrameData's pixels must outlive the RingFrame.
  r.pixels = f.pixels ? f.pixels->data() : nullptr;
  r.byte_count = f.byte_count;
  return r;
}

// Gives the cost charged for a frame, and 0 when its route is off, which makes
// MaybeUploadToVRamRing skip it. Plain frames count four channels: 1920x1080 in half float is 1920
// * 1080 * 4 * 2 = 16588800 bytes. Any other tag counts as compressed data and costs its byte
// count.
uint64_t VRamRingBytesOf(const RingFrame& f) {
  const uint64_t w = f.width > 0 ? uint64_t(f.width) : 0, h = f.height > 0 ? uint64_t(f.height) : 0;
  switch (f.route_tag) {
    case kRouteYuv: return g_vram_ring_env.yuv_route_on ? w * h * 4 : 0;
    case kRouteProRes: {
      if (!g_vram_ring_env.prores_route_on) return 0;
      bool alpha = g_vram_ring_env.prores_has_alpha ? g_vram_ring_env.prores_has_alpha(f) : f.has_alpha;
      return w * h * (alpha ? 8 : 4);
    }
    case kRouteKevo:
      if (!g_vram_ring_env.kevo_route_on) return 0;
      [[fallthrough]];
    case 0: {
      uint64_t per = f.gl_type == GL_FLOAT ? 4 : f.gl_type == GL_UNSIGNED_BYTE ? 1 : 2;
      return w * h * 4 * per;
    }
    default: return f.byte_count;
  }
}

namespace {

// Parked rings go first, the one left longest ago first.
void EvictParkedUntilFits(uint64_t k) {
  while (g_vram_ring_budget_bytes.load() < g_vram_ring_bytes_used + k && !g_vram_rings_parked.empty()) {
    auto oldest = std::min_element(g_vram_rings_parked.begin(), g_vram_rings_parked.end(),
                                   [](const auto& a, const auto& b) { return a.second.parked_at < b.second.parked_at; });
    VRamClipRing& ring = oldest->second;
    // A ring emptied by earlier rounds is removed here, and the loop then moves on to the next
    // oldest.
    if (ring.entries.empty()) {
      g_vram_rings_parked.erase(oldest);
      continue;
    }
    auto it = ring.entries.begin();
    // Entries go one at a time, so a parked ring loses no more than is needed and its remainder
    // can still be taken back.
    DeleteEntry(it->second);
    ring.bytes = it->second.bytes > ring.bytes ? 0 : ring.bytes - it->second.bytes;
    ring.entries.erase(it);
  }
}

template <typename DistanceFn>
bool EvictActiveUntilFits(uint64_t k, uint64_t limit, DistanceFn dist, bool* emptied) {
  const uint64_t budget = g_vram_ring_budget_bytes.load();
  uint64_t s = 0;
  // The ring's own sum matters only when the limit is tighter than the budget; otherwise the total
  // used decides alone.
  if (limit < budget)
    for (const auto& [n, e] : g_vram_ring_a) s += e.bytes;
  while (true) {
    // Two conditions must hold: the new frame fits the total budget beside everything held, and
    // the active ring with it stays within its limit.
    if (budget >= g_vram_ring_bytes_used + k && (limit >= budget || k + s <= limit)) return true;
    if (g_vram_ring_a.empty()) {
      *emptied = true;
      return false;
    }
    // The frame farthest from the playhead goes first, as it is the one needed last.
    auto far = g_vram_ring_a.begin();
    for (auto it = g_vram_ring_a.begin(); it != g_vram_ring_a.end(); ++it)
      if (dist(it->first) > dist(far->first)) far = it;
    s = far->second.bytes > s ? 0 : s - far->second.bytes;
    DeleteEntry(far->second);
    g_vram_ring_a.erase(far);
  }
}

}  // namespace

bool MakeRoomInVRamRing(uint64_t k, int32_t playhead, int32_t frame_count, uint64_t limit) {
  EvictParkedUntilFits(k);
  bool emptied = false;
  if (EvictActiveUntilFits(k, limit, [&](int32_t n) { return Distance(n, playhead, frame_count); }, &emptied))
    return true;
  // Reached once the active ring is empty; the frame may still go in if it fits the limit by
  // itself.
  return limit >= k;
}

void MakeRoomInVRamRingNoWrap(uint64_t k, int32_t playhead, uint64_t limit) {
  EvictParkedUntilFits(k);
  bool emptied = false;
  EvictActiveUntilFits(k, limit, [&](int32_t n) { return std::llabs(int64_t(n) - playhead); }, &emptied);
}

void DropVRamRingOffShownTier() {
  if (!g_vram_ring_env.shown_scale || g_vram_ring_clip_id.empty()) return;
  uint64_t counter = g_vram_ring_env.ram_cache_changes ? g_vram_ring_env.ram_cache_changes() : 0;
  // Without a change counter the figure stays 0, so the pass runs once per clip.
  if (g_tier_pass_done && counter == g_tier_counter_seen && g_tier_clip_seen == g_vram_ring_clip_id) return;
  float x = 0;
  // An unknown scale leaves the pass unmarked, so the next call tries again.
  if (!g_vram_ring_env.shown_scale(g_vram_ring_clip_id, x) || x <= 0) return;
  g_tier_pass_done = true;
  g_tier_counter_seen = counter;
  g_tier_clip_seen = g_vram_ring_clip_id;
  for (auto it = g_vram_ring_a.begin(); it != g_vram_ring_a.end();) {
    // Scales are floats, so a difference up to 0.01 counts as the same tier.
    if (std::fabs(it->second.scale - x) > 0.01f) {
      DeleteEntry(it->second);
      it = g_vram_ring_a.erase(it);
    } else {
      ++it;
    }
  }
}

// Parks the active ring under its clip's name and takes back the ring parked for the new clip, if
// there is one. Textures only change maps, so the byte total stays as it is. The refused and
// neighbours flags are reset because they described the old clip.
void SwitchVRamRingToClip(const std::string& clip) {
  if (clip == g_vram_ring_clip_id) {
    DropVRamRingOffShownTier();
    return;
  }
  g_vram_ring_neighbours_only = false;
  g_vram_ring_refused = false;
  if (!g_vram_ring_clip_id.empty() && !g_vram_ring_a.empty()) {
    VRamClipRing parked;
    for (const auto& [n, e] : g_vram_ring_a) parked.bytes += e.bytes;
    parked.entries = std::move(g_vram_ring_a);
    parked.parked_at = Now();
    auto old = g_vram_rings_parked.find(g_vram_ring_clip_id);
    if (old != g_vram_rings_parked.end()) {
      // Overwriting the old parked ring would lose its texture names and leave their bytes
      // counted, so they are deleted first.
      for (auto& [n, e] : old->second.entries) DeleteEntry(e);
      g_vram_rings_parked.erase(old);
    }
    g_vram_rings_parked[g_vram_ring_clip_id] = std::move(parked);
  }
  // A moved-from map has no guaranteed content, so it is cleared before reuse.
  g_vram_ring_a.clear();
  auto back = g_vram_rings_parked.find(clip);
  if (back != g_vram_rings_parked.end()) {
    g_vram_ring_a = std::move(back->second.entries);
    g_vram_rings_parked.erase(back);
  }
  g_vram_ring_clip_id = clip;
  // The shown scale may have changed while the ring was parked.
  DropVRamRingOffShownTier();
}

void ClearVRamRing() {
  for (auto& [n, e] : g_vram_ring_a)
    if (e.texture) glDeleteTextures_ext(1, &e.texture);
  for (auto& [c, ring] : g_vram_rings_parked)
    for (auto& [n, e] : ring.entries)
      if (e.texture) glDeleteTextures_ext(1, &e.texture);
  g_vram_ring_a.clear();
  g_vram_rings_parked.clear();
  // The total is set directly, as both maps are now empty; the clip id stays, so the ring can fill
  // again at once.
  g_vram_ring_bytes_used = 0;
}

GLuint VRamRingTextureFor(const std::string& clip, int32_t frame) {
  // Parked rings are not searched; a clip must be made current by SwitchVRamRingToClip first.
  if (clip != g_vram_ring_clip_id) return 0;
  auto it = g_vram_ring_a.find(frame);
  return it == g_vram_ring_a.end() ? 0 : it->second.texture;
}

void MaybeUploadToVRamRing(const RingFrame& f, const std::string& clip, int32_t playhead, int32_t frame_count,
                           const RingClipFacts& facts) {
  if (!f.ready || !f.pixels || f.clip != clip || f.layer != 0 || f.placeholder) return;
  if (g_vram_ring_env.shown_scale) {
    float x = 0;
    // A frame of another tier would be dropped by the next tier pass, so it is not uploaded.
    if (g_vram_ring_env.shown_scale(clip, x) && x > 0 && std::fabs(x - f.scale) > 0.01f) return;
  }
  if (clip != g_vram_ring_clip_id) SwitchVRamRingToClip(clip);
  auto have = g_vram_ring_a.find(f.frame);
  if (have != g_vram_ring_a.end() && have->second.width == f.width && have->second.height == f.height &&
      have->second.gl_type == f.gl_type && have->second.route_tag == f.route_tag)
    return;
  const uint64_t k = VRamRingBytesOf(f);
  const uint64_t budget = g_vram_ring_budget_bytes.load();
  if (k == 0 || k > budget) return;
  // An estimate that takes each held frame to cost as much as this one.
  const uint64_t held = uint64_t(g_vram_ring_a.size()) * k;
  int64_t loop_len = facts.is_movie ? facts.movie_total_frames : frame_count;
  int64_t loop = 0;
  if (loop_len > 0) {
    // An out point outside the clip means its last frame. In 10 and out 49 make a loop of 40
    // frames; an in point past the out point is pulled back to it, giving 1.
    int64_t out = (facts.out_point >= 0 && facts.out_point < loop_len) ? facts.out_point : loop_len - 1;
    int64_t in = facts.in_point;
    loop = in >= 0 ? out - std::min<int64_t>(in, out) + 1 : out + 1;
  }
  enum { kFull, kNeighbours, kRefuse } mode = kFull;
  uint64_t limit = budget;
  // The loop does not fit. With 64 MB frames and a 2048 MB budget there is room for 32, so a loop
  // of 40 is refused while playing or on shared memory. Paused with separate memory, the ring is
  // limited to 9 frames, here 576 MB: the playhead's and 4 on each side. If 9 frames do not fit
  // under the budget either, the budget itself stays the limit.
  if (loop_len > 0 && loop > 0 && int64_t(budget / k) < loop) {
    if (g_gpu_shares_ram.load() || facts.playing) {
      mode = kRefuse;
    } else if (9 * k < budget) {
      mode = kNeighbours;
      limit = 9 * k;
    }
  } else if (g_vram_ring_yield.active && !facts.playing) {
    // While yielding, a shared-memory ring may not grow past what it holds, and an empty one stays
    // empty. With separate memory it may still reach 9 frames.
    if (g_gpu_shares_ram.load()) {
      if (held == 0)
        mode = kRefuse;
      else if (held < budget) {
        mode = kNeighbours;
        limit = held;
      }
    } else {
      uint64_t n = std::max<uint64_t>(held, 9 * k);
      if (n < budget) {
        mode = kNeighbours;
        limit = n;
      }
    }
  }
  if (mode == kRefuse) {
    // Frees the active ring only; parked rings keep their textures until room is needed.
    EmptyActive();
    g_vram_ring_refused = g_gpu_shares_ram.load();
    g_vram_ring_neighbours_only = false;
    if (g_last_refused_clip != clip) {
      g_last_refused_clip = clip;
      LogMsg("[VRAM] ring refused for the clip on screen: a loop of " + std::to_string(loop) + " frames of " +
             std::to_string(k >> 20) + " MB does not fit in " + std::to_string(budget >> 20) + " MB" +
             (g_gpu_shares_ram.load() ? " (shared memory: no ring)" : " (playing: the viewer uploads)"));
    }
    return;
  }
  g_vram_ring_refused = false;
  g_vram_ring_neighbours_only = mode == kNeighbours;
  if (limit < k) return;
  if (facts.playing && g_vram_ring_yield.hold_while_playing) return;
  // Matches the 9 frame limit, so distant frames do not push out the neighbours.
  if (mode == kNeighbours && Distance(f.frame, playhead, frame_count) > 4) return;
  // Reached only when size, type or route differs; the old texture goes before room is made, so
  // its bytes are not counted twice.
  if (have != g_vram_ring_a.end()) {
    DeleteEntry(have->second);
    g_vram_ring_a.erase(have);
  }
  if (!MakeRoomInVRamRing(k, playhead, frame_count, limit)) return;
  const bool compressed = f.route_tag != 0 && f.route_tag != kRouteYuv && f.route_tag != kRouteProRes &&
                          f.route_tag != kRouteKevo;
  // A compressed frame without the entry point to upload it is a failed
  // upload: no entry, no empty texture shown.
  if (compressed && !glCompressedTexImage2D_ext) return;
  GLint internal_format = GL_RGBA;
  GLenum format = GL_RGBA;
  switch (f.gl_type) {
    case GL_FLOAT: internal_format = GL_RGBA32F; break;
    case GL_HALF_FLOAT: internal_format = GL_RGBA16F; break;
    case GL_UNSIGNED_SHORT: internal_format = GL_RGBA16; break;
    case GL_UNSIGNED_BYTE:
      internal_format = f.has_alpha ? GL_RGBA : GL_RGB;
      format = f.has_alpha ? GL_RGBA : GL_RGB;
      break;
    default: break;
  }
  // Clears old errors so that the out-of-memory test below speaks of this upload.
  if (glGetError_ptr)
    for (int i = 0; i < 8 && glGetError_ptr() != GL_NO_ERROR; ++i) {
    }
  GLuint tex = 0;
  glGenTextures_ext(1, &tex);
  glBindTexture_ext(GL_TEXTURE_2D, tex);
  // Three-byte pixels give rows that need not be a multiple of 4 bytes, so RGB is read with
  // alignment 1.
  glPixelStorei_ext(GL_UNPACK_ALIGNMENT, format == GL_RGB ? 1 : 4);
  bool ok = true;
  if (f.route_tag == kRouteYuv || f.route_tag == kRouteProRes) {
    // A route without its upload hook counts as failed: the new texture is deleted and no entry is
    // made.
    ok = g_vram_ring_env.yuv_ring_upload && g_vram_ring_env.yuv_ring_upload(f, tex);
  } else if (f.route_tag == kRouteKevo) {
    ok = g_vram_ring_env.kevo_ring_upload && g_vram_ring_env.kevo_ring_upload(f, tex);
  } else if (compressed) {
    glCompressedTexImage2D_ext(GL_TEXTURE_2D, 0, f.route_tag, f.width, f.height, 0,
                               static_cast<GLsizei>(f.byte_count), f.pixels);
  } else {
    glTexImage2D_ext(GL_TEXTURE_2D, 0, internal_format, f.width, f.height, 0, format, f.gl_type, f.pixels);
  }
  if (!ok) {
    glBindTexture_ext(GL_TEXTURE_2D, 0);
    glDeleteTextures_ext(1, &tex);
    return;
  }
  // Only this failure is counted in g_vram_ring_failed_uploads.
  if (glGetError_ptr && glGetError_ptr() == GL_OUT_OF_MEMORY) {
    glBindTexture_ext(GL_TEXTURE_2D, 0);
    glDeleteTextures_ext(1, &tex);
    g_vram_ring_failed_uploads.fetch_add(1);
    return;
  }
  glTexParameteri_ext(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri_ext(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri_ext(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri_ext(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture_ext(GL_TEXTURE_2D, 0);
  // The entry stores k, the same figure added to the total, so that deleting it later takes off
  // exactly what was charged.
  g_vram_ring_a[f.frame] = VRamRingEntry{tex, f.width, f.height, f.gl_type, k, f.route_tag, f.scale};
  g_vram_ring_bytes_used += k;
  if (!facts.playing && !g_vram_ring_yield.active) {
    if (g_vram_ring_yield.frame_size_known) {
      // Uploads made while paused use up an allowance, and when it runs out the ring starts to
      // yield. Until the frame size is known, only the growth is noted.
      if (--g_vram_ring_yield.uploads_left <= 0) g_vram_ring_yield.active = true;
    } else {
      g_vram_ring_yield.grew_while_paused = true;
    }
  }
}
