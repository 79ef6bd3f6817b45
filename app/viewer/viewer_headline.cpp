/*
 * Places and draws up to three texts above the viewer's picture: the active mode, the resolution
 * with its details, and the decode state. HeadlineFactsFor copies the picture's rectangle and
 * sizes, so the picture must already be placed. DrawViewerHeadline turns such facts into strings,
 * measures them, lets PlaceViewerHeadline choose between one row and a stack, and moves the result
 * clear of the Essential toolbar. DrawLine then shortens each text to the width its line was
 * given. Apart from that, the last two functions time a clip switch through g_switch_started_at.
 */
#include "app/viewer/viewer_headline.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "app/core/log.h"
#include "app/core/thread_names.h"
#include "app/viewer/viewer_notices.h"
#include "app/viewer/viewer_palette.h"
#include "app/viewer/viewport_picture.h"
#include "media/decode_speed.h"
#include "ui/shell/essential_last.h"
#include "ui/shell/interface_level.h"

// Tries a single row first: the mode at the picture's left edge, the resolution ending at its
// right edge, the decode line just before the resolution. If a text is too wide or the mode comes
// too near its neighbour, the lines are stacked instead. With neither mode nor resolution the plan
// stays empty and its bounds are all 0.
ViewerHeadlinePlan PlaceViewerHeadline(const ViewerHeadlineInput& in) {
  ViewerHeadlinePlan plan;
  const float m = in.margin;
  const float left = in.window_x0 + m, right = in.window_x1 - m, top_min = in.window_y0 + m;
  const float avail = std::max(0.0f, right - left);
  // With the picture's top at 100, a line height of 13 and a margin of 5, the row starts at 82.
  // When the picture reaches up to the window's top, the row is held at the window's margin and
  // lies over the picture.
  const float row_y = std::max(in.picture_top - in.line_height - m, top_min);
  const bool has_mode = in.mode_width > 0, has_res = in.resolution_width > 0;
  const bool has_dec = in.decode_width > 0 && has_res;
  if (!has_mode && !has_res) return plan;

  // Pulled left when the text would run past the window's right margin: with a right limit of 795,
  // a picture starting at 700 and a text 200 wide, the mode starts at 595. The left margin wins
  // when both limits cannot be met.
  const float mode_x = std::min(std::max(right - in.mode_width, left), std::max(in.picture_x0, left));
  const float res_x =
      std::min(std::max(right - in.resolution_width, left), std::max(in.picture_x1 - in.resolution_width, left));
  const float dec_x = res_x - in.gap - in.decode_width;

  bool single = true;
  if (has_res && in.resolution_width > avail) single = false;
  if (has_mode && in.mode_width > avail) single = false;
  if (has_dec && dec_x < left) single = false;
  // The decode line is placed one gap before the resolution, so the mode and its nearest neighbour
  // are the only pair that can collide.
  if (has_mode && (has_dec || has_res)) {
    const float next_x = has_dec ? dec_x : res_x;
    if (next_x < mode_x + in.mode_width + in.gap) single = false;
  }
  if (single) {
    if (has_mode) plan.mode = {true, mode_x, row_y, in.mode_width};
    if (has_res) plan.resolution = {true, res_x, row_y, in.resolution_width};
    if (has_dec) plan.decode = {true, dec_x, row_y, in.decode_width};
    plan.x0 = has_mode ? mode_x : (has_dec ? dec_x : res_x);
    plan.x1 = has_res ? res_x + in.resolution_width : mode_x + in.mode_width;
    plan.y0 = row_y;
    plan.y1 = row_y + in.line_height;
    return plan;
  }

  plan.stacked = true;
  struct Present {
    // Points into plan, so the list may be used only until plan is returned.
    ViewerHeadlineLine* line;
    float width;
  };
  std::vector<Present> lines;
  // The order of these pushes is the order of the lines from top to bottom.
  if (has_mode) lines.push_back({&plan.mode, in.mode_width});
  if (has_res) lines.push_back({&plan.resolution, in.resolution_width});
  if (has_dec) lines.push_back({&plan.decode, in.decode_width});
  const float n = float(lines.size());
  float widest = 0;
  for (const Present& p : lines) widest = std::max(widest, p.width);
  // The stack ends one margin above the picture: three lines of 13 with a spacing of 2 take 43, so
  // under a picture top of 100 the first starts at 52. With less room it starts at the window's
  // margin and runs down over the picture.
  const float top = std::max(in.picture_top - m - (n * in.line_height + (n - 1) * in.spacing), top_min);
  float x = right - std::min(avail, widest);
  x = std::max(x, left);
  // Starts the stack at the picture's left edge if that is further left than the widest line
  // needs, which leaves the lines more width.
  x = std::min(x, std::max(in.picture_x0, left));
  const float line_width = std::max(0.0f, right - x);
  float y = top;
  plan.x0 = x;
  plan.y0 = top;
  plan.x1 = x;
  for (const Present& p : lines) {
    *p.line = {true, x, y, line_width};
    // The bounds follow the text's own width, not the line's, which reaches to the window's
    // margin; otherwise short texts would reserve space they do not cover.
    plan.x1 = std::max(plan.x1, x + std::min(line_width, p.width));
    plan.y1 = y + in.line_height;
    y += in.line_height + in.spacing;
  }
  return plan;
}

namespace {

// UTF-8 continuation bytes have the form 10xxxxxx; a cut just before one would split a character.
bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

std::string FitHeadlineText(const std::string& text, float width, const std::string& ellipsis,
                            const std::function<float(const std::string&)>& measure) {
  if (measure(text) <= width) return text;
  // Past this check the bare ellipsis is known to fit, which makes k = 0 a valid lower bound for
  // the search.
  if (measure(ellipsis) > width) return std::string();
  // The character start positions, then the end of the text.
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!IsContinuation(static_cast<unsigned char>(text[i]))) starts.push_back(i);
  auto cut = [&](std::size_t end) {
    std::string p = text.substr(0, end);
    while (!p.empty() && p.back() == ' ') p.pop_back();
    return p + ellipsis;
  };
  // Largest k such that the prefix ending at starts[k] fits (k = 0: empty).
  std::size_t lo = 0, hi = starts.size();
  // A binary search needs few measurements even for long texts; it relies on a longer prefix not
  // measuring narrower than a shorter one.
  while (lo < hi) {
    // Rounded up so that lo = mid makes progress: with lo 2 and hi 3, rounding down would give 2
    // again without end.
    const std::size_t mid = (lo + hi + 1) / 2;
    // k equal to starts.size() stands for the whole text, which has no entry in starts.
    if (measure(cut(mid < starts.size() ? starts[mid] : text.size())) <= width)
      lo = mid;
    else
      hi = mid - 1;
  }
  return cut(lo < starts.size() ? starts[lo] : text.size());
}

// A side of 1 pixel or less counts as no picture and leaves both strings empty. A 960×540 proxy
// labelled "1/2" gives the detail "(proxy 1/2 · original 1920×1080)", with the note, if there is
// one, after a space.
ViewerHudResolution ViewerHudResolutionText(std::int32_t width, std::int32_t height, bool proxy,
                                            const std::string& proxy_label, std::int32_t original_width,
                                            std::int32_t original_height, const std::string& note) {
  ViewerHudResolution r;
  if (width <= 1 || height <= 1) return r;
  r.resolution = std::to_string(width) + "\xC3\x97" + std::to_string(height);
  if (proxy)
    r.detail = "(proxy " + proxy_label + " \xC2\xB7 original " + std::to_string(original_width) + "\xC3\x97" +
               std::to_string(original_height) + ")";
  if (!note.empty()) r.detail += (r.detail.empty() ? "" : " ") + note;
  return r;
}

// 960 of 1920 gives "1/2" and 1280 of 1920 gives "0.67". An original width of 0 gives "0.00"
// instead of a division by zero.
std::string ProxyLabel(std::int32_t shown_width, std::int32_t original_width) {
  if (shown_width > 0 && original_width > 0 && original_width % shown_width == 0)
    return "1/" + std::to_string(original_width / shown_width);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", original_width > 0 ? double(shown_width) / original_width : 0.0);
  return buf;
}

// The lower resolution is named first, so skipped frames go unmentioned while it applies. The
// 0.001 stops float rounding between two equal scales from counting as a reduction.
std::string EssentialDecodeSentence(bool rule_active, float tier_cap, float base_scale, bool warning) {
  if (rule_active && tier_cap < base_scale - 0.001f)
    return "Decoding is too slow: the picture is shown at a lower resolution.";
  if (warning) return "Decoding is too slow: some frames are skipped.";
  return std::string();
}

namespace {

// A font without the single ellipsis character would draw its fallback glyph, so three dots are
// used there.
std::string Ellipsis(ImFont* font) {
  return font->FindGlyphNoFallback(0x2026) ? std::string("\xE2\x80\xA6") : std::string("...");
}

void DrawLine(ImDrawList* dl, ImFont* font, float size, const ViewerHeadlineLine& line, const std::string& text,
              std::uint32_t colour, std::uint64_t split, float shift) {
  if (!line.shown) return;
  auto measure = [&](const std::string& t) { return font->CalcTextSizeA(size, 1e30f, 0.0f, t.c_str()).x; };
  const std::string shown = FitHeadlineText(text, line.width, Ellipsis(font), measure);
  if (shown.empty()) return;
  const ImVec2 at(line.x, line.y + shift);
  // split is a byte offset into the text. UINT64_MAX, or a text shortened to end before the split,
  // takes this one-colour path.
  if (split >= shown.size()) {
    dl->AddText(font, size, at, colour, shown.c_str());
    return;
  }
  const std::string head = shown.substr(0, split);
  dl->AddText(font, size, at, colour, head.c_str());
  dl->AddText(font, size, ImVec2(at.x + measure(head), at.y), viewer_notices_view_detail::RoleAlpha(303, 0.62f),
              shown.c_str() + split);
}

double g_switch_started_at = 0.0;

}  // namespace

ViewerHeadlineFacts HeadlineFactsFor(const TrackPicture& a, bool movie, float x0, float y0, float x1) {
  ViewerHeadlineFacts f;
  f.picture_x = g_picture_rect.x;
  f.picture_y = g_picture_rect.y;
  f.picture_w = g_picture_rect.w;
  f.picture_h = g_picture_rect.h;
  f.window_x0 = x0;
  f.window_y0 = y0;
  f.window_x1 = x1;
  if (a.texture) {
    f.tex_width = a.tex_width;
    f.tex_height = a.tex_height;
    f.proxy = movie && a.tex_scale > 0.0f && a.tex_scale < 1.0f;
    if (f.proxy) {
      // Divides the reduced size by its scale: 960 at 0.5 gives 1920. Rounding matters because a
      // quotient just under a whole number would otherwise lose a pixel.
      f.original_width = static_cast<std::int32_t>(std::lround(a.tex_width / a.tex_scale));
      f.original_height = static_cast<std::int32_t>(std::lround(a.tex_height / a.tex_scale));
    }
  }
  return f;
}

void DrawViewerHeadline(const ViewerHeadlineFacts& f) {
  const bool essential = g_ui_level.load() == 0;
  std::string mode = f.fullscreen ? std::string() : f.mode_text;
  ViewerHudResolution res = ViewerHudResolutionText(
      f.tex_width, f.tex_height, f.proxy, f.proxy ? ProxyLabel(f.tex_width, f.original_width) : std::string(),
      f.original_width, f.original_height, f.lock_note);
  std::string resolution = res.resolution;
  std::uint64_t split = UINT64_MAX;
  if (!res.resolution.empty()) {
    // The space that joins the two parts falls after the split, so it belongs to the dimmer
    // details.
    split = res.resolution.size();
    if (!res.detail.empty()) resolution += " " + res.detail;
  }
  bool decode_warn = false;
  std::string decode;
  if (!resolution.empty()) decode = DecodeSpeedLine(decode_warn);
  if (essential) {
    resolution.clear();
    split = UINT64_MAX;
    if (!decode.empty()) {
      const PlaybackMetricsState& m = g_playback_metrics;
      decode = EssentialDecodeSentence(m.rule_active, m.tier_cap, m.base_scale, m.warning);
    }
    decode_warn = !decode.empty();
  }

  ImFont* font = ImGui::GetFont();
  const float size = ImGui::GetFontSize();
  auto width = [&](const std::string& t) {
    return t.empty() ? 0.0f : font->CalcTextSizeA(size, 1e30f, 0.0f, t.c_str()).x;
  };
  ViewerHeadlineInput in;
  in.picture_x0 = f.picture_x;
  in.picture_x1 = f.picture_x + f.picture_w;
  in.picture_top = f.picture_y;
  in.window_x0 = f.window_x0;
  in.window_x1 = f.window_x1;
  in.window_y0 = f.window_y0;
  in.line_height = size;
  in.mode_width = width(mode);
  in.resolution_width = width(resolution);
  in.decode_width = width(decode);
  const ViewerHeadlinePlan plan = PlaceViewerHeadline(in);
  // At the Essential level the floating toolbar sits at the top of the picture.
  float shift = 0.0f;
  // An empty plan has no extent, so it is neither moved nor recorded as a rectangle.
  if (plan.x1 > plan.x0 && plan.y1 > plan.y0) {
    std::vector<ScreenRect> above;
    AddEssentialToolbarObstacle(above);
    const float s = g_dpi_scale.load() > 0.0f ? g_dpi_scale.load() : 1.0f;
    const float y = StackBelowObstacles(plan.x0, plan.x1, plan.y0, plan.y1 - plan.y0, above, std::round(4.0f * s));
    // One shift serves all the lines, which keeps their spacing, and it can only move them down.
    shift = std::max(0.0f, y - plan.y0);
  }
  // Includes the shift, since DrawInfoBar reads this rectangle to lay out its bar around the
  // headline.
  g_viewer_headline_rect =
      plan.x1 > plan.x0 && plan.y1 > plan.y0 ? ScreenRect{plan.x0, plan.y0 + shift, plan.x1, plan.y1 + shift}
                                             : ScreenRect();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  using viewer_notices_view_detail::RoleAlpha;
  DrawLine(dl, font, size, plan.resolution, resolution, RoleAlpha(303, 1.0f), split, shift);
  DrawLine(dl, font, size, plan.decode, decode, decode_warn ? RoleAlpha(45, 1.0f) : RoleAlpha(303, 0.62f),
           UINT64_MAX, shift);
  DrawLine(dl, font, size, plan.mode, mode, RoleAlpha(f.paint_mode ? 304 : 303, 1.0f), UINT64_MAX, shift);

  // The strings are recorded in full, even where DrawLine had to shorten them on screen.
  g_viewer_hud_shown.skinned = true;
  g_viewer_hud_shown.resolution = resolution;
  g_viewer_hud_shown.split = split;
  g_viewer_hud_shown.decode = decode;
  g_viewer_hud_shown.decode_warning = decode_warn;
}

// Above 0 even at the clock's very first reading: 0 means no switch pending.
void NoteClipSwitchStarted() { g_switch_started_at = std::max(SecondsSinceStart(), 1e-6); }

// The first call after a noted start logs the time and clears it, so later calls return at once
// and a switch is not logged twice.
void LogSwitchViewportShown(const std::string& via) {
  if (g_switch_started_at <= 0.0) return;
  const long ms = static_cast<long>((SecondsSinceStart() - g_switch_started_at) * 1000.0);
  LogMsg("[Switch] viewport shown after " + std::to_string(ms) + " ms via " + via);
  g_switch_started_at = 0.0;
}
