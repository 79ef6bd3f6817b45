/*
 * Draws the list of playlist shots as a heading with a counter, two filter buttons, a scrolling
 * column of cards and an add button, and reports what the user did. The draw call leaves the model
 * alone: it clears the output, then writes clicks, drags and menu choices into it as intents, with
 * the rectangles of what it drew, for the caller to apply. Names, subtitles and version choices
 * are put into the shots beforehand by the name-filling function. The JSON record reads the same
 * output, so it has to be built after drawing.
 */
#include "ui/essential/shots_panel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <imgui.h>

#include "ui/essential/essential_widgets.h"
#include "ui/shell/skin_pills.h"
#include "ui/shell/theme_palette.h"

// Statuses 0 and 2 keep a shot on the review list. Status 1 takes it off, and so does a value
// outside the three. The filter, its count and the reordering rule share this test, so they agree.
bool EssentialShotToReview(std::int32_t status) { return status == 0 || status == 2; }

// The row is zero-based and the text one-based: row 4 of 12 gives "5 / 12". A row of -1, or one
// past the end, gives "- / 12".
std::string EssentialShotsCounter(std::int32_t current_row, std::size_t rows) {
  if (rows == 0) return "0 / 0";
  if (current_row < 0 || static_cast<std::size_t>(current_row) >= rows) return "- / " + std::to_string(rows);
  return std::to_string(current_row + 1) + " / " + std::to_string(rows);
}

// The placeholder pair is hidden when both values match, so "DefaultSeq" with step "Comp" still
// shows in full. A task replaces the step in either case: "DefaultSeq", "Base" and task "Light"
// give just "Light". The separator appears when both halves have text.
std::string EssentialShotSubtitle(const std::string& sequence, const std::string& step, const std::string& task) {
  const bool defaults = sequence == "DefaultSeq" && step == "Base";
  const std::string seq = defaults ? std::string() : sequence;
  const std::string stp = !task.empty() ? task : (defaults ? std::string() : step);
  if (!seq.empty() && !stp.empty()) return seq + " \xC2\xB7 " + stp;
  return seq.empty() ? stp : seq;
}

// Fills the shot in place from the facts when the version index falls inside their list. Null
// facts, a negative index or one past the end use the display name and version tag instead.
void FillEssentialShotNamesFrom(EssentialShot& sh, const EssentialShotFacts* facts, std::int32_t version,
                                const std::string& display_name, const std::string& version_tag,
                                const std::string& tracker_shot, const std::string& tracker_task) {
  const bool known = facts && version >= 0 && static_cast<std::size_t>(version) < facts->versions.size();
  if (known) {
    sh.name = facts->shot.empty() ? display_name : facts->shot;
    sh.version_label = facts->versions[static_cast<std::size_t>(version)];
    sh.version_choices = facts->menu_labels;
    sh.version_index = version;
  } else {
    sh.name = display_name;
    sh.version_label = version_tag;
    // Drops choices left from an earlier fill. With none left, the card shows the version as plain
    // text without a menu.
    sh.version_choices.clear();
    sh.version_index = -1;
  }
  // Runs after both branches, so a tracker name wins over the facts' shot and the display name
  // alike.
  if (!tracker_shot.empty()) sh.name = tracker_shot;
  // The known flag also guards the pointer: facts may be null when it is false, and then the
  // tracker task alone is the subtitle.
  sh.subtitle = known ? EssentialShotSubtitle(facts->sequence, facts->step, tracker_task) : tracker_task;
}

namespace {

ImU32 U(ThemeRole r) { return ThemeU32(r); }

// Values other than 1 and 2 take the pending colours, here and in PillInk. Keep the two in step,
// or a pill gets the ink of another status.
ThemeRole PillFill(int status) {
  return status == 1 ? ThemeRole::review_approved_bg
                     : status == 2 ? ThemeRole::review_not_approved_bg : ThemeRole::review_pending_bg;
}
ThemeRole PillInk(int status) {
  return status == 1 ? ThemeRole::review_approved_text
                     : status == 2 ? ThemeRole::review_not_approved_text : ThemeRole::review_pending_text;
}

// Sizes are factors of the interface's own text size, whatever face draws them.
float Unscaled(ImFont*) { return ImGui::GetFontSize(); }

// Text wider than max_w loses bytes from its end, with a new measurement after each, until it fits
// together with the dots. If nothing is left, the dots are drawn alone, even when they are wider
// than max_w. A null font means the current one.
void ClippedText(ImDrawList* dl, ImFont* font, float size, ImVec2 at, ImU32 colour, const std::string& text,
                 float max_w) {
  ImFont* f = font ? font : ImGui::GetFont();
  std::string t = text;
  if (f->CalcTextSizeA(size, FLT_MAX, 0, t.c_str()).x > max_w) {
    const std::string dots = "...";
    while (!t.empty() && f->CalcTextSizeA(size, FLT_MAX, 0, (t + dots).c_str()).x > max_w) t.pop_back();
    t += dots;
  }
  dl->AddText(f, size, at, colour, t.c_str());
}

// Takes two opposite corners, not a corner and a size.
void SetRect(SessionUiRect& r, ImVec2 a, ImVec2 b) { r = {a.x, a.y, b.x, b.y, true}; }

}  // namespace

void DrawEssentialShotsInto(const EssentialShotsModel& m, EssentialShotsOutput& out) {
  const float s = m.scale > 0 ? m.scale : 1.0f;
  const auto px = [s](float n) { return EssentialPx(n, s); };
  const float gap = px(6), pad = px(8);
  // Clearing first makes an intent last for a single frame: a click reported in one call is gone
  // in the next, so the caller must act on it in between.
  out = EssentialShotsOutput{};
  const std::size_t n = m.shots.size();
  ImGui::PushID("##essential_shots");
  ImDrawList* dl = ImGui::GetWindowDrawList();
  ImFont* heading = m.heading_font ? m.heading_font : ImGui::GetFont();
  ImFont* label = m.label_font ? m.label_font : ImGui::GetFont();

  // Heading with the counter on its right.
  const ImVec2 head_at = ImGui::GetCursorScreenPos();
  const float avail_w = ImGui::GetContentRegionAvail().x;
  const float head_size = Unscaled(heading) * 1.15f;
  dl->AddText(heading, head_size, head_at, U(ThemeRole::text), "Shots to review");
  // Text added to the draw list takes no layout space, so the dummy reserves the heading's height.
  ImGui::Dummy(ImVec2(avail_w, head_size));
  SetRect(out.head, head_at, ImVec2(head_at.x + avail_w, head_at.y + head_size));
  const std::string counter = EssentialShotsCounter(m.current_row, n);
  const float counter_size = Unscaled(label) * 0.9f;
  const ImVec2 cs = label->CalcTextSizeA(counter_size, FLT_MAX, 0, counter.c_str());
  dl->AddText(label, counter_size, ImVec2(head_at.x + avail_w - cs.x, head_at.y + (head_size - cs.y) * 0.5f),
              U(ThemeRole::text_muted), counter.c_str());

  // Filters.
  std::int32_t to_review = 0;
  // Counts over the whole playlist whichever filter is on, so the button labels do not change when
  // the user switches.
  for (const EssentialShot& sh : m.shots) to_review += EssentialShotToReview(sh.status) ? 1 : 0;
  ImGui::SetCursorScreenPos(ImVec2(head_at.x, head_at.y + head_size + gap));
  // Rounding down keeps both buttons and their gap inside the panel: with 301 available and a gap
  // of 4, each is 148 wide and the pair takes 300.
  const float fw = std::floor((avail_w - px(4)) / 2);
  const std::string all_label = "All (" + std::to_string(n) + ")##filter_all";
  const std::string review_label = "To review (" + std::to_string(to_review) + ")##filter_review";
  for (int k = 0; k < 2; ++k) {
    // Button 0 is active while the flag is false, button 1 while it is true.
    const bool active = (k == 1) == m.to_review_only;
    if (k == 1) ImGui::SameLine(0, px(4));
    const bool clicked = EssentialViewDetail::FlatButton(
        k == 0 ? "##filter_all" : "##filter_review", k == 0 ? all_label.c_str() : review_label.c_str(),
        ImVec2(fw, px(28)), U(active ? ThemeRole::primary_bg : ThemeRole::field_bg),
        U(active ? ThemeRole::primary_fg : ThemeRole::text), U(active ? ThemeRole::transparent : ThemeRole::field_border),
        pad, true, k == 0 ? &out.filter_all : &out.filter_review);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", k == 0 ? "Every shot of the playlist" : "The shots still Pending or Not Approved");
    // A click on the filter already in use reports nothing.
    if (clicked && !active) out.filter = k;
  }

  // The list region, with the add button under it.
  const ImVec2 list_at(head_at.x, ImGui::GetCursorScreenPos().y + gap - ImGui::GetStyle().ItemSpacing.y);
  const float panel_bottom = ImGui::GetWindowPos().y + ImGui::GetWindowContentRegionMax().y;
  // The add button sits at the panel's bottom, but no less than 60 units below the list's top.
  // With px leaving numbers as they are, a list at 100 and a bottom at 600 give a button at 560
  // and a list 454 high. A bottom at 150 gives 160 and 60, so the two touch.
  const float add_top = std::max(panel_bottom - px(40), list_at.y + px(60));
  const float list_h = std::max(px(60), add_top - gap - list_at.y);
  ImGui::SetCursorScreenPos(list_at);
  // Sized for the whole playlist, so an index is a playlist row even under the filter. Rows
  // filtered out keep an empty rectangle, and rows scrolled out of view get only a card rectangle.
  out.cards.assign(n, SessionUiRect{});
  out.pills.assign(n, SessionUiRect{});
  out.versions.assign(n, SessionUiRect{});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  // Without spacing, a row takes exactly card_h plus gap, whether its card is drawn or skipped.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
  if (ImGui::BeginChild("##essential_shot_list", ImVec2(avail_w, list_h), false)) {
    const ImVec2 a = ImGui::GetWindowPos();
    SetRect(out.list, a, ImVec2(a.x + avail_w, a.y + list_h));
    ImDrawList* cdl = ImGui::GetWindowDrawList();
    const float card_h = px(63) + 2 * pad;
    // Measured inside the child window, so the cards get narrower when a scrollbar takes room.
    const float width = ImGui::GetContentRegionAvail().x;
    std::int32_t listed = 0;
    for (std::size_t i = 0; i < n; ++i)
      if (!m.to_review_only || EssentialShotToReview(m.shots[i].status)) ++listed;
    // Drop slots are playlist rows. With rows hidden, the gap between two neighbouring cards could
    // stand for several slots, so dragging is refused.
    const bool every_row_shown = static_cast<std::size_t>(listed) == n;
    const float vis_top = ImGui::GetWindowPos().y, vis_bottom = vis_top + ImGui::GetWindowHeight();
    for (std::size_t i = 0; i < n; ++i) {
      const EssentialShot& sh = m.shots[i];
      if (m.to_review_only && !EssentialShotToReview(sh.status)) continue;
      const int row = static_cast<int>(i);
      ++out.shown;
      const ImVec2 c0 = ImGui::GetCursorScreenPos();
      const ImVec2 c1(c0.x + width, c0.y + card_h);
      const bool visible = c1.y >= vis_top && c0.y <= vis_bottom;
      ImGui::PushID(row);
      // A card out of view still reports its rectangle and takes its full height, which keeps the
      // scroll range steady while its widgets and text are skipped. The ID must be popped before
      // leaving the iteration.
      if (!visible) {
        SetRect(out.cards[i], c0, c1);
        ImGui::Dummy(ImVec2(width, card_h));
        ImGui::Dummy(ImVec2(width, gap));
        ImGui::PopID();
        continue;
      }
      ImGui::InvisibleButton("##card", ImVec2(width, card_h), ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
      // The pill and version buttons are placed over this one later. Without the overlap the card
      // would keep the mouse to itself.
      ImGui::SetItemAllowOverlap();
      // Read now, because ImGui's hover test refers to the last item and more items follow on this
      // card.
      const bool hovered = ImGui::IsItemHovered();
      if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) {
        out.pick_row = row;
        out.pick_ctrl = ImGui::GetIO().KeyCtrl;
        out.pick_shift = ImGui::GetIO().KeyShift;
      }
      if (ImGui::IsItemClicked(ImGuiMouseButton_Right)) out.menu_row = row;
      SetRect(out.cards[i], c0, c1);
      // Reordering by drag.
      if (!every_row_shown) {
        if (ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Left))
          ImGui::SetTooltip("Reordering needs every shot shown: clear the search and set the filter to All.");
      } else if (ImGui::BeginDragDropSource(ImGuiDragDropFlags_SourceNoPreviewTooltip)) {
        // The payload is the source row as a 32-bit integer. The drop side checks that size before
        // reading it.
        const std::int32_t payload = row;
        ImGui::SetDragDropPayload("PLAYLIST_ITEM", &payload, sizeof(payload));
        ImGui::SetTooltip("Move %s", sh.name.c_str());
        out.drag_row = row;
        ImGui::EndDragDropSource();
      }
      if (ImGui::BeginDragDropTarget()) {
        // A slot is a gap between rows: the upper half of row 2 gives slot 2, the lower half slot
        // 3.
        const int slot = row + (ImGui::GetMousePos().y > (c0.y + c1.y) * 0.5f ? 1 : 0);
        // Accepting before delivery returns the payload while the mouse is still held, so the
        // insertion line can follow it. The move itself waits for the release.
        if (const ImGuiPayload* p = ImGui::AcceptDragDropPayload("PLAYLIST_ITEM", ImGuiDragDropFlags_AcceptBeforeDelivery |
                                                                                        ImGuiDragDropFlags_AcceptNoDrawDefaultRect)) {
          if (p->DataSize == static_cast<int>(sizeof(std::int32_t))) {
            const std::int32_t src = *static_cast<const std::int32_t*>(p->Data);
            // Both gaps next to the dragged row leave it where it is: for row 3 these are slots 3
            // and 4, so neither draws a line nor reports a move.
            if (src != slot && src != slot - 1) {
              const float y = slot == row ? c0.y - gap * 0.5f : c1.y + gap * 0.5f;
              cdl->AddLine(ImVec2(c0.x, y), ImVec2(c1.x, y), U(ThemeRole::drop_insert_line), 1.0f);
              if (p->IsDelivery()) {
                // The target slot is counted in the list as it stands before the move. Dragging
                // row 1 below row 4 gives 5, so a caller who removes the row first has to insert
                // it at 4.
                out.move_from = src;
                out.move_to = slot;
              }
            }
          }
        }
        ImGui::EndDragDropTarget();
      }
      // Card face.
      const bool current = row == m.current_row;
      // Layers go on in order: fill, picked tint, current tint, then the thumbnail and text. A
      // card both picked and current gets both tints, and the plain border is for cards that are
      // neither.
      cdl->AddRectFilled(c0, c1, U(hovered && !current ? ThemeRole::field_bg_hovered : ThemeRole::field_bg), px(10));
      const float thick = std::max(2.0f, px(2));
      if (sh.picked) {
        cdl->AddRectFilled(c0, c1, ThemeU32A(ThemeRole::accent, static_cast<int>(255 * 0.22f)), px(10));
        cdl->AddRect(ImVec2(c0.x + thick / 2, c0.y + thick / 2), ImVec2(c1.x - thick / 2, c1.y - thick / 2),
                     U(ThemeRole::accent), px(10), 0, thick);
      }
      if (current) {
        cdl->AddRectFilled(c0, c1, ThemeU32A(ThemeRole::accent, static_cast<int>(255 * 0.1f)), px(10));
        cdl->AddRect(c0, c1, U(ThemeRole::accent), px(10), 0, thick);
      } else if (!sh.picked) {
        cdl->AddRect(c0, c1, U(ThemeRole::field_border), px(10), 0, std::max(1.0f, s));
      }
      // The thumbnail box is 112 by 63, which is 16:9. Its height plus the padding above and below
      // makes card_h, so change them together.
      const ImVec2 t0(c0.x + pad, c0.y + pad), t1(t0.x + px(112), t0.y + px(63));
      const ImU32 tint = sh.use_tint ? sh.tint : IM_COL32_WHITE;
      EssentialViewDetail::DrawFittedImage(cdl, t0, t1, sh.thumbnail, sh.aspect, &tint, gap);
      // Text column.
      const float col_x = t1.x + px(10);
      // The floor of 1 keeps widths positive on a very narrow panel.
      const float col_w = std::max(1.0f, c1.x - pad - col_x);
      const char* word = SkinStatusWord(sh.status);
      const SkinPillRect pr = DrawSkinPill(cdl, ImVec2(col_x, c0.y + pad), word, U(PillFill(sh.status)),
                                           U(PillInk(sh.status)), s, sh.status);
      SetRect(out.pills[i], pr.min, pr.max);
      // The pill's size is known only after drawing, so its button is laid over it afterwards.
      // ImGui asserts on a zero-sized invisible button, hence the minimum of 1.
      ImGui::SetCursorScreenPos(pr.min);
      if (ImGui::InvisibleButton("##pill", ImVec2(std::max(1.0f, pr.max.x - pr.min.x), std::max(1.0f, pr.max.y - pr.min.y))))
        ImGui::OpenPopup("##essential_status");
      if (ImGui::IsItemHovered()) ImGui::SetTooltip("Status: %s", word);
      const float name_size = Unscaled(heading) * 1.05f;
      const float name_y = pr.max.y + px(4);
      ClippedText(cdl, heading, name_size, ImVec2(col_x, name_y), U(ThemeRole::text), sh.name, col_w);
      const float small = ImGui::GetFontSize() * 0.88f;
      const float sub_y = name_y + name_size + px(2);
      ImFont* f = ImGui::GetFont();
      float x = col_x;
      if (!sh.subtitle.empty()) {
        ClippedText(cdl, f, small, ImVec2(x, sub_y), U(ThemeRole::text_muted), sh.subtitle, col_w);
        // Moves x past the subtitle, then past the separator if that fits. In a column 150 wide, a
        // subtitle of 90 and a separator of 10 leave 50 for the version.
        x += std::min(col_w, f->CalcTextSizeA(small, FLT_MAX, 0, sh.subtitle.c_str()).x);
        const float dot_w = f->CalcTextSizeA(small, FLT_MAX, 0, " \xC2\xB7 ").x;
        if (x + dot_w < col_x + col_w) {
          cdl->AddText(f, small, ImVec2(x, sub_y), U(ThemeRole::text_muted), " \xC2\xB7 ");
          x += dot_w;
        }
      }
      const bool many = sh.version_choices.size() > 1;
      const float vw = f->CalcTextSizeA(small, FLT_MAX, 0, sh.version_label.c_str()).x + (many ? px(12) : 0);
      const float room = std::max(1.0f, col_x + col_w - x);
      ImGui::SetCursorScreenPos(ImVec2(x, sub_y));
      // A single version leaves nothing to choose, so the button is disabled, but it is still
      // submitted because its rectangle is reported.
      if (!many) ImGui::BeginDisabled();
      const bool vclick = ImGui::InvisibleButton("##version", ImVec2(std::max(1.0f, std::min(vw, room)), small));
      const bool vhover = many && ImGui::IsItemHovered();
      if (!many) ImGui::EndDisabled();
      SetRect(out.versions[i], ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
      ClippedText(cdl, f, small, ImVec2(x, sub_y), U(vhover ? ThemeRole::accent : ThemeRole::text_secondary),
                  sh.version_label, std::max(1.0f, room - (many ? px(12) : 0)));
      // The arrow is drawn only when the label and its 12 reserved units fit uncut. Its centre
      // lies 6 units from the end of that width.
      if (many && vw <= room) {
        const float cx = x + vw - px(6), cy = sub_y + small * 0.5f, hw = px(3);
        cdl->AddTriangleFilled(ImVec2(cx - hw, cy - hw / 2), ImVec2(cx + hw, cy - hw / 2), ImVec2(cx, cy + hw / 2),
                               U(vhover ? ThemeRole::accent : ThemeRole::text_secondary));
      }
      if (vhover) ImGui::SetTooltip("Change the version");
      if (vclick && many) {
        ImGui::SetNextWindowPos(ImVec2(x, sub_y + small + px(2)));
        ImGui::OpenPopup("##essential_version");
      }
      // Popups of this card.
      if (ImGui::BeginPopup("##essential_status")) {
        out.status_popup_open = true;
        // A callback that returns true has supplied the menu's entries itself. If it is unset or
        // returns false, the three standard statuses are listed, and picking the present one
        // reports nothing.
        if (!(m.studio_status_items && m.studio_status_items(row))) {
          for (int st : {0, 1, 2})
            if (ImGui::Selectable(SkinStatusWord(st), st == sh.status) && st != sh.status) {
              out.status_row = row;
              out.status_value = st;
            }
        }
        ImGui::EndPopup();
      }
      if (ImGui::BeginPopup("##essential_version")) {
        out.version_popup_open = true;
        for (std::size_t v = 0; v < sh.version_choices.size(); ++v)
          if (ImGui::Selectable(sh.version_choices[v].c_str(), static_cast<int>(v) == sh.version_index) &&
              static_cast<int>(v) != sh.version_index) {
            // Set only for a version other than the present one, so a reported index means a real
            // change.
            out.version_row = row;
            out.version_index = static_cast<int>(v);
          }
        ImGui::EndPopup();
      }
      // The name tooltip gives way to an open popup, and to an active item such as a card being
      // dragged.
      if (hovered && !out.status_popup_open && !out.version_popup_open && !ImGui::IsAnyItemActive())
        ImGui::SetTooltip("%s", sh.name.c_str());
      // The pill and version buttons moved the cursor, so it goes back to the card's lower edge.
      // The next card then starts where the skipped-card path would put it.
      ImGui::SetCursorScreenPos(ImVec2(c0.x, c1.y));
      ImGui::Dummy(ImVec2(width, gap));
      ImGui::PopID();
    }
    // Nothing listed has two causes: an empty playlist gets the centred drop hint and its
    // rectangle, while a filter that hides every shot gets a short message and no rectangle.
    if (out.shown == 0) {
      const ImVec2 w0 = ImGui::GetWindowPos();
      const ImVec2 sz = ImGui::GetWindowSize();
      if (n == 0) {
        const char* hint = "Drag & drop media, folders or playlists here";
        const ImVec2 hs = ImGui::CalcTextSize(hint);
        const ImVec2 at(w0.x + std::max(0.0f, (sz.x - hs.x) * 0.5f), w0.y + std::max(0.0f, (sz.y - hs.y) * 0.5f));
        cdl->AddText(at, U(ThemeRole::text_secondary), hint);
        SetRect(out.empty, at, ImVec2(at.x + hs.x, at.y + hs.y));
      } else {
        ImGui::PushStyleColor(ImGuiCol_Text, ThemeVec4(ThemeRole::text_muted));
        ImGui::TextWrapped("Nothing left to review");
        ImGui::PopStyleColor();
      }
    }
    // A right click on the list's bare area asks for the general menu. Over a card it sets
    // menu_row instead.
    if (ImGui::IsWindowHovered() && !ImGui::IsAnyItemHovered() && ImGui::IsMouseClicked(ImGuiMouseButton_Right))
      out.empty_menu = true;
  }
  // ImGui needs this call whatever BeginChild returned, so it stands outside the block. The style
  // pops match the two pushes made before the child.
  ImGui::EndChild();
  ImGui::PopStyleVar(2);
  // Uses the position worked out before the list was drawn, so the number of cards does not move
  // the button.
  ImGui::SetCursorScreenPos(ImVec2(head_at.x, add_top));
  out.add_clicked = EssentialViewDetail::FlatButton("##essential_add", "+ Add Shots", ImVec2(avail_w, px(40)),
                                                    U(ThemeRole::transparent), U(ThemeRole::text_secondary),
                                                    U(ThemeRole::border), px(10), true, &out.add);
  ImGui::PopID();
}

// Drawing resets add_menu_open and does not set it again, so a caller must set it between the draw
// call and this one. The filter rectangles go in the order All, To review. The shown count covers
// rows that passed the filter, scrolled out of view or not: 10 shots with 4 to review give 4,
// though out.cards has 10 entries.
nlohmann::json EssentialShotsRecord(const EssentialShotsOutput& out) {
  return {{"cards", EssentialRectsJson(out.cards)},
          {"pills", EssentialRectsJson(out.pills)},
          {"versions", EssentialRectsJson(out.versions)},
          {"filters", nlohmann::json::array({EssentialRectJson(out.filter_all), EssentialRectJson(out.filter_review)})},
          {"head", EssentialRectJson(out.head)},
          {"list", EssentialRectJson(out.list)},
          {"shown", out.shown},
          {"add", EssentialRectJson(out.add)},
          {"add_menu_open", out.add_menu_open},
          {"empty", EssentialRectJson(out.empty)}};
}
