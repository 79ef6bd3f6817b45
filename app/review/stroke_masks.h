// Brush, arrow and shape strokes on screen: each stroke at the picture's
// placement is rasterised once into a white texture whose alpha is its
// coverage, kept in a cache keyed by the stroke's geometry and the
// placement, and drawn as one tinted rectangle. The brush stroke being drawn
// has a texture of its own that only takes the pixels its newest samples
// changed. UI thread only, with the main window's GL context current.
#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "review/paint_capture.h"
#include "review/paint_live.h"
#include "review/paint_mask.h"

struct ImDrawList;

struct StrokeMaskTexture {
  unsigned texture = 0;  // 0: the stroke covers nothing inside the clip
  std::int32_t x = 0, y = 0, w = 0, h = 0;
  std::int64_t last_used = 0;
  const void* owner = nullptr;  // the map of drawings it was drawn for
  std::uint64_t place = 0;
  std::uint64_t revision = 0;
};

extern std::unordered_map<std::uint64_t, StrokeMaskTexture> g_stroke_masks;

// Which maps of drawings the viewport shows now (A or the single shown track,
// and B in the wipe view), at which placement and drawing revision.
struct NoteMasksShown {
  const void* maps[2] = {nullptr, nullptr};
  std::uint64_t place = 0;
  std::uint64_t revision = 0;
  std::int64_t frame = -1;
};
extern NoteMasksShown g_note_masks_shown;

struct LiveTexture {
  unsigned texture = 0;
  std::int32_t x = 0, y = 0, w = 0, h = 0;
  std::int64_t last_used = -1;
};
extern LiveTexture g_live_tex;
extern PaintLiveStroke g_live_stroke;

// The brush's pointer capture of the stroke being drawn; the pointer
// handling keeps it, cleared when the button is released.
extern PaintBrushCapture g_paint_brush_capture;

struct StrokeMaskCounters {
  std::int64_t built_this_frame = 0;
  std::int64_t built_total = 0;
  std::int64_t warmed_total = 0;
  std::int64_t live_starts = 0;
  std::int64_t uploaded_px_last = 0;
  std::int64_t uploaded_px_total = 0;
};
extern StrokeMaskCounters g_stroke_mask_counters;

// The texture calls the cache makes; tests replace them to count and fake.
struct StrokeMaskGl {
  // An RGBA8 texture of w x h with nearest filtering, clamped edges; `rgba`
  // may be null (no initial data).
  std::function<unsigned(std::int32_t w, std::int32_t h, const std::uint8_t* rgba)> create;
  std::function<void(unsigned texture)> destroy;
  std::function<void(unsigned texture, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                     const std::uint8_t* rgba)>
      sub_upload;
};
StrokeMaskGl& StrokeMaskGlCalls();
// The interface frame number the cache ages by (the interface's own unless
// a test sets one).
std::int64_t StrokeMaskFrameNow();
void SetStrokeMaskFrameClock(std::function<std::int64_t()> clock);
// The review's drawing revision, read as a change stamp.
std::uint64_t StrokeMaskRevisionNow();

inline constexpr std::int64_t kStrokeMaskMaxAge = 120;
inline constexpr std::int64_t kStrokeMaskBudgetTexels = 50331648;

// 64-bit FNV-1a over the stroke's geometry and the placement; colour and
// alpha stay out, so one mask serves every colour.
std::uint64_t StrokeMaskKey(const AnnotationStroke& stroke, const PaintPicture& picture, const PaintClip& clip);
// The same hash over the placement alone.
std::uint64_t NoteMaskPlace(const PaintPicture& picture, const PaintClip& clip);

// The record to draw for a stroke at this placement, or null when it
// covers nothing inside the clip. `owner` is the stroke's map of drawings
// (null for strokes of no map).
const StrokeMaskTexture* StrokeMaskFor(const AnnotationStroke& stroke, const PaintPicture& picture,
                                       const PaintClip& clip, const void* owner);
// One non-text stroke, tinted, into the draw list; nothing for text or an
// alpha of 0 or less.
void DrawStrokeMask(ImDrawList* list, const AnnotationStroke& stroke, const PaintPicture& picture, float r, float g,
                    float b, float alpha, const void* owner);
// The draw list's clip rectangle, outward to whole pixels.
PaintClip DrawListPaintClip(const ImDrawList* list);
// The frame's housekeeping (on its first call in an interface frame only):
// the live stroke let go when its capture ended, masks unused for 120
// frames dropped unless they belong to the drawings on show, and the least
// recently used dropped while more than the texel budget is kept.
void TrimStrokeMasks();
void FreeLiveStroke();
// Every texture of the cache deleted (the context is going away).
void ReleaseStrokeMasks();

// The counts the status reply shows.
struct StrokeMaskTally {
  std::int64_t kept = 0;
  std::int64_t empty_kept = 0;
  std::int64_t kept_for_notes = 0;
};
StrokeMaskTally TallyStrokeMasks();
