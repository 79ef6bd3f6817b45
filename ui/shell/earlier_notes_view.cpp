/*
 * Draws earlier notes as a list of cards, their marks on a ruler, and one of their pictures over
 * the whole viewport. The drawing functions do not change the notes: clicks and the rectangles
 * drawn come back in output structures, and the caller acts on them. What must last between
 * frames, namely card heights, open replies and the scroll anchor, is kept in ImGui's state
 * storage under ids built from the row key and, for what belongs to a card, the card id. A clicked
 * thumbnail yields a path and caption, while the full picture is drawn from a separate model with
 * its own loading state.
 */
#include "ui/shell/earlier_notes_view.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "ui/shell/skin_pills.h"
#include "ui/shell/theme_fonts.h"
#include "ui/shell/theme_palette.h"

namespace en = earlier_notes;

namespace {

// Whole pixels keep edges and gaps even at fractional scales.
float Px(float n, float s) { return std::round(n * s); }

void Record(SessionUiRect& r, ImVec2 a, ImVec2 b) { r = {a.x, a.y, b.x, b.y, true}; }

SessionUiRect RectOf(ImVec2 a, ImVec2 b) { return {a.x, a.y, b.x, b.y, true}; }

ImU32 CardColour(const en::Card& c) { return IM_COL32(c.red, c.green, c.blue, 255); }

// A chip: its box from `at`, the text inside; the box's far corner.
ImVec2 Chip(ImDrawList* dl, ImFont* font, float size, ImVec2 at, const char* text, ImU32 fill, ImU32 ink, float s,
            float radius) {
  const ImVec2 t = font->CalcTextSizeA(size, FLT_MAX, 0, text);
  // The padding is split evenly: 5 units on each side, and 1.5 above and below the text.
  const ImVec2 b(at.x + t.x + Px(10, s), at.y + t.y + Px(3, s));
  dl->AddRectFilled(at, b, fill, radius);
  dl->AddText(font, size, ImVec2(at.x + Px(5, s), at.y + std::round(1.5f * s)), ink, text);
  return b;
}

// Refers to the last submitted item, so it must directly follow the button it describes.
void HandTip(const char* tip) {
  if (!ImGui::IsItemHovered()) return;
  ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  ImGui::SetTooltip("%s", tip);
}

}  // namespace

namespace EarlierNotesViewDetail {

void Wrapped(const std::string& text, float x, float width, std::uint32_t colour) {
  ImGui::SetCursorScreenPos(ImVec2(x, ImGui::GetCursorScreenPos().y));
  // The wrap position is window-local while x is a screen coordinate, so the cursor is placed
  // first and then read back in local terms.
  const float local = ImGui::GetCursorPosX();
  ImGui::PushTextWrapPos(local + std::max(1.0f, width));
  ImGui::PushStyleColor(ImGuiCol_Text, colour);
  ImGui::TextUnformatted(text.c_str());
  ImGui::PopStyleColor();
  ImGui::PopTextWrapPos();
}

}  // namespace EarlierNotesViewDetail

std::string EarlierNotesStatusMessage(const en::RowNotes* r) {
  if (!r) return "Loading earlier notes...";
  // The first load is tested before the state, so a failure still recorded is not shown while a
  // new attempt runs. Once a page has been answered, failures take precedence over the loading
  // text instead.
  if (r->in_flight && !r->answered) return "Loading earlier notes...";
  if (r->state == 2) return "Vestrel could not read the earlier notes: " + r->error_text;
  if (r->state == 3) return "Vestrel's answer could not be read.";
  if (r->state == 1) return "Vestrel did not answer.";
  // A non-empty cursor means that the request is for a further page, not the first one.
  if (r->in_flight && !r->asked_cursor.empty()) return "Loading older notes...";
  if (r->answered && r->cards.empty()) return "No earlier notes for this shot.";
  return std::string();
}

std::string EarlierNotesTitle(const en::RowNotes* r) {
  if (!r || !r->answered) return "Earlier notes";
  // Without a total the cards held are counted, and a waiting cursor adds a plus: 50 cards with
  // more to come read "Earlier notes (50+)".
  const long long count = r->has_total ? r->total : static_cast<long long>(r->cards.size());
  // Large enough for any count: 15 characters before it, at most 20 for the number, then "+", ")"
  // and the terminator.
  char text[64];
  std::snprintf(text, sizeof text, "%s (%lld%s)", "Earlier notes", count,
                !r->has_total && !r->next_cursor.empty() ? "+" : "");
  return text;
}

EarlierNotesViewOutput DrawEarlierNotesBody(const EarlierNotesViewModel& m, float width) {
  using EarlierNotesViewDetail::Wrapped;
  EarlierNotesViewOutput out;
  const float s = m.scale > 0 ? m.scale : 1.0f;
  const float w = std::max(width, Px(60, s));
  const float x0 = ImGui::GetCursorScreenPos().x, x1 = x0 + w;
  const float p = Px(8, s), r = Px(4, s), g = Px(6, s);
  const float xi = x0 + p, wi = std::max(w - 2 * p, Px(40, s));
  const en::RowNotes* R = m.row;
  ImGui::PushID("##earlier_notes");
  // The row key is part of every id below, so heights, open replies and the anchor of one row are
  // not applied to another.
  ImGui::PushID(R ? R->key.c_str() : "");
  out.message = EarlierNotesStatusMessage(R);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  ImFont* label = m.label_font ? m.label_font : ImGui::GetFont();
  const float chip_size = std::round(10.5f * s);
  const float caption_size = 0.78f * SkinUnscaledFontSize();
  const float line_h = ImGui::GetTextLineHeight();
  ImGuiStorage* store = ImGui::GetStateStorage();
  // The storage holds ints, so the revision is cut to 32 bits; it is only compared for equality.
  const int gen = R ? static_cast<int>(static_cast<std::uint32_t>(R->revision)) : 0;

  // Scroll anchoring: the card under the visible top stays in place when
  // pages come in above or below it.
  ImGuiWindow* win = ImGui::GetCurrentWindow();
  const float view_top = win->InnerRect.Min.y;
  const ImGuiID anchor_set_id = ImGui::GetID("##anchor_set"), anchor_gen_id = ImGui::GetID("##anchor_gen"),
                anchor_card_id = ImGui::GetID("##anchor_card"), anchor_off_id = ImGui::GetID("##anchor_off");
  const bool anchor_set = store->GetBool(anchor_set_id, false);
  const int anchor_gen = store->GetInt(anchor_gen_id, 0);
  const ImGuiID anchor_card = static_cast<ImGuiID>(store->GetInt(anchor_card_id, 0));
  const float anchor_off = store->GetFloat(anchor_off_id, 0);
  bool new_anchor = false;
  float shift = 0;
  const float list_top = ImGui::GetCursorScreenPos().y;

  if (R && R->answered) {
    for (const en::Card& c : R->cards) {
      // Ids follow the card rather than its position, so a card keeps its stored state when others
      // are inserted before it.
      ImGui::PushID(c.id.c_str());
      const ImGuiID card_uid = ImGui::GetID("##card");
      const ImGuiID hid = ImGui::GetID("##card_height"), wid = ImGui::GetID("##card_width"),
                    gid = ImGui::GetID("##card_gen");
      const float kept_h = store->GetFloat(hid, -1), kept_w = store->GetFloat(wid, -1);
      const int kept_gen = store->GetInt(gid, gen - 1);
      const float top = ImGui::GetCursorScreenPos().y;
      // Only a change of revision is corrected; a plain scroll also moves the card and must not be
      // undone. If the card began 20 pixels above the visible top, the stored offset is -20. With
      // 300 pixels of new cards above, top - view_top is 280, and 280 - (-20) gives a shift of
      // 300.
      if (anchor_set && anchor_gen != gen && anchor_card == card_uid) shift = top - view_top - anchor_off;
      // A height holds only for the width and revision it was measured at. Otherwise the card is
      // laid out in full, even off screen, so the positions of the cards after it rest on fresh
      // measurements.
      const bool valid = kept_h > 0 && std::fabs(kept_w - w) < 0.5f && kept_gen == gen;
      if (valid && !ImGui::IsRectVisible(ImVec2(x0, top), ImVec2(x1, top + kept_h))) {
        // The kept height includes the gap after the card, which is not part of its rectangle.
        out.card_rects.push_back(RectOf(ImVec2(x0, top), ImVec2(x1, top + kept_h - g)));
        // Empty rectangles stand in for the controls of a skipped card, so these lists keep the
        // same indices as the cards.
        out.replies_rects.push_back(SessionUiRect{});
        out.fixed_rects.push_back(SessionUiRect{});
        ++out.cards_clipped;
        // The anchor is the first card reaching below the visible top. There is none while the top
        // of the list is in view, so new cards there appear without moving the scroll.
        if (!new_anchor && top + kept_h > view_top && view_top > list_top) {
          new_anchor = true;
          store->SetInt(anchor_card_id, static_cast<int>(card_uid));
          store->SetFloat(anchor_off_id, top - view_top);
        }
        ImGui::SetCursorScreenPos(ImVec2(x0, top + kept_h));
        // The empty item makes ImGui count the new position in the content height. It also adds
        // item spacing to the cursor, so the position is set again afterwards.
        ImGui::Dummy(ImVec2(0, 0));
        ImGui::SetCursorScreenPos(ImVec2(x0, top + kept_h));
        ImGui::PopID();
        continue;
      }

      // Chips: kind, verdict, status.
      const float cy = top + p;
      const bool fixed = R->fixed.count(c.id) > 0;
      ImVec2 end = Chip(dl, label, chip_size, ImVec2(xi, cy), c.kind == 1 ? "CORRECTION" : "NOTE",
                        ThemeU32(ThemeRole::wait_bg), ThemeU32(ThemeRole::text_secondary), s, r);
      float chip_bottom = end.y;
      // The range check also guards the three tables; a card with another value gets no pill.
      if (c.verdict >= 0 && c.verdict <= 2) {
        static const char* const kWords[3] = {"Pending", "Approved", "Not Approved"};
        static const ThemeRole kFill[3] = {ThemeRole::review_pending_bg, ThemeRole::review_approved_bg,
                                           ThemeRole::review_not_approved_bg};
        static const ThemeRole kInk[3] = {ThemeRole::review_pending_text, ThemeRole::review_approved_text,
                                          ThemeRole::review_not_approved_text};
        const SkinPillRect pill = DrawSkinPill(dl, ImVec2(end.x + r, cy), kWords[c.verdict], ThemeU32(kFill[c.verdict]),
                                               ThemeU32(kInk[c.verdict]), s, -1);
        end = ImVec2(pill.max.x, std::max(end.y, pill.max.y));
        // The chips can differ in height, so the texts start below the lowest one.
        chip_bottom = std::max(chip_bottom, pill.max.y);
      }
      // Done wins over fixed, and a done card gets no button, so its mark cannot be clicked.
      const char* status = c.done ? "DONE" : fixed ? "FIXED" : "OPEN";
      const ThemeRole status_role = c.done || fixed ? ThemeRole::ok_fg : ThemeRole::accent;
      const ImVec2 status_at(end.x + r, cy);
      const ImVec2 status_end = Chip(dl, label, chip_size, status_at, status, ThemeU32A(status_role, 46),
                                     ThemeU32(status_role), s, r);
      chip_bottom = std::max(chip_bottom, status_end.y);
      if (!c.done) {
        ImGui::SetCursorScreenPos(status_at);
        // ImGui does not accept a zero-sized invisible button, hence the minimum of one pixel.
        ImGui::InvisibleButton("##fixed", ImVec2(std::max(1.0f, status_end.x - status_at.x),
                                                 std::max(1.0f, status_end.y - status_at.y)));
        // The click is only reported. The chip changes once the caller has updated the row's fixed
        // set.
        if (ImGui::IsItemClicked()) {
          out.fixed_key = R->key;
          out.fixed_card_id = c.id;
        }
        HandTip(fixed ? "Fixed: click to open it again" : "Click when fixed. Kept for this playlist, not sent to Vestrel");
        out.fixed_rects.push_back(RectOf(status_at, status_end));
      } else {
        out.fixed_rects.push_back(SessionUiRect{});
      }

      // Texts.
      ImGui::SetCursorScreenPos(ImVec2(xi, chip_bottom + r));
      if (!c.meta_line.empty()) Wrapped(c.meta_line, xi, wi, ThemeU32(ThemeRole::text_muted));
      if (!c.category.empty()) {
        const float ly = ImGui::GetCursorScreenPos().y;
        dl->AddCircleFilled(ImVec2(xi + r, ly + line_h * 0.5f), r,
                            c.has_color ? CardColour(c) : ThemeU32(ThemeRole::text_muted), 12);
        ImGui::SetCursorScreenPos(ImVec2(xi + 2 * r + g, ly));
        // The text is indented past the dot, and its width shrinks by the same amount to keep the
        // right edge.
        Wrapped(c.category, xi + 2 * r + g, wi - 2 * r - g,
                c.has_color ? CardColour(c) : ThemeU32(ThemeRole::text_secondary));
      }
      if (!c.text.empty()) {
        ImGui::Dummy(ImVec2(0, Px(2, s)));
        Wrapped(c.text, xi, wi, ThemeU32(ThemeRole::text));
      }
      if (!c.thumbnails.empty()) {
        ImGui::Dummy(ImVec2(0, Px(2, s)));
        const float tw = Px(96, s), th = Px(54, s);
        // The last column needs no gap after it, so one gap is added to the width. At scale 1 with
        // 300 pixels, 306 / 102 gives 3 columns, which fill 3 * 96 + 2 * 6 = 300.
        const int cols = std::max(1, static_cast<int>((wi + g) / (tw + g)));
        const float cap_h = label->FontSize > 0 ? caption_size : line_h;
        // Caption height is reserved for every row, with or without captions, so that the rows
        // stay evenly spaced.
        const float pitch = Px(2, s) + th + cap_h + g;
        const float ty0 = ImGui::GetCursorScreenPos().y;
        int rows = 0;
        for (std::size_t i = 0; i < c.thumbnails.size(); ++i) {
          const en::Thumb& t = c.thumbnails[i];
          const int col = static_cast<int>(i) % cols, row = static_cast<int>(i) / cols;
          rows = row + 1;
          const ImVec2 a(xi + col * (tw + g), ty0 + row * pitch), b(a.x + tw, a.y + th);
          en::ThumbView v;
          // Only visible boxes ask for their picture; for the others the view stays empty and just
          // the placeholder is painted.
          if (m.thumb_for && ImGui::IsRectVisible(a, b)) v = m.thumb_for(t.path);
          dl->AddRectFilled(a, b, ThemeU32(ThemeRole::thumb_placeholder), r);
          // The button exists only once there is a texture, so a loading or missing picture cannot
          // be opened.
          if (v.texture != 0 && v.width > 0 && v.height > 0) {
            ImGui::PushID(static_cast<int>(i));
            ImGui::SetCursorScreenPos(a);
            ImGui::InvisibleButton("##thumb", ImVec2(tw, th));
            if (ImGui::IsItemClicked()) {
              out.full_path = t.path;
              out.full_caption = t.caption;
            }
            HandTip("Open Full Size");
            ImGui::PopID();
            // The smaller ratio keeps the whole picture inside the box, and small pictures are
            // enlarged. A 1000 by 1000 picture in a 96 by 54 box gets k = 0.054, so it is 54
            // pixels square with 21 pixels free on either side.
            const float k = std::min(tw / v.width, th / v.height);
            const float fw = std::round(v.width * k), fh = std::round(v.height * k);
            const ImVec2 ia(std::round(a.x + (tw - fw) * 0.5f), std::round(a.y + (th - fh) * 0.5f));
            dl->AddImage(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(v.texture)), ia,
                         ImVec2(ia.x + fw, ia.y + fh));
          } else if (v.missing) {
            const ImVec2 ts = ImGui::CalcTextSize("missing");
            dl->AddText(ImVec2(std::round(a.x + (tw - ts.x) * 0.5f), std::round(a.y + (th - ts.y) * 0.5f)),
                        ThemeU32(ThemeRole::text_muted), "missing");
          }
          if (!t.caption.empty())
            dl->AddText(label, caption_size, ImVec2(a.x, b.y + Px(2, s)), ThemeU32(ThemeRole::text_secondary),
                        t.caption.c_str());
          // Holds the boxes of the cards laid out this frame only, so its indices do not run
          // parallel to the card list.
          out.thumb_rects.push_back(RectOf(a, b));
        }
        // The last row's gap is taken back, because whatever follows brings its own spacing.
        ImGui::SetCursorScreenPos(ImVec2(xi, ty0 + rows * pitch - g));
        ImGui::Dummy(ImVec2(0, 0));
      }
      SessionUiRect replies_rect;
      if (!c.replies.empty()) {
        ImGui::Dummy(ImVec2(0, Px(2, s)));
        const ImGuiID open_id = ImGui::GetID("##replies_open");
        bool open = store->GetBool(open_id, false);
        const ImVec2 a(xi, ImGui::GetCursorScreenPos().y);
        const float bw = ImGui::CalcTextSize(c.replies_label.c_str()).x + Px(14, s);
        ImGui::SetCursorScreenPos(a);
        // The flag is flipped before it is used below, so the replies open or close in the same
        // frame and the stored height already reflects it.
        if (ImGui::InvisibleButton("##replies", ImVec2(std::max(1.0f, bw), line_h))) {
          open = !open;
          store->SetBool(open_id, open);
        }
        const bool hovered = ImGui::IsItemHovered();
        replies_rect = RectOf(a, ImVec2(a.x + bw, a.y + line_h));
        const ImU32 ink = ThemeU32(hovered ? ThemeRole::text : ThemeRole::text_secondary);
        const float t = std::round(3.5f * s), tcx = a.x + r, tcy = a.y + line_h * 0.5f;
        if (open)
          dl->AddTriangleFilled(ImVec2(tcx - t, tcy - t / 2), ImVec2(tcx + t, tcy - t / 2), ImVec2(tcx, tcy + 0.7f * t),
                                ink);
        else
          dl->AddTriangleFilled(ImVec2(tcx - t / 2, tcy - t), ImVec2(tcx - t / 2, tcy + t), ImVec2(tcx + 0.7f * t, tcy),
                                ink);
        dl->AddText(ImVec2(a.x + Px(12, s), a.y), ink, c.replies_label.c_str());
        ImGui::SetCursorScreenPos(ImVec2(xi, a.y + line_h + ImGui::GetStyle().ItemSpacing.y));
        if (open) {
          const float ri = xi + Px(12, s);
          for (const en::Reply& rep : c.replies) {
            const float rtop = ImGui::GetCursorScreenPos().y;
            if (!rep.head.empty()) Wrapped(rep.head, ri, wi - Px(12, s), ThemeU32(ThemeRole::text_muted));
            if (!rep.text.empty()) Wrapped(rep.text, ri, wi - Px(12, s), ThemeU32(ThemeRole::text_secondary));
            // Drawn after the texts because only then is the height of the reply known.
            dl->AddLine(ImVec2(xi + r, rtop), ImVec2(xi + r, ImGui::GetCursorScreenPos().y - Px(2, s)),
                        ThemeU32(ThemeRole::separator), std::max(1.0f, s));
            ++out.replies_drawn;
          }
        }
      }
      // Pushed even when the card has no replies, to keep the list in step with the cards.
      out.replies_rects.push_back(replies_rect);

      // Frame.
      const float bottom =
          std::max(chip_bottom + p, ImGui::GetCursorScreenPos().y - ImGui::GetStyle().ItemSpacing.y + p);
      // The frame comes last since its height depends on the content. The bottom edge leaves out
      // the item spacing that ImGui adds after the last item, and never rises above the chips.
      dl->AddRect(ImVec2(x0, top), ImVec2(x1, bottom), ThemeU32(ThemeRole::field_border), g, 0, std::max(1.0f, s));
      if (c.has_color)
        dl->AddRectFilled(ImVec2(x0, top + r), ImVec2(x0 + Px(3, s), bottom - r), CardColour(c), std::round(1.5f * s));
      out.card_rects.push_back(RectOf(ImVec2(x0, top), ImVec2(x1, bottom)));
      // The gap is included, so the path for skipped cards can advance by this value alone.
      store->SetFloat(hid, bottom + g - top);
      store->SetFloat(wid, w);
      store->SetInt(gid, gen);
      // The same rule as for skipped cards, so the anchor may be a card of either sort.
      if (!new_anchor && bottom > view_top && view_top > list_top) {
        new_anchor = true;
        store->SetInt(anchor_card_id, static_cast<int>(card_uid));
        store->SetFloat(anchor_off_id, top - view_top);
      }
      ImGui::SetCursorScreenPos(ImVec2(x0, bottom + g));
      ImGui::Dummy(ImVec2(0, 0));
      ImGui::SetCursorScreenPos(ImVec2(x0, bottom + g));
      ImGui::PopID();
    }
  }
  // Written on every frame, so an anchor from an earlier scroll position is dropped once the list
  // top is in view again.
  store->SetBool(anchor_set_id, new_anchor);
  if (new_anchor) store->SetInt(anchor_gen_id, gen);
  if (std::fabs(shift) >= 0.5f) {
    // ImGui applies a new scroll position at the window's next Begin, so the correction becomes
    // visible one frame later.
    ImGui::SetScrollY(ImGui::GetScrollY() + shift);
    out.scroll_shift = shift;
  }

  // Placed after the cards, so a failure or a wait for older notes shows at the end of the list,
  // where the new page would appear.
  if (!out.message.empty()) {
    const ImVec2 a = ImGui::GetCursorScreenPos();
    Wrapped(out.message, x0, w, ThemeU32(R && R->state != 0 ? ThemeRole::warning_text : ThemeRole::text_muted));
    Record(out.message_rect, ImVec2(x0, a.y), ImVec2(x1, ImGui::GetItemRectMax().y));
  }
  // The card limit is reached while the cursor still points to further notes.
  if (R && R->cards.size() >= en::kMaxCards && !R->next_cursor.empty())
    Wrapped("The oldest notes stay in Vestrel.", x0, w, ThemeU32(ThemeRole::text_muted));
  const auto button = [&](const char* text, SessionUiRect& rect) {
    ImGui::SetCursorScreenPos(ImVec2(x0, ImGui::GetCursorScreenPos().y));
    const float bw = ImGui::CalcTextSize(text).x + 2 * Px(12, s);
    const bool clicked = ImGui::Button(text, ImVec2(bw, ImGui::GetFrameHeight()));
    SessionUiLastItemRect(rect);
    return clicked;
  };
  // At most one button is shown, and a retry comes before older notes.
  if (m.can_retry) {
    out.try_again = button("Try Again", out.try_again_rect);
  } else if (m.can_show_older) {
    out.show_older = button("Show Older", out.show_older_rect);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Ask Vestrel for the %d notes before these", en::kPageLimit);
  }
  ImGui::PopID();
  ImGui::PopID();
  return out;
}

bool DrawEarlierRulerMarks(ImDrawList* dl, const std::vector<en::RulerMark>* marks, std::int64_t first,
                           std::int64_t count, double frames_per_width, float left, float width, float top,
                           float bottom, float scale, bool tooltips_allowed, std::vector<SessionUiRect>* rects) {
  // A width of zero or fewer frames is refused here, as it is the divisor below. The result tells
  // the caller whether a tooltip was shown.
  if (!dl || !marks || marks->empty() || frames_per_width <= 0) return false;
  const float c = scale > 0 ? std::max(2.0f, std::round(2 * scale)) : 2.0f;
  const float b = scale > 1 ? std::round(scale) : 1.0f;
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  const bool hovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
  bool shown = false;
  for (const en::RulerMark& m : *marks) {
    // The range is half open: the frame first + count is already outside.
    if (m.frame < first || m.frame >= first + count) continue;
    // Worked out in double so that large frame numbers keep their precision. With first 100, frame
    // 150, width 600, 200 frames per width and left 10, x is 50 * 600 / 200 + 10 = 160.
    const float x = std::round(float(double(m.frame - first) * width / frames_per_width + left));
    dl->AddRect(ImVec2(x - c, top), ImVec2(x + c, bottom), ThemeU32(ThemeRole::text_muted), 0, 0, b);
    // Marks out of range add nothing, so these indices do not match those of the marks.
    if (rects) rects->push_back(SessionUiRect{x - c, top, x + c, bottom, true});
    // One pixel of slack on each side makes the thin mark easier to hit. Where marks overlap, the
    // first one in the list gives the tooltip, and none appears while the left button is held.
    if (tooltips_allowed && !shown && hovered && !ImGui::IsMouseDown(ImGuiMouseButton_Left) &&
        mouse.x >= x - c - 1 && mouse.x <= x + c + 1 && mouse.y >= top && mouse.y <= bottom) {
      ImGui::SetTooltip("%s", m.tip.c_str());
      shown = true;
    }
  }
  return shown;
}

EarlierFit EarlierFullPictureFit(float cx, float cy, float aw, float ah, int width, int height) {
  EarlierFit f;
  // Without a usable size the result is returned as constructed; the caller draws only when both
  // sides are above zero.
  if (width <= 0 || height <= 0 || aw <= 0 || ah <= 0) return f;
  // The cap of 1 means that a picture is shrunk but never enlarged. For 3840 by 2160 in a space of
  // 1856 by 960 the height decides: k is about 0.444, giving 1707 by 960.
  const float k = std::min(1.0f, std::min(aw / float(width), ah / float(height)));
  f.w = std::round(width * k);
  f.h = std::round(height * k);
  f.x = std::round(cx - f.w * 0.5f);
  f.y = std::round(cy - f.h * 0.5f);
  return f;
}

EarlierFullPictureOutput DrawEarlierFullPictureContent(const EarlierFullPictureModel& m) {
  EarlierFullPictureOutput out;
  const float s = m.scale > 0 ? m.scale : 1.0f;
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 v0 = vp->Pos, v1(vp->Pos.x + vp->Size.x, vp->Pos.y + vp->Size.y);
  const ImVec4 bg = ThemeVec4(ThemeRole::viewport_bg);
  dl->AddRectFilled(v0, v1, ImGui::ColorConvertFloat4ToU32(ImVec4(bg.x, bg.y, bg.z, bg.w * 0.88f)));
  const float mg = Px(32, s), u = Px(8, s);
  // Room for one caption line is set aside even without a caption. At scale 1, a 1920 by 1080
  // viewport with a line height of 16 leaves 1856 by 992, centred at y = 528; a caption under a
  // full-height picture then ends exactly at the lower margin.
  const float aw = vp->Size.x - 2 * mg, ah = vp->Size.y - 2 * mg - ImGui::GetTextLineHeight() - u;
  const float cx = v0.x + vp->Size.x * 0.5f, cy = v0.y + std::max(0.0f, ah) * 0.5f + mg;
  // A ready state without a texture falls through to the loading text.
  if (m.state == 2 && m.texture != 0) {
    const EarlierFit f = EarlierFullPictureFit(cx, cy, aw, ah, m.width, m.height);
    if (f.w > 0 && f.h > 0) {
      dl->AddImage(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(m.texture)), ImVec2(f.x, f.y),
                   ImVec2(f.x + f.w, f.y + f.h), ImVec2(0, 0), ImVec2(1, 1), IM_COL32_WHITE);
      Record(out.image_rect, ImVec2(f.x, f.y), ImVec2(f.x + f.w, f.y + f.h));
      if (!m.caption.empty()) {
        const ImVec2 ts = ImGui::CalcTextSize(m.caption.c_str());
        dl->AddText(ImVec2(std::round(cx - ts.x * 0.5f), f.y + f.h + u), ThemeU32(ThemeRole::text_secondary),
                    m.caption.c_str());
      }
    }
  } else {
    const char* text = m.state == 3 ? "The picture could not be read." : "Loading picture...";
    const ImVec2 ts = ImGui::CalcTextSize(text);
    dl->AddText(ImVec2(std::round(cx - ts.x * 0.5f), std::round(cy - ts.y * 0.5f)),
                ThemeU32(m.state == 3 ? ThemeRole::warning_text : ThemeRole::text_muted), text);
  }
  const float bs = Px(28, s);
  const ImVec2 ba(v1.x - mg * 0.5f - bs, v0.y + mg * 0.5f);
  ImGui::SetCursorScreenPos(ba);
  const bool clicked_close = ImGui::InvisibleButton("##earlier_full_close", ImVec2(bs, bs));
  const bool hovered = ImGui::IsItemHovered();
  Record(out.close_rect, ba, ImVec2(ba.x + bs, ba.y + bs));
  const float e = 0.28f * bs;
  const ImVec2 bc(ba.x + bs * 0.5f, ba.y + bs * 0.5f);
  const ImU32 ink = ThemeU32(hovered ? ThemeRole::text : ThemeRole::text_secondary);
  const float lw = std::max(1.5f, 2 * s);
  dl->AddLine(ImVec2(bc.x - e, bc.y - e), ImVec2(bc.x + e, bc.y + e), ink, lw);
  dl->AddLine(ImVec2(bc.x - e, bc.y + e), ImVec2(bc.x + e, bc.y - e), ink, lw);
  // A press anywhere in the window closes it, on the picture as well as beside it.
  const bool clicked_anywhere = ImGui::IsWindowHovered() && ImGui::IsMouseClicked(ImGuiMouseButton_Left);
  // Without key repeat, holding Escape down counts once.
  if (clicked_close || clicked_anywhere || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) {
    out.close = true;
    out.open = false;
    // This acts on the popup being drawn, so the function must be called between that popup's
    // begin and end.
    ImGui::CloseCurrentPopup();
  }
  return out;
}
