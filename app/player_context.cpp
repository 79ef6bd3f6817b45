/*
 * Holds the panels' shared context and the small pure helpers used by the views, the eraser and
 * the headless export. PublishPanelInputs stores one set of inputs and copies part of it into a
 * single context kept for the whole program, which the two accessors then hand out by reference,
 * so a publication must come before the panels read it. RefreshPlayerContext fills the value
 * fields of a context the caller passes in. The eraser functions build on each other: the pen
 * factor feeds the reach, and the reach feeds the hit tests, all in coordinates normalised to the
 * picture.
 */
#include "app/player_context.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/core/log.h"
#include "app/core/text.h"
#include "app/loop_state.h"

std::int64_t TimelineFrames(bool ab_compare, std::int64_t frames_a, std::int64_t frames_b) {
  return ab_compare ? std::max(frames_a, frames_b) : frames_a;
}

// The same movie on both tracks gives the same key, which TrackBRamBytes takes as track B having
// no share of its own. Two sequences get different keys.
std::string ClipKeyFor(bool is_movie, std::string_view movie_path, bool track_b) {
  if (is_movie) return NormalizePath(movie_path);
  return track_b ? "seq_b" : "seq";
}

namespace {

struct PanelFrame {
  TimelinePanelInputs in;
  PlayerContext ctx;
} g_frame;

}  // namespace

void PublishPanelInputs(const TimelinePanelInputs& in, std::int32_t layer) {
  g_frame.in = in;
  PlayerContext& c = g_frame.ctx;
  // The context points straight into the loop's state, so a panel writing through these pointers
  // moves the real playhead, and the loop state must outlive their use. Without a loop both
  // pointers keep their earlier values and the length below counts track A alone.
  if (in.loop) {
    c.current_frame = &in.loop->playhead;
    c.playing = &in.loop->playing;
  }
  c.ram_cache = in.cache;
  c.frames_a = in.frames_a;
  c.frames_b = in.frames_b;
  c.timeline_frames = TimelineFrames(in.loop && in.loop->ab_mode, in.frames_a, in.frames_b);
  c.clip_key_a = in.clip_a;
  c.clip_key_b = in.clip_b;
  c.layer = layer;
}

PlayerContext& TimelinePanelContext() { return g_frame.ctx; }
const TimelinePanelInputs& TimelinePanelInputsNow() { return g_frame.in; }

void RefreshPlayerContext(PlayerContext& ctx, const PlayerContextFacts& f) {
  ctx.frames_a = f.frames_a;
  ctx.frames_b = f.frames_b;
  ctx.timeline_frames = TimelineFrames(f.ab_compare, f.frames_a, f.frames_b);
  ctx.clip_key_a = ClipKeyFor(f.movie_a, f.movie_path_a, false);
  ctx.clip_key_b = ClipKeyFor(f.movie_b, f.movie_path_b, true);
  ctx.layer = f.layer;
  // The context shares ownership of the frames, so they stay alive at least until a later refresh
  // replaces them.
  ctx.frame_a = f.frame_a;
  ctx.frame_b = f.frame_b;
  ctx.texture_width = f.texture_width;
  ctx.texture_height = f.texture_height;
}

// The flag is captured as a bare pointer and must outlive the callback; a null flag makes the
// callback do nothing.
std::function<void()> PlaylistSavedCallback(bool* flag) {
  return [flag] {
    if (flag) *flag = true;
  };
}

PlayerVec2 PictureToScreen(PlayerVec2 origin, PlayerVec2 size, PlayerVec2 point, bool flip_h, bool flip_v) {
  if (flip_h) point.x = 1.0f - point.x;
  if (flip_v) point.y = 1.0f - point.y;
  return {origin.x + size.x * point.x, origin.y + size.y * point.y};
}

bool RectInside(const PlayerRect& r, const PlayerRect& c) {
  return r.x >= c.x && r.y >= c.y && r.x + r.w <= c.x + c.w && r.y + r.h <= c.y + c.h;
}

// Both separators count whatever the platform, so "a/b\c.exr" gives "c.exr"; a path ending in a
// separator gives an empty text.
std::string FileNameOfPath(std::string_view path) {
  const std::size_t cut = path.find_last_of("/\\");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

void ChooseChannel(int channel, bool alt_held, int side, int* channel_a, int* channel_b) {
  if (!alt_held) {
    *channel_a = channel;
    *channel_b = channel;
  } else if (side == 1) {
    *channel_b = channel;
  } else {
    *channel_a = channel;
  }
}

// Circles come largest first and the core last. Radius 10 at zoom 1 gives a core of 3.5 and a span
// of 7.5, so the halo radii run 11, 9.5, 8, 6.5 and 5. The minimums keep a tiny dot at a core of
// 1.5 with a halo reaching 1 beyond it.
std::vector<LaserCircle> LaserDotCircles(float radius, float zoom, float colour_alpha) {
  const float inner = std::max(radius * zoom * 0.35f, 1.5f);
  const float span = std::max(radius * zoom * 1.1f, 1.0f + inner) - inner;
  const float a = colour_alpha / 255.0f;
  std::vector<LaserCircle> out;
  for (int n = 5; n >= 1; --n) out.push_back({static_cast<float>(n) / 5.0f * span + inner, 0.16f * a});
  out.push_back({inner, 0.9f * a});
  return out;
}

float EraserPenFactor(bool has_pressure, float pressure) {
  if (!has_pressure || !std::isfinite(pressure)) return 1.0f;
  if (pressure <= 0.0f) return 0.3f;
  if (pressure >= 1.0f) return 1.0f;
  // Rounded to three decimals and never under 0.3: pressure 0.5 gives 0.635, while 0.1 works out
  // at 0.26 and is raised to 0.3.
  const double q = std::round((std::pow(static_cast<double>(pressure), 0.75) * 0.9 + 0.1) * 1000.0) / 1000.0;
  return q > 0.3 ? static_cast<float>(q) : 0.3f;
}

float EraserReach(float picture_w, float picture_h, float pen_factor, float paint_size) {
  const float m = std::max(picture_w, picture_h);
  if (!(m > 0.0f)) return 0.0f;
  // Above 40 pixels the base grows with the longer side, so the normalised reach no longer depends
  // on picture size: factor 1 and paint size 4 give 0.0025 at 1600 pixels and at 3200.
  const float base = std::max(0.05f, m / 800.0f);
  return base * (pen_factor * paint_size) * 0.5f / m;
}

bool EraserHitsPoints(const std::vector<PlayerVec2>& points, PlayerVec2 e, float reach) {
  if (points.empty()) return false;
  auto close_to = [&](PlayerVec2 p) { return std::hypot(p.x - e.x, p.y - e.y) < reach; };
  if (points.size() == 1) return close_to(points[0]);
  for (std::size_t i = 1; i < points.size(); ++i) {
    const PlayerVec2 a = points[i - 1], b = points[i];
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float len2 = dx * dx + dy * dy;
    PlayerVec2 nearest = a;
    // Two equal points have no direction to project on and would divide by zero, so the first
    // point stands for the segment. Otherwise the clamp keeps the nearest point between the ends:
    // from (0,0) to (1,0), an eraser at x 1.2 is measured from x 1.
    if (len2 > 0.0f) {
      const float t = std::clamp(((e.x - a.x) * dx + (e.y - a.y) * dy) / len2, 0.0f, 1.0f);
      nearest = {a.x + t * dx, a.y + t * dy};
    }
    if (close_to(nearest)) return true;
  }
  return false;
}

bool EraserHitsStroke(const EraserStroke& stroke, PlayerVec2 e, float picture_w, float picture_h, float pen_factor,
                      float paint_size, const EraserTextMeasure& measure) {
  if (stroke.points.empty()) return false;
  const float m = std::max(picture_w, picture_h);
  if (!(m > 0.0f)) return false;
  const float base = std::max(0.05f, m / 800.0f);
  const float reach = EraserReach(picture_w, picture_h, pen_factor, paint_size);
  if (stroke.is_text) {
    const float font_px = std::max(1.0f, base * stroke.size) * 3.0f;
    const PlayerVec2 px = measure ? measure(stroke.text, font_px) : PlayerVec2{};
    const float w = px.x / picture_w, h = px.y / picture_h;
    float x0 = stroke.points[0].x;
    const float y0 = stroke.points[0].y;
    // The anchor is the left edge unless aligned otherwise: a box 0.2 wide anchored at 0.5 spans
    // 0.4 to 0.6 when centred and 0.3 to 0.5 when right-aligned.
    if (stroke.align == 1) x0 -= w / 2.0f;
    if (stroke.align == 2) x0 -= w;
    if (e.x >= x0 - reach && e.x <= x0 + w + reach && e.y >= y0 - reach && e.y <= y0 + h + reach) return true;
    // A text with more than one point still gets the line test after its box was missed.
    if (stroke.points.size() == 1) return false;
  }
  return EraserHitsPoints(stroke.points, e, reach);
}

std::string ExportProgressText(int done, int total) {
  char text[64];
  // The carriage return lets the next progress text overwrite this one on a terminal; the final
  // line break keeps the finished line.
  std::snprintf(text, sizeof text, "export: frame %d/%d\r", done, total);
  std::string out = text;
  if (done == total) out += "\n";
  return out;
}

void PrintExportProgress(int done, int total) {
  std::fputs(ExportProgressText(done, total).c_str(), stdout);
  std::fflush(stdout);
}

std::function<void(const std::string&)> LogForwarder() {
  return [](const std::string& line) { LogMsg(line); };
}
