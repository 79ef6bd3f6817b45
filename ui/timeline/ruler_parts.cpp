/*
 * Plans and paints the ruler's ticks, playhead tag, bracket tabs, cache line and legend. Each Draw
 * function except DrawPlayheadTag calls its planner itself; the tag's rectangle comes in from the
 * caller, normally out of PlayheadTagRect. Sizes go through RulerPx or a plain multiply by the
 * scale, and a scale that is not positive counts as 1. The one state kept between frames is the
 * caller's BracketDrag, which StepBracketDrag advances once per frame.
 */
#include "ui/timeline/ruler_parts.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "ui/shell/host_popups.h"
#include "ui/shell/theme_palette.h"

namespace {

// The cast is unchecked, so the numbers passed in this file must keep matching the values of
// ThemeRole.
std::uint32_t Role(int n) { return ThemeU32(static_cast<ThemeRole>(n)); }

float Positive(float scale) { return scale > 0.0f ? scale : 1.0f; }

// Measures without wrapping and up to the string's explicit end. A null font gives zero size, so
// layout can go on without one.
ImVec2 TextSize(ImFont* font, float size, const std::string& text) {
  if (!font) return ImVec2(0, 0);
  return font->CalcTextSizeA(size, FLT_MAX, 0.0f, text.c_str(), text.c_str() + text.size());
}

}  // namespace

float RulerPx(float n, float scale) { return scale > 0.0f ? std::round(n * scale) : n; }

// At scale 1 a 40 px label gives 60 and a 70 px label 82, both less 0.0001. That slack keeps a
// spacing that is just wide enough from being refused over rounding error.
double RulerMinSpacing(float label_w, float scale) {
  return std::max(double(RulerPx(12, scale)) + label_w, double(RulerPx(60, scale))) - 0.0001;
}

RulerTickPlan PlanRulerTicks(std::int64_t first, std::int64_t count, double width, double min_spacing) {
  RulerTickPlan plan;
  if (count <= 0 || width <= 0.0) return plan;
  // A single frame gets its tick whether or not it is a round number; this also avoids dividing by
  // count - 1 = 0 below.
  if (count == 1) {
    plan.step = 1;
    plan.frames.push_back(first);
    return plan;
  }
  const double p = width / double(count - 1);
  std::int64_t step = 1;
  if (p < min_spacing) {
    step = 1000000000;
    bool found = false;
    // Step 1 has already failed, so the search starts at 2. With 101 frames on 1000 px, frames are
    // 10 px apart; for a spacing of 60, steps 2 and 5 give 20 and 50, and step 10 gives 100 and is
    // taken. If nothing fits, the preset 1000000000 stays.
    for (std::int64_t decade = 1; decade <= 1000000000 && !found; decade *= 10) {
      for (std::int64_t m : {2, 5, 10}) {
        const std::int64_t s = m * decade;
        if (s > 5000000000LL) break;
        if (min_spacing <= double(s) * p) {
          step = std::min<std::int64_t>(s, 1000000000);
          found = true;
          break;
        }
      }
    }
  }
  plan.step = step;
  const std::int64_t last = first + count - 1;
  // Multiples of the step, negative frame numbers included.
  const std::int64_t rem = ((first % step) + step) % step;
  // First multiple at or after first: for first = -7 and step 5, rem is 3 and f is -5. The list
  // stays empty when the range holds no multiple.
  std::int64_t f = rem == 0 ? first : first + (step - rem);
  for (; f <= last; f += step) plan.frames.push_back(f);
  return plan;
}

RulerLabelPlace PlaceRulerLabel(float tick_x, float label_w, float x0, float width, float avoid_left,
                                float avoid_right, float right_limit, float scale) {
  RulerLabelPlace out;
  float left = std::round(tick_x - label_w / 2.0f);
  // The outer max wins, so a label wider than the ruler starts at x0 and overhangs on the right.
  left = std::max(x0, std::min(left, x0 + width - label_w));
  out.left = left;
  const float right = left + label_w;
  const float pad = RulerPx(4, scale);
  const bool under_tag = right > avoid_left - pad && left < avoid_right + pad;
  const bool past_limit = right > right_limit - RulerPx(8, scale);
  out.shown = !under_tag && !past_limit;
  return out;
}

void DrawRulerTicks(ImDrawList* dl, ImFont* font, float x0, float width, float label_top, float label_height,
                    float tick_top, std::int64_t first, std::int64_t count,
                    const std::function<std::string(std::int64_t)>& label, float avoid_left, float avoid_right,
                    float right_limit, float scale, std::vector<int>* ticks) {
  // Cleared before the early return, so a caller's list does not keep ticks from an earlier frame.
  if (ticks) ticks->clear();
  if (count <= 0 || !font || width <= 0.0f) return;
  const float size = RulerPx(11, scale);
  // Only the last frame's label is measured, and the spacing of all ticks rests on it.
  const float widest = TextSize(font, size, label(first + count - 1)).x;
  const RulerTickPlan plan = PlanRulerTicks(first, count, width, RulerMinSpacing(widest, scale));
  const float tick_len = RulerPx(5, scale);
  for (std::int64_t f : plan.frames) {
    // The first frame falls on x0 and the last on x0 + width, the same spacing PlanRulerTicks
    // assumed.
    const float x = count == 1 ? x0 : x0 + float(double(f - first) / double(count - 1) * width);
    if (dl) dl->AddLine(ImVec2(x, tick_top), ImVec2(x, tick_top + tick_len), Role(9), 1.0f);
    if (ticks) ticks->push_back(static_cast<int>(f - first));
    const std::string text = label(f);
    const ImVec2 ts = TextSize(font, size, text);
    const RulerLabelPlace place = PlaceRulerLabel(x, ts.x, x0, width, avoid_left, avoid_right, right_limit, scale);
    // A hidden label skips only the text; its tick has already been drawn and recorded. With a
    // null draw list the offsets are still collected.
    if (!place.shown || !dl) continue;
    const float y = std::round((label_height - ts.y) / 2.0f + label_top);
    dl->AddText(font, size, ImVec2(place.left, y), Role(9), text.c_str(), text.c_str() + text.size());
  }
}

TagRect PlayheadTagRect(float text_w, float playhead_x, float panel_x, float avail_w, float top, float scale) {
  TagRect r;
  r.w = std::round(text_w + 2.0f * RulerPx(6, scale));
  r.h = RulerPx(18, scale) - RulerPx(2, scale);
  // The left limit is applied last, so a tag wider than the panel starts at panel_x. At scale 1, a
  // 30 px text gives w = 42, and a playhead at 100 puts x at 79 if the panel has room.
  r.x = std::max(panel_x, std::min(panel_x + avail_w - r.w, std::round(playhead_x - r.w / 2.0f)));
  r.y = top;
  return r;
}

void DrawPlayheadTag(ImDrawList* dl, ImFont* font, float font_size, float x, float y, float w, float h,
                     const std::string& text, float scale) {
  if (!dl) return;
  dl->AddRectFilled(ImVec2(x, y), ImVec2(x + w, y + h), Role(229), RulerPx(4, scale));
  if (!font) return;
  const ImVec2 ts = TextSize(font, font_size, text);
  const float ty = std::round(y + (h - ts.y) / 2.0f);
  // The 6 px inset matches the side padding PlayheadTagRect adds to the text width; change both
  // together.
  dl->AddText(font, font_size, ImVec2(x + RulerPx(6, scale), ty), Role(230), text.c_str(),
              text.c_str() + text.size());
}

BracketTab BracketTabFor(bool is_in, float x, float top, float bottom, float mouse_x, float mouse_y, float scale,
                         bool busy) {
  const float s = Positive(scale);
  BracketTab t;
  const float w = 7.0f * s;
  // The tabs point away from the range: left of the in bracket, right of the out bracket.
  t.x0 = is_in ? x - w : x;
  t.x1 = is_in ? x : x + w;
  t.y0 = top;
  t.y1 = std::min(top + 12.0f * s, bottom);
  // The grab zone is wider than the tab and spans the full top to bottom. At scale 1 an in tab at
  // x = 100 covers 93 to 100, but the mouse can grab from 90 to 110.
  t.grabbable = mouse_y >= top && mouse_y <= bottom && !busy && std::fabs(mouse_x - x) <= 10.0f * s;
  return t;
}

// The caller must keep d between frames. At scale 1, a press at 100 returns 1, 103 still 1, 104
// returns 2, and going back to 101 stays 2; the release then returns 0. A release before the
// threshold was reached returns 3.
int StepBracketDrag(BracketDrag& d, bool pressed, int bracket, bool held, float mouse_x, float scale) {
  const float threshold = scale > 0.0f ? 4.0f * scale : 4.0f;
  if (bracket != 0 && pressed) {
    d.bracket = bracket;
    d.moved = false;
    d.start_x = mouse_x;
    // Press and release within one frame still count as a click, with no gesture left open.
    if (!held) {
      d.bracket = 0;
      return 3;
    }
  } else if (d.bracket == 0) {
    return 0;
  } else if (!held) {
    // start_x stays: a click acts where the press was.
    const bool moved = d.moved;
    d.bracket = 0;
    d.moved = false;
    return moved ? 0 : 3;
  } else if (d.moved) {
    return 2;
  }
  if (std::fabs(mouse_x - d.start_x) >= threshold) {
    d.moved = true;
    return 2;
  }
  return 1;
}

const char* CacheLinePlaceName(CacheLinePlace place) {
  switch (place) {
    case CacheLinePlace::Ruler:
      return "ruler";
    case CacheLinePlace::Row:
      return "row";
    default:
      return "none";
  }
}

// Each index fills one cell: with 100 frames on 200 px from x0 = 10, index 3 covers 16 to 18.
// Neighbouring cells compute their shared edge by the same formula. Duplicates are not merged;
// each adds a segment and a tick.
std::vector<CacheSegment> CacheLineSegments(const std::vector<std::int32_t>& cached, int limit, int frames, float x0,
                                            float width, float y0, float y1, CacheLinePlace place,
                                            CacheLineGeom& geom) {
  geom = CacheLineGeom{};
  geom.place = place;
  std::vector<CacheSegment> out;
  for (std::int32_t v : cached) {
    if (v < 0 || v >= limit || v >= frames || limit < 1 || frames < 1) {
      ++geom.outside;
      continue;
    }
    CacheSegment seg;
    seg.x0 = x0 + float(v) / float(frames) * width;
    seg.x1 = x0 + float(v + 1) / float(frames) * width;
    // The first segment seeds the bounds; starting from the zeroed geom would pin the minimum at
    // 0.
    if (geom.ticks == 0) {
      geom.x0 = seg.x0;
      geom.x1 = seg.x1;
    } else {
      geom.x0 = std::min(geom.x0, seg.x0);
      geom.x1 = std::max(geom.x1, seg.x1);
    }
    ++geom.ticks;
    out.push_back(seg);
  }
  geom.y0 = y0;
  geom.y1 = y1;
  return out;
}

void DrawCacheLine(ImDrawList* dl, const std::vector<std::int32_t>& cached, int limit, int frames, float x0,
                   float width, float y0, float y1, CacheLinePlace place, CacheLineGeom& geom) {
  const std::vector<CacheSegment> segs = CacheLineSegments(cached, limit, frames, x0, width, y0, y1, place, geom);
  // geom is filled before this return, so it is valid even when nothing can be drawn.
  if (!dl) return;
  const std::uint32_t colour = Role(228);
  for (const CacheSegment& s : segs) dl->AddRectFilled(ImVec2(s.x0, y0), ImVec2(s.x1, y1), colour);
}

TimelineLegendText TimelineLegend(const std::string& in_text, const std::string& out_text,
                                  const std::string& paint_shortcut) {
  static const std::string dot = " \xC2\xB7 ";
  TimelineLegendText t;
  t.range = "In " + in_text + dot + "Out " + out_text + dot + "right-click: set, type, reset, lock";
  t.paint = "paint-overs (" + paint_shortcut + ")";
  t.cache = "RAM cache";
  return t;
}

// At scale 1 with px 0, width 600 and texts of 200, 100 and 60, paint spans 246 to 355 and cache
// 524 to 600. Positions are set even for items that do not fit, so check the flags first.
TimelineLegendLayout LayOutTimelineLegend(float px, float width, float range_w, float paint_w, float cache_w,
                                          float scale) {
  const float g3 = RulerPx(3, scale), g6 = RulerPx(6, scale), g10 = RulerPx(10, scale);
  TimelineLegendLayout l;
  const float e = std::round((width - (g6 + g3 + paint_w)) / 2.0f + px);
  l.paint = e > px + range_w + g6;
  l.paint_x = e;
  l.paint_right = e + g3 + g6 + paint_w;
  const float f = std::round(width + px - cache_w - g6 - g10);
  // When the paint item is dropped, the cache item only has to clear the range text.
  const float before = l.paint ? l.paint_right : px + range_w;
  l.cache = f > before + g6;
  l.cache_x = f;
  l.cache_right = f + g10 + g6 + cache_w;
  return l;
}

TimelineLegendOut DrawTimelineLegend(const TimelineLegendText& text, float width, float scale) {
  TimelineLegendOut out;
  ImFont* font = ImGui::GetFont();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float size = RulerPx(12, scale);
  // Read before the button, which moves the cursor on.
  const ImVec2 p = ImGui::GetCursorScreenPos();
  const ImVec2 range = TextSize(font, size, text.range);
  const ImVec2 paint = TextSize(font, size, text.paint);
  const ImVec2 cache = TextSize(font, size, text.cache);
  // The button gives the painted text a hover area. ImGui does not accept a zero-sized one, hence
  // the minimum of 1.
  ImGui::InvisibleButton("##TimelineLegendRange", ImVec2(std::max(1.0f, range.x), std::max(1.0f, range.y)));
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  out.range_rect = {a.x, a.y, b.x, b.y, true};
  if (ImGui::IsItemHovered()) {
    SetTooltipInHost("Right-click to set In/Out points (brackets) or reset them");
    if (ImGui::IsMouseReleased(ImGuiMouseButton_Right)) out.right_clicked = true;
  }
  const std::uint32_t muted = Role(9);
  dl->AddText(font, size, p, muted, text.range.c_str());
  const float c = p.y + range.y / 2.0f;
  const float g3 = RulerPx(3, scale), g6 = RulerPx(6, scale), g10 = RulerPx(10, scale), g2 = RulerPx(2, scale);
  const TimelineLegendLayout l = LayOutTimelineLegend(p.x, width, range.x, paint.x, cache.x, scale);
  if (l.paint) {
    const float top = std::round(c - g10 / 2.0f), bottom = std::round(c + g10 / 2.0f);
    dl->AddRectFilled(ImVec2(l.paint_x, top), ImVec2(l.paint_x + g3, bottom), Role(224));
    dl->AddText(font, size, ImVec2(l.paint_x + g3 + g6, p.y), muted, text.paint.c_str());
    // The rectangle covers swatch and text together, whichever is taller. It keeps its default
    // when the item is not shown.
    out.paint_rect = {l.paint_x, std::min(top, p.y), l.paint_right, std::max(bottom, p.y + paint.y), true};
  }
  if (l.cache) {
    const float top = std::round(c - g2 / 2.0f), bottom = std::round(c + g2 / 2.0f);
    dl->AddRectFilled(ImVec2(l.cache_x, top), ImVec2(l.cache_x + g10, bottom), Role(228));
    dl->AddText(font, size, ImVec2(l.cache_x + g10 + g6, p.y), muted, text.cache.c_str());
    out.cache_rect = {l.cache_x, std::min(top, p.y), l.cache_right, std::max(bottom, p.y + cache.y), true};
  }
  return out;
}
