/*
 * Draws small immediate-mode controls straight into the current window's draw list, with ImGui
 * items underneath for hover and clicks. Sizes are multiplied by a scale, where zero or less
 * counts as 1, and are largely rounded to whole pixels. Captions, segments and text buttons are
 * measured by the same code that draws them, so a caller can lay out with the measure and get a
 * matching control. The wheel functions share one record that lives across frames and settles
 * whether a turn edits an item or scrolls the window. Apart from that record the controls keep no
 * state: selection, text and flags belong to the caller.
 */
#include "ui/shell/skin_widgets.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <imgui_internal.h>

#include "ui/shell/theme_fonts.h"
#include "ui/shell/theme_palette.h"
#include "ui/shell/ui_scale.h"

namespace {

// Halves away from zero.
float R(float v) { return std::round(v); }

// Zero and negative scales count as 1, so a caller without a scale still gets full-size controls.
float Sc(float scale) { return scale > 0 ? scale : 1.0f; }

// Whole pixels, at least one: scale 0.4 gives 1, 1.25 gives 1 and 1.5 gives 2.
float Hairline(float scale) { return std::max(1.0f, R(Sc(scale))); }

ImFont* FontOr(ImFont* f) { return f ? f : ImGui::GetFont(); }

float CaptionSize(float scale) { return scale > 0 ? R(10 * scale) : 10.0f; }

// The advance of each byte drawn as its own piece, plus the spacing.
float CaptionRun(ImDrawList* dl, ImVec2 pos, const std::string& text, ImFont* font, float size, float spacing,
                 ImU32 colour) {
  // A null draw list turns the run into a pure measure. Spacing is added after each piece, so the
  // last one is taken off at the end: advances of 6 and 7 with spacing 1.4 add up to 15.8, less
  // 1.4 is 14.4, returned as 14.
  float x = 0;
  for (char ch : text) {
    const char piece[2] = {ch, 0};
    if (dl) dl->AddText(font, size, ImVec2(pos.x + x, pos.y), colour, piece);
    x += font->CalcTextSizeA(size, FLT_MAX, 0.0f, piece).x + spacing;
  }
  // Empty text has no last spacing to take off; without this case the width would be negative.
  return text.empty() ? 0.0f : R(x - spacing);
}

}  // namespace

// Works from the rounded size and whole-pixel steps, so text in equal bands lands on the same row.
// Size 16 in a band from 0 to 30: the baseline is floor(15 + 4.37 + 0.5) = 19, the ascent
// ceil(12.37) = 13, so the top is 6 when the font has no glyph offset.
float SkinTextTopIn(ImFont* font, float font_size, float band_top, float band_bottom) {
  font = FontOr(font);
  const float f = std::floor(font_size + 0.5f);
  const float baseline = std::floor(band_top + (band_bottom - band_top) / 2 + 355.0f * f / 1300.0f + 0.5f);
  const float ascent = std::ceil(1005.0f * f / 1300.0f);
  float offset = 0;
  // A font may be baked with a vertical glyph offset, which the drawn text carries along, so it is
  // taken out here. It is scaled from the baked size to the drawn one: -2.75 baked at 16 and drawn
  // at 16 gives floor(-2.25) = -3, and the top above moves from 6 to 9.
  if (font && font->ConfigData && font->ConfigDataCount > 0) {
    const ImFontConfig& src = font->ConfigData[0];
    offset = src.SizePixels > 0 ? std::floor(src.GlyphOffset.y * f / src.SizePixels + 0.5f)
                                : std::floor(src.GlyphOffset.y + 0.5f);
  }
  return baseline - (offset + ascent);
}

// Strips just the run at the end, so "in: out : " becomes "IN: OUT". Bytes outside a to z, those
// of UTF-8 characters included, pass unchanged.
std::string SkinCaptionText(const std::string& text) {
  std::string t = text;
  while (!t.empty() && (t.back() == ':' || t.back() == ' ')) t.pop_back();
  for (char& c : t) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return t;
}

// Runs the drawing loop with no draw list, so the result equals what DrawSkinCaption returns for
// the same text, font and scale. The colour 0 is not used.
float SkinCaptionWidth(const std::string& text, ImFont* font, float scale) {
  const float c = CaptionSize(scale);
  return CaptionRun(nullptr, ImVec2(0, 0), SkinCaptionText(text), FontOr(font), c, 0.14f * c, 0);
}

// Starts on a whole pixel and returns the width drawn, so a caller can place the next thing after
// it. It adds no ImGui item, so the layout cursor stays where it was.
float DrawSkinCaption(ImDrawList* dl, ImVec2 pos, const std::string& text, ImFont* font, float scale) {
  const float c = CaptionSize(scale);
  return CaptionRun(dl, ImVec2(R(pos.x), R(pos.y)), SkinCaptionText(text), FontOr(font), c, 0.14f * c,
                    ThemeU32(ThemeRole::text_muted));
}

bool SkinSectionLabel(const std::string& text) {
  ImFont* font = FontOr(g_section_label_font);
  // The same 0.85 factor that SectionLabelFontSize bakes with: 16 gives 13.6, rounded to 14, so at
  // the base size the glyphs are drawn at the size they were baked.
  const float c = R(0.85f * ImGui::GetFontSize());
  const ImVec2 cur = ImGui::GetCursorScreenPos();
  const float line = ImGui::GetTextLineHeight();
  const float w = CaptionRun(ImGui::GetWindowDrawList(), ImVec2(cur.x, cur.y + R((line - c) / 2)),
                             SkinCaptionText(text), font, c, 0.14f * c, ThemeU32(ThemeRole::text_muted));
  // Draw-list text takes no room in the layout, so a dummy item of a full text line reserves it.
  // The width is at least 1 even for an empty label.
  ImGui::Dummy(ImVec2(std::max(1.0f, w), line));
  return true;
}

// Splits the inside of the control from left to right; the weights are fractions of the inner
// width, one per segment. For 200 by 30, three segments, scale 1 and no weights: pad 3, gap 2,
// inner 190, so the segments span 3 to 66, 68 to 131 and 133 to 197, each 24 high. A count of zero
// or less gives an empty list.
std::vector<SkinRect> SkinSegmentRects(ImVec2 pos, ImVec2 size, int count, float scale, const float* weights) {
  std::vector<SkinRect> out;
  if (count <= 0) return out;
  const float S = Sc(scale);
  const float pad = R(3 * S), gap = R(2 * S);
  const float h = std::max(1.0f, size.y - 2 * pad);
  const float inner = size.x - 2 * pad - static_cast<float>(count - 1) * gap;
  float x = pos.x + pad;
  const float right = pos.x + size.x - pad;
  for (int i = 0; i < count; ++i) {
    float w;
    if (i + 1 < count) {
      w = std::max(1.0f, weights ? R(inner * weights[i]) : R(inner / static_cast<float>(count)));
    } else {
      // The last segment takes what is left up to the right pad, which absorbs the rounding of the
      // others; its weight is not read.
      w = std::max(1.0f, right - x);
    }
    out.push_back({ImVec2(x, pos.y + pad), ImVec2(x + w, pos.y + pad + h)});
    x += w + gap;
  }
  return out;
}

// Draws the frame, then one invisible button per segment with its fill and label on top.
// `selected` is only read: the caller stores the returned index and passes it back on the next
// frame. An index outside the range simply highlights no segment.
int SkinSegmented(const char* const* labels, int count, int selected, ImVec2 size, float scale, const float* weights,
                  std::vector<SkinRect>* rects_out) {
  const float S = Sc(scale);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const ImVec2 end(origin.x + size.x, origin.y + size.y);
  dl->AddRectFilled(origin, end, ThemeU32(ThemeRole::field_bg), R(8 * S));
  dl->AddRect(origin, end, ThemeU32(ThemeRole::border), R(8 * S), 0, Hairline(scale));
  const std::vector<SkinRect> rects = SkinSegmentRects(origin, size, count, scale, weights);
  int clicked = -1;
  for (int i = 0; i < count; ++i) {
    const SkinRect& r = rects[static_cast<std::size_t>(i)];
    ImGui::SetCursorScreenPos(r.min);
    // The label doubles as the ImGui ID, so labels must differ within the window's ID scope. ImGui
    // does not accept a zero-sized invisible button; the minimum of 1 in SkinSegmentRects prevents
    // that.
    if (ImGui::InvisibleButton(labels[i], ImVec2(r.max.x - r.min.x, r.max.y - r.min.y))) clicked = i;
    const bool hovered = ImGui::IsItemHovered();
    ImU32 ink = ThemeU32(ThemeRole::text_muted);
    if (i == selected) {
      dl->AddRectFilled(r.min, r.max, ThemeU32(ThemeRole::primary_bg), R(6 * S));
      ink = ThemeU32(ThemeRole::primary_fg);
    } else if (hovered) {
      dl->AddRectFilled(r.min, r.max, ThemeU32(ThemeRole::tool_bg_hover), R(6 * S));
      ink = ThemeU32(ThemeRole::text);
    }
    // Text from "##" on belongs to the ID and is neither measured nor drawn.
    const char* label_end = ImGui::FindRenderedTextEnd(labels[i]);
    const float lw = ImGui::CalcTextSize(labels[i], label_end).x;
    dl->AddText(ImGui::GetFont(), ImGui::GetFontSize(),
                ImVec2(R((r.min.x + r.max.x - lw) / 2), SkinTextTopIn(nullptr, ImGui::GetFontSize(), r.min.y, r.max.y)),
                ink, labels[i], label_end);
  }
  if (rects_out) *rects_out = rects;
  // The segments moved the layout cursor. Going back and reserving the full size makes the control
  // one block for the layout, and makes that block the last item for queries after the call.
  ImGui::SetCursorScreenPos(origin);
  ImGui::Dummy(size);
  return clicked;
}

// Submits a hit box by hand at a place worked out from the field's rectangle, without ItemSize, so
// the layout does not move. With an empty buffer it submits no item at all.
bool SkinSearchClear(const char* id, char* buffer, float scale, ImVec2 field_min, ImVec2 field_max) {
  if (!buffer || buffer[0] == '\0') return false;
  const float S = Sc(scale);
  const float hair = Hairline(scale);
  // The circle stays inside the field's border but is never under 8: at scale 1 a field 24 high
  // gives 16, and one 14 high gives 12.
  const float d = std::max(8.0f, std::min(R(16 * S), field_max.y - field_min.y - 2 * hair));
  const ImVec2 c(R(field_max.x - R(22 * S) / 2), R((field_min.y + field_max.y) / 2));
  const ImRect bb(ImVec2(c.x - d / 2, c.y - d / 2), ImVec2(c.x + d / 2, c.y + d / 2));
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  const ImGuiID gid = w->GetID(id);
  // ItemAdd is false when the box is clipped away; then there is nothing to draw or press.
  if (!ImGui::ItemAdd(bb, gid)) return false;
  bool hovered = false, held = false;
  const bool pressed = ImGui::ButtonBehavior(bb, gid, &hovered, &held);
  ImDrawList* dl = w->DrawList;
  if (hovered) {
    dl->AddCircleFilled(c, d / 2, ThemeU32(ThemeRole::tool_bg_hover));
    ImGui::SetTooltip("Clear");
  }
  const ImU32 ink = ThemeU32(hovered ? ThemeRole::text : ThemeRole::text_muted);
  const float k = 0.22f * d, t = std::max(1.0f, 1.5f * S);
  dl->AddLine(ImVec2(c.x - k, c.y - k), ImVec2(c.x + k, c.y + k), ink, t);
  dl->AddLine(ImVec2(c.x - k, c.y + k), ImVec2(c.x + k, c.y - k), ink, t);
  if (pressed) buffer[0] = '\0';
  return pressed;
}

// Lets ImGui do the hit test first, then paints over the item's rectangle. The look is chosen in
// order: lit, disabled, hovered, idle, so a lit button keeps its accent frame while hovered or
// disabled.
bool SkinIconButton(const char* id, const SkinIconDrawer& icon, ImVec2 size, bool lit, bool has_menu, float scale,
                    bool enabled) {
  const float S = Sc(scale);
  if (!enabled) ImGui::BeginDisabled();
  const bool clicked = ImGui::InvisibleButton(id, size);
  const bool hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled);
  // Closes the disabled scope opened above under the same condition; the two calls must stay
  // paired.
  if (!enabled) ImGui::EndDisabled();
  const ImVec2 mn = ImGui::GetItemRectMin(), mx = ImGui::GetItemRectMax();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float r = R(7 * S);
  ImU32 ink;
  if (lit) {
    dl->AddRectFilled(mn, mx, ThemeU32(ThemeRole::tool_active_bg), r);
    dl->AddRect(mn, mx, ThemeU32(ThemeRole::accent), r, 0, Hairline(scale));
    ink = ThemeU32(enabled ? ThemeRole::accent : ThemeRole::text_disabled);
  } else if (!enabled) {
    ink = ThemeU32(ThemeRole::text_disabled);
  } else if (hovered) {
    dl->AddRectFilled(mn, mx, ThemeU32(ThemeRole::tool_bg_hover), r);
    ink = ThemeU32(ThemeRole::text);
  } else {
    ink = ThemeU32(ThemeRole::icon_idle);
  }
  // Calling an empty std::function throws, so a button without an icon skips this. The inset is
  // 24% of the shorter side: 32 by 32 gives 8 and leaves the icon a 16 by 16 box.
  if (icon) {
    const float inset = R(0.24f * std::min(mx.x - mn.x, mx.y - mn.y));
    icon(dl, ImVec2(mn.x + inset, mn.y + inset), ImVec2(mx.x - inset, mx.y - inset), ink);
  }
  if (has_menu) {
    // A small triangle pointing down in the bottom right corner. At scale 1 its top edge runs from
    // 8 to 3 pixels left of the right side, 6 above the bottom, and its tip is 3 above the bottom.
    const float a = R(3 * S), w = R(5 * S), b = R(mx.y - a), x0 = R(mx.x - a);
    dl->AddTriangleFilled(ImVec2(x0 - w, b - a), ImVec2(x0, b - a), ImVec2(x0 - w / 2, b),
                          ThemeU32(lit ? ThemeRole::accent : ThemeRole::text_muted));
  }
  return clicked && enabled;
}

// Each axis is decided alone: a positive size is kept, otherwise it fits the content. A label of
// 40 by 16 with an icon of 14 at scale 1 gives 20 + 40 + 14 + 6 = 80 wide and 12 + 16 = 28 high.
ImVec2 SkinTextButtonSize(ImVec2 size, float label_w, float label_h, bool has_icon, float icon_size, float scale) {
  const float pad = scale > 0 ? R(10 * scale) : 10.0f;
  const float gap = scale > 0 ? R(6 * scale) : 6.0f;
  const float vpad = scale > 0 ? R(12 * scale) : 12.0f;
  if (size.x <= 0) size.x = R(2 * pad + label_w + (has_icon ? icon_size + gap : 0.0f));
  if (size.y <= 0) size.y = R(vpad + label_h);
  return size;
}

// The ID is separate from the label, so labels may repeat, and the label is drawn whole, "##"
// included. A null font or a size of zero or less falls back to ImGui's current one.
bool SkinTextButton(const char* id, const char* label, ImVec2 size, bool lit, float scale, const SkinIconDrawer& icon,
                    float icon_size, ImFont* font, float font_size, bool enabled) {
  font = FontOr(font);
  if (font_size <= 0) font_size = ImGui::GetFontSize();
  const ImVec2 text = font->CalcTextSizeA(font_size, FLT_MAX, 0.0f, label);
  const float S = Sc(scale);
  const float gap = scale > 0 ? R(6 * scale) : 6.0f;
  const ImVec2 sz = SkinTextButtonSize(size, text.x, text.y, static_cast<bool>(icon), icon_size, scale);
  if (!enabled) ImGui::BeginDisabled();
  const bool clicked = ImGui::InvisibleButton(id, sz);
  const bool hovered = enabled && ImGui::IsItemHovered();
  if (!enabled) ImGui::EndDisabled();
  const ImVec2 mn = ImGui::GetItemRectMin(), mx = ImGui::GetItemRectMax();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float r = R(8 * S);
  if (lit) {
    dl->AddRectFilled(mn, mx, ThemeU32(ThemeRole::tool_active_bg), r);
    dl->AddRect(mn, mx, ThemeU32(ThemeRole::accent), r, 0, Hairline(scale));
  } else {
    dl->AddRectFilled(mn, mx, ThemeU32(hovered ? ThemeRole::tool_bg_hover : ThemeRole::raised_bg), r);
    dl->AddRect(mn, mx, ThemeU32(ThemeRole::border), r, 0, Hairline(scale));
  }
  // Icon, gap and label are centred as one group, with the same gap that SkinTextButtonSize
  // counts. In a button 80 wide with an icon of 14 and a label of 40 the group is 60 wide: the
  // icon starts at 10 and the label at 30.
  const float content = icon ? icon_size + gap + text.x : text.x;
  float x = R((mn.x + mx.x - content) / 2);
  const float mid = (mn.y + mx.y) / 2;
  if (icon) {
    const ImU32 ink = !enabled ? ThemeU32(ThemeRole::text_disabled)
                               : ThemeU32(lit ? ThemeRole::accent : ThemeRole::icon_idle);
    icon(dl, ImVec2(x, R(mid - icon_size / 2)), ImVec2(x + icon_size, R(mid + icon_size / 2)), ink);
    x += icon_size + gap;
  }
  dl->AddText(font, font_size, ImVec2(x, SkinTextTopIn(font, font_size, mn.y, mx.y)),
              ThemeU32(enabled ? ThemeRole::text : ThemeRole::text_disabled), label);
  return clicked && enabled;
}

void DrawSkinResetArrow(ImDrawList* dl, ImVec2 c, ImU32 colour, float scale) {
  if (!dl) return;
  const float S = Sc(scale);
  // Screen y grows downwards, so rising angles run clockwise: the arc covers 270 degrees from the
  // right, slightly above the centre, round to the upper left, leaving a gap at the top.
  const float r = R(5 * S), a0 = -27.0f * 3.14159265f / 180.0f, a1 = 243.0f * 3.14159265f / 180.0f;
  dl->PathArcTo(c, r, a0, a1, 16);
  dl->PathStroke(colour, 0, std::max(1.0f, R(1.4f * S)));
  // The head sits at the arc's start and points down, against the direction in which the arc is
  // traced. At scale 1 it is 6 wide and 4 high.
  const ImVec2 tip(c.x + r * std::cos(a0), c.y + r * std::sin(a0));
  const float hw = R(3 * S), h = R(3.5f * S);
  dl->AddTriangleFilled(ImVec2(tip.x - hw, tip.y), ImVec2(tip.x + hw, tip.y), ImVec2(tip.x, tip.y + h), colour);
}

namespace {

// Which wheel-taking item the pointer rests on and since when, and when the
// wheel last went to a window rather than an item.
struct WheelRest {
  // The item last asked about while hovered or held, and the time its rest began.
  ImGuiID id = 0;
  double since = 0.0;
  // The -10 here and below is more than one frame before the first one, so a fresh record never
  // looks like it was written last frame.
  int seen_frame = -10;
  // From here to `taken`: the wheel turn of the noted frame, kept until the next frame shows
  // whether an item used it.
  int frame = -10;
  float wheel = 0.0f;
  double time = 0.0;
  bool taken = false;
  // Far in the past, so the first rest is not held back by a scroll that never happened.
  double last_scroll = -1e9;
  bool ready = false;
  int ready_frame = -10;
  ImGuiID claim_id = 0;
  int claim_frame = -10;
};
// One record for all items and windows, unlocked, so it must stay on the UI thread.
WheelRest g_wheel_rest;

// Rolls the record over on the first call in a frame; later calls return at once. It must run
// before an item sets `taken`, or the new frame would wipe that mark.
void NoteWheelFrame() {
  WheelRest& w = g_wheel_rest;
  const int frame = ImGui::GetFrameCount();
  if (w.frame == frame) return;
  // A turn of the last frame that no item took scrolled what was under it.
  if (w.frame == frame - 1 && w.wheel != 0.0f && !w.taken) w.last_scroll = w.time;
  w.frame = frame;
  w.wheel = ImGui::GetIO().MouseWheel;
  w.time = ImGui::GetTime();
  w.taken = false;
}

}  // namespace

// Both clocks must have reached the rest time. With a rest of 0.5, an item hovered for 2 seconds
// gets no wheel if a window scrolled 0.2 seconds ago; a held item gets it at once.
bool SkinWheelGoesToItem(bool active, bool hovered, double hovered_for, double since_scroll, double rest) {
  if (active) return true;
  if (!hovered) return false;
  return hovered_for >= rest && since_scroll >= rest;
}

// Reads ImGui's last item, so it must be called right after the item and on each frame. With the
// pointer arriving at 10.0 s, the rule first holds at 10.5 s; that frame claims the wheel and
// returns 0, and the next one returns the notches.
float SkinItemWheelNotches() {
  NoteWheelFrame();
  const bool active = ImGui::IsItemActive();
  const bool hovered = ImGui::IsItemHovered();
  if (!hovered && !active) return 0.0f;
  WheelRest& w = g_wheel_rest;
  const int frame = ImGui::GetFrameCount();
  const double now = ImGui::GetTime();
  const ImGuiID id = ImGui::GetItemID();
  // A different item, or a frame missed by the same one, starts the rest again.
  if (id != w.id || w.seen_frame < frame - 1) {
    w.id = id;
    w.since = now;
  }
  w.seen_frame = frame;
  const bool rule = SkinWheelGoesToItem(active, hovered, now - w.since, now - w.last_scroll, kSkinWheelRestSeconds);
  // ImGui decides whether the window scrolls at the frame's start, from the
  // item that claimed the wheel in the frame before: the item takes the
  // turns only when it had claimed them then, so one turn never both scrolls
  // and edits.
  const bool claimed_before = w.claim_id == id && w.claim_frame == frame - 1;
  if (rule) {
    ImGui::SetItemUsingMouseWheel();
    w.claim_id = id;
    w.claim_frame = frame;
  }
  const bool goes = rule && claimed_before;
  // Items neither hovered nor held returned earlier, so they do not overwrite the answer of the
  // one under the pointer.
  w.ready = goes;
  w.ready_frame = frame;
  if (!goes) return 0.0f;
  w.taken = true;
  return ImGui::GetIO().MouseWheel;
}

// Accepts an answer from this frame or the one before, so it works whether it is asked before or
// after the controls are built. The context is checked first because GetFrameCount needs one.
bool SkinWheelReadyNow() {
  if (ImGui::GetCurrentContext() == nullptr) return false;
  const WheelRest& w = g_wheel_rest;
  return w.ready && w.ready_frame >= ImGui::GetFrameCount() - 1;
}

// The corners are rounded after the half sizes are applied: centred at (100, 50) with scale 1, the
// top edge runs from 97 to 104 at y 48 and the tip is at (100, 52).
void DrawSkinChevron(ImDrawList* dl, ImVec2 c, ImU32 colour, float scale) {
  if (!dl) return;
  const float hw = scale > 0 ? R(7 * scale) / 2 : 3.5f;
  const float hh = scale > 0 ? R(4 * scale) / 2 : 2.0f;
  dl->AddTriangleFilled(ImVec2(R(c.x - hw), R(c.y - hh)), ImVec2(R(c.x + hw), R(c.y - hh)), ImVec2(R(c.x), R(c.y + hh)),
                        colour);
}

// Parts are rounded one by one before they are added. Text 50 wide at font size 14 and scale 1: 20
// + 11 + 4 + 50 + 6 + 7 = 98; the branch for no scale adds up the same numbers.
float SkinStatusPillWidthFor(float w, float font_size, float scale) {
  const float o = R(0.8f * font_size);
  if (scale <= 0) return R(o + 4 + w + 6 + 7 + 20);
  return R(2 * R(10 * scale) + o + R(4 * scale) + w + R(6 * scale) + R(7 * scale));
}

float SkinStatusPillWidth(const char* text, ImFont* font, float font_size, float scale) {
  return SkinStatusPillWidthFor(FontOr(font)->CalcTextSizeA(font_size, FLT_MAX, 0.0f, text).x, font_size, scale);
}

// Returns static strings and never null; an unknown kind gives an empty one.
const char* StatusTagText(int kind) {
  static const char* const kTexts[] = {"PENDING", "APPROVED", "NOT APPROVED"};
  return (kind >= 0 && kind <= 2) ? kTexts[kind] : "";
}

// Uses the widest of the three texts, so tags of different kinds have equal widths and line up.
// With a font size of 16, scale 1 and a widest text of 70 the width is 10 + 9 + 4 + 70 = 93. An
// unknown kind gives a zero box.
ImVec2 StatusTagBox(int kind) {
  if (kind < 0 || kind > 2) return ImVec2(0, 0);
  const float S = g_dpi_scale.load();
  ImFont* font = FontOr(g_section_label_font);
  const float a = R(0.7f * ImGui::GetFontSize());
  float widest = 0;
  for (int k = 0; k < 3; ++k) widest = std::max(widest, font->CalcTextSizeA(a, FLT_MAX, 0.0f, StatusTagText(k)).x);
  const float th = font->CalcTextSizeA(a, FLT_MAX, 0.0f, StatusTagText(kind)).y;
  const float gap = S > 0 ? R(4 * S) : 4.0f;
  const float s = Sc(S);
  return ImVec2(R(2 * R(5 * s) + R(0.8f * a) + gap + widest), R(th + 2 * R(2 * s)));
}

// A limit of zero or less means no limit. Otherwise the prefix grows by one character at a time
// until it no longer fits with the dots: at 8 per character, 9 for the dots and a limit of 50,
// five characters fit (49) and six do not (57).
std::string EllipsizeTextToWidth(const std::string& text, float max_width) {
  if (text.empty() || max_width <= 0) return text;
  if (ImGui::CalcTextSize(text.c_str()).x <= max_width) return text;
  const float dots = ImGui::CalcTextSize("...").x;
  // The dots are returned even when they are wider than the limit, so the result is never blank.
  if (dots >= max_width) return "...";
  std::size_t best = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    // Steps over UTF-8 continuation bytes (10xxxxxx), so a two-byte character is measured and kept
    // as a whole.
    std::size_t next = at + 1;
    while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
    if (ImGui::CalcTextSize(text.c_str(), text.c_str() + next).x + dots > max_width) break;
    best = next;
    at = next;
  }
  return text.substr(0, best) + "...";
}

ImU32 MutedSlashColor() { return ThemeU32(ThemeRole::muted_slash); }
