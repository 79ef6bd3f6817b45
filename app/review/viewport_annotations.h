// The drawings over the picture in the viewport: each track's drawings on
// its side of the wipe, onion-skin ghosts of the neighbouring frames,
// strokes held over from earlier frames, the strokes of the frame, the
// author of the stroke under the pointer, and the masks of the frames about
// to play built ahead. The same stroke drawing serves any rectangle of any
// draw list (chat images). UI thread only.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "review/annotation.h"
#include "review/paint_hold.h"
#include "review/paint_shape.h"

// What the viewport shows this frame, published by the frame loop before
// it asks for the drawings.
struct PaintViewFacts {
  bool ab_mode = false;
  int ab_view = 1;  // 0 A, 1 wipe, 2 B, 3 difference
  float swipe = 0.5f;
  float angle = 0.0f;
  bool flip_h = false, flip_v = false;
  int rotation = 0;  // quarter turns
  bool show_drawings = true;
  bool playing = false;
  bool reverse = false;
  int loop_mode = 1;  // 3 ping-pong
  bool shot_loops = true;
  std::int32_t frames_a = 0;  // track A's frame count
  std::int64_t in_point = 0, out_point = -1;
  bool picture_hovered = false;
  float ui_scale = 1.0f;
  int tex_width = 0, tex_height = 0;  // track A's picture
};
extern PaintViewFacts g_paint_view;

// A track's index of held frames, rebuilt only when its drawings change.
struct PaintHeldIndex {
  const void* map = nullptr;
  std::size_t frames = 0;
  std::uint64_t revision = 0;
  bool valid = false;
  std::vector<PaintHold::HeldFrame> held;
  std::int64_t rebuilds = 0;
};
extern PaintHeldIndex g_paint_held[2];
// Held strokes drawn in the last frame, per track.
extern std::int32_t g_paint_held_drawn[2];

struct PaintAuthorHover {
  float mx = 0, my = 0;
  PaintPicture picture;
  int side = 0;
  int key = 0;
  std::int32_t row = -1;
  const void* strokes = nullptr;
  std::uint64_t revision = 0;
  bool valid = false;
  int picked = -1;
  std::int64_t picks = 0;
};
extern PaintAuthorHover g_paint_author_hover;

// The track (0 A, 1 B) a point of the picture belongs to, and the wipe
// parameter t there; x and y run 0..1 across the picture on screen.
struct StrokeTrack {
  int track = 0;
  float t = 0.0f;
};
StrokeTrack StrokeTrackAt(bool ab_mode, int view, float x, float y, float swipe, float angle, bool flip_h,
                          bool flip_v, int rotation);

// Draws the drawings of track A's `frame` over the picture at `pos` of
// `size`.
void RenderViewportAnnotations(ImDrawList* list, ImVec2 pos, ImVec2 size, int frame);

// Strokes into any rectangle, without flips, holds or ghosts; `opacity`
// scales every stroke's alpha.
void RenderStrokesOnCanvas(ImDrawList* list, ImVec2 pos, ImVec2 size, const std::vector<AnnotationStroke>& strokes,
                           float opacity, bool editable, int active_index, char* text_buffer,
                           std::size_t text_buffer_size);

// One text stroke with its eight-way outline: laid out by the viewport
// size rule (canvas false) or the canvas one.
void DrawTextStroke(ImDrawList* list, const AnnotationStroke& stroke, float anchor_x, float anchor_y, float px,
                    bool justify, const float rgb[3], float alpha);

// The text face a piece of a text stroke is measured and drawn with at px:
// the paint face's large bake once px is well past the small one and the
// piece is Latin-1, else the face itself (the interface font when missing).
ImFont* PaintTextFace(std::int32_t face, float px, std::string_view text);

// The author tag's fill colour: the author's own, else one of eight by the
// name's FNV-1a hash.
std::uint32_t AuthorTagColour(const PaintAuthor::Author& author);

// The frames the warm-up visits ahead of `frame`, at most 8, in playing
// order through the loop mode.
std::vector<std::int32_t> WarmUpFrames(std::int32_t frame, std::int32_t count, std::int64_t in_point,
                                       std::int64_t out_point, bool reverse, int loop_mode, bool shot_loops);
