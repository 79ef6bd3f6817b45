/*
 * Draws three decision buttons and a next or finish button on one line, and reports what the user
 * pressed. The caller fills a model, calls the draw function each frame, then reads the output
 * struct; no state is kept here between frames and no status is changed here. Small lookup helpers
 * map a status to its colours, count, key and icon, so the drawing loop, the tooltip and the JSON
 * record agree on each segment. The hint and finish helpers are pure functions of their arguments,
 * and their results can be passed in through the model.
 */
#include "ui/essential/status_row.h"

#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "ui/essential/essential_widgets.h"
#include "ui/shell/skin_pills.h"
#include "ui/shell/theme_palette.h"

namespace {

// Indexed by status value, not by position on screen: kEssentialStatusRowOrder turns position 0
// into status 2, which is "not_approved".
const char* const kStatusKeys[3] = {"pending", "approved", "not_approved"};
const char* StatusIconName(std::int32_t s) { return s == 1 ? "check" : s == 2 ? "cross" : "clock"; }

// Like the other lookups here, a value other than 1 or 2 falls through to the pending entry, so an
// unexpected status still gets a colour.
ThemeRole FillOf(std::int32_t s) {
  return s == 1 ? ThemeRole::review_approved_bg : s == 2 ? ThemeRole::review_not_approved_bg : ThemeRole::review_pending_bg;
}
ThemeRole InkOf(std::int32_t s) {
  return s == 1 ? ThemeRole::review_approved_text
                : s == 2 ? ThemeRole::review_not_approved_text : ThemeRole::review_pending_text;
}

std::int32_t CountOf(const EssentialStatusRowModel& m, std::int32_t s) {
  return s == 1 ? m.approved_count : s == 2 ? m.not_approved_count : m.pending_count;
}
const std::string& KeyOf(const EssentialStatusRowModel& m, std::int32_t s) {
  return s == 1 ? m.approved_key : s == 2 ? m.not_approved_key : m.pending_key;
}

// Scales only the alpha byte and keeps the colour bits. An opaque colour has alpha 255, and 255 *
// 0.45 = 114.75 rounds to 115.
ImU32 Dim(ImU32 c, bool dim) {
  if (!dim) return c;
  const ImU32 a = (c >> IM_COL32_A_SHIFT) & 0xFF;
  return (c & ~IM_COL32_A_MASK) | (static_cast<ImU32>(std::round(a * 0.45f)) << IM_COL32_A_SHIFT);
}

}  // namespace

std::string EssentialStatusKeysHint(const std::string& not_approved, const std::string& pending,
                                    const std::string& approved) {
  const auto k = [](const std::string& t) { return t.empty() ? std::string("Unbound") : t; };
  return k(not_approved) + " / " + k(pending) + " / " + k(approved) + " decide and move to the next shot";
}

// A negative `decided_status` means no recorded decision. The author is named only while the
// decision still matches the status: a shot approved by someone and later set to Pending has
// decided 1 and status 0, so the keys hint comes back.
std::string EssentialStatusHint(const std::string& keys_hint, std::int32_t status, std::int32_t decided_status,
                                const std::string& author) {
  if (decided_status < 0 || decided_status != status || author.empty()) return keys_hint;
  if (status == 1) return "Approved by " + author;
  if (status == 2) return "Not Approved by " + author;
  if (status == 0) return "Pending, set by " + author;
  return keys_hint;
}

// With 6 rows, none pending and the last one on screen this is true; stepping back to row 5 makes
// `has_next` true and withdraws the offer.
bool EssentialFinishOffered(std::int32_t rows, std::int32_t pending, bool has_shot, bool has_next) {
  return rows > 0 && pending == 0 && has_shot && !has_next;
}

// `has_shot` is tested first because `shot_status` defaults to 0, which would otherwise read as a
// Pending shot. The key line is left out when the status has no key.
std::string EssentialSegmentTooltip(const EssentialStatusRowModel& m, std::int32_t s) {
  if (!m.has_shot) return "No shot of the playlist on screen";
  std::string t = (s == m.shot_status ? "This shot is " : "Mark this shot ") + std::string(SkinStatusWord(s));
  if (!KeyOf(m, s).empty()) t += "\nKey " + KeyOf(m, s) + ": mark it and move to the next shot";
  return t;
}

// Works in two passes: it measures the next button and the segments, fixes where the segments
// start, then submits and paints them. The hint comes last because it takes whatever space is left
// between the two groups.
EssentialStatusRowOutput DrawEssentialStatusRow(const EssentialStatusRowModel& m) {
  const float s = m.scale > 0 ? m.scale : 1.0f;
  const auto px = [s](float n) { return EssentialPx(n, s); };
  EssentialStatusRowOutput out;
  ImGui::PushID("##essential_status_row");
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // The row spans the window's own width less a margin at both sides, so the cursor's x position
  // does not shift it; only its y position is used.
  const float panel_x = ImGui::GetWindowPos().x;
  const float panel_w = ImGui::GetWindowWidth();
  const float h = px(34);
  const float x0 = panel_x + px(12), x1 = panel_x + panel_w - px(12);
  out.row = {x0, at.y, x1, at.y + h, true};
  // A status outside 0 to 2 becomes -1, which equals none of the segment statuses, so nothing is
  // lit.
  out.lit_status = m.has_shot && m.shot_status >= 0 && m.shot_status <= 2 ? m.shot_status : -1;
  ImFont* heading = m.heading_font ? m.heading_font : ImGui::GetFont();
  ImFont* label = m.label_font ? m.label_font : ImGui::GetFont();
  const float word_size = ImGui::GetFontSize() * 0.95f, count_size = ImGui::GetFontSize();

  // Next button first: the segments never run into it.
  const char* next_label = m.finish ? "Finish Review" : "Next Shot \xE2\x86\x92";
  const float next_w = ImGui::CalcTextSize(next_label).x + 2 * px(16);
  const float next_x = x1 - next_w;

  std::array<float, 3> widths{};
  float total = 0;
  for (int k = 0; k < 3; ++k) {
    const std::int32_t st = kEssentialStatusRowOrder[k];
    const float ww = heading->CalcTextSizeA(word_size, FLT_MAX, 0, SkinStatusWord(st)).x;
    const float cw = label->CalcTextSizeA(count_size, FLT_MAX, 0, std::to_string(CountOf(m, st)).c_str()).x;
    // The terms follow the painting order below: padding, circle diameter, gap, word, gap, count,
    // padding. Change an offset in the drawing loop and this sum has to change with it, or the
    // count drifts from its padding.
    widths[k] = std::round(px(12) + 2 * px(7) + px(8) + ww + px(10) + cw + px(12));
    total += widths[k] + (k < 2 ? px(8) : 0);
  }
  // A centre of 0 or less means start at the left margin. With centre 500 and total 400 the start
  // is 300; if next_x is 650 and the gap 8, the end at 700 passes 642, so the start moves to 242.
  // The left margin is applied last and therefore wins on a narrow window.
  float sx = m.centre_x > 0 ? std::round(m.centre_x - total * 0.5f) : x0;
  if (sx + total > next_x - px(8)) sx = next_x - px(8) - total;
  if (sx < x0) sx = x0;
  float x = sx;
  for (int k = 0; k < 3; ++k) {
    const std::int32_t st = kEssentialStatusRowOrder[k];
    static const char* const kIds[3] = {"##not_approved", "##pending", "##approved"};
    ImGui::SetCursorScreenPos(ImVec2(x, at.y));
    SessionUiRect r;
    // The label is empty and the colours are zero because the background, icon and texts are added
    // to the draw list below, from the rectangle this call hands back.
    const bool clicked = EssentialViewDetail::FlatButton(kIds[k], "", ImVec2(widths[k], h), 0, 0, 0, px(8),
                                                         m.has_shot, &r);
    // Must directly follow the button, since it asks about the last item. Hover also counts while
    // disabled, so the tooltip can say that no shot is on screen.
    const bool hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled);
    out.segments[k] = r;
    const bool lit = st == out.lit_status;
    const ImVec2 a(r.x0, r.y0), b(r.x1, r.y1);
    if (lit) {
      dl->AddRectFilled(a, b, ThemeU32(FillOf(st)), px(8));
    } else {
      dl->AddRectFilled(a, b, ThemeU32(hovered && m.has_shot ? ThemeRole::field_bg_hovered : ThemeRole::field_bg), px(8));
      dl->AddRect(a, b, ThemeU32(ThemeRole::field_border), px(8), 0, std::max(1.0f, s));
    }
    const ImU32 ink = Dim(ThemeU32(lit ? InkOf(st) : ThemeRole::text), !m.has_shot);
    const float r7 = px(7);
    const ImVec2 c(a.x + px(12) + r7, (a.y + b.y) * 0.5f);
    // A lit segment is already filled with the status colour, so circle and icon swap colours
    // there; a circle in the fill colour would vanish into it.
    dl->AddCircleFilled(c, r7, Dim(ThemeU32(lit ? InkOf(st) : FillOf(st)), !m.has_shot));
    // The icon box has a side of 1.4 radii and starts 0.7 radii up and left of the centre, which
    // centres it in the circle.
    SkinDrawStatusIcon(dl, st, ImVec2(c.x - r7 * 0.7f, c.y - r7 * 0.7f), r7 * 1.4f,
                       Dim(ThemeU32(lit ? FillOf(st) : InkOf(st)), !m.has_shot));
    const float wx = a.x + px(12) + 2 * r7 + px(8);
    dl->AddText(heading, word_size, ImVec2(wx, c.y - word_size * 0.5f), ink, SkinStatusWord(st));
    const float cx = wx + heading->CalcTextSizeA(word_size, FLT_MAX, 0, SkinStatusWord(st)).x + px(10);
    const std::string count = std::to_string(CountOf(m, st));
    dl->AddText(label, count_size, ImVec2(cx, c.y - count_size * 0.5f), Dim(ThemeU32(lit ? InkOf(st) : ThemeRole::text_muted), !m.has_shot),
                count.c_str());
    if (hovered) ImGui::SetTooltip("%s", EssentialSegmentTooltip(m, st).c_str());
    // Clicking the lit segment reports nothing, so `chosen_status` stays -1 unless the click would
    // change the status.
    if (clicked && !lit) out.chosen_status = st;
    x += widths[k] + px(8);
  }
  // The loop leaves x one gap past the last segment; this takes that gap back.
  const float seg_end = x - px(8);

  // The next-shot button.
  ImGui::SetCursorScreenPos(ImVec2(next_x, at.y));
  out.next_enabled = m.finish || m.has_next;
  out.finish_shown = m.finish;
  const bool next = EssentialViewDetail::FlatButton("##next_shot", next_label, ImVec2(next_w, h),
                                                    ThemeU32(ThemeRole::primary_bg), ThemeU32(ThemeRole::primary_fg),
                                                    ThemeU32(ThemeRole::transparent), px(8), out.next_enabled,
                                                    &out.next_shot);
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    ImGui::SetTooltip("%s", m.finish ? "Every shot has a decision: save and publish the review"
                            : m.has_next ? "Put the next shot on screen"
                                         : "The last shot: there is no next one");
  // Finish takes precedence over next, so one click sets just one of the two flags.
  if (next) {
    if (m.finish) out.finish_clicked = true;
    else out.next_clicked = true;
  }

  // Hint, only where it fits before the button.
  if (!m.hint.empty()) {
    const float hs = ImGui::GetFont()->FontSize * 0.92f;
    const ImVec2 ts = ImGui::GetFont()->CalcTextSizeA(hs, FLT_MAX, 0, m.hint.c_str());
    const float hx = seg_end + px(12);
    // The hint is dropped whole, not cut, when it would come closer than the gap to the button;
    // `hint_drawn` then stays false and the record holds null.
    if (hx + ts.x <= next_x - px(16)) {
      const float hy = at.y + (h - ts.y) * 0.5f;
      dl->AddText(ImGui::GetFont(), hs, ImVec2(hx, hy), ThemeU32(ThemeRole::text_muted), m.hint.c_str());
      out.hint = {hx, hy, hx + ts.x, hy + ts.y, true};
      out.hint_drawn = true;
    }
  }
  // Text added to the draw list does not move the layout cursor. Placing it at the row's bottom
  // and submitting a tiny item makes the window count the row's height.
  ImGui::SetCursorScreenPos(ImVec2(at.x, at.y + h));
  ImGui::Dummy(ImVec2(1, 1));
  ImGui::PopID();
  return out;
}

// The counts and the finish flag are arguments because the output struct does not carry them; pass
// the values that were used for drawing.
nlohmann::json EssentialStatusRowRecord(const EssentialStatusRowOutput& o, std::int32_t pending, std::int32_t approved,
                                        std::int32_t not_approved, bool finish, int outline_role) {
  nlohmann::json segs = nlohmann::json::array();
  for (int k = 0; k < 3; ++k) {
    const std::int32_t st = kEssentialStatusRowOrder[k];
    segs.push_back({{"status", kStatusKeys[st]},
                    {"icon", StatusIconName(st)},
                    {"count", st == 1 ? approved : st == 2 ? not_approved : pending},
                    {"lit", o.lit_status == st},
                    {"rect", EssentialRectJson(o.segments[k])}});
  }
  const bool lit_ok = o.lit_status >= 0 && o.lit_status <= 2;
  nlohmann::json outline = nullptr;
  // The role count, or any other value outside the table, leaves the outline null instead of
  // indexing past the names.
  if (outline_role >= 0 && outline_role < kThemeRoleCount) outline = kThemeRoleNames[outline_role];
  return {{"segments", segs},
          {"lit", lit_ok ? nlohmann::json(kStatusKeys[o.lit_status]) : nlohmann::json(nullptr)},
          {"next_shot", EssentialRectJson(o.next_shot)},
          {"next_enabled", o.next_enabled},
          {"next_label", finish ? "Finish Review" : "Next Shot"},
          {"hint", o.hint_drawn ? EssentialRectJson(o.hint) : nlohmann::json(nullptr)},
          {"row", EssentialRectJson(o.row)},
          {"strip_outline", outline}};
}
