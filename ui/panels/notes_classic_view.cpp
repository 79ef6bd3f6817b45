/*
 * Draws the notes panel with plain Dear ImGui widgets and reports what the user did in a
 * NotesViewOutput; the model's own flags and cards are read, not set. Each frame runs from the
 * fixed header buttons through the tracker line and the publish modal to a scrolling child that
 * holds the cards, then the off-playlist cards. A card is built by placing overlapping items at
 * absolute screen positions, so the order of submission decides which one takes a click. The note
 * text is the exception to the intents: the input edits it in place through the card's editor
 * pointer. The delete question is a separate modal with its own return code.
 */
#include "ui/panels/notes_classic_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <imgui.h>

#include "ui/panels/notes_tracker_line.h"
#include "ui/shell/host_popups.h"
#include "ui/shell/theme_palette.h"
#include "ui/shell/wrapped_text_view.h"

namespace {

// Indexed by status, so a value has to be brought into 0 to 2 before it is used here.
const char* const kStatusWords[3] = {"Pending", "Approved", "Not Approved"};

ImU32 Col(ThemeRole r) { return ThemeU32(r); }

// Reads the rectangle of the item submitted last, so the call has to come right after the widget
// it records, before another item replaces it.
void Keep(SessionUiRect& r) { SessionUiLastItemRect(r); }

ImU32 StatusColour(int32_t status) {
  return status == 1 ? IM_COL32(70, 190, 110, 255) : status == 2 ? IM_COL32(220, 80, 70, 255) : IM_COL32(150, 150, 150, 255);
}

// Lays out one card from the cursor downwards and appends its rectangles and intents to `out`. The
// row number is pushed as an ID, which lets the cards reuse the same widget and popup names
// without clashing.
void Card(const NotesCardView& card, const NotesViewModel& model, const NotesViewHooks& hooks, NotesViewOutput& out) {
  const float s = model.scale > 0 ? model.scale : 1.0f;
  ImGui::PushID(card.row);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 o = ImGui::GetCursorScreenPos();
  const float w = std::max(ImGui::GetContentRegionAvail().x, 120.0f);
  const ImGuiStyle& st = ImGui::GetStyle();
  dl->AddRectFilled(o, ImVec2(o.x + w, o.y + 60), ImGui::GetColorU32(card.current ? ImGuiCol_HeaderActive : ImGuiCol_FrameBg),
                    5.0f);
  dl->AddRectFilled(o, ImVec2(o.x + 85, o.y + 60), Col(card.current ? ThemeRole::row_badge_active : ThemeRole::row_badge),
                    5.0f, ImDrawFlags_RoundCornersLeft);
  char number[16];
  // Rows count from zero and the badge from one: row 0 shows "01", row 11 shows "12".
  std::snprintf(number, sizeof number, "%02d", card.row + 1);
  dl->AddText(ImVec2(o.x + 10, o.y + 20),
              Col(card.current ? ThemeRole::row_badge_text_active : ThemeRole::row_badge_text), number);
  // One entry per card goes into each of these lists, even where this view draws nothing for it,
  // so that an index into `rows` also fits the others. The drawings further down append to the
  // inner lists through back().
  out.rows.push_back(card.row);
  out.mark_rects.emplace_back();
  out.link_rects.emplace_back();
  out.image_rows.emplace_back();
  out.paint_rects.emplace_back();
  out.cross_rects.emplace_back();
  out.paint_labels.emplace_back();

  // The card's own button first, so the status and the range above it take the clicks.
  ImGui::SetCursorScreenPos(o);
  ImGui::InvisibleButton(("##shot" + std::to_string(card.row)).c_str(), ImVec2(w, 60));
  // Without this the full-width button would keep the hover, and the status button submitted later
  // on top of it could not be clicked.
  ImGui::SetItemAllowOverlap();
  if (ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(0)) out.open_row = card.row;
  out.header_rects.emplace_back();
  Keep(out.header_rects.back());

  // Status with its popup.
  ImGui::SetCursorScreenPos(ImVec2(o.x + 48, o.y + 18));
  char id[32];
  // The longest result is 12 characters of prefix, 11 for the lowest 32-bit number and the
  // terminator: 24 of the 32 bytes.
  std::snprintf(id, sizeof id, "##btn_notes_%d", card.row);
  if (ImGui::InvisibleButton(id, ImVec2(34, 24))) ImGui::OpenPopup("StatusPopupNotes");
  // An unknown status is shown as 0, "Pending", which also keeps the index into the word table in
  // range.
  const int32_t status = card.status >= 0 && card.status <= 2 ? card.status : 0;
  const ImVec2 b0 = ImGui::GetItemRectMin();
  dl->AddRectFilled(b0, ImVec2(b0.x + 24, b0.y + 24), StatusColour(status), 4.0f);
  dl->AddTriangleFilled(ImVec2(b0.x + 27, b0.y + 10), ImVec2(b0.x + 33, b0.y + 10), ImVec2(b0.x + 30, b0.y + 14),
                        Col(card.current ? ThemeRole::row_status_arrow_active : ThemeRole::row_status_arrow));
  if (ImGui::IsItemHovered()) SetTooltipInHost("%s", kStatusWords[status]);
  out.pill_rects.emplace_back();
  Keep(out.pill_rects.back());
  if (BeginPopupInHost("StatusPopupNotes")) {
    out.status_popup_row = card.row;
    out.status_popup_items.clear();
    // A hook that returns true has supplied its own entries, and the three standard words are then
    // left out. Choosing the status the card already has reports nothing, so a set status_row
    // means a real change.
    if (!(hooks.studio_status_items && hooks.studio_status_items(card.row)))
      for (int i = 0; i < 3; ++i) {
        if (ImGui::Selectable(kStatusWords[i], i == status) && i != status) {
          out.status_row = card.row;
          out.status_value = i;
        }
        out.status_popup_items.emplace_back();
        Keep(out.status_popup_items.back());
      }
    const ImVec2 a = ImGui::GetWindowPos();
    out.status_popup_rect = {a.x, a.y, a.x + ImGui::GetWindowWidth(), a.y + ImGui::GetWindowHeight(), true};
    ImGui::EndPopup();
  }

  // Scrubbable thumbnail.
  const ImVec2 t0(o.x + std::round(90 * s), o.y + std::round(5 * s));
  // At scale 1 the picture is 80 by 50 pixels and starts 90 pixels in and 5 down, which centres it
  // in the 60-pixel header.
  const ImVec2 t1(t0.x + std::round(80 * s), t0.y + std::round(50 * s));
  const bool inside = ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows) && ImGui::IsMouseHoveringRect(t0, t1);
  bool scrubbing = false;
  const int32_t f = NotesThumbFrame(card.thumb_frames, inside, ImGui::GetIO().MousePos.x, t0.x, t1.x - t0.x, &scrubbing);
  // Zero means there is no texture, either because no hook is set or because it returned none; the
  // placeholder is drawn instead.
  const uint64_t tex = hooks.row_thumb ? hooks.row_thumb(card.row, f) : 0;
  if (tex)
    dl->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(tex)), t0, t1);
  else
    dl->AddRectFilled(t0, t1, Col(ThemeRole::thumb_placeholder), 3.0f);
  if (scrubbing && card.thumb_frames > 0) {
    dl->AddRectFilled(ImVec2(t0.x, t1.y - 2 * s), t1, Col(ThemeRole::thumb_scrub_track));
    // The fill is the frame's share of the width: frame 50 of 100 over 80 pixels gives 40.
    dl->AddRectFilled(ImVec2(t0.x, t1.y - 2 * s),
                      ImVec2(t0.x + (t1.x - t0.x) * float(f) / float(card.thumb_frames), t1.y), Col(ThemeRole::thumb_scrub_fill));
  }
  out.thumb_rects.push_back({t0.x, t0.y, t1.x, t1.y, true});
  out.thumb_frames.push_back(f);
  dl->AddText(ImVec2(o.x + 180, o.y + 20), Col(card.current ? ThemeRole::row_title_active : ThemeRole::text_secondary),
              card.title.c_str());

  // Range chip and the note field.
  ImGui::SetCursorScreenPos(ImVec2(o.x, o.y + 70));
  // Added before the label is tested, so a card without a range still holds its place in the list.
  out.range_rects.emplace_back();
  if (!card.range_label.empty()) {
    if (ImGui::SmallButton((card.range_label + "##note_range").c_str())) out.play_range_row = card.row;
    if (ImGui::IsItemHovered()) SetTooltipInHost("Play this passage in a loop");
    Keep(out.range_rects.back());
  }
  if (card.editor) {
    // The wrapping state has to outlive the frame. It is keyed by the widget's ID, which includes
    // the pushed row, so each row keeps its own.
    static std::map<ImGuiID, WrappedInputState> wrapped;
    WrappedInputState& ws = wrapped[ImGui::GetID("##editor")];
    const float lh = ImGui::GetTextLineHeight();
    const float th = ImGui::GetFont()->CalcTextSizeA(ImGui::GetFontSize(), FLT_MAX, 0.0f, ws.shown.c_str()).y;
    // Leaves four spare lines under the text and never goes below five in all. With 17-pixel
    // lines, six lines of text give 102 + 68 = 170 pixels. The height follows ws.shown as it stood
    // before this frame's input call.
    const float h = std::max(5 * lh, th + 4 * lh);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // Taken once before the input runs, because typing can fill the note during that call. The
    // push and the pop of the text colour must test the same value or the style stack goes out of
    // balance.
    const bool empty = card.editor->empty();
    if (empty) ImGui::PushStyleColor(ImGuiCol_Text, ThemeVec4(ThemeRole::notes_empty_text));
    const bool changed = WrappedInputMultiline("##editor", *card.editor, ws, ImVec2(-1, h), nullptr, false,
                                               ImGuiInputTextFlags_AllowTabInput);
    if (empty) ImGui::PopStyleColor();
    // These three queries refer to the last item, so they have to stay between the input call and
    // the next widget. Begin and end bracket an editing session, while `edited_row` is also set by
    // a change in the middle of it.
    if (ImGui::IsItemActivated()) out.edit_begin_row = card.row;
    if (changed || ImGui::IsItemDeactivatedAfterEdit()) out.edited_row = card.row;
    if (ImGui::IsItemDeactivated()) out.edit_end_row = card.row;
    if (empty && !ImGui::IsItemActive())
      dl->AddText(ImVec2(at.x + 5, at.y + 5), Col(ThemeRole::placeholder_text), "Write notes here...");
    out.field_rects.emplace_back();
    Keep(out.field_rects.back());
    out.field_rows.push_back(card.row);
    out.field_shown.push_back(ws.shown);
    out.field_visible_rects.push_back(out.field_rects.back());
  }

  // The drawn frames.
  if (!card.drawings.empty()) {
    ImGui::BeginChild("ThumbGallery", ImVec2(0, 100), false, ImGuiWindowFlags_HorizontalScrollbar);
    ImDrawList* gl = ImGui::GetWindowDrawList();
    // A 16:9 picture, 80 pixels high.
    const ImVec2 size(142.22f, 80.0f);
    for (size_t i = 0; i < card.drawings.size(); ++i) {
      const NotesPaintView& p = card.drawings[i];
      ImGui::PushID(p.frame);
      if (i > 0) ImGui::SameLine();
      const ImVec2 p0 = ImGui::GetCursorScreenPos();
      bool go = false;
      if (p.texture)
        go = ImGui::ImageButton(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(p.texture)), size);
      else
        go = ImGui::Button("Go", ImVec2(size.x + 2 * st.FramePadding.x, size.y + 2 * st.FramePadding.y));
      ImGui::SetItemAllowOverlap();
      if (go) {
        out.goto_row = card.row;
        out.goto_frame = p.frame;
      }
      SessionUiRect tile;
      // The tile's rectangle is kept now because the delete box below becomes the last item, and
      // both that box and the closing Dummy are placed from it.
      Keep(tile);
      out.paint_rects.back().push_back(tile);
      out.paint_labels.back().push_back(p.label);
      const ImVec2 pic(p0.x + st.FramePadding.x, p0.y + st.FramePadding.y);
      if (hooks.paint_area) hooks.paint_area(card.row, p.frame, pic.x, pic.y, size.x, size.y);
      // The shown frame number is the label's first figure.
      const size_t digits = p.label.find_first_of("-0123456789");
      // For a label "Frame 1012 A" the first figure is at 6 and the next space at 10, which gives
      // "1012". With no space after the figure the rest of the label is taken, and with no figure
      // at all the frame number is used.
      const std::string shown = digits == std::string::npos ? std::to_string(p.frame)
                                                            : p.label.substr(digits, p.label.find(' ', digits) - digits);
      gl->AddRectFilled(p0, ImVec2(p0.x + 35, p0.y + 20), Col(ThemeRole::thumb_frame_badge_bg));
      gl->AddText(ImVec2(p0.x + 5, p0.y + 3), Col(ThemeRole::thumb_frame_badge_text), shown.c_str());
      if (!p.tracks.empty()) {
        const ImVec2 ts = ImGui::CalcTextSize(p.tracks.c_str());
        const ImVec2 g0(p0.x, p0.y + 22);
        gl->AddRectFilled(g0, ImVec2(g0.x + ts.x + 8, g0.y + ts.y + 4), Col(ThemeRole::thumb_frame_badge_bg));
        const ImU32 tc = p.side == 1 ? IM_COL32(0x50, 0xAA, 0xFF, 255)
                         : p.side == 0 ? IM_COL32(240, 170, 60, 255)
                                       : Col(ThemeRole::thumb_frame_badge_text);
        gl->AddText(ImVec2(g0.x + 4, g0.y + 2), tc, p.tracks.c_str());
      }
      const ImVec2 d0(tile.x1 - 20, tile.y0);
      ImGui::SetCursorScreenPos(d0);
      if (ImGui::InvisibleButton("##del_ann", ImVec2(20, 20))) {
        out.erase_row = card.row;
        out.erase_frame = p.frame;
      }
      const bool over = ImGui::IsItemHovered();
      gl->AddRectFilled(d0, ImVec2(d0.x + 20, d0.y + 20), Col(ThemeRole::thumb_delete_bg));
      gl->AddText(ImVec2(d0.x + 6, d0.y + 3), Col(over ? ThemeRole::thumb_delete_hover : ThemeRole::thumb_delete_glyph), "X");
      SessionUiRect cross;
      Keep(cross);
      out.cross_rects.back().push_back(cross);
      // Goes back to the tile's corner and claims its full size again, so that the next SameLine
      // continues from the tile and not from the small delete box.
      ImGui::SetCursorScreenPos(p0);
      ImGui::Dummy(ImVec2(tile.x1 - tile.x0, tile.y1 - tile.y0));
      ImGui::PopID();
    }
    ImGui::EndChild();
  }
  const ImVec2 end = ImGui::GetCursorScreenPos();
  out.card_rects.push_back({o.x, o.y, o.x + w, end.y, true});
  ImGui::Separator();
  ImGui::PopID();
}

}  // namespace

// The tracker line has to run before the modal: it sets the flag in `state` that the modal uses to
// open in the same frame.
NotesViewOutput DrawNotesClassic(const NotesViewModel& model, NotesViewState& state, const NotesViewHooks& hooks) {
  NotesViewOutput out;
  const float s = model.scale > 0 ? model.scale : 1.0f;
  ImGui::PushStyleColor(ImGuiCol_Button, ThemeVec4(ThemeRole::publish_button_bg));
  ImGui::BeginDisabled();
  ImGui::Button("Publish to Vestrel Engine", ImVec2(-1, 32 * s));
  ImGui::EndDisabled();
  ImGui::PopStyleColor();
  // A disabled item does not count as hovered by default, hence the flag for its tooltip.
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    SetTooltipInHost(
        "Vestrel Engine: coming soon. Today: export the notes (File > Export Notes & Paint-over...) or use a supported "
        "tracker.");
  ImGui::Separator();
  if (ImGui::Button("Export Notes and Paint-Overs (HTML)", ImVec2(ImGui::GetContentRegionAvail().x - 1, 32 * s)))
    out.export_html = true;
  Keep(out.export_rect);
  ImGui::Separator();
  // The checkbox works on a copy. The model keeps its value, and the caller learns the new one
  // from the two output fields.
  bool only = model.only_annotated;
  if (ImGui::Checkbox("Only annotated shots", &only)) {
    out.only_annotated_changed = true;
    out.only_annotated = only;
  }
  Keep(out.only_rect);
  DrawNotesTrackerLine(model, state, hooks, out, false);
  DrawNotesPublishModal(model, state, out);
  ImGui::Separator();
  ImGui::BeginChild("NotesList", ImVec2(0, 0), true);
  {
    // Read inside the child, where the current window is the list and not the panel around it.
    const ImVec2 a = ImGui::GetWindowPos();
    out.list_rect = {a.x, a.y, a.x + ImGui::GetWindowWidth(), a.y + ImGui::GetWindowHeight(), true};
  }
  if (model.playlist_empty) {
    ImGui::TextWrapped("Playlist is empty. Add media to start reviewing.");
    out.empty_line_drawn = true;
  }
  for (const NotesCardView& card : model.cards) Card(card, model, hooks, out);
  for (const NotesOffView& off : model.off_cards) NotesViewDetail::NotesOff(off, model, out);
  ImGui::EndChild();
  return out;
}

// Does not open the popup itself: until one with this title has been opened at the same ID level
// it returns 0 and leaves `buttons` empty. An answer closes the popup, so it is returned for one
// frame and the caller has to act on it then.
int DrawNotesClassicDeleteQuestion(std::map<std::string, SessionUiRect>& buttons) {
  buttons.clear();
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f), ImGuiCond_Appearing,
                          ImVec2(0.5f, 0.5f));
  if (!ImGui::BeginPopupModal("Confirm Delete Annotation", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return 0;
  int answer = 0;
  ImGui::TextUnformatted("Are you sure you want to delete this annotation?");
  ImGui::Separator();
  // Focus goes to the next widget, "Delete", and just on the frame the window appears, so later
  // frames do not pull it back.
  if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
  if (ImGui::Button("Delete", ImVec2(120, 0))) answer = 1;
  Keep(buttons["Delete"]);
  ImGui::SameLine();
  if (ImGui::Button("Cancel", ImVec2(120, 0))) answer = 2;
  Keep(buttons["Cancel"]);
  if (answer) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
  return answer;
}
