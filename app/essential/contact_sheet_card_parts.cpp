/*
 * Turns a card's rectangle, zoom and flags into pixel rectangles, then submits ImGui buttons and
 * paints the parts from that plan. Planning gets text widths through a callback, and the drawer
 * passes one that measures with the very fonts it draws with, so planned boxes fit the text. The
 * caller receives the plan back together with the clicks on the pill and the grade button.
 */
#include "app/essential/contact_sheet_card_parts.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "ui/shell/skin_pills.h"
#include "ui/shell/theme_palette.h"

namespace {
float R(float v) { return std::round(v); }
// Also marks the part as drawn; a part that is never assigned keeps false and the drawer skips it.
CsPartRect Box(float x, float y, float w, float h) { return {true, x, y, x + w, y + h}; }
}  // namespace

std::pair<std::string, std::string> SplitContactSheetLabel(const std::string& label) {
  static const std::string kSep = " \xC2\xB7 ";
  // The last separator counts, so "A · B · 2" splits into "A · B" and "2". The dot takes two bytes
  // in UTF-8, which is why the cut below uses the separator's size.
  const std::size_t at = label.rfind(kSep);
  if (at == std::string::npos) return {label, std::string()};
  return {label.substr(0, at), label.substr(at + kSep.size())};
}

// A search from the end limited to position 0 can match only at the start, so "LATE 2" gives 1 and
// "TOO LATE" gives 0. Case matters.
int ContactSheetTagKind(const std::string& tag) {
  if (tag.rfind("LATE", 0) == 0) return 1;
  if (tag.rfind("MISSING", 0) == 0) return 2;
  if (tag.rfind("UNREADABLE", 0) == 0) return 3;
  return 0;
}

// The pill is planned before the tag, whose row depends on the pill's width. Sizes are rounded one
// by one: at zoom 1.5 the margin m is 9 and button_fs is 16.5 rounded to 17.
ContactSheetCardLayout PlanContactSheetCardParts(const ContactSheetCardModel& md, const CsTextWidth& width) {
  ContactSheetCardLayout L;
  const float s = md.zoom > 0 ? md.zoom : 1.0f;
  L.s = s;
  L.fs = R(10 * s);
  L.button_fs = R(11 * s);
  L.label_fs = R(12 * s);
  L.m = R(6 * s);
  L.q = R(4 * s);
  L.e = R(8 * s);
  const float pill_h = R(15 * s), button_h = R(22 * s), label_band = R(12 * s);
  const float x0 = md.card.x0, y0 = md.card.y0, x1 = md.card.x1, y1 = md.card.y1;
  const float w = x1 - x0, h = y1 - y0;
  const float m = L.m, q = L.q, e = L.e;

  if (md.current || md.selected) {
    // At zoom 1 the labels push the bottom edge from 8 to 28 pixels below the card: a gap of 8, a
    // band of 12 and another 8.
    L.frame = {true, x0 - e, y0 - e, x1 + e, y1 + e + (md.show_labels ? label_band + e : 0)};
    L.frame_accent = md.current;
    L.frame_thickness = md.ui_scale > 0 ? 2 * std::max(1.0f, R(md.ui_scale)) : 2.0f;
  }

  float pill_w = 0;
  if (md.show_badges) {
    const float word = width(SkinStatusWord(md.status), L.fs, true);
    // At zoom 1 a word 30 pixels wide gives 8 + 4 + 30 + 6 + 7 + 20 = 75.
    pill_w = R(R(0.8f * L.fs) + q + word + m + R(7 * s) + 2 * L.fs);
    L.pill = Box(x0 + m, y0 + m, pill_w, pill_h);
  }

  if (md.tag_kind > 0) {
    const float tw = R(width(md.tag_text, L.fs, true) + 2 * m), th = R(12 * s);
    // The tag sits at the right margin, but never starts left of the left one: on a card 100 wide
    // a tag of 40 starts at 54, on a card 40 wide at 6.
    const float off = std::max(w - m - tw, m);
    // With a pill of 75 and m of 6, an offset under 87 moves the tag down to 6 + 15 + 3 = 24 below
    // the card's top.
    float ty = y0 + m;
    // Too narrow to sit beside the pill: it goes below it.
    if (md.show_badges && off < pill_w + 2 * m) ty = y0 + m + pill_h + R(m / 2);
    L.tag = Box(x0 + off, ty, tw, th);
  }

  L.grade_dot_space = md.graded ? q + m : 0;
  const float d = L.grade_dot_space;
  float gw = R(width("Grade", L.button_fs, false) + d + 2 * e);
  // The button may take at most half the card before its word is shortened. At zoom 1 an ungraded
  // word of 30 needs 46, too much for a card 80 wide.
  if (gw > w / 2) {
    gw = R(width("G", L.button_fs, false) + d + 2 * q);
    L.grade_compact = true;
    L.grade_text = "G";
  }
  // On a card smaller than the button and its margin, the button starts at the card's own edge
  // instead of outside it.
  L.grade = Box(x0 + std::max(0.0f, w - m - gw), y0 + std::max(0.0f, h - m - button_h), gw, button_h);
  // Measured after the choice of word, so that centring uses the text really shown.
  L.grade_text_w = width(L.grade_text, L.button_fs, false);
  const float cy = (L.grade.y0 + L.grade.y1) / 2;
  // Text and dot are centred as one group, so the dot's room is subtracted as well.
  L.grade_text_x = R((L.grade.x0 + L.grade.x1 - L.grade_text_w - d) / 2);
  L.grade_text_y = R(cy - L.button_fs / 2);
  if (md.graded) {
    L.dot_r = R(2 * s);
    // At zoom 1 a text of 30 in a graded button 56 wide starts at 8, and the dot is centred at 8 +
    // 30 + 6 + 2 = 46.
    L.dot_x = R(L.grade_text_x + L.grade_text_w + m + L.dot_r);
    L.dot_y = R(cy);
  }

  if (md.show_labels) {
    L.labels = true;
    L.label_y = R(y1 + e);
    L.label_clip = {x0, L.label_y, x1, L.label_y + label_band + q};
    L.version_x = R(x1 - width(md.version, L.label_fs, true));
  }
  return L;
}

ContactSheetCardPartsResult DrawContactSheetCardParts(const ContactSheetCardModel& md) {
  ContactSheetCardPartsResult out;
  ImFont* current = ImGui::GetFont();
  ImFont* label_font = md.label_font ? md.label_font : current;
  // Wrapping is off and the limit is huge, so the text is measured on one line.
  const CsTextWidth width = [&](const std::string& t, float size, bool label) {
    return (label ? label_font : current)->CalcTextSizeA(size, 1e9f, 0, t.c_str()).x;
  };
  const ContactSheetCardLayout L = PlanContactSheetCardParts(md, width);
  out.layout = L;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  auto v = [](float x, float y) { return ImVec2(x, y); };

  if (L.frame.drawn)
    dl->AddRect(v(L.frame.x0, L.frame.y0), v(L.frame.x1, L.frame.y1),
                ThemeU32(L.frame_accent ? ThemeRole::accent : ThemeRole::text), L.fs, 0, L.frame_thickness);

  // The buttons come before the card's own button so they take the pointer.
  if (L.pill.drawn) {
    ImGui::SetCursorScreenPos(v(L.pill.x0, L.pill.y0));
    // ImGui does not accept an invisible button of zero size, hence the minimum of 1. The id is
    // constant, so cards in one window need an ID scope of their own around this call.
    out.pill_clicked = ImGui::InvisibleButton("##cs_status_pill", ImVec2(std::max(1.0f, L.pill.x1 - L.pill.x0),
                                                                           std::max(1.0f, L.pill.y1 - L.pill.y0)));
    DrawSkinStatusPill(dl, v(L.pill.x0, L.pill.y0), v(L.pill.x1, L.pill.y1), md.status, ImGui::IsItemHovered(),
                       label_font, L.fs, L.s);
  }

  if (L.tag.drawn) {
    // Only the late tag has the warning colours; the other kinds share one pair.
    const bool late = md.tag_kind == 1;
    dl->AddRectFilled(v(L.tag.x0, L.tag.y0), v(L.tag.x1, L.tag.y1),
                      ThemeU32(late ? ThemeRole::sheet_badge_warn : ThemeRole::redo_bg), L.q);
    const float tw = width(md.tag_text, L.fs, true);
    dl->AddText(label_font, L.fs,
                v(R((L.tag.x0 + L.tag.x1 - tw) / 2), R((L.tag.y0 + L.tag.y1 - L.fs) / 2)),
                ThemeU32(late ? ThemeRole::sheet_badge_text : ThemeRole::redo_fg), md.tag_text.c_str());
  }

  {
    const ImVec2 g0 = v(L.grade.x0, L.grade.y0), g1 = v(L.grade.x1, L.grade.y1);
    ImGui::SetCursorScreenPos(g0);
    out.grade_clicked = ImGui::InvisibleButton(md.grade_id.empty() ? "##grade_btn" : md.grade_id.c_str(),
                                               ImVec2(std::max(1.0f, g1.x - g0.x), std::max(1.0f, g1.y - g0.y)));
    // Must be read before another item is submitted, since it refers to the last one.
    const bool hovered = ImGui::IsItemHovered();
    // Graded wins over hover, so a graded button keeps its accent fill under the pointer.
    dl->AddRectFilled(g0, g1,
                      ThemeU32(md.graded ? ThemeRole::accent : hovered ? ThemeRole::tool_bg_hover : ThemeRole::panel_bg),
                      L.m);
    if (!md.graded)
      dl->AddRect(g0, g1, ThemeU32(ThemeRole::border), L.m, 0,
                  std::max(1.0f, R(md.ui_scale > 0 ? md.ui_scale : 1.0f)));
    const ImU32 ink = ThemeU32(md.graded ? ThemeRole::app_bg : ThemeRole::text_secondary);
    dl->AddText(current, L.button_fs, v(L.grade_text_x, L.grade_text_y), ink, L.grade_text);
    if (md.graded) dl->AddCircleFilled(v(L.dot_x, L.dot_y), L.dot_r, ink, 12);
  }

  if (L.labels) {
    // Clipping to the card's width, within the clip already set, keeps a long name from running
    // into the neighbouring card.
    dl->PushClipRect(v(L.label_clip.x0, L.label_clip.y0), v(L.label_clip.x1, L.label_clip.y1), true);
    dl->AddText(label_font, L.label_fs, v(md.card.x0, L.label_y), ThemeU32(ThemeRole::text), md.name.c_str());
    if (!md.version.empty())
      dl->AddText(label_font, L.label_fs, v(L.version_x, L.label_y), ThemeU32(ThemeRole::text_muted),
                  md.version.c_str());
    dl->PopClipRect();
  }
  return out;
}
