/*
 * Lays the paint bar out on one row from measured text widths and the interface scale, and handles
 * text typed into it. FitPaintBar calls LayPaintBar up to three times, each time showing less
 * text, and each call builds a whole new plan. Positions are rounded to whole pixels as the row
 * grows, so slots and separators land on pixel edges. The functions below keep no state between
 * calls apart from one cached locale; the globals here are only defined, not read.
 */
#include "review/paint_bar_layout.h"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

PaintBarField g_paint_bar_field;
std::string g_paint_bar_field_closed;
std::int32_t g_paint_bar_field_escape_frame = -1;

namespace paintdetail {
namespace {

// Halves away from zero.
float Round(float v) { return std::round(v); }

// Gives the unrounded width; LayPaintBar rounds it. A slider takes 16s plus its widest value text,
// and its label adds 6s more: at scale 1, with a value of 40 and a label of 30, that is 56 without
// the label and 92 with it.
float ItemWidth(std::uint32_t kind, const PaintBarMeasures& m, bool tool_name, bool labels) {
  const float s = m.scale;
  const auto slider = [&](int i) {
    float w = 16.0f * s + m.valueWidth[i];
    if (labels) w += 6.0f * s + m.labelWidth[i];
    return w;
  };
  switch (kind) {
    case PaintBarItem::Tool: return tool_name ? 50.0f * s + 6.0f * s + m.toolNameWidth : 50.0f * s;
    case PaintBarItem::SelectMode: return 68.0f * s;
    case PaintBarItem::Color:
    case PaintBarItem::OnionSkin: return 50.0f * s;
    case PaintBarItem::Size: return slider(0);
    case PaintBarItem::Opacity: return slider(1);
    case PaintBarItem::Softness: return slider(2);
    case PaintBarItem::Hold: return 26.0f * s;
    default: return 34.0f * s;  // Eraser, TextOptions, ShowDrawings, Undo, Redo, ClearFrame
  }
}

// Created on first use and kept for the life of the process, so it is not freed.
locale_t CLocale() {
  // Typed values read the same whatever locale the process runs in.
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

}  // namespace
}  // namespace paintdetail

std::uint32_t PaintBarGroupOf(std::uint32_t kind) {
  switch (kind) {
    case PaintBarItem::Tool:
    case PaintBarItem::Eraser:
    case PaintBarItem::SelectMode: return 0;
    case PaintBarItem::Color: return 1;
    case PaintBarItem::Size:
    case PaintBarItem::Opacity:
    case PaintBarItem::Softness:
    case PaintBarItem::TextOptions:
    case PaintBarItem::Hold: return 2;
    case PaintBarItem::OnionSkin:
    case PaintBarItem::ShowDrawings: return 3;
    // An unknown kind also lands here, as it gets the plain 34s button width in ItemWidth.
    default: return 4;  // Undo, Redo, ClearFrame
  }
}

PaintBarPlan LayPaintBar(const PaintBarMeasures& m, bool with_tool_name, bool with_labels) {
  using paintdetail::Round;
  namespace I = PaintBarItem;
  const float s = m.scale;
  PaintBarPlan plan;
  plan.inset = Round(6.0f * s);
  plan.gripWidth = Round(14.0f * s);
  plan.toolNameShown = with_tool_name;
  plan.labelsShown = with_labels;
  plan.fits = true;

  std::vector<std::uint32_t> order = {I::Tool, I::Eraser};
  if (m.withSelectMode) order.push_back(I::SelectMode);
  for (std::uint32_t k : {I::Color, I::Size, I::Opacity, I::Softness, I::Hold}) order.push_back(k);
  if (m.withTextOptions) order.push_back(I::TextOptions);
  for (std::uint32_t k : {I::OnionSkin, I::ShowDrawings, I::Undo, I::Redo, I::ClearFrame}) order.push_back(k);

  // Inset, grip and a 4s gap: the first item starts at 24 at scale 1. The parts are rounded
  // separately to agree with plan.inset and plan.gripWidth.
  float pen = Round(6.0f * s) + Round(14.0f * s) + 4.0f * s;
  for (std::size_t i = 0; i < order.size(); ++i) {
    const std::uint32_t kind = order[i];
    const std::uint32_t group = PaintBarGroupOf(kind);
    const float left = Round(pen);
    const float width = Round(paintdetail::ItemWidth(kind, m, with_tool_name, with_labels));
    plan.slots.push_back({kind, group, left, width});
    // The pen moves on from the rounded edge, not the exact one, so neighbours keep their gaps at
    // fractional scales.
    pen = left + width;
    // Leaves the pen at the last item's right edge, which the bar's width is measured from.
    if (i + 1 == order.size()) break;
    if (PaintBarGroupOf(order[i + 1]) == group) {
      pen += 4.0f * s;
    } else {
      // An 8s gap, a line 1s wide, an 8s gap.
      plan.separators.push_back(Round(pen + 8.0f * s));
      pen += 17.0f * s;
    }
  }
  plan.width = Round(pen + 6.0f * s);
  plan.height = Round(46.0f * s);
  return plan;
}

PaintBarPlan FitPaintBar(const PaintBarMeasures& m, float room) {
  PaintBarPlan plan = LayPaintBar(m, true, true);
  if (plan.width <= room) return plan;
  plan = LayPaintBar(m, true, false);
  if (plan.width <= room) return plan;
  plan = LayPaintBar(m, false, false);
  plan.fits = plan.width <= room;
  return plan;
}

PaintBarXY PaintBarKeptInside(PaintBarXY pos, PaintBarXY bar, PaintBarXY corner, PaintBarXY area, float margin) {
  const auto keep = [margin](float p, float size, float c, float extent) {
    const float low = c + margin;
    // The upper bound is never below the lower one, as std::clamp requires. A bar of 120 in an
    // extent of 100 with margin 10 gives 10 and 10, so an oversized bar sticks to the left or top
    // edge.
    const float high = std::max(low, c + extent - size - margin);
    return std::clamp(p, low, high);
  };
  return {keep(pos.x, bar.x, corner.x, area.x), keep(pos.y, bar.y, corner.y, area.y)};
}

PaintTypedValue ParsePaintTypedValue(std::string text, float minimum, float maximum) {
  PaintTypedValue r;
  std::replace(text.begin(), text.end(), ',', '.');
  const char* begin = text.c_str();
  char* end = nullptr;
  const double v = strtod_l(begin, &end, paintdetail::CLocale());
  // No number was read at all, as for empty text; ok stays false.
  if (end == begin) return r;
  // Searched in the whole text: one with a NUL inside has more after the
  // number than strtod saw.
  if (text.find_first_not_of(" \t", static_cast<std::size_t>(end - begin)) != std::string::npos) return r;
  if (!std::isfinite(v)) return r;
  // A double beyond the float range narrows to an infinity, which the
  // clamp below brings back to the range.
  float f = static_cast<float>(v);
  r.ok = true;
  if (f < minimum) {
    f = minimum;
    r.clamped = true;
  } else if (f > maximum) {
    f = maximum;
    r.clamped = true;
  }
  r.value = f;
  return r;
}

std::string PaintBarPresetName(const std::string& name) {
  const std::size_t first = name.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  const std::size_t last = name.find_last_not_of(" \t");
  std::string s = name.substr(first, last - first + 1);
  if (s.size() > 40) {
    std::size_t n = 0;
    // Walks back from byte 40 to one that starts a UTF-8 character and cuts just before it. With a
    // two-byte character at bytes 39 and 40, byte 40 is a continuation, so 39 bytes are kept.
    for (std::size_t k = 40; k >= 1; --k) {
      if ((static_cast<unsigned char>(s[k]) & 0xC0) != 0x80) {
        n = k;
        break;
      }
    }
    s.resize(n);
    while (!s.empty() && s.back() == ' ') s.pop_back();
  }
  return s;
}

// Only the name asked for is normalised; the stored names are compared as they stand.
std::int32_t PaintBarPresetIndex(const std::vector<PaintBarPreset>& presets, const std::string& name) {
  const std::string key = PaintBarPresetName(name);
  for (std::size_t i = 0; i < presets.size(); ++i)
    if (presets[i].name == key) return static_cast<std::int32_t>(i);
  return -1;
}
