/*
 * Draws the watermark editor once per call while the form is open, and writes edits straight into
 * the form's working copy. The main function plans the window's size, then draws a header with the
 * switch, a scrolling body and a footer. The preview comes before the body's controls, so a change
 * made with them shows in it one frame later. Done passes the working copy to the callback, while
 * the other ways out just close the form. The rectangles of what was drawn are gathered in the
 * output along the way.
 */
#include "export/export_watermark_window.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <imgui_internal.h>

#include "export/export_job.h"
#include "export/export_widgets.h"
#include "ui/shell/host_popups.h"

using namespace ExportViewDetail;

// Filled during static initialisation, which copies kWatermarkDefaultText, so that pointer must
// already be set by then, as one initialised from a literal is.
WatermarkWindowForm g_watermark_form = WatermarkWindowStartForm();
WatermarkWindowOutput g_watermark_last;
int g_watermark_last_frame = -1;
int g_watermark_card = -1;

WatermarkWindowForm WatermarkWindowStartForm() { return WatermarkWindowForm{}; }

namespace watermark_window_detail {

// A stored 0 shows as 10 and 250 as 100. The form keeps its raw number until the slider is moved,
// so Done can hand over a value outside this range.
std::int32_t ShownOpacity(std::int32_t opacity) { return std::clamp(opacity, 10, 100); }

// The finite test has to come first: std::clamp returns NaN unchanged, and that would spread into
// the font size and the layout. NaN and infinity both become 3.
float ShownSize(float size) { return std::isfinite(size) ? std::clamp(size, 1.0f, 20.0f) : 3.0f; }

std::string OpacityText(std::int32_t opacity) { return std::to_string(ShownOpacity(opacity)) + " %"; }

std::string SizeText(float size) {
  const float v = ShownSize(size);
  char buf[32];
  // A value within 0.05 of a whole number drops its decimal: 3.0 and 2.96 print as "3", 2.5 as
  // "2.5".
  std::snprintf(buf, sizeof buf, std::fabs(v - std::round(v)) <= 0.05f ? "%.0f" : "%.1f", v);
  return std::string(buf) + " % of height";
}

// Doubling, rounding and halving gives the nearest half: 2.7 becomes 5.4, then 5, then 2.5. Both
// limits lie on a half step, so rounding cannot leave the range.
float SteppedSize(float size) { return ShownSize(std::round(ShownSize(size) * 2.0f) / 2.0f); }

// On overflow the text comes back exactly as it was, without even the added space. With "date",
// 504 bytes not ending in a space grow to 511 and are taken, while 505 would make 512 and are
// refused.
std::string AppendToken(const std::string& text, const std::string& name) {
  std::string next = text;
  if (!next.empty() && next.back() != ' ') next += ' ';
  next += "{" + name + "}";
  // The text field holds 511 bytes; a longer text could not be edited.
  return next.size() <= 511 ? next : text;
}

// The cell chosen before tiling is not remembered, so switching tiled on and off again ends at
// bottom right whatever was selected first.
WatermarkPosition ToggleTiled(WatermarkPosition position) {
  return position == kWatermarkTiled ? kWatermarkBottomRight : kWatermarkTiled;
}

// Centres the window in the work area with a margin of 16. At scale 1 an area of 1920 x 1040 at
// the origin gives 540 x 730 at (690, 155).
WindowPlan PlanWatermarkWindow(ImVec2 work_pos, ImVec2 work_size, float scale) {
  const float s = scale > 0 ? scale : 1.0f;
  const float m = Px(16, s);
  WindowPlan p;
  const float w = std::clamp(work_size.x - 2 * m, Px(240, s), Px(540, s));
  // The lower limit is the footer (58), the header (50) and 60 of body, 168 in all at scale 1, so
  // the body keeps some height even in a tiny work area.
  const float h = std::floor(std::max(std::min(work_size.y - 2 * m, Px(730, s)), Px(58, s) + Px(50, s) + Px(60, s)));
  p.size = ImVec2(w, h);
  // When the window is taller than the area, the centred y would lie above it. The max holds the
  // top edge one margin down, so the header with its switch stays in reach and the overflow goes
  // off the bottom.
  p.pos = ImVec2(std::round(work_pos.x + (work_size.x - w) / 2),
                 std::round(std::max(work_pos.y + (work_size.y - h) / 2, work_pos.y + m)));
  return p;
}

}  // namespace watermark_window_detail

using namespace watermark_window_detail;

namespace {

// Row by row from the top left. The index is stored as the position in DrawCells, so the order
// must match the numbering of the positions.
const char* const kCellLabels[9] = {"Top Left",    "Top Center", "Top Right",     "Middle Left", "Center",
                                    "Middle Right", "Bottom Left", "Bottom Center", "Bottom Right"};

ExportUiRect RectOf(ImVec2 a, ImVec2 b) { return ExportUiRectOf(a, b); }

// A role's colour dimmed as the style is (a disabled block draws faded).
ImU32 Col(int role, float alpha = 1.0f) { return RoleA(role, alpha * ImGui::GetStyle().Alpha); }

float LineAt(ImFont* font, float factor) {
  ScopedFontSize f(font, factor);
  return ImGui::GetTextLineHeight();
}

float TextW(ImFont* font, float factor, const char* text) {
  ScopedFontSize f(font, factor);
  return ImGui::CalcTextSize(text).x;
}

// A pill switch with its knob at one end.
void DrawSwitch(ImDrawList* dl, ImVec2 a, float s, int track, int knob, bool on) {
  // At scale 1 the track is 34 x 20 and the knob's radius 8, so its centre sits 10 from either
  // end. This only paints; the caller places the item that takes the click.
  const float w = Px(34, s), h = Px(20, s), r = Px(10, s), kr = Px(10, s) - Px(2, s);
  dl->AddRectFilled(a, ImVec2(a.x + w, a.y + h), Col(track), r);
  const float inset = Px(2, s) + kr;
  dl->AddCircleFilled(ImVec2(on ? a.x + w - inset : a.x + inset, a.y + h / 2), kr, Col(knob));
}

// The frame and its caption are drawn in any case. With the mark off or its expanded text empty,
// `out.marks` stays empty, though `out.preview_text` is still filled in.
void DrawPreview(const WatermarkWindowForm& form, const WatermarkWindowModel& model, float s,
                 WatermarkWindowOutput& out) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 a = ImGui::GetCursorScreenPos();
  const float w = std::max(1.0f, std::floor(ImGui::GetContentRegionAvail().x)), h = Px(170, s);
  // Draw list calls do not move the layout cursor, so this reserves the room that the next item
  // must keep clear of.
  ImGui::Dummy(ImVec2(w, h));
  const ImVec2 b(a.x + w, a.y + h);
  out.preview = RectOf(a, b);
  dl->AddRectFilled(a, b, Col(3), Px(8, s));
  {
    ScopedFontSize f(model.label_font, 0.75f);
    const char* label = "frame preview";
    const ImVec2 ts = ImGui::CalcTextSize(label);
    dl->AddText(ImVec2(std::round(a.x + (w - ts.x) / 2), std::round(a.y + (h - ts.y) / 2)), Col(10), label);
  }
  const ExportWatermark& mark = form.watermark;
  out.preview_text = ExpandWatermarkText(mark.text, model.info);
  if (!mark.enabled || out.preview_text.empty()) return;
  ImFont* font = model.title_font ? model.title_font : ImGui::GetFont();
  // The size is a percentage of the preview's height, held at 11 or more to stay readable. At
  // scale 1, 3 % of 170 is 5.1 and is raised to 11, so sizes up to 6 % look alike here; 6.5 %
  // gives 11.05.
  const float px = std::max(ShownSize(mark.size) / 100.0f * h, Px(11, s));
  // Measured with the same font and pixel size that AddText gets below, so the boxes from
  // WatermarkLayout fit the drawn text.
  const ImVec2 ts = font->CalcTextSizeA(px, FLT_MAX, 0.0f, out.preview_text.c_str());
  const float opacity = static_cast<float>(ShownOpacity(mark.opacity)) / 100.0f;
  // Text wider than the preview would otherwise run over the rest of the body.
  dl->PushClipRect(a, b, true);
  for (const WatermarkBox& box :
       WatermarkLayout(static_cast<int>(w), static_cast<int>(h), ts.x, ts.y, mark.position)) {
    const ImVec2 at(a.x + box.x, a.y + box.y);
    // The shadow goes first, one pixel right and down, so the text covers it. It has 0.6 of the
    // mark's opacity: 55 % gives 0.33.
    dl->AddText(font, px, ImVec2(at.x + 1, at.y + 1), Col(0, 0.6f * opacity), out.preview_text.c_str());
    dl->AddText(font, px, at, Col(7, opacity), out.preview_text.c_str());
    out.marks.push_back(RectOf(at, ImVec2(at.x + ts.x, at.y + ts.y)));
  }
  dl->PopClipRect();
}

void DrawTextField(WatermarkWindowForm& form, float s, WatermarkWindowOutput& out) {
  FieldLabel("Text");
  char buf[512];
  // ImGui edits a fixed buffer, so a longer text is shown cut to 511 bytes. The form keeps the
  // full text until an edit is made, and then the buffer's content replaces it.
  const std::size_t n = std::min(form.watermark.text.size(), sizeof buf - 1);
  std::memcpy(buf, form.watermark.text.data(), n);
  buf[n] = '\0';
  ScopedFontSize f(nullptr, 0.85f);
  PushFieldLook(Px(36, s), s);
  ImGui::SetNextItemWidth(std::max(1.0f, ImGui::GetContentRegionAvail().x));
  if (ImGui::InputTextWithHint("##watermark_text", kWatermarkDefaultText, buf, sizeof buf)) form.watermark.text = buf;
  PopFieldLook();
  out.text_field = ExportUiLastItemRect();
}

void DrawTokenChips(WatermarkWindowForm& form, const WatermarkWindowModel& model, float s,
                    WatermarkWindowOutput& out) {
  ScopedFontSize f(model.label_font, 0.75f);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float left = ImGui::GetCursorScreenPos().x;
  const float right = left + ImGui::GetContentRegionAvail().x;
  const float gap = Px(4, s), ch = ImGui::GetTextLineHeight() + Px(4, s);
  // The first row hangs from the field's rectangle and not from the layout cursor, so
  // DrawTextField must have run earlier in the same frame.
  float x = left, y = out.text_field.max.y + Px(2, s);
  // With a row 200 wide, a gap of 4 and chips of 60, three chips start at 0, 64 and 128; the
  // fourth would end at 252 and wraps. A chip wider than the whole row stays at the left edge,
  // because wrapping requires x to be past it.
  for (const std::string& name : WatermarkTokenNames()) {
    const float cw = ImGui::CalcTextSize(name.c_str()).x + Px(12, s);
    // A narrow window puts the chips that do not fit on a further row.
    if (x > left && x + cw > right) {
      x = left;
      y += ch + gap;
    }
    ImGui::SetCursorScreenPos(ImVec2(x, y));
    // The name is part of the ImGui id, so the token names have to differ from each other.
    const std::string id = "##watermark_token_" + name;
    if (ImGui::InvisibleButton(id.c_str(), ImVec2(cw, ch))) form.watermark.text = AppendToken(form.watermark.text, name);
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    dl->AddRectFilled(a, b, Col(11, ImGui::IsItemHovered() ? 0.28f : 0.16f), Px(4, s));
    dl->AddText(ImVec2(a.x + Px(6, s), a.y + Px(2, s)), Col(11), name.c_str());
    out.tokens.push_back({name, RectOf(a, b)});
    x += cw + gap;
  }
  // The chips were placed by hand, so the cursor is set below the last row for the note that
  // follows.
  ImGui::SetCursorScreenPos(ImVec2(left, y + ch + Px(4, s)));
}

void DrawCells(WatermarkWindowForm& form, float s, float colw, WatermarkWindowOutput& out) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float gap = Px(4, s);
  // At scale 1 the three columns share 132 less two gaps of 4, which gives 41 each after rounding
  // down.
  const float cw = std::floor((Px(132, s) - 2 * gap) / 3), ch = Px(30, s);
  const float hair = std::max(s, 1.0f);
  const ImVec2 o = ImGui::GetCursorScreenPos();
  for (int i = 0; i < 9; ++i) {
    // The remainder picks the column and the quotient the row: 5 is column 2 of row 1, "Middle
    // Right".
    const ImVec2 a(o.x + static_cast<float>(i % 3) * (cw + gap), o.y + static_cast<float>(i / 3) * (ch + gap));
    ImGui::SetCursorScreenPos(a);
    // All nine buttons use the same label, so the pushed index is what keeps their ids apart.
    ImGui::PushID(i);
    if (ImGui::InvisibleButton("##watermark_cell", ImVec2(cw, ch))) form.watermark.position = i;
    ImGui::PopID();
    if (ImGui::IsItemHovered()) SetTooltipInHost("%s", kCellLabels[i]);
    const ImVec2 b(a.x + cw, a.y + ch);
    // Read after the button, so a clicked cell lights up in the same frame. A cell drawn before it
    // may still show the old selection until the next one.
    const bool selected = form.watermark.position == i;
    dl->AddRectFilled(a, b, selected ? Col(11, 0.3f) : Col(3), Px(5, s));
    dl->AddRect(a, b, Col(selected ? 11 : 6), Px(5, s), 0, hair);
    out.cells.push_back(RectOf(a, b));
  }
  const float grid_bottom = o.y + 3 * ch + 2 * gap;
  ImGui::SetCursorScreenPos(ImVec2(o.x, grid_bottom + Px(6, s)));
  ScopedFontSize f(nullptr, 0.8f);
  const char* label = "or Tiled, across the whole frame";
  const ImVec2 ts = ImGui::CalcTextSize(label);
  // The button is no wider than its column; in a narrow window the label is cut by the clip
  // rectangle below.
  const float bw = std::min(ts.x + Px(16, s), colw), bh = ts.y + Px(10, s);
  if (ImGui::InvisibleButton("##watermark_tiled", ImVec2(std::max(1.0f, bw), bh)))
    form.watermark.position = ToggleTiled(form.watermark.position);
  const bool hovered = ImGui::IsItemHovered();
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  const bool tiled = form.watermark.position == kWatermarkTiled;
  if (tiled) {
    dl->AddRectFilled(a, b, Col(11, 0.3f), Px(5, s));
    dl->AddRect(a, b, Col(11), Px(5, s), 0, hair);
  } else if (hovered) {
    dl->AddRectFilled(a, b, Col(2), Px(5, s));
  }
  dl->PushClipRect(a, b, true);
  dl->AddText(ImVec2(a.x + Px(8, s), a.y + Px(5, s)), Col(tiled ? 7 : 9), label);
  dl->PopClipRect();
  out.tiled = RectOf(a, b);
}

// "Opacity" or "Size" on the left, the value right-aligned in the column.
void SliderHeader(const char* title, const std::string& value, ImFont* label_font, float colw) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 o = ImGui::GetCursorScreenPos();
  float h = 0;
  {
    ScopedFontSize f(nullptr, 0.8f);
    dl->AddText(o, Col(8), title);
    h = ImGui::GetTextLineHeight();
  }
  {
    ScopedFontSize f(label_font, 0.8f);
    const float vw = ImGui::CalcTextSize(value.c_str()).x;
    dl->AddText(ImVec2(std::round(o.x + colw - vw), o.y), Col(7), value.c_str());
    h = std::max(h, ImGui::GetTextLineHeight());
  }
  // Both texts went through the draw list, so the row is reserved here, as tall as the taller of
  // the two fonts.
  ImGui::Dummy(ImVec2(colw, h));
}

void DrawSliders(WatermarkWindowForm& form, const WatermarkWindowModel& model, float s, float colw,
                 WatermarkWindowOutput& out) {
  ExportWatermark& mark = form.watermark;
  // Taken before the slider runs, so the heading follows a drag one frame behind.
  out.opacity_text = OpacityText(mark.opacity);
  SliderHeader("Opacity", out.opacity_text, model.label_font, colw);
  ImGui::PushStyleColor(ImGuiCol_SliderGrab, Col(11));
  ImGui::PushStyleColor(ImGuiCol_SliderGrabActive, Col(11));
  ImGui::SetNextItemWidth(colw);
  int opacity = ShownOpacity(mark.opacity);
  // The slider works on a clamped copy, and the form is written only when it reports a change.
  // ImGui lets a slider be typed into with Ctrl+click, which can pass its limits, hence the second
  // clamp.
  if (ImGui::SliderInt("##watermark_opacity", &opacity, 10, 100, "")) mark.opacity = ShownOpacity(opacity);
  out.opacity = ExportUiLastItemRect();
  ImGui::Dummy(ImVec2(0, Px(6, s)));
  out.size_text = SizeText(mark.size);
  SliderHeader("Size", out.size_text, model.label_font, colw);
  ImGui::SetNextItemWidth(colw);
  float size = ShownSize(mark.size);
  // The slider moves smoothly while the stored size jumps in halves: a drag to 7.3 stores 7.5.
  if (ImGui::SliderFloat("##watermark_size", &size, 1.0f, 20.0f, "")) mark.size = SteppedSize(size);
  out.size = ExportUiLastItemRect();
  ImGui::PopStyleColor(2);
}

void DrawForensicRow(float s, WatermarkWindowOutput& out) {
  const float l85 = LineAt(nullptr, 0.85f), l80 = LineAt(nullptr, 0.8f);
  const float w = std::max(1.0f, ImGui::GetContentRegionAvail().x);
  // Two text lines with a gap of 2, or the switch if that is taller, plus 10 above and below.
  // Lines of 14 and 13 make 29, so the row is 49 high at scale 1.
  const float h = std::max(l85 + Px(2, s) + l80, Px(20, s)) + Px(20, s);
  ImGui::BeginDisabled();
  ImGui::InvisibleButton("##watermark_forensic", ImVec2(w, h));
  ImGui::EndDisabled();
  // A disabled item normally reports no hover, so without this flag the tooltip explaining the row
  // would not appear.
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    SetTooltipInHost("%s", "Coming soon: it has no effect on the export yet.");
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  out.forensic = RectOf(a, b);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(a, b, Col(3), Px(8, s));
  dl->AddRect(a, b, Col(4), Px(8, s), 0, std::max(s, 1.0f));
  const ImVec2 sw(a.x + Px(12, s), a.y + Px(11, s));
  DrawSwitch(dl, sw, s, 6, 10, false);
  const float tx = sw.x + Px(34, s) + Px(10, s), ty = a.y + Px(10, s);
  const char* title = "Forensic watermark";
  float title_w = 0;
  {
    ScopedFontSize f(nullptr, 0.85f);
    dl->AddText(ImVec2(tx, ty), Col(9), title);
    title_w = ImGui::CalcTextSize(title).x;
  }
  {
    ScopedFontSize f(nullptr, 0.72f);
    const char* pill = "coming soon";
    const ImVec2 ps = ImGui::CalcTextSize(pill);
    const float pw = ps.x + Px(12, s), ph = ps.y + Px(2, s);
    // The pill follows the measured title and is centred on the title's line height, since its own
    // text is smaller.
    const ImVec2 pa(tx + title_w + Px(8, s), std::round(ty + (l85 - ph) / 2));
    dl->AddRectFilled(pa, ImVec2(pa.x + pw, pa.y + ph), Col(6), ph / 2);
    dl->AddText(ImVec2(pa.x + Px(6, s), pa.y + Px(1, s)), Col(8), pill);
  }
  ScopedFontSize f(nullptr, 0.8f);
  dl->PushClipRect(a, b, true);
  dl->AddText(ImVec2(tx, ty + l85 + Px(2, s)), Col(10), "An invisible mark that identifies this file if it leaks.");
  dl->PopClipRect();
}

}  // namespace

// `drawn` stays false when the form is closed or ImGui reports the window as not visible. The
// callback runs inside the call, between the window's Begin and End.
WatermarkWindowOutput DrawWatermarkWindow(WatermarkWindowForm& form, const WatermarkWindowModel& model,
                                          const WatermarkWindowApply& apply) {
  WatermarkWindowOutput out;
  if (!form.open) return out;
  const float s = model.scale > 0 ? model.scale : 1.0f;
  const WindowPlan plan = PlanWatermarkWindow(model.work_pos, model.work_size, s);
  const float H = Px(50, s), F = Px(58, s), line = std::max(s, 1.0f);
  // The size is set on each frame and so follows the work area, but the position only once, which
  // leaves the window where the user drags it. Nothing here clears `placed`, so whoever reopens
  // the form must do that to have it centred and focused again.
  ImGui::SetNextWindowSize(plan.size);
  if (!form.placed) {
    ImGui::SetNextWindowPos(plan.pos);
    // Opened from a card or the output settings: in front, so Escape reaches it.
    ImGui::SetNextWindowFocus();
    form.placed = true;
  }
  if (!BeginExportWindow("Watermark###export_watermark_window", &form.open, 12, s)) {
    // ImGui wants End after Begin even when Begin returned false.
    ImGui::End();
    return out;
  }
  out.drawn = true;
  ExportWatermark& mark = form.watermark;
  // Done before anything is drawn, so the switch, the preview and the mark handed over by Done all
  // agree that it is off.
  if (!form.allowed) mark.enabled = false;
  const ImVec2 wp = ImGui::GetWindowPos(), ws = ImGui::GetWindowSize();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  bool close = false;

  // Header.
  {
    ScopedFontSize f(model.title_font, 0.9f);
    const std::string title = "Watermark \xC2\xB7 " + form.title;
    // At scale 1 the 86 are the left margin of 18, the switch with its margin (34 + 18) and 16
    // between title and switch.
    DrawTextClipped(dl, ImVec2(wp.x + Px(18, s), std::round(wp.y + (H - ImGui::GetTextLineHeight()) / 2)), Role(7),
                    title, std::max(0.0f, ws.x - Px(86, s)));
  }
  const ImVec2 sw(wp.x + ws.x - Px(18, s) - Px(34, s), std::round(wp.y + (H - Px(20, s)) / 2));
  ImGui::SetCursorScreenPos(sw);
  if (!form.allowed) ImGui::BeginDisabled();
  if (ImGui::InvisibleButton("##watermark_switch", ImVec2(Px(34, s), Px(20, s))) && form.allowed)
    mark.enabled = !mark.enabled;
  if (!form.allowed) ImGui::EndDisabled();
  out.toggle = ExportUiLastItemRect();
  if (!form.allowed && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    SetTooltipInHost("%s", kWatermarkPlatesTooltip);
  DrawSwitch(dl, sw, s, !form.allowed ? 4 : mark.enabled ? 11 : 6, !form.allowed ? 10 : mark.enabled ? 13 : 9,
             mark.enabled);
  // A line is stroked around its coordinates, so half the thickness is taken off to keep it inside
  // the header.
  dl->AddLine(ImVec2(wp.x, wp.y + H - line / 2), ImVec2(wp.x + ws.x, wp.y + H - line / 2), Role(5), line);

  // Body.
  ImGui::SetCursorScreenPos(ImVec2(wp.x, wp.y + H));
  // The window itself has no padding, so the header and footer reach its edges. The child takes
  // these values when it begins, and without the AlwaysUseWindowPadding flag a borderless child
  // would ignore the padding.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(Px(18, s), Px(16, s)));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(Px(8, s), Px(4, s)));
  ImGui::PushStyleColor(ImGuiCol_ChildBg, Role(41));
  // The height left between header and footer, 622 of 730 at scale 1. It is held at 1 or more
  // because ImGui reads zero or a negative size as "fill the remaining space".
  ImGui::BeginChild("##watermark_body", ImVec2(ws.x, std::max(1.0f, ws.y - H - F)), false,
                    ImGuiWindowFlags_AlwaysUseWindowPadding);
  {
    if (!form.allowed) ImGui::BeginDisabled();
    DrawPreview(form, model, s, out);
    ImGui::Dummy(ImVec2(0, Px(10, s)));
    DrawTextField(form, s, out);
    DrawTokenChips(form, model, s, out);
    {
      ScopedFontSize f(nullptr, 0.78f);
      ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x);
      ImGui::PushStyleColor(ImGuiCol_Text, Col(9));
      ImGui::TextUnformatted(
          "Tokens: recipient, date, time, clip, version, session, studio. The recipient is asked when the export "
          "starts.");
      ImGui::PopStyleColor();
      ImGui::PopTextWrapPos();
    }
    ImGui::Dummy(ImVec2(0, Px(10, s)));
    const float body_w = ImGui::GetContentRegionAvail().x;
    // Two equal columns with 18 between them: a body of 504 gives 243 each.
    const float colw = std::max(1.0f, std::floor((body_w - Px(18, s)) / 2));
    const ImVec2 top = ImGui::GetCursorScreenPos();
    // The group turns the column into one item, so its bottom edge can be read below and the next
    // row placed under the taller column.
    ImGui::BeginGroup();
    FieldLabel("Position");
    DrawCells(form, s, colw, out);
    ImGui::EndGroup();
    const float left_bottom = ImGui::GetItemRectMax().y;
    ImGui::SetCursorScreenPos(ImVec2(top.x + colw + Px(18, s), top.y));
    ImGui::BeginGroup();
    DrawSliders(form, model, s, colw, out);
    ImGui::EndGroup();
    const float right_bottom = ImGui::GetItemRectMax().y;
    if (!form.allowed) ImGui::EndDisabled();
    ImGui::SetCursorScreenPos(ImVec2(top.x, std::max(left_bottom, right_bottom) + Px(12, s)));
    // Drawn after EndDisabled, so this row looks the same whether or not the format takes a
    // watermark.
    DrawForensicRow(s, out);
  }
  ImGui::EndChild();
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(2);

  // Footer.
  const float foot = wp.y + ws.y - F;
  dl->AddLine(ImVec2(wp.x, foot + line / 2), ImVec2(wp.x + ws.x, foot + line / 2), Role(5), line);
  const float bh = Px(34, s), by = std::round(foot + (F - bh) / 2);
  bool done = false;
  {
    ScopedFontSize f(model.title_font, 0.85f);
    const float dw = ImGui::CalcTextSize("Done").x + Px(32, s);
    const float dx = wp.x + ws.x - Px(18, s) - dw;
    ImGui::SetCursorScreenPos(ImVec2(dx, by));
    done = PrimaryButton("Done##watermark_done", ImVec2(dw, bh), true);
    out.done = ExportUiLastItemRect();
  }
  {
    ScopedFontSize f(nullptr, 0.85f);
    const float cw = TextW(nullptr, 0.85f, "Cancel") + Px(28, s);
    // Placed leftwards from Done's rectangle, so Done has to be drawn first.
    ImGui::SetCursorScreenPos(ImVec2(out.done.min.x - Px(10, s) - cw, by));
    if (SecondaryButton("Cancel##watermark_cancel", ImVec2(cw, bh))) close = true;
    out.cancel = ExportUiLastItemRect();
  }
  if (done) {
    // Calling an empty std::function would throw, so Done without a callback just closes the
    // window.
    if (apply) apply(mark);
    out.applied = true;
    close = true;
  }
  // The focus test includes the body, which is a child window. The key is ignored while an item is
  // still active, and the last argument turns off key repeat.
  if (ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows) && !ImGui::IsAnyItemActive() &&
      ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false))
    close = true;
  out.window = RectOf(wp, ImVec2(wp.x + ws.x, wp.y + ws.y));
  ImGui::End();
  // Cleared after End, so this frame is still drawn in full and the next call returns at once.
  if (close) form.open = false;
  return out;
}
