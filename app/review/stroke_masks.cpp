/*
 * Turns strokes into white textures whose alpha is the stroke's coverage, and draws them tinted
 * with the stroke's colour. DrawStrokeMask asks StrokeMaskFor, which sends the stroke under the
 * pen to the live path and the rest to a cache keyed by a hash of shape and place. The live path
 * keeps one growing stroke with one texture and uploads changed pixels only; when it declines, the
 * stroke falls back to the cache. Trimming runs once a frame at the first lookup, dropping old
 * masks and then the least recently used above the budget.
 */
#include "app/review/stroke_masks.h"

#include <GL/gl.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "review/review_notes.h"

std::unordered_map<std::uint64_t, StrokeMaskTexture> g_stroke_masks;
NoteMasksShown g_note_masks_shown;
LiveTexture g_live_tex;
PaintLiveStroke g_live_stroke;
PaintBrushCapture g_paint_brush_capture;
StrokeMaskCounters g_stroke_mask_counters;

namespace {

std::function<std::int64_t()>& FrameClock() {
  static std::function<std::int64_t()> clock;
  return clock;
}

std::int64_t g_trimmed_frame = -1;
std::int64_t g_live_frame = -1;
std::size_t g_live_points = 0;
StrokePoint g_live_last;
std::vector<std::uint8_t> g_live_upload;

unsigned GlCreate(std::int32_t w, std::int32_t h, const std::uint8_t* rgba) {
  GLuint t = 0;
  glGenTextures(1, &t);
  if (t == 0) return 0;
  glBindTexture(GL_TEXTURE_2D, t);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  return t;
}

void GlSub(unsigned t, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, const std::uint8_t* rgba) {
  glBindTexture(GL_TEXTURE_2D, t);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
}

void GlDestroy(unsigned t) {
  const GLuint name = t;
  if (name) glDeleteTextures(1, &name);
}

// Running FNV-1a style hash: each byte is xored in, then multiplied, so the order of the calls is
// part of the result.
struct Fnv {
  std::uint64_t h = 0x14650fb0739d0383ull;
  void Bytes(const void* p, std::size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i) {
      h ^= b[i];
      h *= 0x100000001b3ull;
    }
  }
  // Little-endian, as the key is defined.
  void U32(std::uint32_t v) {
    const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    Bytes(b, 4);
  }
  void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
  void F32(float v) {
    std::uint32_t u = 0;
    std::memcpy(&u, &v, 4);
    U32(u);
  }
};

void HashPlace(Fnv& f, const PaintPicture& p, const PaintClip& c) {
  f.F32(p.x);
  f.F32(p.y);
  f.F32(p.width);
  f.F32(p.height);
  f.I32(p.flipX ? 1 : 0);
  f.I32(p.flipY ? 1 : 0);
  f.I32(c.x0);
  f.I32(c.y0);
  f.I32(c.x1);
  f.I32(c.y1);
}

void DropEntry(std::unordered_map<std::uint64_t, StrokeMaskTexture>::iterator it) {
  if (it->second.texture) StrokeMaskGlCalls().destroy(it->second.texture);
  g_stroke_masks.erase(it);
}

// The capture's units: 800 across the picture's longer side.
bool IsStrokeInProgress(const AnnotationStroke& s, const PaintPicture& p) {
  const PaintBrushCapture& cap = g_paint_brush_capture;
  if (s.type != 0 || s.points.empty() || cap.heldCount == 0) return false;
  if (cap.listSize != s.points.size()) return false;
  const PaintPt last = cap.held[cap.heldCount == 2 ? 1 : 0];
  // The capture's reference space takes the picture's size in whole pixels.
  const float fw = static_cast<float>(std::max(1, static_cast<int>(p.width)));
  const float fh = static_cast<float>(std::max(1, static_cast<int>(p.height)));
  const float side = std::max(fw, fh);
  // With a 1920 by 1080 picture the factors are 800 and 450, so a last point of (0.5, 0.5) is
  // compared at (400, 225).
  const float x = s.points.back().x * (800.0f * fw / side);
  const float y = s.points.back().y * (800.0f * fh / side);
  return std::hypot(x - last.x, y - last.y) < 0.01f;
}

bool SamePoint(const StrokePoint& a, const StrokePoint& b) { return a.x == b.x && a.y == b.y && a.w == b.w; }

bool ContinuesLive(const AnnotationStroke& s, const PaintPicture& p, const PaintClip& c) {
  const PaintLiveStroke& l = g_live_stroke;
  if (!l.active || s.type != 0 || s.size != l.size || s.feather != l.feather) return false;
  if (p.x != l.picture.x || p.y != l.picture.y || p.width != l.picture.width || p.height != l.picture.height ||
      p.flipX != l.picture.flipX || p.flipY != l.picture.flipY)
    return false;
  if (c.x0 != l.clip.x0 || c.y0 != l.clip.y0 || c.x1 != l.clip.x1 || c.y1 != l.clip.y1) return false;
  // At least one point must lie beyond the consumed ones: with 5 consumed the stroke needs 6. The
  // live mask was built on the consumed points, so each of them must still match exactly.
  if (s.points.size() < l.consumed.size() + 1) return false;
  for (std::size_t i = 0; i < l.consumed.size(); ++i)
    if (!SamePoint(s.points[i], l.consumed[i])) return false;
  return true;
}

void RecordLive(const AnnotationStroke& s) {
  g_live_points = s.points.size();
  g_live_last = s.points.back();
}

bool StartLive(const AnnotationStroke& s, const PaintPicture& p, const PaintClip& c) {
  FreeLiveStroke();
  return PaintLiveStrokeStart(g_live_stroke, s, p, c) && PaintLiveStrokeUpdate(g_live_stroke, s);
}

// Sized by fixedRect, so StartLive has to succeed first. The new texture's content is undefined
// until UploadLiveDirty writes to it.
void NewLiveTexture() {
  if (g_live_tex.texture) StrokeMaskGlCalls().destroy(g_live_tex.texture);
  const PaintRect& r = g_live_stroke.fixedRect;
  g_live_tex = {};
  g_live_tex.texture = StrokeMaskGlCalls().create(r.w, r.h, nullptr);
  g_live_tex.x = r.x;
  g_live_tex.y = r.y;
  g_live_tex.w = r.w;
  g_live_tex.h = r.h;
  ++g_stroke_mask_counters.live_starts;
}

// Only the pixels changed since the last upload go to the texture.
void UploadLiveDirty() {
  // Taken and cleared together, so the next upload covers only later changes. The rectangle is
  // half-open: x0 >= x1 means there is nothing to send.
  PaintDirty d = g_live_stroke.dirty;
  g_live_stroke.dirty = {};
  g_stroke_mask_counters.uploaded_px_last = 0;
  if (d.x0 >= d.x1 || d.y0 >= d.y1 || !g_live_tex.texture || g_live_tex.w <= 0 || g_live_tex.h <= 0) return;
  // Clipped to the texture in screen coordinates, then shifted to its origin: dirty x 90 to 130 on
  // a texture at x 100, 50 wide, leaves 100 to 130, a 30-pixel upload at offset 0.
  const std::int32_t x0 = std::max(d.x0, g_live_tex.x), y0 = std::max(d.y0, g_live_tex.y);
  const std::int32_t x1 = std::min(d.x1, g_live_tex.x + g_live_tex.w), y1 = std::min(d.y1, g_live_tex.y + g_live_tex.h);
  if (x0 >= x1 || y0 >= y1) return;
  const std::int32_t w = x1 - x0, h = y1 - y0;
  // Colour stays white and only alpha carries coverage; the tint comes at draw time.
  g_live_upload.assign(static_cast<std::size_t>(w) * h * 4, 255);
  for (std::int32_t y = y0; y < y1; ++y)
    for (std::int32_t x = x0; x < x1; ++x)
      g_live_upload[(static_cast<std::size_t>(y - y0) * w + (x - x0)) * 4 + 3] = PaintLiveCoverageAt(g_live_stroke, x, y);
  StrokeMaskGlCalls().sub_upload(g_live_tex.texture, x0 - g_live_tex.x, y0 - g_live_tex.y, w, h, g_live_upload.data());
  g_stroke_mask_counters.uploaded_px_last = std::int64_t(w) * h;
  g_stroke_mask_counters.uploaded_px_total += std::int64_t(w) * h;
}

// The live path; false sends the stroke to the ordinary cache.
bool LiveMaskFor(const AnnotationStroke& s, const PaintPicture& p, const PaintClip& c) {
  const std::int64_t now = StrokeMaskFrameNow();
  // There is one live stroke. If another stroke or place already used it in this frame, its
  // texture may be waiting in a draw list, so it is not torn down; the caller uses the cache
  // instead.
  const bool ran_this_frame = g_live_frame == now;
  bool fresh = false;
  if (ContinuesLive(s, p, c)) {
    if (s.points.size() != g_live_points || !SamePoint(s.points.back(), g_live_last)) {
      if (!PaintLiveStrokeUpdate(g_live_stroke, s)) {
        if (ran_this_frame) return false;
        if (!StartLive(s, p, c)) {
          FreeLiveStroke();
          return false;
        }
        fresh = true;
      }
    }
    RecordLive(s);
    // A restart may change the rectangle, so it needs a texture of the new size; a plain
    // continuation keeps its texture.
    if (fresh || !g_live_tex.texture) NewLiveTexture();
  } else {
    if (ran_this_frame) return false;
    if (!StartLive(s, p, c)) {
      if (ran_this_frame || !StartLive(s, p, c)) {
        FreeLiveStroke();
        return false;
      }
    }
    RecordLive(s);
    NewLiveTexture();
  }
  UploadLiveDirty();
  g_live_frame = now;
  g_live_tex.last_used = now;
  return true;
}

}  // namespace

// Handed out by reference, so the GL calls can be replaced as a set. A replacement must come
// before textures exist, as each is destroyed through the calls in place at that time.
StrokeMaskGl& StrokeMaskGlCalls() {
  static StrokeMaskGl calls{GlCreate, GlDestroy, GlSub};
  return calls;
}

void SetStrokeMaskFrameClock(std::function<std::int64_t()> clock) { FrameClock() = std::move(clock); }

std::int64_t StrokeMaskFrameNow() {
  if (FrameClock()) return FrameClock()();
  return ImGui::GetCurrentContext() ? ImGui::GetFrameCount() : 0;
}

std::uint64_t StrokeMaskRevisionNow() { return g_review_dirty.drawCount.load(); }

// Colour and opacity are left out, as they are applied at drawing: recolouring a stroke reuses its
// mask. Moving or zooming the picture, or changing the clip, gives another key.
std::uint64_t StrokeMaskKey(const AnnotationStroke& s, const PaintPicture& picture, const PaintClip& clip) {
  Fnv f;
  f.I32(s.type);
  f.I32(s.shape_type);
  f.F32(s.size);
  f.F32(s.feather);
  f.U32(static_cast<std::uint32_t>(s.points.size()));
  for (const StrokePoint& p : s.points) {
    f.F32(p.x);
    f.F32(p.y);
    if (!(p.w == 1.0f)) f.F32(p.w);
  }
  HashPlace(f, picture, clip);
  return f.h;
}

std::uint64_t NoteMaskPlace(const PaintPicture& picture, const PaintClip& clip) {
  Fnv f;
  HashPlace(f, picture, clip);
  return f.h;
}

// The returned pointer is for immediate use: a live result sits in one static record that the next
// live call overwrites, and a cached one can be dropped by a later trim. Null means there is
// nothing to draw.
const StrokeMaskTexture* StrokeMaskFor(const AnnotationStroke& stroke, const PaintPicture& picture,
                                       const PaintClip& clip, const void* owner) {
  // Trimming comes before the lookup, so it cannot drop the entry about to be returned.
  TrimStrokeMasks();
  if (IsStrokeInProgress(stroke, picture) && LiveMaskFor(stroke, picture, clip)) {
    static StrokeMaskTexture live_record;
    live_record = {};
    live_record.texture = g_live_tex.texture;
    live_record.x = g_live_tex.x;
    live_record.y = g_live_tex.y;
    live_record.w = g_live_tex.w;
    live_record.h = g_live_tex.h;
    live_record.last_used = g_live_tex.last_used;
    return live_record.texture ? &live_record : nullptr;
  }
  const std::int64_t now = StrokeMaskFrameNow();
  const std::uint64_t key = StrokeMaskKey(stroke, picture, clip);
  const std::uint64_t place = owner ? NoteMaskPlace(picture, clip) : 0;
  const std::uint64_t revision = owner ? StrokeMaskRevisionNow() : 0;
  const auto found = g_stroke_masks.find(key);
  if (found != g_stroke_masks.end()) {
    StrokeMaskTexture& e = found->second;
    e.last_used = now;
    if (owner) {
      e.owner = owner;
      e.place = place;
      e.revision = revision;
    }
    return e.texture ? &e : nullptr;
  }
  const PaintMask mask = PaintStrokeMask(stroke, picture, clip);
  StrokeMaskTexture e;
  e.last_used = now;
  e.owner = owner;
  e.place = place;
  e.revision = revision;
  // A stroke with no visible pixels is cached without a texture, so it is not rasterised again on
  // every frame.
  if (mask.w < 1 || mask.h < 1) {
    g_stroke_masks[key] = e;
    return nullptr;
  }
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(mask.w) * mask.h * 4, 255);
  for (std::size_t i = 0; i < mask.coverage.size(); ++i) {
    const float c = mask.coverage[i];
    rgba[i * 4 + 3] = c >= 1.0f ? 255 : c <= 0.0f ? 0 : static_cast<std::uint8_t>(c * 255.0f + 0.5f);
  }
  e.texture = StrokeMaskGlCalls().create(mask.w, mask.h, rgba.data());
  e.x = mask.x;
  e.y = mask.y;
  e.w = mask.w;
  e.h = mask.h;
  ++g_stroke_mask_counters.built_this_frame;
  ++g_stroke_mask_counters.built_total;
  // Refers to the copy in the map, not to the local `e`; map references stay valid until that
  // entry is erased.
  StrokeMaskTexture& stored = g_stroke_masks[key] = e;
  return stored.texture ? &stored : nullptr;
}

PaintClip DrawListPaintClip(const ImDrawList* list) {
  // Rounded outwards so that partly covered pixels stay in: 10.4 to 99.2 becomes 10 to 100.
  // Without a clip rectangle a wide fixed area stands in.
  const ImVec4 r = list->_ClipRectStack.Size ? list->_ClipRectStack.back() : ImVec4(-8192.0f, -8192.0f, 8192.0f, 8192.0f);
  return {static_cast<std::int32_t>(std::floor(r.x)), static_cast<std::int32_t>(std::floor(r.y)),
          static_cast<std::int32_t>(std::ceil(r.z)), static_cast<std::int32_t>(std::ceil(r.w))};
}

void DrawStrokeMask(ImDrawList* list, const AnnotationStroke& stroke, const PaintPicture& picture, float r, float g,
                    float b, float alpha, const void* owner) {
  // Text strokes (type 1) get no mask here. Writing !(alpha > 0) also turns away NaN.
  if (stroke.type == 1 || !(alpha > 0.0f)) return;
  const StrokeMaskTexture* m = StrokeMaskFor(stroke, picture, DrawListPaintClip(list), owner);
  if (!m) return;
  const ImU32 tint = ImGui::ColorConvertFloat4ToU32(ImVec4(r, g, b, std::min(alpha, 1.0f)));
  list->AddImage(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(m->texture)),
                 ImVec2(float(m->x), float(m->y)), ImVec2(float(m->x + m->w), float(m->y + m->h)), ImVec2(0, 0),
                 ImVec2(1, 1), tint);
}

void TrimStrokeMasks() {
  const std::int64_t now = StrokeMaskFrameNow();
  if (g_trimmed_frame == now) return;
  g_trimmed_frame = now;
  g_stroke_mask_counters.built_this_frame = 0;
  // Last used in frame 10, the live stroke is kept at 11 and freed at 12, or at the next trim once
  // the pen capture holds no point.
  if (g_live_stroke.active && (g_paint_brush_capture.heldCount == 0 || now - g_live_frame > 1)) FreeLiveStroke();

  const NoteMasksShown& shown = g_note_masks_shown;
  const bool shown_recent = shown.frame >= 0 && now - shown.frame <= kStrokeMaskMaxAge;
  std::int64_t texels = 0;
  for (auto it = g_stroke_masks.begin(); it != g_stroke_masks.end();) {
    const StrokeMaskTexture& e = it->second;
    const bool recent = now - e.last_used <= kStrokeMaskMaxAge;
    // A mask belonging to the notes on show stays although it was not looked up itself, provided
    // owner, place and revision all match the record; an edit or a moved picture lets it age out.
    const bool on_show = e.owner && shown_recent && (e.owner == shown.maps[0] || e.owner == shown.maps[1]) &&
                         e.place == shown.place && e.revision == shown.revision;
    if (recent || on_show) {
      texels += std::int64_t(e.w) * e.h;
      ++it;
    } else {
      auto gone = it++;
      DropEntry(gone);
    }
  }
  // Evicts by age until the budget holds. Masks used in this frame may already be in a draw list
  // and are spared, even if the total then stays above the budget.
  while (texels > kStrokeMaskBudgetTexels) {
    auto oldest = g_stroke_masks.end();
    for (auto it = g_stroke_masks.begin(); it != g_stroke_masks.end(); ++it) {
      if (it->second.last_used == now) continue;
      if (oldest == g_stroke_masks.end() || it->second.last_used < oldest->second.last_used) oldest = it;
    }
    if (oldest == g_stroke_masks.end()) break;
    texels -= std::int64_t(oldest->second.w) * oldest->second.h;
    DropEntry(oldest);
  }
}

// The running totals are carried over the reset, and g_live_frame is left alone so that the
// once-a-frame rule in LiveMaskFor still holds.
void FreeLiveStroke() {
  if (g_live_tex.texture) StrokeMaskGlCalls().destroy(g_live_tex.texture);
  g_live_tex = {};
  const std::uint64_t updates = g_live_stroke.updates, pieces = g_live_stroke.piecesFixed;
  g_live_stroke = PaintLiveStroke{};
  g_live_stroke.updates = updates;
  g_live_stroke.piecesFixed = pieces;
  g_live_points = 0;
}

// The cached entries hold plain texture names, so clearing the map alone would leak them.
void ReleaseStrokeMasks() {
  for (auto& [key, e] : g_stroke_masks)
    if (e.texture) StrokeMaskGlCalls().destroy(e.texture);
  g_stroke_masks.clear();
  FreeLiveStroke();
}

// Repeats the trim's test for notes without changing an entry. Of 10 entries with 3 empty ones,
// kept is 7.
StrokeMaskTally TallyStrokeMasks() {
  StrokeMaskTally t;
  const std::int64_t now = StrokeMaskFrameNow();
  const NoteMasksShown& shown = g_note_masks_shown;
  const bool shown_recent = shown.frame >= 0 && now - shown.frame <= kStrokeMaskMaxAge;
  for (const auto& [key, e] : g_stroke_masks) {
    if (!e.texture) {
      ++t.empty_kept;
      continue;
    }
    if (e.owner && shown_recent && (e.owner == shown.maps[0] || e.owner == shown.maps[1]) && e.place == shown.place &&
        e.revision == shown.revision)
      ++t.kept_for_notes;
  }
  t.kept = static_cast<std::int64_t>(g_stroke_masks.size()) - t.empty_kept;
  return t;
}
