/*
 * Turns a picked pixel or the scopes' histogram into edits of input black, input white or the RGB
 * gains, and draws that histogram on the levels input axis. Pickers take a decoded pixel forward
 * through the stages before the one they set. Auto and the drawing start from screen levels and go
 * backward, by searching LevelsScreenLuma with LevelsInvert. The calculations only return a
 * LevelsResult; Apply then writes it to the targeted grades. The live wrappers gather the screen
 * path, the edited track and the reasons to refuse from global state.
 */
#include "app/grading/levels_pickers.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "render/grade_drag.h"
#include "render/grade_state.h"
#include "app/playback_globals.h"
#include "color/color_twin.h"
#include "color/cpu_grade.h"
#include "color/cube_lut.h"
#include "color/tone_curves.h"
#include "playlist/playlist_manager.h"
#include "render/grading_shader.h"
#include "render/ocio_program_cache.h"
#include "render/pixel_probe.h"
#include "render/scope_capture.h"
#include "render/view_lut.h"
#include "ui/shell/interface_level.h"
#include "ui/shell/theme_palette.h"

namespace {

// Rec. 709 weights, which add up to 1, so a gray of value v has luma v.
float Luma(CPUVec3 c) { return 0.2126f * c.x + 0.7152f * c.y + 0.0722f * c.z; }

const char* kOneLevel = "Auto: the picture has one level, nothing to stretch";

std::string Format(const char* fmt, float a, float b = 0, float c = 0) {
  char buf[160];
  std::snprintf(buf, sizeof buf, fmt, a, b, c);
  return buf;
}

}  // namespace

// An empty string means the path can be read back. Auto shows the text as its refusal, while the
// drawing just leaves out its bars.
std::string LevelsPathWhy(const LevelsScreenPath& path) {
  if (path.ocio_view && !path.ocio_twin)
    return "Auto cannot read back through this OCIO view (it has no processor twin): choose a built-in display space "
           "or turn the OCIO view off";
  return "";
}

// Takes a gray at the levels input, stage 4, to the luma it has on screen. LevelsInvert searches
// this function, so a step added to the display path must be added here too.
float LevelsScreenLuma(float v, const GradingParams& grade, const LevelsScreenPath& path) {
  const CurveLut lut = BakeCurveLut(grade.curves, kCurveLutEntries);
  const CPUVec3 grey{v, v, v};
  if (!path.ocio_view)
    return Luma(ApplyGradeStages(grey, grade, 4, 9, &lut, path.cdl, false, path.view_lut));
  // The OCIO view takes the place of the built-in display conversion.
  CPUVec3 c = ApplyGradeStages(grey, grade, 4, 8, &lut, nullptr, false);
  float rgba[4] = {c.x, c.y, c.z, 1.0f};
  // The CDL was left out of the stage call above, so it is applied once, here, ahead of the OCIO
  // view and the view LUT.
  if (path.cdl) CdlLogic::ApplyCdlInAcesCct(*path.cdl, rgba);
  if (path.ocio_twin) path.ocio_twin->ToDisplay(rgba, 1);
  if (path.view_lut) CubeLutApply(*path.view_lut, rgba);
  return Luma({rgba[0], rgba[1], rgba[2]});
}

// Finds by bisection the levels input that shows as t. This needs a screen luma that does not fall
// as the input rises. A target at or beyond what 0 or 1 shows returns that end.
float LevelsInvert(float t, const GradingParams& grade, const LevelsScreenPath& path) {
  if (t <= LevelsScreenLuma(0.0f, grade, path)) return 0.0f;
  if (t >= LevelsScreenLuma(1.0f, grade, path)) return 1.0f;
  float lo = 0.0f, hi = 1.0f;
  for (int i = 0; i < 40; ++i) {
    const float m = 0.5f * (lo + hi);
    // An equal value moves hi, so on a flat stretch the search settles at its lower end. With an
    // identity path and t = 0.25 the midpoints run 0.5, 0.25, 0.125 and then climb back towards
    // 0.25.
    if (t > LevelsScreenLuma(m, grade, path)) lo = m;
    else hi = m;
  }
  return 0.5f * (lo + hi);
}

// Picker 0 sets black, 1 neutralises a gray and 2 sets white. Any other number returns a result
// that is not ok and has no notice.
LevelsResult LevelsPickerResult(int picker, CPUVec3 sample, const GradingParams& grade) {
  LevelsResult r;
  if (picker == 0 || picker == 2) {
    const float l = Luma(ApplyGradeStages(sample, grade, 0, 3, nullptr, nullptr, false));
    if (picker == 0) {
      // Black stays at least 0.001 below white so that the levels range never closes: with white
      // at 0.8, a pixel of luma 0.9 gives 0.799. The white picker mirrors this above black.
      const float v = std::isfinite(l) ? std::clamp(l, 0.0f, std::min(grade.in_white, 1.0f) - 0.001f) : 0.0f;
      r.edits.push_back({ColorField::InBlack, v});
      r.notice = Format("Black picker: Input Black %.3f", v);
    } else {
      const float v = std::isfinite(l) ? std::clamp(l, std::max(grade.in_black, 0.0f) + 0.001f, 1.0f) : 1.0f;
      r.edits.push_back({ColorField::InWhite, v});
      r.notice = Format("White picker: Input White %.3f", v);
    }
    r.stage_on = 4;
    r.ok = true;
    return r;
  }
  if (picker != 1) return r;
  const char* black = "Gray picker: that pixel has a black or negative channel, no gain makes it neutral";
  // The gains are stage 2, so the pixel is read after stages 0 and 1, as the gains will receive
  // it.
  const CPUVec3 s = ApplyGradeStages(sample, grade, 0, 1, nullptr, nullptr, false);
  for (float c : {s.x, s.y, s.z})
    if (!(c > 0.000001f) || !std::isfinite(c)) {
      r.notice = black;
      return r;
    }
  // The goal is the luma the pixel has under the present gains, so neutralising keeps its
  // brightness. With gains of 1, a pixel of 0.5, 0.4, 0.2 has luma 0.407 and gets gains of about
  // 0.814, 1.017 and 2.034.
  const float y = 0.2126f * s.x * grade.rgb[0] + 0.7152f * s.y * grade.rgb[1] + 0.0722f * s.z * grade.rgb[2];
  if (!(y > 0.000001f) || !std::isfinite(y)) {
    r.notice = black;
    return r;
  }
  const float gr = std::clamp(y / s.x, 0.0f, 10.0f), gg = std::clamp(y / s.y, 0.0f, 10.0f),
              gb = std::clamp(y / s.z, 0.0f, 10.0f);
  r.edits = {{ColorField::GainR, gr}, {ColorField::GainG, gg}, {ColorField::GainB, gb}};
  r.notice = Format("Gray picker: RGB Multiplier %.3f, %.3f, %.3f", gr, gg, gb);
  r.stage_on = 2;
  r.ok = true;
  return r;
}

LevelsResult LevelsAutoResult(const std::vector<uint32_t>& h, const GradingParams& grade,
                              const LevelsScreenPath& path) {
  LevelsResult r;
  r.notice = LevelsPathWhy(path);
  if (!r.notice.empty()) return r;
  // Set in advance, so each early return below leaves with this notice and ok still false.
  r.notice = kOneLevel;
  const int n = static_cast<int>(h.size());
  uint64_t sum = 0;
  for (uint32_t c : h) sum += c;
  if (n <= 1 || sum == 0) return r;
  // A tenth of a percent of the samples is ignored at either end, so a few stray pixels do not set
  // the range. Of 1,000,000 samples, the running sum has to pass 1000.
  const double t = double(sum) * 0.001;
  int a = 0, e = n - 1;
  {
    uint64_t run = 0;
    for (int i = 0; i < n; ++i)
      if ((run += h[i]) > t) {
        a = i;
        break;
      }
    run = 0;
    for (int i = n - 1; i >= 0; --i)
      if ((run += h[i]) > t) {
        e = i;
        break;
      }
  }
  if (e < a) return r;
  // Lower edge of the first kept bin and upper edge of the last one. With 256 bins, bins 16 to 235
  // give 0.0625 and 236 / 256 = 0.922.
  const float lo = float(a) / n, hi = float(e + 1) / n;
  float b = LevelsInvert(lo, grade, path);
  float w = 1.0f;
  if (hi <= LevelsScreenLuma(0.0f, grade, path)) return r;
  // The highlights already reach the brightest level this path can show, so white goes to 1 and
  // only black is searched for.
  if (hi >= LevelsScreenLuma(1.0f, grade, path)) {
    if (!(1.0f - b > 0.01f)) return r;
    b = std::max(b, 0.0f);
    w = 1.0f;
  } else {
    w = LevelsInvert(hi, grade, path);
    if (!(w - b > 0.01f)) return r;
    if (b >= 0.999f) {
      b = 0.999f;
      w = 1.0f;
    } else if (b > 0.0f) {
      w = std::min(std::max(w, b + 0.001f), 1.0f);
    } else {
      b = 0.0f;
      w = std::min(w, 1.0f);
    }
  }
  r.edits = {{ColorField::InBlack, b}, {ColorField::InWhite, w}};
  r.notice = Format("Auto: Input Black %.3f, Input White %.3f", b, w);
  r.stage_on = 4;
  r.ok = true;
  return r;
}

// Moves each screen bin's count to the stretch of levels input that produces it and shares it out
// by overlap, so the total stays the same apart from rounding. m is the number of output bins;
// zero or less gives an empty list.
std::vector<float> LevelsInputHistogram(const std::vector<uint32_t>& h, const GradingParams& grade,
                                        const LevelsScreenPath& path, int m) {
  const int n = static_cast<int>(h.size());
  std::vector<float> out(static_cast<size_t>(std::max(m, 0)), 0.0f);
  if (n <= 0 || m <= 0) return out;
  float p = 0.0f;
  for (int i = 0; i < n; ++i) {
    const bool last = i == n - 1;
    const float x = last ? 1.0f : LevelsInvert(float(i + 1) / n, grade, path);
    if (h[i] == 0) {
      if (last) break;
      // An empty bin adds nothing, but its upper edge is still the lower edge of the next bin.
      p = x;
      continue;
    }
    const float lo = last ? m * std::min(p, 1.0f) : m * std::min(p, x);
    const float hi = last ? float(m) : m * x;
    const int f = std::clamp(static_cast<int>(std::floor(lo)), 0, m - 1);
    const int c = static_cast<int>(std::ceil(hi));
    const int l = c < m ? c - 1 : m - 1;
    const float count = float(h[i]);
    // A stretch inside one output bin, or one of no width where the inversion returns the same
    // input twice, gives its whole count to that bin. This also keeps the division below away from
    // zero.
    if (l <= 0 || f >= l || hi - lo < 0.000001f) {
      out[f] += count;
    } else {
      for (int k = f; k <= l; ++k) {
        const float overlap = std::min(float(k + 1), hi) - std::max(float(k), lo);
        // With m = 4, a stretch from 0.5 to 2.0 covers bins 0 and 1, which get a third and two
        // thirds of the count.
        if (overlap > 0.0f) out[k] += count * overlap / (hi - lo);
      }
    }
    p = x;
  }
  return out;
}

// Input outside black to white is clipped by the levels and cannot be told apart on screen. Bins
// there keep what was measured earlier on the same frame, while a new row, frame or size starts
// afresh.
void UpdateLevelsHistogramMemo(LevelsHistogramMemo& memo, int32_t row, int32_t frame,
                               const std::vector<float>& fresh, const GradingParams& grade) {
  if (memo.row != row || memo.frame != frame || memo.bins.size() != fresh.size()) {
    memo.row = row;
    memo.frame = frame;
    memo.bins = fresh;
    return;
  }
  // A set bit means the stage is off. Nothing is clipped by it then, so the limits become 0 and 1
  // and every bin is refreshed.
  const bool levels_on = ((grade.stages_off >> 4) & 1u) == 0;
  const float lo = levels_on ? grade.in_black : 0.0f, hi = levels_on ? grade.in_white : 1.0f;
  const int m = static_cast<int>(fresh.size());
  for (int j = 0; j < m; ++j)
    if (float(j) / m >= lo && float(j + 1) / m <= hi) memo.bins[j] = fresh[j];
}

// The two end bins are left out because clipped pixels pile up there and would flatten the other
// bars. They count only when the middle is empty. The floor of 1 keeps the caller's division
// valid.
float LevelsHistogramScale(const std::vector<float>& bins) {
  const int m = static_cast<int>(bins.size());
  float top = 0.0f;
  if (m > 2)
    for (int j = 1; j <= m - 2; ++j) top = std::max(top, bins[j]);
  if (m <= 2 || top <= 0.0f)
    for (float v : bins) top = std::max(top, v);
  return std::max(top, 1.0f);
}

namespace {

int EditedTrack() { return ColorEditTargetNow() == 1 ? 1 : 0; }

const GradingParams& EditedGrade() { return EditedTrack() == 1 ? gdata.grade_b : gdata.grade_a; }

// A refused result changes nothing. Otherwise the edited stage is also switched on in each
// targeted grade, since an edit to a stage that is off would not show.
void Apply(const LevelsResult& r) {
  if (!r.ok) return;
  ApplyColorEditsToTarget(r.edits);
  const int target = ColorEditTargetNow();
  const uint32_t bit = 1u << r.stage_on;
  if (target != 1) gdata.grade_a.stages_off &= ~bit;
  if (target != 0) gdata.grade_b.stages_off &= ~bit;
}

}  // namespace

// The result holds pointers into global state, so build it anew for each use rather than keeping
// it.
LevelsScreenPath LevelsLivePath(int track) {
  LevelsScreenPath p;
  if (track == 0 ? gdata.cdl_a_on : gdata.cdl_b_on) p.cdl = track == 0 ? &gdata.cdl_a : &gdata.cdl_b;
  if (gdata.lut3d_on && gdata.lut3d_texture && g_view_lut.Valid()) p.view_lut = &g_view_lut;
  p.ocio_view = gdata.ocio_program && gdata.ocio_program->ready && gdata.ocio_program->program;
  if (p.ocio_view) {
    const auto it = g_ocio_programs.find(g_ocio_live_key);
    // If the live key is not found the twin stays null, and LevelsPathWhy then refuses the path.
    if (it != g_ocio_programs.end()) p.ocio_twin = (track == 0 ? it->second.twinA : it->second.twinB).get();
  }
  return p;
}

namespace {

LevelsScreenPath LivePath(int track) { return LevelsLivePath(track); }

bool Compared() { return gdata.ab_mode != 0; }

}  // namespace

// Returns the first reason that Auto cannot run, or an empty string when it can. The scopes
// measure the picture on screen, so a comparison has to show just the track being edited; with
// both tracks targeted that is A.
std::string LevelsAutoWhy() {
  if (g_ui_level.load() == 1 && g_color_panel.before_after)
    return "Turn Before / after off first: Auto reads the picture as graded";
  const int target = ColorEditTargetNow();
  if (Compared()) {
    if (target != 1 && g_viewer_compare.ab_view != 0) return "Auto reads the picture on screen: show track A alone";
    if (target == 1 && g_viewer_compare.ab_view != 2) return "Auto reads the picture on screen: show track B alone";
  }
  const std::string path = LevelsPathWhy(LivePath(EditedTrack()));
  if (!path.empty()) return path;
  const ScopeResults& s = g_scope_capture.Taken();
  if (s.samples > 0 && s.bins > 0 && !s.histogram[3].empty()) return "";
  return "Auto reads the scopes' histogram: no picture measured yet";
}

bool RunLevelsAuto(std::string& notice) {
  notice = LevelsAutoWhy();
  if (!notice.empty()) return false;
  const LevelsResult r = LevelsAutoResult(g_scope_capture.Taken().histogram[3], EditedGrade(), LivePath(EditedTrack()));
  notice = r.notice;
  Apply(r);
  return r.ok;
}

void ApplyLevelsPicker(int picker, CPUVec3 sample, std::string& notice) {
  if (picker < 0 || picker > 2) return;
  const LevelsResult r = LevelsPickerResult(picker, sample, EditedGrade());
  notice = r.notice;
  Apply(r);
}

LevelsHistogramMemo g_levels_histogram_memo;

// draw_list must be an ImDrawList, as it is cast back without a check.
void DrawLevelsHistogram(void* draw_list, float x0, float y0, float x1, float y1) {
  const ScopeResults& s = g_scope_capture.Taken();
  if (!g_scope_capture.HasResults() || s.samples == 0 || s.bins <= 0 || s.histogram[3].empty()) return;
  const int track = EditedTrack();
  const GradingParams& grade = EditedGrade();
  const LevelsScreenPath path = LivePath(track);
  // An OCIO view without a processor twin cannot be read back: no bars
  // rather than bars of another transform.
  if (!LevelsPathWhy(path).empty()) return;
  const std::vector<float> fresh =
      LevelsInputHistogram(s.histogram[3], grade, path, static_cast<int>(s.histogram[3].size()));
  // Called on every draw, as the memo can only fill in the bins outside black and white from what
  // it saw before they were clipped.
  UpdateLevelsHistogramMemo(g_levels_histogram_memo, g_current_playlist_idx.load(), g_shown_frame_a.load(), fresh,
                            grade);
  const std::vector<float>& bins = g_levels_histogram_memo.bins;
  const int m = static_cast<int>(bins.size());
  if (m <= 0) return;
  const float scale = LevelsHistogramScale(bins);
  const float w = (x1 - x0) / m, h = y1 - y0 - 2.0f;
  ImU32 colour = ThemeU32(ThemeRole::scope_label);
  // Bars take 55 percent of the theme colour's opacity: an alpha of 255 becomes 140.
  const int alpha = int(((colour >> IM_COL32_A_SHIFT) & 0xFF) * 0.55f + 0.5f);
  colour = (colour & ~IM_COL32_A_MASK) | (ImU32(std::clamp(alpha, 0, 255)) << IM_COL32_A_SHIFT);
  auto* dl = static_cast<ImDrawList*>(draw_list);
  for (int j = 0; j < m; ++j) {
    const float v = bins[j];
    if (!(v > 0.0f)) continue;
    dl->AddRectFilled(ImVec2(x0 + j * w, y1 - std::min(v / scale, 1.0f) * h), ImVec2(x0 + (j + 1) * w, y1), colour);
  }
}

// While a picker is armed, hovering only changes the cursor. The first click on the picture uses
// the picker up, even if the pixel could not be read.
void LevelsPickerStep(const FrameData* shown_a, bool flip_h, bool flip_v) {
  const int picker = g_color_panel.picker;
  const PictureRect& p = g_picture_rect;
  if (picker < 0 || !p.drawn || !p.hovered || p.w <= 0 || p.h <= 0) return;
  ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  if (!ImGui::IsMouseClicked(ImGuiMouseButton_Left)) return;
  const ImVec2 m = ImGui::GetIO().MousePos;
  float x = std::clamp((m.x - p.x) / p.w, 0.0f, 1.0f), y = std::clamp((m.y - p.y) / p.h, 0.0f, 1.0f);
  // The click is in screen space, so a flip is undone before the frame is read: 0.2 from the left
  // of a mirrored picture is 0.8 in the frame.
  if (flip_h) x = 1.0f - x;
  if (flip_v) y = 1.0f - y;
  float rgb[3] = {0, 0, 0};
  // Track B's decoded frame is not reachable from here yet: B alone is refused.
  const bool read = EditedTrack() == 0 && shown_a && ReadFramePixel(shown_a, x, y, rgb, 0);
  if (read) ApplyLevelsPicker(picker, {rgb[0], rgb[1], rgb[2]}, g_color_panel_notice);
  else g_color_panel_notice = "The picker cannot read this picture";
  g_color_panel.picker = -1;
}
