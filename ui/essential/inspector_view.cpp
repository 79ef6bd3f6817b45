/*
 * Draws the essential inspector as one scrolling column and returns what the user did in it.
 * DrawEssentialInspector takes a read-only model and calls the section functions from top to
 * bottom; they record clicks, edits and drawn rectangles in a fresh EssentialInspectorOutput for
 * the caller to act on. The note text is the exception: it is edited in place through the model's
 * pointer. EssentialInspectorRecord then turns the output into JSON. As ImGui's item queries refer
 * to the last item, tooltips and rectangles must be taken right after the widget they belong to.
 */
#include "ui/essential/inspector_view.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <imgui.h>

#include "ui/essential/essential_widgets.h"
#include "ui/shell/theme_palette.h"

using nlohmann::json;

// The order here is the meaning of export_index: 0 is HTML, 1 is CSV and 2 is PDF. DrawHeader
// reports the position, not the label.
std::array<EssentialInspectorModel::ExportEntry, 3> EssentialExportEntries(bool playlist_empty) {
  std::array<EssentialInspectorModel::ExportEntry, 3> e;
  const char* const labels[3] = {"HTML", "CSV", "PDF"};
  for (int i = 0; i < 3; ++i) {
    e[i].label = labels[i];
    e[i].enabled = !playlist_empty;
    e[i].tooltip = playlist_empty ? "The playlist is empty" : "";
  }
  return e;
}

std::string EssentialPaintOversText(std::size_t count) {
  if (count == 0) return "No paint-overs on this shot";
  return std::to_string(count) + (count == 1 ? " paint-over on this shot" : " paint-overs on this shot");
}

// The escaped bytes are a middle dot in UTF-8. Frame 12 with the timecode 00:00:00:11 reads "frame
// 12 · 00:00:00:11"; without a timecode the dot is left out as well.
std::string EssentialPaintOverLabel(std::int64_t shown_frame, const std::string& timecode) {
  std::string s = "frame " + std::to_string(shown_frame);
  if (!timecode.empty()) s += " \xC2\xB7 " + timecode;
  return s;
}

// Empty parts are skipped before the dot is added, so "A", "" and "B" give "A · B" with a single
// dot.
std::string EssentialJoinDot(const std::vector<std::string>& parts) {
  std::string s;
  for (const std::string& p : parts) {
    if (p.empty()) continue;
    if (!s.empty()) s += " \xC2\xB7 ";
    s += p;
  }
  return s;
}

// Counts above 9 become "9+", which keeps the label's width bounded. Zero and negative counts show
// no number.
std::string EssentialChatLabel(int unread) {
  if (unread <= 0) return "Chat";
  return "Chat \xC2\xB7 " + (unread > 9 ? std::string("9+") : std::to_string(unread));
}

std::string EssentialElapsedText(long long seconds) {
  // Negative times become zero, and the upper limit of 100000 hours keeps the text well inside the
  // buffer. 3725 seconds gives "01:02:05".
  const long long t = std::clamp<long long>(seconds, 0, 360000000LL);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", t / 3600, (t / 60) % 60, t % 60);
  return buf;
}

std::string EssentialEarlierTitle(const std::string& title) {
  if (title.size() <= 39) return title;
  // The limit is 39 bytes, not characters. Reading title[39] is valid because the title is longer
  // than that here. If a two-byte character fills bytes 38 and 39, the cut moves back to 38 and
  // the whole character is dropped.
  std::size_t cut = 39;
  // Never end inside a multi-byte character.
  while (cut > 0 && (static_cast<unsigned char>(title[cut]) & 0xC0) == 0x80) --cut;
  return title.substr(0, cut);
}

namespace {

ImU32 U(ThemeRole r) { return ThemeU32(r); }

// Grows the edited note as it is typed; the text keeps its own length.
int GrowNoteText(ImGuiInputTextCallbackData* data) {
  if (data->EventFlag != ImGuiInputTextFlags_CallbackResize) return 0;
  auto* text = static_cast<std::string*>(data->UserData);
  text->resize(static_cast<std::size_t>(data->BufTextLen));
  // resize may move the string's storage, so ImGui must be given the new address or it would go on
  // writing to the old one.
  data->Buf = text->data();
  return 0;
}
void SetRect(SessionUiRect& r, ImVec2 a, ImVec2 b) { r = {a.x, a.y, b.x, b.y, true}; }

// Refers to the item submitted just before. Disabled items are included so that their tooltip can
// say why they are disabled, and the "%s" keeps percent signs in the text from being read as a
// format.
void Tip(const char* text) {
  if (text && *text && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", text);
}

// Text in the current window at `factor` times the interface's text size.
void TextAt(ImFont* font, float factor, ThemeRole role, const std::string& text, bool wrap = false) {
  ImFont* f = font ? font : ImGui::GetFont();
  const float size = ImGui::GetFontSize() * factor;
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // At least one pixel, because a panel squeezed to nothing would otherwise give a zero or
  // negative wrap width.
  const float w = std::max(1.0f, ImGui::GetContentRegionAvail().x);
  const ImVec2 sz = f->CalcTextSizeA(size, FLT_MAX, wrap ? w : 0.0f, text.c_str());
  ImGui::GetWindowDrawList()->AddText(f, size, at, U(role), text.c_str(), nullptr, wrap ? w : 0.0f);
  // The draw list does not move the cursor, so this Dummy reserves the room. It also becomes the
  // last item, which lets callers read the text's rectangle or attach a tooltip. Its width is
  // capped so that long unwrapped text does not widen the column.
  ImGui::Dummy(ImVec2(std::min(w, std::max(1.0f, sz.x)), sz.y));
}

// Shortens the text until it fits together with the dots. When not even the dots fit, they are
// returned alone.
std::string Clipped(ImFont* f, float size, const std::string& text, float max_w) {
  std::string t = text;
  if (f->CalcTextSizeA(size, FLT_MAX, 0, t.c_str()).x <= max_w) return t;
  while (!t.empty() && f->CalcTextSizeA(size, FLT_MAX, 0, (t + "...").c_str()).x > max_w) {
    // Drops a byte, then any continuation bytes and the lead byte left at the end, so the dots
    // never follow half a UTF-8 character.
    t.pop_back();
    while (!t.empty() && (static_cast<unsigned char>(t.back()) & 0xC0) == 0x80) t.pop_back();
    if (!t.empty() && (static_cast<unsigned char>(t.back()) & 0xC0) == 0xC0) t.pop_back();
  }
  return t + "...";
}

// A folding header: separator line, full-width invisible button, triangle
// and title. True when clicked.
bool FoldHeader(const char* id, const std::string& title, bool open, ImFont* heading, float s, SessionUiRect& rect) {
  const auto px = [s](float n) { return EssentialPx(n, s); };
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // ImGui asserts on an invisible button of zero size, hence the minimum of one pixel.
  const float w = std::max(1.0f, ImGui::GetContentRegionAvail().x);
  dl->AddLine(at, ImVec2(at.x + w, at.y), U(ThemeRole::separator), 1.0f);
  const float h = ImGui::GetFrameHeight();
  const bool clicked = ImGui::InvisibleButton(id, ImVec2(w, h));
  // Lets a widget placed over the header later still receive the mouse.
  ImGui::SetItemAllowOverlap();
  const bool hovered = ImGui::IsItemHovered();
  SessionUiLastItemRect(rect);
  // At scale 1 the triangle is centred 8 pixels from the left edge and the title starts at 22. The
  // triangle points down when open and right when folded.
  const float cx = at.x + px(6) + px(4) / 2, cy = at.y + h * 0.5f, hw = px(4) / 2.0f;
  const ImU32 ink = U(hovered ? ThemeRole::text : ThemeRole::text_secondary);
  if (open)
    dl->AddTriangleFilled(ImVec2(cx - hw * 2, cy - hw), ImVec2(cx + hw * 2, cy - hw), ImVec2(cx, cy + hw * 1.5f), ink);
  else
    dl->AddTriangleFilled(ImVec2(cx - hw, cy - hw * 2), ImVec2(cx - hw, cy + hw * 2), ImVec2(cx + hw * 1.5f, cy), ink);
  ImFont* f = heading ? heading : ImGui::GetFont();
  const float size = ImGui::GetFontSize() * 1.05f;
  dl->AddText(f, size, ImVec2(std::round(at.x + px(6) + px(16)), std::round(cy - size * 0.5f)), U(ThemeRole::text),
              title.c_str());
  // The header does not fold anything itself. The caller reports the click, and the model it
  // passes on a later frame decides what is drawn.
  return clicked;
}

// The name, range, number format and colours of one grading slider.
struct SliderRow {
  const char* label;
  float lo, hi;
  const char* format;
  ThemeRole label_role, slider_role;
};
// The row order is a contract: DrawColour lists the model's values in the same order and reports
// edits by this index, 0 for exposure up to 4 for blue. Move a row and both must follow.
constexpr SliderRow kSliders[5] = {
    {"Exposure", -5.0f, 5.0f, "%+.2f", ThemeRole::text_secondary, ThemeRole::accent},
    {"Gamma", 0.2f, 3.0f, "%.2f", ThemeRole::text_secondary, ThemeRole::accent},
    {"Red", 0.0f, 2.0f, "%.2f", ThemeRole::channel_r, ThemeRole::channel_r},
    {"Green", 0.0f, 2.0f, "%.2f", ThemeRole::channel_g, ThemeRole::channel_g},
    {"Blue", 0.0f, 2.0f, "%.2f", ThemeRole::channel_b, ThemeRole::channel_b},
};
// Positions are the channel numbers used by m.channel and out.channel, and kInk below gives the
// unlit text colour for the same positions.
constexpr const char* kCh[6] = {"RGBA", "R", "G", "B", "A", "L"};
constexpr ThemeRole kInk[6] = {ThemeRole::text,      ThemeRole::channel_r,      ThemeRole::channel_g,
                               ThemeRole::channel_b, ThemeRole::text_secondary, ThemeRole::text_secondary};

void DrawHeader(const EssentialInspectorModel& m, EssentialInspectorOutput& out, float s) {
  const auto px = [s](float n) { return EssentialPx(n, s); };
  ImFont* heading = m.heading_font ? m.heading_font : ImGui::GetFont();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float w = std::max(1.0f, ImGui::GetContentRegionAvail().x);
  const float size = ImGui::GetFontSize() * 1.15f;
  const char* export_label = "Export";
  // Room for the text, the triangle and padding on both sides. With "Export" 40 pixels wide at
  // scale 1 this is 40 + 12 + 16 = 68, which leaves 224 for the shot name in a 300 pixel column.
  const float export_w = ImGui::CalcTextSize(export_label).x + px(12) + 2 * px(8);
  const float export_h = ImGui::GetFrameHeight();
  const float name_w = std::max(1.0f, w - export_w - px(8));
  const std::string name = Clipped(heading, size, m.shot_name, name_w);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddText(heading, size, ImVec2(at.x, std::round(at.y + (export_h - size) * 0.5f)), U(ThemeRole::text),
              name.c_str());
  // Covers the clipped name as drawn, not the full width set aside for it.
  SetRect(out.title, at, ImVec2(at.x + heading->CalcTextSizeA(size, FLT_MAX, 0, name.c_str()).x, at.y + export_h));
  ImGui::SetCursorScreenPos(ImVec2(at.x + w - export_w, at.y));
  // The trailing spaces widen the centred label, which moves the word to the left and leaves room
  // for the triangle. export_w was measured without them.
  const bool open_export = EssentialViewDetail::FlatButton(
      "##export", "Export   ", ImVec2(export_w, export_h), U(ThemeRole::field_bg), U(ThemeRole::text),
      U(ThemeRole::field_border), px(6), true, &out.export_button);
  // The small downward triangle after the label.
  const float tx = out.export_button.x1 - px(8) - px(6), ty = (out.export_button.y0 + out.export_button.y1) * 0.5f;
  dl->AddTriangleFilled(ImVec2(tx - px(3), ty - px(2)), ImVec2(tx + px(3), ty - px(2)), ImVec2(tx, ty + px(2)),
                        U(ThemeRole::text_secondary));
  Tip("Export the notes and drawings");
  if (open_export) ImGui::OpenPopup("##essential_export");
  if (ImGui::BeginPopup("##essential_export")) {
    // Set on each frame the popup is open, so the output tells its current state and not just the
    // opening click.
    out.export_menu_open = true;
    for (int i = 0; i < 3; ++i) {
      const auto& e = m.exports[static_cast<std::size_t>(i)];
      if (ImGui::MenuItem(e.label.c_str(), nullptr, false, e.enabled)) out.export_index = i;
      SessionUiRect r;
      SessionUiLastItemRect(r);
      // Disabled entries are recorded too, with their enabled flag, so the list matches what the
      // popup shows. The rectangle is read before Tip, while the menu item is still the last item.
      out.export_items.push_back({e.label, {e.enabled, r}});
      if (!e.enabled) Tip(e.tooltip.c_str());
    }
    ImGui::EndPopup();
  }
  // The button was placed by hand at the right edge, so the cursor is put back to the left, below
  // the taller of name and button.
  ImGui::SetCursorScreenPos(ImVec2(at.x, at.y + export_h + px(2)));
  SetRect(out.head, at, ImVec2(at.x + w, at.y + export_h));
  if (!m.context_line.empty()) TextAt(nullptr, 0.9f, ThemeRole::text_muted, m.context_line, true);
  if (!m.tracker_line.empty()) {
    TextAt(nullptr, 0.85f, m.tracker_highlight ? ThemeRole::warning_text : ThemeRole::text_muted, m.tracker_line);
    Tip(m.tracker_tooltip.c_str());
  }
  ImGui::Dummy(ImVec2(1, px(4)));
}

void DrawNotes(const EssentialInspectorModel& m, EssentialInspectorOutput& out, float s) {
  const auto px = [s](float n) { return EssentialPx(n, s); };
  TextAt(m.heading_font, 1.15f, ThemeRole::text, "Notes");
  // Without a shot the section ends here, so no field, guest notes or paint-overs are drawn and
  // their outputs keep their initial values.
  if (!m.has_shot) {
    TextAt(nullptr, 0.9f, ThemeRole::text_muted, "No shot on screen.");
    return;
  }
  if (m.has_range) {
    ImGui::PushStyleColor(ImGuiCol_Text, ThemeVec4(ThemeRole::accent));
    // Sized to its text, so that only the label reacts to clicks and not the rest of the line.
    if (ImGui::Selectable(m.range_label.c_str(), false, 0, ImGui::CalcTextSize(m.range_label.c_str())))
      out.range_play = true;
    ImGui::PopStyleColor();
    Tip("Play this passage in a loop");
  }
  const float w = std::max(1.0f, ImGui::GetContentRegionAvail().x);
  const float line_h = ImGui::GetTextLineHeight();
  // Five text lines plus the frame padding above and below.
  const float field_h = std::round(line_h * 5 + ImGui::GetStyle().FramePadding.y * 2);
  if (m.notes_text) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // The buffer is the string's own storage: its capacity plus one for the terminator. When
    // typing needs more, ImGui calls GrowNoteText, so the string must stay alive and must not be
    // changed elsewhere during this call.
    out.note_changed = ImGui::InputTextMultiline("##essential_notes", m.notes_text->data(), m.notes_text->capacity() + 1,
                                                 ImVec2(w, field_h),
                                                 ImGuiInputTextFlags_AllowTabInput | ImGuiInputTextFlags_CallbackResize,
                                                 &GrowNoteText, m.notes_text);
    // These queries and the rectangles after them describe the text field, so no other item may be
    // submitted in between.
    out.note_edit_began = ImGui::IsItemActivated();
    out.note_edit_ended = ImGui::IsItemDeactivated();
    SessionUiLastItemRect(out.notes);
    out.note_drop = NoteDropRectOfLastItem();
    int lines = 1;
    for (const char c : *m.notes_text) lines += c == '\n';
    out.notes_lines = lines;
    // Worked out from the line count. With 16 pixel lines and a padding of 3 the field is 86 high
    // and the limit is 80.5: five lines take 80 and fit, six take 96 and scroll. The half pixel
    // absorbs the rounding of the height.
    out.notes_scrollbar = lines * line_h > field_h - ImGui::GetStyle().FramePadding.y * 2 + 0.5f;
    // The hint is only painted over the empty field and is never part of the note. It disappears
    // as soon as the field is active.
    if (m.notes_text->empty() && !ImGui::IsItemActive())
      ImGui::GetWindowDrawList()->AddText(
          ImVec2(at.x + ImGui::GetStyle().FramePadding.x, at.y + ImGui::GetStyle().FramePadding.y),
          U(ThemeRole::text_muted), "Write notes here...");
    if (m.dictation_strip) m.dictation_strip(w);
    DrawNoteAttachmentRow(m.note_tiles, m.note_refusal, s, out.note_row, w, true);
    out.note_images = out.note_row.imageRects;
    out.note_image_crosses = out.note_row.crossRects;
  }
  for (const auto& [author, text] : m.guest_notes) {
    const ImVec2 a = ImGui::GetCursorScreenPos();
    TextAt(nullptr, 0.9f, ThemeRole::text, (author.empty() ? std::string("Guest") : author) + ": " + text, true);
    SessionUiRect r;
    // Takes the full column width and the bottom edge of the text just drawn, so a wrapped note is
    // covered to its last line.
    SetRect(r, a, ImVec2(a.x + w, ImGui::GetItemRectMax().y));
    out.guest_notes.push_back(r);
  }
  // Paint-overs.
  ImGui::Dummy(ImVec2(1, px(4)));
  TextAt(nullptr, 0.9f, ThemeRole::text_secondary, m.paint_overs_text);
  // A 16:9 tile, 112 x 63 at scale 1, and narrower when the column is.
  const float tile_w = std::round(std::min(w, px(112))), tile_h = std::round(tile_w * 9.0f / 16.0f);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  for (std::size_t i = 0; i < m.paint_overs.size(); ++i) {
    const auto& p = m.paint_overs[i];
    // The tiles share their widget names, so the index keeps their identities and stored press
    // states apart.
    ImGui::PushID(static_cast<int>(i));
    const ImVec2 a = ImGui::GetCursorScreenPos();
    // One button takes the tile's clicks; the delete cross in its top-right
    // corner is the part of it that deletes.
    const float d = px(16);
    const ImVec2 c0(a.x + tile_w - d - px(2), a.y + px(2)), c1(c0.x + d, c0.y + d);
    // Spans the whole column, so a click on the label beside the picture also goes to the frame.
    const bool clicked = ImGui::InvisibleButton("##paint_over", ImVec2(w, tile_h + px(4)));
    SessionUiRect r;
    SessionUiLastItemRect(r);
    out.paint_overs.push_back(r);
    const auto inside = [&](ImVec2 m) { return m.x >= c0.x && m.x < c1.x && m.y >= c0.y && m.y < c1.y; };
    const bool on_cross = inside(ImGui::GetIO().MousePos);
    const bool del_hovered = ImGui::IsItemHovered() && on_cross;
    // Where the press began decides, in the tile as it was then: the column
    // may scroll the pressed tile into view before the release.
    ImGuiStorage* store = ImGui::GetStateStorage();
    const ImGuiID pressed_on_cross = ImGui::GetID("##cross_pressed");
    if (ImGui::IsItemActivated()) store->SetBool(pressed_on_cross, on_cross);
    // The same frame number goes to one of two outputs: the delete request if the press began on
    // the cross, the jump request otherwise.
    if (clicked) (store->GetBool(pressed_on_cross) ? out.paint_over_delete : out.paint_over_frame) = p.frame;
    SessionUiRect cr;
    SetRect(cr, c0, c1);
    out.paint_over_crosses.push_back(cr);
    ++out.paint_over_crosses_shown;
    // The cross belongs to the same button, so it is excluded here to keep the two tooltips from
    // competing.
    const bool tile_hovered = ImGui::IsItemHovered() && !on_cross;
    EssentialViewDetail::DrawFittedImage(dl, a, ImVec2(a.x + tile_w, a.y + tile_h), p.texture, p.aspect, nullptr,
                                         px(4));
    dl->AddText(ImVec2(a.x + tile_w + px(8), a.y + (tile_h - line_h) * 0.5f), U(ThemeRole::text), p.label.c_str());
    const ImVec2 cc(c0.x + d * 0.5f, c0.y + d * 0.5f);
    dl->AddCircleFilled(cc, d * 0.5f, U(del_hovered ? ThemeRole::field_bg_hovered : ThemeRole::field_bg));
    const float k = d * 0.22f;
    dl->AddLine(ImVec2(cc.x - k, cc.y - k), ImVec2(cc.x + k, cc.y + k), U(ThemeRole::text), std::max(1.0f, s));
    dl->AddLine(ImVec2(cc.x - k, cc.y + k), ImVec2(cc.x + k, cc.y - k), U(ThemeRole::text), std::max(1.0f, s));
    if (del_hovered)
      ImGui::SetTooltip("Delete This Paint-Over");
    else if (tile_hovered)
      ImGui::SetTooltip("Go to frame %d", p.frame);
    // The cursor is set by hand so that the spacing to the next tile follows from the tile's
    // height alone, whatever was drawn over it.
    ImGui::SetCursorScreenPos(ImVec2(a.x, a.y + tile_h + px(4) + ImGui::GetStyle().ItemSpacing.y));
    ImGui::PopID();
  }
}

void DrawColour(const EssentialInspectorModel& m, EssentialInspectorOutput& out, float s) {
  const auto px = [s](float n) { return EssentialPx(n, s); };
  if (FoldHeader("##color_head", "Color correction", m.color_open, m.heading_font, s, out.color_head))
    out.color_toggled = true;
  // A folded section still reports its header; the controls below are neither drawn nor recorded.
  if (!m.color_open) return;
  const float w = std::max(1.0f, ImGui::GetContentRegionAvail().x);
  // "Image" with "Reset" on its right.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float reset_w = ImGui::CalcTextSize("Reset").x + 2 * px(10), h = ImGui::GetFrameHeight();
  ImGui::GetWindowDrawList()->AddText(ImVec2(at.x, at.y + (h - ImGui::GetTextLineHeight()) * 0.5f),
                                      U(ThemeRole::text_secondary), "Image");
  ImGui::SetCursorScreenPos(ImVec2(at.x + w - reset_w, at.y));
  // Drawn but disabled for someone who may not grade. It only raises a flag; the values change in
  // the model, not here.
  if (EssentialViewDetail::FlatButton("##reset", "Reset", ImVec2(reset_w, h), U(ThemeRole::field_bg),
                                      U(ThemeRole::text), U(ThemeRole::field_border), px(6), m.may_grade, &out.reset_rect))
    out.reset = true;
  Tip("Reset All Grading");
  ImGui::SetCursorScreenPos(ImVec2(at.x, at.y + h + ImGui::GetStyle().ItemSpacing.y));
  // Channel buttons.
  const float gap = px(4);
  // Rounded down so that six buttons and five gaps never exceed the column. At 260 pixels with
  // gaps of 4 each button is 40 wide.
  const float cw = std::floor((w - gap * 5) / 6);
  for (int i = 0; i < 6; ++i) {
    ImGui::PushID(i);
    if (i > 0) ImGui::SameLine(0, gap);
    const bool lit = m.channel == i;
    // The channel buttons stay enabled without the right to grade, unlike the reset button, the
    // sliders and the colour space list.
    if (EssentialViewDetail::FlatButton("##ch", kCh[i], ImVec2(cw, h), U(lit ? ThemeRole::primary_bg : ThemeRole::field_bg),
                                        U(lit ? ThemeRole::primary_fg : kInk[i]),
                                        U(lit ? ThemeRole::transparent : ThemeRole::field_border), px(6), true,
                                        &out.channels[static_cast<std::size_t>(i)]))
      out.channel = i;
    ImGui::PopID();
  }
  // Sliders.
  const float values[5] = {m.exposure, m.gamma, m.red, m.green, m.blue};
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(px(4), px(1)));
  for (int i = 0; i < 5; ++i) {
    const SliderRow& row = kSliders[i];
    ImGui::PushID(i);
    char val[32];
    std::snprintf(val, sizeof val, row.format, values[i]);
    const ImVec2 la = ImGui::GetCursorScreenPos();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddText(la, U(row.label_role), row.label);
    dl->AddText(ImVec2(la.x + w - ImGui::CalcTextSize(val).x, la.y), U(ThemeRole::text_secondary), val);
    ImGui::Dummy(ImVec2(w, ImGui::GetTextLineHeight()));
    float v = values[i];
    ImGui::SetNextItemWidth(w);
    ImGui::PushStyleColor(ImGuiCol_SliderGrab, ThemeVec4(row.slider_role));
    ImGui::PushStyleColor(ImGuiCol_SliderGrabActive, ThemeVec4(row.slider_role));
    if (!m.may_grade) ImGui::BeginDisabled();
    // The slider works on a local copy and reports index and value; the model stays as it was.
    // Ctrl+Click lets a typed value leave the range, so it is clamped: 9 for exposure is reported
    // as 5. The format is empty because the value is already drawn above the slider.
    if (ImGui::SliderFloat("##v", &v, row.lo, row.hi, "")) out.grade_edits.push_back({i, std::clamp(v, row.lo, row.hi)});
    if (!m.may_grade) ImGui::EndDisabled();
    ImGui::PopStyleColor(2);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s (Ctrl+Click to type a value)", row.label);
    ImGui::PopID();
  }
  ImGui::PopStyleVar();
  // Colour space.
  const ImVec2 ca = ImGui::GetCursorScreenPos();
  ImGui::GetWindowDrawList()->AddText(ca, U(ThemeRole::text_secondary), "Color space");
  if (m.space_by_hand) {
    const float bw = ImGui::CalcTextSize("Set by hand").x;
    ImGui::GetWindowDrawList()->AddText(ImVec2(ca.x + w - bw, ca.y), U(ThemeRole::accent), "Set by hand");
    // The words are painted through the draw list, so an invisible item of the same size is laid
    // over them to carry the tooltip. The cursor then returns to the line start and the full-width
    // Dummy below takes up the line.
    ImGui::SetCursorScreenPos(ImVec2(ca.x + w - bw, ca.y));
    ImGui::Dummy(ImVec2(bw, ImGui::GetTextLineHeight()));
    Tip("Chosen by hand: kept on every load of this shot. Auto follows the file again.");
    ImGui::SetCursorScreenPos(ca);
  }
  ImGui::Dummy(ImVec2(w, ImGui::GetTextLineHeight()));
  const std::string auto_item = "Auto (detected: " + m.detected_space + ")";
  // The chosen index may not fit the current list, so it is checked before use; out of range, the
  // preview falls back to the Auto text.
  const bool valid = m.input_space >= 0 && static_cast<std::size_t>(m.input_space) < m.input_spaces.size();
  const std::string preview = m.space_by_hand && valid ? m.input_spaces[static_cast<std::size_t>(m.input_space)] : auto_item;
  ImGui::SetNextItemWidth(w);
  if (!m.may_grade) ImGui::BeginDisabled();
  if (ImGui::BeginCombo("##essential_color_space", preview.c_str())) {
    // -1 stands for Auto here; other values are positions in m.input_spaces.
    if (ImGui::Selectable(auto_item.c_str(), !m.space_by_hand)) out.color_space = -1;
    for (std::size_t i = 0; i < m.input_spaces.size(); ++i)
      if (ImGui::Selectable(m.input_spaces[i].c_str(), m.space_by_hand && static_cast<int>(i) == m.input_space))
        out.color_space = static_cast<int>(i);
    ImGui::EndCombo();
  }
  if (!m.may_grade) ImGui::EndDisabled();
  SessionUiLastItemRect(out.color_space_rect);
  Tip(m.may_grade ? "The input color space of the shot (Complete: Color & Image > Color Space)"
                  : "Only the pilot of the session changes the grade");
}

// Draws the card for reviewing together. The signed-in and signed-out buttons both set
// start_online_review, so the caller has to tell the two cases apart; only the place and look of
// the button differ.
void DrawSession(const EssentialInspectorModel& m, EssentialInspectorOutput& out, float s) {
  const auto px = [s](float n) { return EssentialPx(n, s); };
  const float w = std::max(1.0f, ImGui::GetContentRegionAvail().x);
  ImGui::PushID("##essential_session");
  ImGui::PushStyleColor(ImGuiCol_ChildBg, ThemeVec4(ThemeRole::field_bg));
  ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, px(8));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(px(10), px(10)));
  ImGui::BeginChild("##essential_session", ImVec2(w, 0), true,
                    ImGuiWindowFlags_AlwaysUseWindowPadding | ImGuiWindowFlags_AlwaysAutoResize |
                        ImGuiWindowFlags_NoScrollbar);
  const float iw = std::max(1.0f, ImGui::GetContentRegionAvail().x);
  if (m.signed_in) {
    if (EssentialViewDetail::FlatButton("##start_online", "Start Online Review##essential", ImVec2(iw, px(32)),
                                        U(ThemeRole::primary_bg), U(ThemeRole::primary_fg), U(ThemeRole::transparent),
                                        px(8), true))
      out.start_online_review = true;
  } else {
    TextAt(m.heading_font, 1.05f, ThemeRole::text, "Review together");
  }
  TextAt(nullptr, 0.9f, ThemeRole::text_muted, "Guests follow your picture live, in a browser or in Vestrel Review.",
         true);
  const float h = ImGui::GetFrameHeight();
  if (!m.signed_in &&
      EssentialViewDetail::FlatButton("##sign_in", "Online Review: Sign In...##essential", ImVec2(iw, h),
                                      U(ThemeRole::field_bg), U(ThemeRole::text), U(ThemeRole::field_border), px(6),
                                      true))
    out.start_online_review = true;
  // Two equal buttons with a gap of 6: an inner width of 200 gives 97 each. Rounding down keeps
  // the second one inside the card.
  const float half = std::floor((iw - px(6)) / 2);
  if (EssentialViewDetail::FlatButton("##start_session", "Start Session", ImVec2(half, h), U(ThemeRole::field_bg),
                                      U(ThemeRole::text), U(ThemeRole::field_border), px(6), true,
                                      &out.start_session_rect))
    out.start_session = true;
  ImGui::SameLine(0, px(6));
  if (EssentialViewDetail::FlatButton("##join", "Join...", ImVec2(half, h), U(ThemeRole::field_bg), U(ThemeRole::text),
                                      U(ThemeRole::field_border), px(6), true, &out.join_rect))
    out.join = true;
  // ImGui requires EndChild whatever BeginChild returned. The pops after it must match the two
  // style variables and one colour pushed above.
  ImGui::EndChild();
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor();
  ImGui::PopID();
}

}  // namespace

EssentialInspectorOutput DrawEssentialInspector(const EssentialInspectorModel& m) {
  EssentialInspectorOutput out;
  // A scale that is not above zero counts as 1, and the sections receive this corrected value.
  const float s = m.scale > 0 ? m.scale : 1.0f;
  const auto px = [s](float n) { return EssentialPx(n, s); };
  ImGui::PushID("##essential_inspector");
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  // The sections scroll together inside this child. The size is kept at one pixel or more because
  // ImGui reads zero and negative sizes as relative to the space left.
  ImGui::BeginChild("##essential_scroll", ImVec2(std::max(1.0f, avail.x), std::max(1.0f, avail.y)), false);
  {
    const ImVec2 a = ImGui::GetWindowPos(), z = ImGui::GetWindowSize();
    SetRect(out.scroll, a, ImVec2(a.x + z.x, a.y + z.y));
  }
  DrawHeader(m, out, s);
  DrawNotes(m, out, s);
  ImGui::Dummy(ImVec2(1, px(6)));
  // The shortened title is stored, so the record reports what is on screen and not the full title.
  out.earlier_title = EssentialEarlierTitle(m.earlier_title);
  if (FoldHeader("##earlier_head", out.earlier_title, m.earlier_open, m.heading_font, s, out.earlier_head))
    out.earlier_toggled = true;
  // While folded, the body is not called and the earlier lists stay empty, but the header is still
  // recorded.
  if (m.earlier_open) {
    out.earlier_body = DrawEarlierNotesBody(m.earlier, std::max(1.0f, ImGui::GetContentRegionAvail().x));
    const EarlierNotesViewOutput& b = out.earlier_body;
    out.earlier_status_line = b.message;
    out.earlier_cards = b.card_rects;
    out.earlier_thumbs = b.thumb_rects;
    // Only replies that were drawn are passed on, and the same goes for the fix tags below, so
    // these lists hold no null entries in the record.
    for (const SessionUiRect& r : b.replies_rects)
      if (r.drawn) out.earlier_replies.push_back(r);
    for (const SessionUiRect& r : b.fixed_rects)
      if (r.drawn) out.earlier_fix_tags.push_back(r);
    out.earlier_replies_shown = b.replies_drawn;
    out.earlier_show_older = b.show_older_rect;
    out.earlier_try_again = b.try_again_rect;
  }
  // Publish row.
  ImGui::Dummy(ImVec2(1, px(6)));
  {
    const float w = std::max(1.0f, ImGui::GetContentRegionAvail().x);
    if (!m.link_badge.empty()) {
      const ImVec2 a = ImGui::GetCursorScreenPos();
      TextAt(nullptr, 0.85f, ThemeRole::text_secondary, m.link_badge);
      SetRect(out.link_pill_rect, a, ImGui::GetItemRectMax());
      out.link_pill = m.link_badge;
      // Keeps the publish button on the badge's line, where it takes the width that remains.
      ImGui::SameLine();
    }
    out.publish_label = m.publish_label;
    // The identity comes from the fixed "##publish_n" and not from the label, so a label that
    // changes between press and release does not lose the click.
    if (EssentialViewDetail::FlatButton("##publish_n", m.publish_label.c_str(),
                                        ImVec2(std::max(1.0f, ImGui::GetContentRegionAvail().x), px(32)),
                                        U(ThemeRole::primary_bg), U(ThemeRole::primary_fg), U(ThemeRole::transparent),
                                        px(8), m.publish_enabled, &out.publish))
      out.publish_clicked = true;
    Tip(m.publish_tooltip.c_str());
    (void)w;
  }
  ImGui::Dummy(ImVec2(1, px(6)));
  DrawColour(m, out, s);
  ImGui::Dummy(ImVec2(1, px(8)));
  DrawSession(m, out, s);
  {
    // Adds a little room below the last card and records it, so the end of the scrolled content
    // can be located.
    const ImVec2 a = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(std::max(1.0f, ImGui::GetContentRegionAvail().x), px(8)));
    SetRect(out.footer, a, ImGui::GetItemRectMax());
  }
  ImGui::EndChild();
  ImGui::PopID();
  return out;
}

// Builds the status record of one frame. Rectangles that were not drawn become null, while flags,
// counts and texts are written as they are. raised_hand does not come from the output; it is
// passed through from the caller.
json EssentialInspectorRecord(const EssentialInspectorOutput& o, const json& raised_hand) {
  const auto R = EssentialRectJson;
  const auto L = EssentialRectsJson;
  json channels = json::array();
  for (const SessionUiRect& r : o.channels) channels.push_back(R(r));
  json earlier = nullptr;
  // The header is drawn even when folded, so null means that the section was not drawn at all; a
  // folded section gives an object with empty lists.
  if (o.earlier_head.drawn)
    earlier = {{"head", R(o.earlier_head)},
               {"title", o.earlier_title},
               {"status_line", o.earlier_status_line},
               {"cards", L(o.earlier_cards)},
               {"thumbs", L(o.earlier_thumbs)},
               {"replies", L(o.earlier_replies)},
               {"replies_shown", o.earlier_replies_shown},
               {"fix_tags", L(o.earlier_fix_tags)},
               {"show_older", R(o.earlier_show_older)},
               {"try_again", R(o.earlier_try_again)}};
  return {{"title", R(o.title)},
          {"export", R(o.export_button)},
          {"export_menu_open", o.export_menu_open},
          {"link_pill", o.link_pill},
          {"link_pill_rect", R(o.link_pill_rect)},
          {"link_badge", o.link_badge},
          {"link_badge_rect", R(o.link_badge_rect)},
          {"publish", R(o.publish)},
          {"publish_label", o.publish_label},
          {"notes", R(o.notes)},
          {"notes_lines", o.notes_lines},
          {"notes_scrollbar", o.notes_scrollbar},
          {"note_images", L(o.note_images)},
          {"note_image_crosses", L(o.note_image_crosses)},
          {"guest_notes", L(o.guest_notes)},
          {"guest_note_images", L(o.guest_note_images)},
          {"paint_overs", L(o.paint_overs)},
          {"paint_over_crosses", L(o.paint_over_crosses)},
          {"paint_over_crosses_shown", o.paint_over_crosses_shown},
          {"color_head", R(o.color_head)},
          {"channels", channels},
          {"color_space", R(o.color_space_rect)},
          {"reset", R(o.reset_rect)},
          {"start_session", R(o.start_session_rect)},
          {"join", R(o.join_rect)},
          {"end_session", R(o.end_session)},
          {"chat", R(o.chat)},
          {"mic", R(o.mic)},
          {"hand", R(o.hand)},
          {"invite", R(o.invite)},
          {"give_control", L(o.give_control)},
          {"avatars", L(o.avatars)},
          {"avatar_ids", o.avatar_ids},
          {"avatars_more", R(o.avatars_more)},
          {"avatars_overflow", o.avatars_overflow},
          {"avatar_menu", nullptr},
          {"raised_hand", raised_hand},
          {"footer", R(o.footer)},
          {"scroll", R(o.scroll)},
          {"earlier", earlier}};
}
