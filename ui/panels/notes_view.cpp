/*
 * Draws the skinned notes panel and holds the text and thumbnail helpers that go with it.
 * DrawNotesView lays out the header, the tracker row and a scrolling list, which it fills with
 * NotesCard for playlist rows and NotesOff for clips outside the playlist. A card's height is
 * known just after its content has been placed, so content and frame go to separate draw channels
 * that are merged at the end. Items are positioned in absolute screen coordinates, and a closing
 * Dummy tells the layout how much room was used. User actions come back as rows, frames and keys
 * in NotesViewOutput, while note text is edited through the card's pointer and the fold's state is
 * kept in NotesViewState.
 */
#include "ui/panels/notes_view.h"

#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "ui/panels/notes_tracker_line.h"
#include "ui/shell/host_popups.h"
#include "ui/shell/skin_pills.h"
#include "ui/shell/theme_palette.h"
#include "ui/shell/wrapped_text_view.h"

namespace {

// Takes a theme role by number, so the plain numbers used below must stay in step with the values
// of ThemeRole: renumbering that enum would change colours here without a compile error.
ImU32 R(int role) { return ThemeU32(static_cast<ThemeRole>(role)); }
ImVec4 RV(int role) { return ImGui::ColorConvertU32ToFloat4(R(role)); }

// Scales a design measure and rounds it to whole pixels, which keeps edges sharp. At a scale of
// 1.25 a 10 becomes 12.5 and then 13, so a sum of rounded parts can differ from the rounded sum.
struct Px {
  float s;
  float operator()(float k) const { return std::round(k * s); }
};

const char* const kStatusWords[3] = {"Pending", "Approved", "Not Approved"};

void KeepRect(SessionUiRect& r, ImVec2 a, ImVec2 b) { r = {a.x, a.y, b.x, b.y, true}; }

// Measures without wrapping; a null font stands for the current one, so callers can pass the
// model's optional fonts straight through.
ImVec2 TextSizeAt(ImFont* font, float size, const std::string& text) {
  ImFont* f = font ? font : ImGui::GetFont();
  return f->CalcTextSizeA(size, FLT_MAX, 0.0f, text.c_str());
}

// Points down when open and right when closed. `a` is half the length of the triangle's base.
void Triangle(ImDrawList* dl, ImVec2 c, float a, bool open, ImU32 colour) {
  if (open)
    dl->AddTriangleFilled(ImVec2(c.x - a, c.y - a / 2), ImVec2(c.x + a, c.y - a / 2), ImVec2(c.x, c.y + 0.7f * a),
                          colour);
  else
    dl->AddTriangleFilled(ImVec2(c.x - a / 2, c.y - a), ImVec2(c.x - a / 2, c.y + a), ImVec2(c.x + 0.7f * a, c.y),
                          colour);
}

// Walks the four sides in turn and starts the pattern afresh at each corner. A side of 10 with a
// dash of 4 gets strokes from 0 to 4 and from 8 to 10, the last one cut at the corner.
void DashedRect(ImDrawList* dl, ImVec2 a, ImVec2 b, ImU32 colour, float thickness, float dash) {
  auto line = [&](ImVec2 p, ImVec2 q) {
    const float len = std::hypot(q.x - p.x, q.y - p.y);
    // A side without length has no direction, and going on would divide by zero.
    if (len <= 0) return;
    const ImVec2 d((q.x - p.x) / len, (q.y - p.y) / len);
    for (float t = 0; t < len; t += 2 * dash) {
      const float e = std::min(len, t + dash);
      dl->AddLine(ImVec2(p.x + d.x * t, p.y + d.y * t), ImVec2(p.x + d.x * e, p.y + d.y * e), colour, thickness);
    }
  };
  line(a, ImVec2(b.x, a.y));
  line(ImVec2(b.x, a.y), b);
  line(b, ImVec2(a.x, b.y));
  line(ImVec2(a.x, b.y), a);
}

}  // namespace

// Maps the pointer's position across the thumbnail to a frame. With 100 frames the middle gives
// 50, and the right edge gives 100, clamped to 99. Away from the picture the middle frame stands
// for the clip. Zero or fewer frames give frame 0 with `scrubbing` clear, and callers rely on that
// when they divide by the frame count.
int32_t NotesThumbFrame(int32_t thumb_frames, bool inside, float pointer_x, float left, float width, bool* scrubbing) {
  if (scrubbing) *scrubbing = false;
  if (thumb_frames < 1) return 0;
  if (inside && width > 0) {
    if (scrubbing) *scrubbing = true;
    const float t = std::clamp((pointer_x - left) / width, 0.0f, 1.0f);
    return std::clamp(static_cast<int32_t>(static_cast<float>(thumb_frames) * t), 0, thumb_frames - 1);
  }
  return std::min(thumb_frames / 2, thumb_frames - 1);
}

int32_t NotesFieldLines(float text_height, float line_height) {
  // The 0.01 absorbs rounding in the measured height: 85.1 over lines of 17 is 5.006, which would
  // otherwise round up to 6 lines. The result is kept between 3 and 12.
  const int32_t lines = static_cast<int32_t>(std::ceil(text_height / std::max(line_height, 1.0f) - 0.01f));
  return std::clamp(lines, 3, 12);
}

std::string NotesOffFoldText(int32_t hidden) {
  return "Notes of " + std::to_string(hidden) + (hidden == 1 ? " shot" : " shots") + " not in this playlist";
}

namespace {

// Ends with "drawing at" or "drawings at" when there are drawings, ready for the numbers that
// NotesOffLine or NotesOff puts after it.
std::string OffHeading(const NotesOffView& off) {
  std::string s = "Not in the playlist: " + off.name + (off.on_track_b ? " (track B)" : "");
  if (!off.drawings.empty()) s += std::string(" \xC2\xB7 ") + (off.drawings.size() == 1 ? "drawing at" : "drawings at");
  return s;
}

// Gives what goes before item i of n: three numbers read " 12, 40 and 77", and two read " 12 and
// 40".
const char* Separator(size_t i, size_t n) { return i == 0 ? " " : (i + 1 == n ? " and " : ", "); }

}  // namespace

std::string NotesOffLine(const NotesOffView& off) {
  std::string s = OffHeading(off);
  for (size_t i = 0; i < off.drawings.size(); ++i)
    s += Separator(i, off.drawings.size()) + std::to_string(off.drawings[i].second);
  return s;
}

namespace NotesViewDetail {

// Draws the text on one line and shortens it with "..." when it would pass `right`. Nothing is
// drawn if there is no room at all. When not even the dots fit, the loop ends with an empty string
// and the dots are still drawn.
void TextClipped(ImDrawList* dl, ImFont* font, float size, uint32_t colour, const std::string& text, float x, float y,
                 float right) {
  if (x >= right || text.empty()) return;
  ImFont* f = font ? font : ImGui::GetFont();
  const ImVec2 at(std::round(x), std::round(y));
  if (TextSizeAt(f, size, text).x <= right - x) {
    dl->AddText(f, size, at, colour, text.c_str());
    return;
  }
  std::string cut = text;
  while (!cut.empty()) {
    size_t n = cut.size() - 1;
    while (n > 0 && (static_cast<unsigned char>(cut[n]) & 0xC0) == 0x80) --n;
    cut.resize(n);
    if (TextSizeAt(f, size, cut + "...").x <= right - x) break;
  }
  dl->AddText(f, size, at, colour, (cut + "...").c_str());
}

// Places one card from top to bottom: heading, link line, note field, guest notes, images,
// drawings, earlier notes. `bottom` carries the lower edge from one section to the next, so a new
// section has to start from it and then move it on. The row's per-card lists in `out` get one
// entry each, including for parts that are not drawn.
void NotesCard(const NotesCardView& card, const NotesViewModel& model, const NotesViewHooks& hooks,
               NotesViewOutput& out) {
  const float s = model.scale;
  const Px px{s};
  const float pad = px(12), gap = px(10);
  ImGui::PushID(card.row);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // Content is drawn in channel 1 and the frame later in channel 0, which lies beneath it. ImGui
  // does not nest splits on one draw list, so code called before ChannelsMerge, hooks included,
  // must not split this list again.
  dl->ChannelsSplit(2);
  dl->ChannelsSetCurrent(1);
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  const float w = std::max(ImGui::GetContentRegionAvail().x, px(120));
  const float iw = w - 2 * pad;
  out.rows.push_back(card.row);
  out.paint_rects.emplace_back();
  out.cross_rects.emplace_back();
  out.paint_labels.emplace_back();
  ImFont* label_font = model.label_font ? model.label_font : ImGui::GetFont();
  const ImGuiIO& io = ImGui::GetIO();

  // Heading.
  const float hx = pos.x + pad, hy = pos.y + pad, hh = px(45);
  ImGui::SetCursorScreenPos(ImVec2(hx, hy));
  ImGui::SetItemAllowOverlap();
  // InvisibleButton does not accept a zero size, hence the least width of 1 on a very narrow card.
  ImGui::InvisibleButton("##shot", ImVec2(std::max(iw, 1.0f), hh));
  ImGui::SetItemAllowOverlap();
  // A click on the heading makes the shot the one in play.
  if (ImGui::IsItemClicked(0) || (ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(0))) out.open_row = card.row;
  out.header_rects.emplace_back();
  SessionUiLastItemRect(out.header_rects.back());
  const ImVec2 index_size = TextSizeAt(label_font, pad, card.index_label);
  dl->AddText(label_font, pad, ImVec2(hx, std::round(hy + (hh - index_size.y) / 2)), R(card.current ? 11 : 9),
              card.index_label.c_str());
  // Reserves at least the width of "00", so thumbnails line up below each other for labels of one
  // or two digits; a longer label pushes its own thumbnail to the right.
  const float tx = hx + std::max(TextSizeAt(label_font, pad, "00").x, index_size.x) + gap;
  const ImVec2 t0(tx, hy), t1(tx + px(80), hy + hh);
  const bool hovered_window = ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows);
  const bool inside = hovered_window && ImGui::IsMouseHoveringRect(t0, t1);
  bool scrubbing = false;
  const int32_t f = NotesThumbFrame(card.thumb_frames, inside, io.MousePos.x, t0.x, t1.x - t0.x, &scrubbing);
  const uint64_t tex = hooks.row_thumb ? hooks.row_thumb(card.row, f) : 0;
  out.thumb_rects.emplace_back();
  KeepRect(out.thumb_rects.back(), t0, t1);
  out.thumb_frames.push_back(f);
  if (tex != 0)
    dl->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(tex)), t0, t1);
  else
    dl->AddRectFilled(t0, t1, R(133), px(4));
  // `scrubbing` is set just when there is at least one frame, so the division by thumb_frames
  // below cannot be by zero.
  if (scrubbing) {
    dl->AddRectFilled(ImVec2(t0.x, t1.y - px(2)), t1, R(134));
    dl->AddRectFilled(ImVec2(t0.x, t1.y - px(2)),
                      ImVec2(t0.x + (t1.x - t0.x) * static_cast<float>(f) / static_cast<float>(card.thumb_frames), t1.y),
                      R(135));
  }

  // Status pill and its popup.
  const float ps = std::round(pad * 0.8f);
  const float nw = TextSizeAt(nullptr, pad, "Not Approved").x;
  // Sized for the longest status word, so the pill keeps its width and place when the status
  // changes. At scale 1 that is the word's width plus 10 + 4 + 6 + 7 + 20 = 47 pixels.
  const float pw = std::round(nw + ps + px(4) + px(6) + px(7) + 2 * gap), ph = px(26);
  const ImVec2 p0(std::round(hx + iw - pw), std::round(hy + (hh - ph) / 2));
  ImGui::SetCursorScreenPos(p0);
  const bool pill_clicked = ImGui::InvisibleButton("##status_pill", ImVec2(pw, ph));
  const bool pill_hovered = ImGui::IsItemHovered();
  out.pill_rects.emplace_back();
  SessionUiLastItemRect(out.pill_rects.back());
  // A status outside 0 to 2 is treated as "Pending", which keeps it a valid index into the words.
  const int32_t status = card.status >= 0 && card.status <= 2 ? card.status : 0;
  if (pill_clicked) {
    // The position applies to the next window begun. The tooltip below is skipped once the popup
    // is open; otherwise it could take the position meant for the popup.
    ImGui::SetNextWindowPos(ImVec2(p0.x, p0.y + ph + px(2)));
    ImGui::OpenPopup("StatusPopupNotes");
  }
  if (pill_hovered && !ImGui::IsPopupOpen("StatusPopupNotes")) SetTooltipInHost("%s", kStatusWords[status]);
  DrawSkinStatusPill(dl, p0, ImVec2(p0.x + pw, p0.y + ph), status, pill_hovered, ImGui::GetFont(), pad, s);
  if (BeginPopupInHost("StatusPopupNotes")) {
    out.status_popup_row = card.row;
    out.status_popup_items.clear();
    // If the hook returns true it has drawn its own entries and status_popup_items stays empty. In
    // the standard list, picking the current status reports no change.
    if (!(hooks.studio_status_items && hooks.studio_status_items(card.row))) {
      for (int i = 0; i < 3; ++i) {
        if (ImGui::Selectable(kStatusWords[i], i == status) && i != status) {
          out.status_row = card.row;
          out.status_value = i;
        }
        out.status_popup_items.emplace_back();
        SessionUiLastItemRect(out.status_popup_items.back());
      }
    }
    const ImVec2 a = ImGui::GetWindowPos(), b(a.x + ImGui::GetWindowWidth(), a.y + ImGui::GetWindowHeight());
    KeepRect(out.status_popup_rect, a, b);
    ImGui::EndPopup();
  }

  // Title and summary.
  const float text_x = t1.x + gap, text_right = p0.x - gap;
  const float a1 = TextSizeAt(label_font, px(13), "Ag").y, a2 = TextSizeAt(nullptr, pad, "Ag").y, g3 = px(3);
  // Centres the two lines and the gap between them as one block in the heading's height. "Ag"
  // stands in for the text so that the height does not depend on which title is shown.
  const float line1 = std::round(hy + (hh - a1 - g3 - a2) / 2);
  TextClipped(dl, label_font, px(13), R(card.current ? 11 : 7), card.title, text_x, line1, text_right);
  if (!card.title_tooltip.empty() && hovered_window &&
      ImGui::IsMouseHoveringRect(ImVec2(text_x, line1), ImVec2(text_right, line1 + a1)))
    SetTooltipInHost("%s", card.title_tooltip.c_str());
  // The two branches differ in kind, so the result is a temporary copy; binding it to a const
  // reference keeps it alive to the end of the function.
  const std::string& line2 = card.empty ? std::string("(no notes yet)") : card.summary;
  TextClipped(dl, nullptr, pad, R(9), line2, text_x, line1 + a1 + g3, text_right);

  // Link line: badge, publish mark and range.
  const float y3 = std::round(hy + hh + px(4));
  // The least distance to the next section. Each part of the link line that is drawn can push
  // line_bottom further down, and without any of them the note field follows the heading after one
  // gap.
  float line_bottom = hy + hh + gap, right = hx + iw;
  const bool badge_text = !card.badge.text.empty();
  const bool problem = card.badge.kind >= 2 && card.badge.kind <= 4;
  const bool show_badge = badge_text;
  // Badge kinds 2 to 4 mark a problem, which takes the place of the publish mark. With other
  // kinds, badge and mark can share the line.
  const bool show_mark = card.mark != 0 && !(badge_text && problem);
  out.mark_rects.emplace_back();
  out.link_rects.emplace_back();
  out.range_rects.emplace_back();
  if (show_mark) {
    const char* text = card.mark == 1   ? "to publish"
                       : card.mark == 2 ? "published"
                       : card.mark == 3 ? "not linked to a tracker shot"
                                        : "";
    const int role = card.mark == 2 ? 19 : card.mark == 3 ? 45 : 11;
    const ImVec2 sz = TextSizeAt(nullptr, pad, text);
    // Set against the right edge but never left of the card's content, however long the text is.
    const float mx = std::max(hx, hx + iw - sz.x);
    dl->AddText(ImGui::GetFont(), pad, ImVec2(mx, y3), R(role), text);
    KeepRect(out.mark_rects.back(), ImVec2(mx, y3), ImVec2(mx + sz.x, y3 + sz.y));
    if (!card.mark_tooltip.empty() && hovered_window &&
        ImGui::IsMouseHoveringRect(ImVec2(mx, y3), ImVec2(mx + sz.x, y3 + sz.y)))
      SetTooltipInHost("%s", card.mark_tooltip.c_str());
    // The badge drawn next ends before the mark, so the mark has to be placed first.
    right = mx - gap;
    line_bottom = std::max(line_bottom, y3 + sz.y + px(4));
  }
  float after_badge = hx;
  if (show_badge) {
    const ImVec2 sz = TextSizeAt(nullptr, pad, card.badge.text);
    TextClipped(dl, nullptr, pad, R(problem ? 45 : 8), card.badge.text, hx, y3, right);
    // The width really used after clipping: a text of 260 with 200 available gives 200. The
    // tooltip area and the start of the range chip both follow from it.
    const float bw = std::min(std::max(0.0f, right - hx), sz.x);
    KeepRect(out.link_rects.back(), ImVec2(hx, y3), ImVec2(hx + bw, y3 + sz.y));
    if (!card.badge.tooltip.empty() && hovered_window &&
        ImGui::IsMouseHoveringRect(ImVec2(hx, y3), ImVec2(hx + bw, y3 + sz.y)))
      SetTooltipInHost("%s", card.badge.tooltip.c_str());
    after_badge = hx + bw + gap;
    line_bottom = std::max(line_bottom, y3 + sz.y + px(4));
  }
  if (!card.range_label.empty()) {
    const ImVec2 sz = TextSizeAt(nullptr, pad, card.range_label);
    // Follows the badge directly, or starts at the left edge when there is none.
    ImGui::SetCursorScreenPos(ImVec2(after_badge, y3));
    if (ImGui::InvisibleButton("##range", ImVec2(std::max(sz.x, 1.0f), std::max(sz.y, 1.0f))))
      out.play_range_row = card.row;
    if (ImGui::IsItemHovered()) SetTooltipInHost("Play this passage in a loop");
    SessionUiLastItemRect(out.range_rects.back());
    dl->AddText(ImGui::GetFont(), pad, ImVec2(after_badge, y3), R(11), card.range_label.c_str());
    line_bottom = std::max(line_bottom, y3 + sz.y + px(4));
  }

  // The note field, the whole note however long.
  float bottom = line_bottom;
  if (card.editor) {
    std::string& text = *card.editor;
    ImGui::SetCursorScreenPos(ImVec2(hx, line_bottom));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(px(10), px(8)));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, px(8));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, std::max(1.0f, px(1)));
    // Three background colours here and two more below make the five that are popped after the
    // input; the three style variables have their own pop. A colour added here needs the count
    // there changed as well.
    for (ImGuiCol c : {ImGuiCol_FrameBg, ImGuiCol_FrameBgHovered, ImGuiCol_FrameBgActive})
      ImGui::PushStyleColor(c, RV(0));
    ImGui::PushStyleColor(ImGuiCol_Border, RV(4));
    ImGui::PushStyleColor(ImGuiCol_Text, RV(card.empty ? 8 : 7));
    const ImGuiStyle& st = ImGui::GetStyle();
    ImFont* font = ImGui::GetFont();
    const float fsize = ImGui::GetFontSize();
    const float lh = ImGui::GetTextLineHeight();
    // The width left for words inside the field: both paddings and room for the scrollbar are
    // taken off, so the height estimate breaks lines close to where the field does.
    const float wrap = std::max(1.0f, iw - 2 * st.FramePadding.x - st.ScrollbarSize);
    // The words wrap at the field's width, and the whole note is edited however long.
    static std::map<ImGuiID, WrappedInputState> wrapped;
    // Kept across frames and found by the widget's ID. The pushed row is part of that ID, so two
    // cards never share a wrapping state.
    WrappedInputState& ws = wrapped[ImGui::GetID("##editor")];
    // The lines the field shows are those of its wrapped text once built.
    const float th = ws.built_from == text ? font->CalcTextSizeA(fsize, FLT_MAX, 0.0f, ws.shown.c_str()).y
                                           : font->CalcTextSizeA(fsize, FLT_MAX, wrap, text.c_str(), text.c_str() + text.size()).y;
    // Five lines of 17 pixels with a padding of 8 make 85 + 16 = 101. The limits of 3 and 12 lines
    // give 67 and 220; a longer note scrolls inside the field.
    const float field_h = std::round(static_cast<float>(NotesFieldLines(th, lh)) * lh + 2 * st.FramePadding.y);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const bool changed = WrappedInputMultiline("##editor", text, ws, ImVec2(iw, field_h), nullptr, false,
                                               ImGuiInputTextFlags_AllowTabInput);
    // The queries refer to the last item, so no widget may come between the input and them.
    // `edited_row` is set on a change and once more when an edited field loses focus; the other
    // two mark the start and end of the session.
    if (ImGui::IsItemActivated()) out.edit_begin_row = card.row;
    if (changed || ImGui::IsItemDeactivatedAfterEdit()) out.edited_row = card.row;
    if (ImGui::IsItemDeactivated()) out.edit_end_row = card.row;
    const bool active = ImGui::IsItemActive();
    ImGui::PopStyleColor(5);
    ImGui::PopStyleVar(3);
    out.field_rects.emplace_back();
    SessionUiLastItemRect(out.field_rects.back());
    out.field_rows.push_back(card.row);
    out.field_shown.push_back(ws.shown);
    // Cuts the field's rectangle down to what the list's scrolling leaves in view. If nothing is
    // left, `drawn` is cleared, which tells a field scrolled away from one partly visible.
    const ImVec4 clip = dl->_ClipRectStack.empty() ? ImVec4(-FLT_MAX, -FLT_MAX, FLT_MAX, FLT_MAX) : dl->_ClipRectStack.back();
    const SessionUiRect& fr = out.field_rects.back();
    SessionUiRect vis{std::max(fr.x0, clip.x), std::max(fr.y0, clip.y), std::min(fr.x1, clip.z), std::min(fr.y1, clip.w),
                      true};
    vis.drawn = vis.x1 > vis.x0 && vis.y1 > vis.y0;
    out.field_visible_rects.push_back(vis);
    // Painted over the field and not put into it, so the hint never becomes part of the note. The
    // offset equals the frame padding set above, where typed text begins.
    if (text.empty() && !active)
      dl->AddText(ImVec2(at.x + px(10), at.y + px(8)), R(55), "Write notes here...");
    bottom = ImGui::GetItemRectMax().y;
    if (hooks.dictation_strip) {
      hooks.dictation_strip(card.row, hx, bottom + px(6), iw);
      // A hook that adds no item leaves the field as the last item, and the max then keeps
      // `bottom` where it was.
      bottom = std::max(bottom, ImGui::GetItemRectMax().y);
    }
  }

  // Guest notes with their images.
  if (card.guest_notes) {
    for (size_t g = 0; g < card.guest_notes->size(); ++g) {
      const GuestNote& note = (*card.guest_notes)[g];
      // A guest note with neither text nor images takes no space and adds no rectangle, so
      // guest_note_rects can be shorter than the list of notes.
      if (note.text.empty() && note.attachments.empty()) continue;
      ImGui::SetCursorScreenPos(ImVec2(hx, bottom + px(4)));
      ImGui::PushStyleColor(ImGuiCol_Text, RV(8));
      // The wrap position is relative to the window, unlike the screen coordinates used for the
      // cursor, so it is derived from GetCursorPosX.
      ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + iw);
      ImGui::TextWrapped("%s", ((note.author.empty() ? std::string("Guest") : note.author) + ": " + note.text).c_str());
      ImGui::PopTextWrapPos();
      ImGui::PopStyleColor();
      out.guest_note_rects.emplace_back();
      SessionUiLastItemRect(out.guest_note_rects.back());
      bottom = ImGui::GetItemRectMax().y;
      // Tiles belong to the note with the same index. The bounds test allows for fewer tile lists
      // than notes.
      if (g < card.guest_tiles.size() && !card.guest_tiles[g].empty()) {
        ImGui::SetCursorScreenPos(ImVec2(hx, bottom + px(4)));
        // Gives each guest note's row of tiles its own ID scope, so equal widget names in two rows
        // do not clash.
        ImGui::PushID(1000 + static_cast<int>(g));
        NoteAttachmentRowOut row_out;
        DrawNoteAttachmentRow(card.guest_tiles[g], std::string(), s, row_out, iw, false);
        ImGui::PopID();
        for (const SessionUiRect& r : row_out.imageRects) out.guest_image_rects.push_back(r);
        if (row_out.openIndex >= 0) {
          out.image_row = card.row;
          out.image_open = row_out.openIndex;
          // Just this branch fills in image_guest, which sets a click on a guest's image apart
          // from one on the row's own images.
          out.image_guest = static_cast<int32_t>(g);
        }
        bottom = ImGui::GetItemRectMax().y;
      }
    }
  }

  // The row's own images.
  out.image_rows.emplace_back();
  // A refusal message alone is enough to draw the row, so the user sees why an image was not
  // taken.
  if (!card.own_tiles.empty() || !card.image_refusal.empty()) {
    ImGui::SetCursorScreenPos(ImVec2(hx, bottom + px(6)));
    ImGui::PushID("note_images");
    DrawNoteAttachmentRow(card.own_tiles, card.image_refusal, s, out.image_rows.back(), iw, true);
    ImGui::PopID();
    const NoteAttachmentRowOut& r = out.image_rows.back();
    if (r.openIndex >= 0 || r.removeIndex >= 0) {
      out.image_row = card.row;
      out.image_open = r.openIndex;
      out.image_remove = r.removeIndex;
    }
    bottom = std::max(bottom, ImGui::GetItemRectMax().y);
  }

  // Drawings: one tile per drawn frame.
  if (!card.drawings.empty()) {
    ImGui::SetCursorScreenPos(ImVec2(hx, bottom + gap));
    ImGui::PushStyleColor(ImGuiCol_ChildBg, RV(41));
    // Room for one 84-pixel tile, the horizontal scrollbar and 2 pixels, so the bar does not cover
    // the tiles. The child has its own draw list and therefore lies outside the channels split
    // above.
    ImGui::BeginChild("ThumbGallery", ImVec2(iw, px(84) + ImGui::GetStyle().ScrollbarSize + px(2)), false,
                      ImGuiWindowFlags_HorizontalScrollbar);
    for (size_t i = 0; i < card.drawings.size(); ++i) {
      if (i > 0) ImGui::SameLine(0, gap);
      NotesPaint(card, card.drawings[i], hooks, s, out);
    }
    ImGui::EndChild();
    ImGui::PopStyleColor();
    bottom = ImGui::GetItemRectMax().y;
  }

  // Earlier notes.
  if (card.has_earlier) {
    const float eh = ImGui::GetTextLineHeight() + px(6);
    ImGui::SetCursorScreenPos(ImVec2(hx, bottom + gap));
    // Clicking reports the row and changes nothing here: the section opens when the model comes
    // back with earlier_open set.
    if (ImGui::InvisibleButton("##earlier_head", ImVec2(std::max(iw, 1.0f), eh))) out.earlier_toggle_row = card.row;
    const ImU32 c = R(ImGui::IsItemHovered() ? 7 : 8);
    const ImVec2 e0 = ImGui::GetItemRectMin();
    Triangle(dl, ImVec2(e0.x + px(5), e0.y + eh / 2), px(4), card.earlier_open, c);
    dl->AddText(ImVec2(std::round(e0.x + px(14)), std::round(e0.y + (eh - ImGui::GetTextLineHeight()) / 2)), c,
                card.earlier_label.empty() ? "Earlier notes" : card.earlier_label.c_str());
    NotesEarlierHead head{card.row, {}};
    SessionUiLastItemRect(head.head);
    out.earlier_heads.push_back(head);
    bottom = ImGui::GetItemRectMax().y;
    if (card.earlier_open && hooks.earlier_notes) {
      ImGui::SetCursorScreenPos(ImVec2(hx, bottom + px(4)));
      // The hook draws the notes itself and returns what the user asked for; its height is read
      // from the last item, as with the dictation strip.
      const NotesEarlierAsk ask = hooks.earlier_notes(card.row, iw);
      if (ask.show_older) out.show_older_row = card.row;
      if (ask.try_again) out.try_again_row = card.row;
      bottom = std::max(bottom, ImGui::GetItemRectMax().y);
    }
  }

  // The card's frame behind its content.
  dl->ChannelsSetCurrent(0);
  const ImVec2 c1(pos.x + w, bottom + pad);
  dl->AddRectFilled(pos, c1, R(3), gap);
  ImU32 border = R(4);
  if (card.current) {
    ImVec4 a = RV(11);
    // The current card's outline uses its accent at 40 percent of its own opacity.
    a.w *= 0.4f;
    border = ImGui::ColorConvertFloat4ToU32(a);
  }
  dl->AddRect(pos, c1, border, gap, 0, std::max(1.0f, px(1)));
  dl->ChannelsMerge();
  out.card_rects.emplace_back();
  KeepRect(out.card_rects.back(), pos, c1);
  // The items above were placed by hand. Returning to the corner and submitting one Dummy of the
  // card's full size makes the next card start below this one, whichever section was drawn last.
  ImGui::SetCursorScreenPos(pos);
  ImGui::Dummy(ImVec2(w, c1.y - pos.y));
  ImGui::PopID();
}

// Draws one drawing's tile at the cursor. The tile and its cross are recorded in the last inner
// lists of `out`, which the caller adds for the card beforehand; without them the tile still works
// and is merely not recorded.
void NotesPaint(const NotesCardView& card, const NotesPaintView& paint, const NotesViewHooks& hooks, float scale,
                NotesViewOutput& out) {
  const Px px{scale};
  const float s = scale;
  ImGui::PushID(paint.frame);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 p0 = ImGui::GetCursorScreenPos();
  const ImVec2 size(px(150), px(84)), p1(p0.x + size.x, p0.y + size.y);
  ImGui::SetItemAllowOverlap();
  bool clicked = false;
  if (paint.texture != 0) {
    clicked = ImGui::InvisibleButton("##thumb", size);
    dl->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(paint.texture)), p0, p1);
  } else {
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, px(6));
    clicked = ImGui::Button("Go", size);
    ImGui::PopStyleVar();
  }
  // Lets the delete button, submitted later in the same area, take the hover and the click in the
  // tile's corner.
  ImGui::SetItemAllowOverlap();
  if (ImGui::IsItemHovered()) SetTooltipInHost("Go to %s", paint.label.c_str());
  if (clicked) {
    out.goto_row = card.row;
    out.goto_frame = paint.frame;
  }
  if (!out.paint_rects.empty()) out.paint_rects.back().push_back({p0.x, p0.y, p1.x, p1.y, true});
  if (!out.paint_labels.empty()) out.paint_labels.back().push_back(paint.label);
  if (hooks.paint_area) hooks.paint_area(card.row, paint.frame, p0.x, p0.y, size.x, size.y);
  dl->AddRect(p0, p1, R(static_cast<int>(ThemeRole::border)), px(6), 0, std::max(1.0f, s));
  // Which tracks were drawn on.
  if (!paint.tracks.empty()) {
    const float fs = px(10);
    const ImVec2 t = TextSizeAt(nullptr, fs, paint.tracks);
    const ImVec2 c0(p0.x + px(5), p0.y + px(4)), c1(c0.x + t.x + px(10), c0.y + t.y + px(2));
    // Side 1 is coloured as track B and side 0 as track A; any other value gets the neutral badge
    // colour.
    const ThemeRole bg = paint.side == 1 ? ThemeRole::track_b : paint.side == 0 ? ThemeRole::track_a : ThemeRole::thumb_frame_badge_bg;
    dl->AddRectFilled(c0, c1, ThemeU32(bg), px(3));
    dl->AddText(ImGui::GetFont(), fs, ImVec2(c0.x + px(5), c0.y + std::round(s)),
                ThemeU32(paint.side == -1 ? ThemeRole::thumb_frame_badge_text : ThemeRole::chip_dark_text),
                paint.tracks.c_str());
  }
  // The label band at the bottom.
  {
    const float fs = px(10);
    const ImVec2 t = TextSizeAt(nullptr, fs, paint.label);
    // As wide as the label plus its padding, but at most the tile less 5 pixels on each side,
    // which is 140 at scale 1. A longer label is shortened by TextClipped.
    const float bw = std::min(t.x + px(10), size.x - 2 * px(5)), bh = t.y + px(2);
    const ImVec2 b0(p0.x + px(5), p1.y - px(5) - bh), b1(b0.x + bw, b0.y + bh);
    dl->AddRectFilled(b0, b1, OverPictureU32A(ThemeRole::app_bg, 0xCC), px(3));
    TextClipped(dl, nullptr, fs, OverPictureU32(ThemeRole::text), paint.label, b0.x + px(5), b0.y + std::round(s), b1.x);
  }
  // The delete cross, shown on hover.
  // The tile's own button holds the press while it is clicked: that blocks no hover here.
  const bool over_tile =
      ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows | ImGuiHoveredFlags_AllowWhenBlockedByActiveItem) &&
      ImGui::IsMouseHoveringRect(p0, p1);
  const float side = px(20);
  const ImVec2 d0(p1.x - side, p0.y);
  ImGui::SetCursorScreenPos(d0);
  // The button is submitted whether or not the cross is visible, so its corner responds at once;
  // hovering decides just the drawing. A click here reports the row and frame, and the drawing is
  // not removed by this function.
  const bool erase = ImGui::InvisibleButton("##del_ann", ImVec2(side, side));
  const bool del_hovered = ImGui::IsItemHovered();
  if (erase) {
    out.erase_row = card.row;
    out.erase_frame = paint.frame;
  }
  if (!out.cross_rects.empty()) out.cross_rects.back().push_back({d0.x, d0.y, d0.x + side, d0.y + side, true});
  if (del_hovered) SetTooltipInHost("Delete This Paint-Over");
  if (del_hovered || over_tile) {
    // Skips crosses whose button lies outside the visible part of the strip.
    if (ImGui::IsItemVisible()) ++out.cross_hover_count;
    const ImVec2 c(d0.x + side / 2, d0.y + side / 2);
    dl->AddCircleFilled(c, 0.42f * side, OverPictureU32A(ThemeRole::app_bg, 0xCC));
    const float a = 3.5f * s, th = std::max(1.0f, 1.4f * s);
    const ImU32 col = del_hovered ? ThemeU32(ThemeRole::thumb_delete_hover) : OverPictureU32(ThemeRole::text);
    dl->AddLine(ImVec2(c.x - a, c.y - a), ImVec2(c.x + a, c.y + a), col, th);
    dl->AddLine(ImVec2(c.x - a, c.y + a), ImVec2(c.x + a, c.y - a), col, th);
  }
  ImGui::SetCursorScreenPos(p0);
  // Makes the tile the last item again, so that the caller's SameLine continues after its right
  // edge and not after the cross.
  ImGui::Dummy(size);
  ImGui::PopID();
}

// Draws a card for a clip outside the playlist: heading, frame links, note, a status sentence and
// a delete button. It is identified by its key, as it has no row, and reports jumps and deletions
// with that key.
void NotesOff(const NotesOffView& off, const NotesViewModel& model, NotesViewOutput& out) {
  const Px px{model.scale};
  const float pad = px(12);
  ImGui::PushID(off.key.c_str());
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->ChannelsSplit(2);
  dl->ChannelsSetCurrent(1);
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  const float w = std::max(ImGui::GetContentRegionAvail().x, px(120));
  out.off_lines.push_back(NotesOffLine(off));
  out.off_link_rects.emplace_back();
  ImGui::SetCursorScreenPos(ImVec2(pos.x + pad, pos.y + pad));
  // The group does two jobs: wrapped lines return to the card's padding and not to the window's
  // edge, and its rectangle gives the height of everything inside.
  ImGui::BeginGroup();
  const float wrap_x = ImGui::GetCursorPosX() + w - 2 * pad;
  ImGui::PushTextWrapPos(wrap_x);
  ImGui::PushStyleColor(ImGuiCol_Text, RV(8));
  ImGui::TextWrapped("%s", OffHeading(off).c_str());
  ImGui::PopStyleColor();
  const float right = pos.x + w - pad;
  for (size_t i = 0; i < off.drawings.size(); ++i) {
    const std::string sep = Separator(i, off.drawings.size());
    // Shows the user's number and hides the frame in the ID, as in "40##f1012", so two links with
    // the same visible number stay separate buttons.
    const std::string label = std::to_string(off.drawings[i].second) + "##f" + std::to_string(off.drawings[i].first);
    const float need = ImGui::CalcTextSize(sep.c_str()).x + ImGui::CalcTextSize(std::to_string(off.drawings[i].second).c_str()).x +
                       2 * ImGui::GetStyle().FramePadding.x;
    ImGui::SameLine(0, 0);
    // The separator and its number are measured together, so a line never breaks between them.
    if (ImGui::GetCursorScreenPos().x + need > right) ImGui::NewLine();
    ImGui::TextUnformatted(sep.c_str());
    ImGui::SameLine(0, 0);
    // A jump is possible just for a clip loaded on track B; otherwise the numbers can be read but
    // not clicked.
    ImGui::BeginDisabled(!off.on_track_b);
    if (ImGui::SmallButton(label.c_str())) {
      out.off_jump_key = off.key;
      out.off_jump_frame = off.drawings[i].first;
    }
    ImGui::EndDisabled();
    out.off_link_rects.back().emplace_back();
    SessionUiLastItemRect(out.off_link_rects.back().back());
  }
  if (!off.note.empty()) {
    ImGui::PushStyleColor(ImGuiCol_Text, RV(7));
    ImGui::TextWrapped("%s", off.note.c_str());
    ImGui::PopStyleColor();
  }
  ImGui::PushStyleColor(ImGuiCol_Text, RV(9));
  ImGui::TextWrapped("%s", off.on_track_b ? "On track B."
                                          : "Not in the playlist: add it again, or load it on track B, to see its notes.");
  ImGui::PopStyleColor();
  ImGui::PopTextWrapPos();
  if (ImGui::SmallButton("Delete notes of this clip...")) out.off_delete_key = off.key;
  out.off_delete_rects.emplace_back();
  SessionUiLastItemRect(out.off_delete_rects.back());
  ImGui::EndGroup();
  const float bottom = ImGui::GetItemRectMax().y + pad;
  dl->ChannelsSetCurrent(0);
  // The outline goes into the lower channel once the group has given the height. As in NotesCard,
  // the cursor then returns to the corner and a Dummy claims the whole area.
  DashedRect(dl, pos, ImVec2(pos.x + w, bottom), R(6), std::max(1.0f, px(1)), px(4));
  dl->ChannelsMerge();
  ImGui::SetCursorScreenPos(pos);
  ImGui::Dummy(ImVec2(w, bottom - pos.y));
  ImGui::PopID();
}

}  // namespace NotesViewDetail

// Draws the whole panel for one frame. The output is built afresh each time, so an intent lasts
// for one call and has to be handled before the next.
NotesViewOutput DrawNotesView(const NotesViewModel& model, NotesViewState& state, const NotesViewHooks& hooks) {
  NotesViewOutput out;
  const float s = model.scale > 0 ? model.scale : 1.0f;
  const Px px{s};
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 o = ImGui::GetCursorScreenPos();
  const float avail = ImGui::GetContentRegionAvail().x;
  const float T = px(15), S = px(12);
  const ImVec2 tsz = TextSizeAt(model.title_font, T, "Review Notes"), ssz = TextSizeAt(nullptr, S, model.summary);
  dl->AddText(model.title_font ? model.title_font : ImGui::GetFont(), T, ImVec2(std::round(o.x), std::round(o.y)), R(7),
              "Review Notes");
  dl->AddText(ImGui::GetFont(), S, ImVec2(std::round(o.x), std::round(o.y + tsz.y + px(2))), R(9), model.summary.c_str());
  const float H = tsz.y + px(2) + ssz.y;
  const float B = px(32);
  const ImGuiStyle& st = ImGui::GetStyle();
  const float bw = ImGui::CalcTextSize("Export as HTML").x + 2 * px(12);
  const float cw = ImGui::GetFrameHeight() + st.ItemInnerSpacing.x + ImGui::CalcTextSize("Only annotated shots").x;
  float x = o.x, y = o.y + H + px(8);
  // Puts the controls beside the title when they fit, otherwise on a line below it. At scale 1,
  // with a title 150 wide, a checkbox of 170 and a button of 110, this needs 16 + 150 + 170 + 12 +
  // 110 = 458 pixels; the controls then start 292 before the right edge.
  if (avail >= px(16) + std::max(tsz.x, ssz.x) + cw + S + bw) {
    x = o.x + avail - (cw + S + bw);
    y = o.y + std::max(0.0f, (H - B) / 2);
  }
  // Centres the checkbox on the taller button: with a frame height of 22 against 32 it moves down
  // by 5.
  ImGui::SetCursorScreenPos(ImVec2(x, y + (B - ImGui::GetFrameHeight()) / 2));
  bool only = model.only_annotated;
  if (ImGui::Checkbox("Only annotated shots", &only)) {
    out.only_annotated_changed = true;
    out.only_annotated = only;
  }
  if (ImGui::IsItemHovered()) SetTooltipInHost("Hide the shots without a note or a drawing; the clip in play stays");
  SessionUiLastItemRect(out.only_rect);
  ImGui::SetCursorScreenPos(ImVec2(x + cw + S, y));
  if (ImGui::Button("Export as HTML", ImVec2(bw, B))) out.export_html = true;
  if (ImGui::IsItemHovered()) SetTooltipInHost("Export Notes and Paint-Overs (HTML)");
  SessionUiLastItemRect(out.export_rect);
  // Continues below whichever reaches lower, the title block or the controls, so both header
  // layouts work.
  ImGui::SetCursorScreenPos(ImVec2(o.x, std::max(y + B, o.y + H) + px(10)));
  DrawNotesTrackerLine(model, state, hooks, out, true);
  DrawNotesPublishModal(model, state, out);
  ImGui::Dummy(ImVec2(0, px(4)));

  // A height of 0 lets the child fill what is left of the panel, which is right when nothing
  // follows it.
  float list_h = 0;
  if (model.show_status_buttons) {
    const float u = model.status_buttons.scale > 0 ? model.status_buttons.scale : 1.0f;
    const Px pu{u};
    const float a = model.status_buttons.scale > 0 ? pu(6) : 6;
    float r = (model.status_buttons.scale > 0 ? pu(28) : 28) + 2 * a;
    if (model.status_buttons.notes_panel) r += pu(12) + pu(8) + 2 * a;
    r += st.ItemSpacing.y;
    // Holds back room for the status buttons under the list. At scale 1 they take 28 + 12, plus 32
    // more with notes_panel, so 72; a spacing of 4 makes 76, and 500 available pixels leave 424
    // for the list. It never gets less than 60 scaled pixels, even if the buttons are then pushed
    // down.
    list_h = std::max(px(60), ImGui::GetContentRegionAvail().y - r);
  }
  ImGui::PushStyleColor(ImGuiCol_ChildBg, RV(41));
  ImGui::BeginChild("NotesList", ImVec2(0, list_h), false);
  {
    const ImVec2 a = ImGui::GetWindowPos();
    KeepRect(out.list_rect, a, ImVec2(a.x + ImGui::GetWindowWidth(), a.y + ImGui::GetWindowHeight()));
  }
  if (model.playlist_empty) {
    const char* line = "Playlist is empty. Add media to start reviewing.";
    const ImVec2 a = ImGui::GetContentRegionAvail(), t = ImGui::CalcTextSize(line);
    ImGui::SetCursorPos(ImVec2(std::max(0.0f, (a.x - t.x) * 0.5f), std::max(0.0f, a.y * 0.4f)));
    ImGui::PushStyleColor(ImGuiCol_Text, RV(9));
    ImGui::TextUnformatted(line);
    ImGui::PopStyleColor();
    out.empty_line_drawn = true;
  }
  // The style's own item spacing is taken off the filler between cards; a style with more than
  // that must not make it negative.
  const float between = std::max(0.0f, S - st.ItemSpacing.y);
  for (const NotesCardView& card : model.cards) {
    NotesViewDetail::NotesCard(card, model, hooks, out);
    ImGui::Dummy(ImVec2(0, between));
  }
  // Clips on track B are drawn at once, since their links work. The rest are counted here and
  // drawn further down, behind a fold.
  int32_t hidden = 0;
  for (const NotesOffView& off : model.off_cards) {
    if (!off.on_track_b) {
      ++hidden;
      continue;
    }
    NotesViewDetail::NotesOff(off, model, out);
    ImGui::Dummy(ImVec2(0, between));
  }
  if (hidden > 0) {
    const float fw = std::max(ImGui::GetContentRegionAvail().x, px(120)), fh = ImGui::GetFrameHeight();
    // The state is switched before it is read below, so the cards appear or vanish in the same
    // frame as the click.
    if (ImGui::InvisibleButton("##notes_off_fold", ImVec2(fw, fh))) state.off_open = !state.off_open;
    const ImU32 c = R(ImGui::IsItemHovered() ? 7 : 8);
    const ImVec2 f0 = ImGui::GetItemRectMin();
    out.off_fold_text = NotesOffFoldText(hidden);
    SessionUiLastItemRect(out.off_fold_rect);
    out.off_fold_open = state.off_open;
    ImDrawList* ldl = ImGui::GetWindowDrawList();
    const float cy = f0.y + fh / 2;
    Triangle(ldl, ImVec2(f0.x + px(6), cy), px(4), state.off_open, c);
    ldl->AddText(ImGui::GetFont(), px(12), ImVec2(std::round(f0.x + px(16)), std::round(cy - 0.6f * px(12))), c,
                 out.off_fold_text.c_str());
    if (state.off_open)
      for (const NotesOffView& off : model.off_cards) {
        if (off.on_track_b) continue;
        NotesViewDetail::NotesOff(off, model, out);
        ImGui::Dummy(ImVec2(0, between));
      }
  }
  // ImGui requires EndChild whatever BeginChild returned, which is why that result is not tested.
  ImGui::EndChild();
  ImGui::PopStyleColor();
  if (model.show_status_buttons)
    out.status_out = DrawStatusButtons(model.status_buttons, ImGui::GetContentRegionAvail().x);
  return out;
}
