/*
 * Plans one row's geometry from the list width, the scale and the measured pill widths, then picks
 * the frame its thumbnail shows, the coarser frame to request and the fill of its bar. None of
 * that keeps state here. The last four functions share one set of outstanding requests under a
 * mutex: a triple is marked when first asked and refused until it is answered or its path is
 * forgotten.
 */
#include "playlist/row_layout.h"

#include <algorithm>
#include <cmath>

#include "media/play_clock.h"

namespace {
float R(float v, float s, float unscaled) { return s > 0 ? std::round(v * s) : unscaled; }

std::mutex g_asked_mut;
std::set<std::tuple<std::string, int32_t, int32_t>> g_pl_requested;
}  // namespace

PlaylistRowLayout PlanPlaylistRowLayout(float width, float scale, float line_h, float pill_w, float tag_w) {
  const float s = scale > 0 ? scale : 1.0f;
  auto r = [&](float v) { return R(v, scale, v); };
  PlaylistRowLayout L;
  L.compact = width < 120 * s + 108 * s + 23 * line_h;
  // A compact row may shrink its thumbnail. At scale 1, line height 16 and width 350 the base is
  // 350 - 108 - 160 = 82, so f is about 0.683 and the thumbnail 76 by 43.
  const float base = L.compact ? std::min(120 * s, std::max(64 * s, width - 108 * s - 10 * line_h)) : 120 * s;
  const float f = std::min(1.0f, base / (120 * s));
  L.pad = r(8);
  L.number_w = r(22);
  const float gap = r(12), line_gap = r(4);
  L.text_block_h = r(13) + r(12) + r(11) + 2 * line_gap;
  L.thumb_h = std::round(63 * s * f);
  L.thumb_w = std::round(L.thumb_h * 16 / 9);
  L.thumb_x = L.pad + L.number_w + gap;
  L.text_x = L.thumb_x + L.thumb_w + gap;
  L.pill_w = pill_w;
  L.pill_h = r(26);
  // The pill stays beside the text only while 130 scaled units remain for the text; below it, the
  // pill adds to the row's height.
  if (r(130) <= width - L.text_x - L.pad - gap - pill_w) {
    L.pill_beside = true;
    L.text_w = width - L.text_x - L.pad - gap - pill_w;
    L.row_h = std::round(2 * L.pad + std::max(L.text_block_h, L.thumb_h));
  } else {
    L.pill_beside = false;
    L.text_w = std::max(0.0f, width - L.text_x - L.pad);
    if (pill_w > L.text_w) {
      L.use_tag = true;
      L.pill_w = tag_w + r(14);
      L.pill_h = r(15);
    }
    L.row_h = std::round(2 * L.pad + std::max(L.text_block_h + line_gap + L.pill_h, L.thumb_h));
  }
  L.pitch = L.row_h + r(2);
  return L;
}

int32_t PlaylistThumbFrame(const PlaylistThumbFacts& f, bool* scrubbing) {
  if (scrubbing) *scrubbing = false;
  const int32_t frames = f.frames;
  auto clamp = [&](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, 0, std::max(frames - 1, 0))); };
  if (f.hovered && frames >= 1) {
    if (scrubbing) *scrubbing = true;
    return HoverScrubFrame(f.mouse_x, f.thumb_w, frames);
  }
  if (f.has_stored && frames >= 1) return clamp(f.stored);
  if (!f.is_current || frames < 1) return frames >= 1 ? clamp(frames / 2) : frames / 2;
  int64_t at = f.current_frame;
  // The two lengths can differ, so the playhead is scaled: frame 50 of 200 shows 25 in a row of
  // 100. The double keeps the product from overflowing 32 bits.
  if (f.current_frames >= 1) at = static_cast<int64_t>(static_cast<double>(f.current_frame) * frames / f.current_frames);
  return clamp(at);
}

int32_t PlaylistThumbAskFrame(int32_t frame, int32_t frames, bool is_video) {
  if (!is_video || frames < 1) return frame;
  // With 1000 frames the step is 10, so frame 437 asks for 430.
  const int32_t step = frames < 400 ? 3 : frames / 100;
  return std::min(frame - frame % std::max(step, 1), frames - 1);
}

PlaylistThumbBar PlaylistThumbBarFor(bool scrubbing, int32_t shown_frame, int32_t frames, bool in_fit, bool streamed,
                                     bool measured, int32_t resident_frames) {
  PlaylistThumbBar b;
  if (frames < 1) return b;
  if (scrubbing) {
    b.filled = b.scrub = true;
    b.fraction = std::clamp(static_cast<float>(shown_frame) / static_cast<float>(frames), 0.0f, 1.0f);
    return b;
  }
  if (!in_fit || streamed || !measured) return b;
  b.filled = true;
  b.fraction = std::clamp(static_cast<float>(resident_frames) / static_cast<float>(frames), 0.0f, 1.0f);
  return b;
}

bool PlaylistThumbAskOnce(const std::string& path, int32_t frame, int32_t layer) {
  std::lock_guard<std::mutex> lk(g_asked_mut);
  // True only for a triple not yet in the set, so checking and marking are one step under the
  // lock.
  return g_pl_requested.insert({path, frame, layer}).second;
}

void PlaylistThumbAnswered(const std::string& path, int32_t frame, int32_t layer) {
  std::lock_guard<std::mutex> lk(g_asked_mut);
  g_pl_requested.erase({path, frame, layer});
}

void PlaylistThumbForgetPath(const std::string& path) {
  std::lock_guard<std::mutex> lk(g_asked_mut);
  // No increment here: erase already returns the next iterator.
  for (auto it = g_pl_requested.begin(); it != g_pl_requested.end();)
    it = std::get<0>(*it) == path ? g_pl_requested.erase(it) : std::next(it);
}

size_t PlaylistThumbAskedCount() {
  std::lock_guard<std::mutex> lk(g_asked_mut);
  return g_pl_requested.size();
}
