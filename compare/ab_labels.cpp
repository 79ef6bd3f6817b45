/*
 * Works out where the A and B labels go, what they say and how visible they are. PlaceAbLabels
 * uses the top left corner when one side is shown, and otherwise lets WipeCorner try four corners,
 * measuring each box with ViewportWipeT. The wipe position is compared with that function's
 * result, so flips, rotation and angle are handled in one place. The parsers turn words into the
 * same mode and view numbers the other functions take.
 */
#include "compare/ab_labels.h"

#include <algorithm>
#include <cmath>

int g_ab_label_mode = 1;
bool g_ab_label_show_clip_name = true;
// Far in the past: labels in "interaction" mode stay hidden until something
// happens.
double g_ab_wipe_interaction_time = -1000.0;
double g_ab_label_interaction_time = -1000.0;

// Returns how far a viewport point lies along the wipe direction, from 0 to 1 across the picture.
// Flips are undone before the rotation; the order matters for a quarter turn combined with a
// single flip.
float ViewportWipeT(float u, float v, float angle_degrees, bool flip_h, bool flip_v, int rotation) {
  if (flip_h) u = 1.0f - u;
  if (flip_v) v = 1.0f - v;
  float su = u, sv = v;
  switch (rotation) {
    case 1:
      su = v, sv = 1.0f - u;
      break;
    case 2:
      su = 1.0f - u, sv = 1.0f - v;
      break;
    case 3:
      su = 1.0f - v, sv = u;
      break;
    default:
      break;
  }
  const float a = angle_degrees * 0.017453292f;
  const float c = std::cos(a), s = std::sin(a);
  // m and M are the smallest and largest projections of the picture's corners. At 180 degrees they
  // are -1 and 0, so su 0.25 gives 0.75.
  const float m = std::min(c, 0.0f) + std::min(s, 0.0f);
  const float M = std::max(c, 0.0f) + std::max(s, 0.0f);
  return (su * c + sv * s - m) / std::max(M - m, 0.0001f);
}

bool ViewportBSideCentre(float wipe_position, float angle_degrees, bool flip_h, bool flip_v, int rotation,
                         float* cx, float* cy) {
  int kept = 0;
  double su = 0, sv = 0;
  for (int i = 0; i < 32; ++i)
    for (int j = 0; j < 32; ++j) {
      const float u = (i + 0.5f) / 32.0f, v = (j + 0.5f) / 32.0f;
      if (ViewportWipeT(u, v, angle_degrees, flip_h, flip_v, rotation) <= wipe_position) continue;
      ++kept;
      su += u;
      sv += v;
    }
  // Fewer than 32 of the 1024 samples counts as no usable B side; cx and cy are then left
  // unwritten.
  if (kept < 32) return false;
  *cx = static_cast<float>(su / kept);
  *cy = static_cast<float>(sv / kept);
  return true;
}

namespace {

struct Region {
  float left, top, right, bottom;
};

bool Fits(const Region& r, float w, float h, float m) {
  return w > 0 && h > 0 && r.right - r.left >= w + 2 * m && r.bottom - r.top >= h + 2 * m;
}

// The corner of the region whose box lies wholly on the label's side of the
// wipe with the most room; none when no corner does.
AbLabelPlace WipeCorner(const AbLabelInput& in, const Region& r, float w, float h, bool side_b) {
  AbLabelPlace best;
  if (!Fits(r, w, h, in.margin)) return best;
  const float m = in.margin;
  const float xs[4] = {r.left + m, r.right - m - w, r.left + m, r.right - m - w};
  const float ys[4] = {r.top + m, r.top + m, r.bottom - m - h, r.bottom - m - h};
  const float p = in.wipe_position;
  float best_slack = 0;
  for (int i = 0; i < 4; ++i) {
    float lo = 2.0f, hi = -1.0f;
    // The wipe value is linear across the picture, so the box's extremes lie at its corners.
    for (int k = 0; k < 4; ++k) {
      const float x = xs[i] + ((k & 1) ? w : 0.0f), y = ys[i] + ((k & 2) ? h : 0.0f);
      const float t = std::clamp(
          ViewportWipeT(x / in.picture_w, y / in.picture_h, in.wipe_angle, in.flip_h, in.flip_v, in.rotation),
          -1.0f, 2.0f);
      lo = std::min(lo, t);
      hi = std::max(hi, t);
    }
    // A point exactly on the wipe belongs to A, as in ViewportBSideCentre.
    bool ok = side_b ? lo > p : hi <= p;
    for (const AbLabelInput::Keep& k : in.keep_clear)
      if (xs[i] < k.x1 && xs[i] + w > k.x0 && ys[i] < k.y1 && ys[i] + h > k.y0) ok = false;
    if (!ok) continue;
    const float slack = side_b ? lo - p : p - hi;
    // The tolerance makes near ties keep the earlier corner, in the order top left, top right,
    // bottom left, bottom right, so rounding does not make the label jump.
    if (!best.placed || slack > best_slack + 0.0001f) {
      best = {true, xs[i], ys[i]};
      best_slack = slack;
    }
  }
  return best;
}

}  // namespace

AbLabelPlacement PlaceAbLabels(const AbLabelInput& in) {
  AbLabelPlacement out;
  if (!in.ab_mode || in.picture_w <= 0 || in.picture_h <= 0) return out;
  const Region r{std::max(in.viewport_left, 0.0f), std::max(in.viewport_top, 0.0f),
                 std::min(in.picture_w, in.viewport_right), std::min(in.picture_h, in.viewport_bottom)};
  const float m = in.margin;
  if (in.view == 0 || in.view == 2) {
    const bool a = in.view == 0;
    const float w = a ? in.a_w : in.b_w, h = a ? in.a_h : in.b_h;
    if (Fits(r, w, h, m)) (a ? out.a : out.b) = {true, r.left + m, r.top + m};
    return out;
  }
  out.a = WipeCorner(in, r, in.a_w, in.a_h, false);
  out.b = WipeCorner(in, r, in.b_w, in.b_h, true);
  return out;
}

std::string AbLabelText(int track, const std::string& name, bool show_name, int max_length) {
  std::string text = track == 1 ? "B" : "A";
  if (!show_name || name.empty()) return text;
  std::string shown = name;
  // The dots count towards the limit: with 10, shot_010_comp becomes shot_01...
  if (max_length > 3 && static_cast<int>(shown.size()) > max_length)
    shown = shown.substr(0, max_length - 3) + "...";
  return text + "  " + shown;
}

std::string AbTrackLabelText(int track, const std::string& version, const std::string& name, bool show_name,
                             int max_length) {
  std::string text = AbLabelText(track, name, show_name, max_length);
  // Relies on the text starting with a single letter: track A with version v2 reads A v2 before
  // the name.
  if (!version.empty()) text.insert(1, " " + version);
  return text;
}

// Any other number reads as interaction, the same way AbLabelAlpha treats it.
const char* AbLabelModeName(int mode) {
  return mode == 0 ? "always" : mode == 2 ? "never" : "interaction";
}

bool ParseAbLabelMode(const std::string& word, int* mode) {
  std::string w = word;
  for (char& c : w)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  const int m = w == "always" ? 0 : w == "interaction" ? 1 : w == "never" ? 2 : -1;
  if (m < 0) return false;
  *mode = m;
  return true;
}

float AbLabelAlpha(int mode, bool near_wipe, double idle) {
  if (mode == 0) return 1.0f;
  if (mode == 2) return 0.0f;
  if (near_wipe || idle <= 1.5) return 1.0f;
  // Fades from 1 at 1.5 to 0 at 1.9; an idle of 1.7 gives 0.5.
  if (idle < 1.9) return static_cast<float>((1.9 - idle) / 0.4);
  return 0.0f;
}

bool ParseAbView(const std::string& word, int* view) {
  std::string w = word;
  for (char& c : w)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  const int v = w == "a" ? 0 : w == "wipe" ? 1 : w == "b" ? 2 : -1;
  if (v < 0) return false;
  *view = v;
  return true;
}

AbLabelScreen g_ab_label_screen[2];
