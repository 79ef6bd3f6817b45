/*
 * Lays out and draws two playlist views with Dear ImGui, the row of status filter chips and the
 * footer with its status bar, counts and RAM line. Planning is kept apart from drawing: chip
 * widths and the label width go into PlanPlaylistChips, and DrawPlaylistChips then places
 * everything at the offsets of that plan. The footer plans for itself, asking PlaylistFooterLines
 * and PlaylistBarSegmentWidths before it draws. Sizes are scaled and then rounded to whole pixels,
 * so planner and view must round the same way. Both views return the rectangles they drew and
 * finish by reserving their area in the ImGui layout.
 */
#include "playlist/playlist_chips_footer.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "playlist/playlist_words.h"
#include "playlist/row_text.h"

// The position in this array is the filter number: chip i is drawn selected when the model's
// filter is i, and a click reports i. Reordering the labels therefore changes what a click means
// to the caller.
const char* const kPlaylistChipLabels[4] = {"All", "Pending", "Not Approved", "Approved"};

namespace {

// A NaN scale also reads as 1, since the comparison is false for it.
float ScaleOf(float s) { return s > 0.0f ? s : 1.0f; }
float R(float v) { return std::round(v); }

// Text drawn straight into a draw list shows "##" and what follows, unlike an ImGui widget label,
// so it is cut here before measuring and drawing. A text without "##" comes back whole.
std::string UpToHashes(const std::string& t) {
  const size_t h = t.find("##");
  return h == std::string::npos ? t : t.substr(0, h);
}

// Measures with the current ImGui font, the one both views draw with. The huge maximum width and
// the zero wrap width keep the text on a single line, so the result is its full width.
PlaylistTextMeasure ImGuiMeasure() {
  return [](const std::string& t, float px) {
    return ImGui::GetFont()->CalcTextSizeA(px, 1e9f, 0.0f, t.c_str()).x;
  };
}

SessionUiRect Rect(float x0, float y0, float x1, float y1) { return SessionUiRect{x0, y0, x1, y1, true}; }

std::string Gb(double v) {
  char b[64];
  std::snprintf(b, sizeof b, "%.1f GB", v);
  return b;
}

// Shared by PlaylistFooterRamText, which measures the line, and DrawPlaylistFooter, which draws it
// in pieces; a change of wording here reaches both.
std::string AvailableText(double v) {
  char b[64];
  std::snprintf(b, sizeof b, " · %.1f GB available", v);
  return b;
}

std::string NotMeasuredText(int32_t n) { return "  +" + std::to_string(n) + " not measured"; }

}  // namespace

// Each chip is its label at 12 px plus 10 px of padding on either side, all scaled. At scale 1 a
// label measuring 40 gives a chip of 60. DrawPlaylistChips calls this again, so the plan must come
// from the same scale and font or chips would overlap.
std::array<float, 4> PlaylistChipWidths(const PlaylistChipsModel& m, const PlaylistTextMeasure& measure) {
  const float s = ScaleOf(m.scale);
  std::array<float, 4> w{};
  for (int i = 0; i < 4; ++i) w[i] = R(2 * R(10 * s) + measure(UpToHashes(kPlaylistChipLabels[i]), R(12 * s)));
  return w;
}

// Measures the label with the total in both places rather than the shown count, so the plan does
// not shift as the number of shown rows changes.
float PlaylistChipLabelWidth(const PlaylistChipsModel& m, const PlaylistTextMeasure& measure) {
  if (m.filter == 0) return 0.0f;
  return measure(PlaylistShownLabel(m.total, m.total), R(12 * ScaleOf(m.scale)));
}

// Tries to keep the chips on the search field's line and wraps them below it when the field would
// get less than 150 scaled pixels. Take scale 1, chips of 40, 70, 100 and 80 and no label: they
// need 322 with their gaps. At a width of 500 the field gets 178 and the chips start at 186, 234,
// 312 and 420, the last ending exactly at 500. At 400 only 78 would be left, so they wrap.
PlaylistChipsPlan PlanPlaylistChips(const std::array<float, 4>& widths, float label_width, float avail, float scale) {
  const float s = ScaleOf(scale);
  const float g = R(8 * s), min_search = R(150 * s);
  PlaylistChipsPlan plan;
  float need = 0.0f;
  for (float w : widths) need += w + g;
  if (label_width > 0.0f) need += label_width + g;
  const float rest = avail - need;
  if (rest >= min_search) {
    plan.inline_row = true;
    plan.search_width = rest;
    float x = rest + g;
    for (float w : widths) {
      plan.chip_x.push_back(x);
      plan.chip_row.push_back(0);
      x += w + g;
    }
    plan.label_x = x;
    plan.label_row = 0;
    // Counts just the rows below the search field, and inline chips need none.
    plan.row_count = 0;
    return plan;
  }
  plan.search_width = avail;
  float x = 0.0f;
  int32_t row = 0;
  // Puts one item at the running position, opening a new row when it would pass the right edge.
  // The x > 0 test lets an item wider than the whole line stand alone at the row's start instead
  // of leaving an empty row above it. With the chips of 40, 70, 100 and 80 and a width of 200, the
  // third would end at 226, so it starts row 1 and the fourth follows at 108.
  auto place = [&](float w, float* out_x, int32_t* out_row) {
    if (x > 0.0f && x + w > avail) {
      ++row;
      x = 0.0f;
    }
    *out_x = x;
    *out_row = row;
    x += w + g;
  };
  for (float w : widths) {
    float cx = 0;
    int32_t cr = 0;
    place(w, &cx, &cr);
    plan.chip_x.push_back(cx);
    plan.chip_row.push_back(cr);
  }
  // The label is placed last and flows on like one more chip, so it can land on a row of its own.
  if (label_width > 0.0f) place(label_width, &plan.label_x, &plan.label_row);
  plan.row_count = row + 1;
  return plan;
}

// The offsets in the plan are relative to ox and oy. The loop also stops at the plan's own chip
// count, so an empty plan draws no chips.
PlaylistChipsOutput DrawPlaylistChips(const PlaylistChipsModel& m, const PlaylistChipsPlan& plan, float ox, float oy) {
  PlaylistChipsOutput out;
  const float s = ScaleOf(m.scale);
  const float h = R(32 * s), row_gap = R(6 * s), px = R(12 * s), radius = R(8 * s);
  const float thick = std::max(1.0f, R(s));
  const PlaylistTextMeasure measure = ImGuiMeasure();
  const std::array<float, 4> widths = PlaylistChipWidths(m, measure);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  ImFont* font = ImGui::GetFont();
  const ImVec4 accent = ImGui::GetStyleColorVec4(ImGuiCol_CheckMark);
  float bottom = oy;
  for (int i = 0; i < 4 && i < static_cast<int>(plan.chip_x.size()); ++i) {
    const float x0 = ox + plan.chip_x[static_cast<size_t>(i)];
    const float y0 = oy + static_cast<float>(plan.chip_row[static_cast<size_t>(i)]) * (h + row_gap);
    const float x1 = x0 + widths[static_cast<size_t>(i)], y1 = y0 + h;
    // The invisible button only does the hit test; the look is painted by hand afterwards, because
    // the fill and text colours depend on the hover state it yields.
    ImGui::SetCursorScreenPos(ImVec2(x0, y0));
    ImGui::PushID(i);
    const std::string id = std::string(kPlaylistChipLabels[i]) + "##PlaylistFilter";
    const bool clicked = ImGui::InvisibleButton(id.c_str(), ImVec2(widths[static_cast<size_t>(i)], h));
    const bool hovered = ImGui::IsItemHovered();
    ImGui::PopID();
    const bool selected = i == m.filter;
    if (selected) {
      dl->AddRectFilled(ImVec2(x0, y0), ImVec2(x1, y1),
                        ImGui::ColorConvertFloat4ToU32(ImVec4(accent.x, accent.y, accent.z, accent.w * 0.14f)), radius);
      dl->AddRect(ImVec2(x0, y0), ImVec2(x1, y1), ImGui::ColorConvertFloat4ToU32(accent), radius, 0, thick);
    } else {
      if (hovered) dl->AddRectFilled(ImVec2(x0, y0), ImVec2(x1, y1), ImGui::GetColorU32(ImGuiCol_ButtonHovered), radius);
      dl->AddRect(ImVec2(x0, y0), ImVec2(x1, y1), ImGui::GetColorU32(ImGuiCol_Border), radius, 0, thick);
    }
    const std::string label = UpToHashes(kPlaylistChipLabels[i]);
    const float lw = measure(label, px);
    const ImU32 col = (hovered || selected) ? ImGui::GetColorU32(ImGuiCol_Text) : ImGui::GetColorU32(ImGuiCol_Text, 0.72f);
    dl->AddText(font, px, ImVec2(R((x0 + x1 - lw) / 2), R(y0 + (h - px) / 2)), col, label.c_str());
    if (clicked) out.clicked = i;
    out.chip_rects[i] = Rect(x0, y0, x1, y1);
    bottom = std::max(bottom, y1);
  }
  // Uses the same condition as PlaylistChipLabelWidth, so the label is drawn just when the plan
  // made room for it.
  if (m.filter != 0) {
    const std::string label = PlaylistShownLabel(m.shown, m.total);
    const float row_top = oy + static_cast<float>(plan.label_row) * (h + row_gap);
    const float x = ox + plan.label_x, y = R(row_top + (h - px) / 2);
    dl->AddText(font, px, ImVec2(x, y), ImGui::GetColorU32(ImGuiCol_TextDisabled), label.c_str());
    out.label_rect = Rect(x, y, x + measure(label, px), y + px);
    bottom = std::max(bottom, row_top + h);
  }
  // The buttons moved the cursor around, so it goes back to the origin and one dummy item claims
  // the whole height. Without it the next widget would follow the last chip instead of the block.
  ImGui::SetCursorScreenPos(ImVec2(ox, oy));
  ImGui::Dummy(ImVec2(1.0f, std::max(1.0f, bottom - oy)));
  return out;
}

std::string PlaylistFooterRamText(const PlaylistFooterModel& m) {
  std::string t = "Needs " + Gb(m.need_gb) + AvailableText(m.available_gb);
  if (m.unmeasured > 0) t += NotMeasuredText(m.unmeasured);
  return t;
}

// One line needs both texts and a 16 px gap, scaled. With texts of 200 and 180 at scale 1 that is
// 396, so a width of 400 gives one line and 390 gives two.
int32_t PlaylistFooterLines(const PlaylistFooterModel& m, float width, const PlaylistTextMeasure& measure) {
  const float s = ScaleOf(m.scale), px = R(12 * s);
  const float counts = measure(PlaylistStatusCounts(m.counts[0], m.counts[1], m.counts[2]), px);
  const float ram = measure(PlaylistFooterRamText(m), px);
  return width >= R(16 * s) + counts + ram ? 1 : 2;
}

// Shares the width in proportion to the counts. Rounding each share could leave the bar a pixel
// short or long, so the last drawn segment takes what remains: counts 1, 1, 1 in a width of 104
// with gap 2 leave 100, split as 33, 33 and 34.
std::array<float, 3> PlaylistBarSegmentWidths(const int32_t counts[3], float width, float gap) {
  std::array<float, 3> w{};
  // Summed in 64 bits, as three large 32-bit counts could overflow.
  int64_t total = 0;
  int drawn = 0, last = -1;
  for (int i = 0; i < 3; ++i)
    if (counts[i] > 0) {
      total += counts[i];
      ++drawn;
      last = i;
    }
  if (drawn == 0) return w;
  // Gaps stand only between drawn segments, so a single one has none. A width smaller than the
  // gaps gives zero room, not a negative one.
  const float room = std::max(0.0f, width - gap * static_cast<float>(drawn - 1));
  float used = 0.0f;
  for (int i = 0; i < 3; ++i) {
    if (counts[i] <= 0) continue;
    w[static_cast<size_t>(i)] = i == last ? room - used : R(static_cast<float>(counts[i]) * room / static_cast<float>(total));
    used += w[static_cast<size_t>(i)];
  }
  return w;
}

std::string PlaylistRamBudgetTip(int32_t stream_after_seconds) {
  char b[512];
  std::snprintf(b, sizeof b,
                "The RAM Limit less the margin background caching keeps free.\nSmart items keep the tier the screen asks "
                "for, whatever the\nbudget: past it, fewer frames ahead, the rest read from disk;\nitems you fixed keep "
                "theirs.\nVideos longer than %d s stream and are not counted.",
                stream_after_seconds);
  return b;
}

std::string PlaylistUnmeasuredTip(int32_t unmeasured) {
  char b[512];
  std::snprintf(b, sizeof b,
                "%d clip(s) could not be opened for their size, so their weight\nis missing from this total and the "
                "playlist is not reported as\nfitting. Their rows show \"?\" where the tier and the weight go.",
                unmeasured);
  return b;
}

PlaylistFooterOutput DrawPlaylistFooter(const PlaylistFooterModel& m, float width) {
  PlaylistFooterOutput out;
  const float s = ScaleOf(m.scale), px = R(12 * s);
  const PlaylistTextMeasure measure = ImGuiMeasure();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  ImFont* font = ImGui::GetFont();
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  out.lines = PlaylistFooterLines(m, width, measure);
  // The 36 px are 10 above the bar, 8 for the bar, 8 below it and 10 under the text. At scale 1
  // the footer is 48 high with one line and 64 with two, the latter including 4 between the lines.
  const float height = static_cast<float>(out.lines) * px + R(36 * s) + (out.lines == 2 ? R(4 * s) : 0.0f);
  dl->AddLine(pos, ImVec2(pos.x + width, pos.y), ImGui::GetColorU32(ImGuiCol_Border), std::max(1.0f, R(s)));

  // The status bar.
  const float bar_y = pos.y + R(10 * s), bar_h = R(8 * s), gap = R(2 * s);
  out.bar_rect = Rect(pos.x, bar_y, pos.x + width, bar_y + bar_h);
  const std::array<float, 3> seg = PlaylistBarSegmentWidths(m.counts, width, gap);
  static const char* kIds[3] = {"##PlaylistBarPending", "##PlaylistBarApproved", "##PlaylistBarNotApproved"};
  static const char* kNames[3] = {"Pending Shots", "Approved Shots", "Not Approved Shots"};
  static const ImU32 kFill[3] = {IM_COL32(150, 150, 150, 255), IM_COL32(76, 186, 96, 255), IM_COL32(220, 70, 60, 255)};
  const int64_t total = static_cast<int64_t>(m.counts[0]) + m.counts[1] + m.counts[2];
  float x = pos.x;
  for (int i = 0; i < 3; ++i) {
    if (m.counts[i] <= 0) continue;
    const float w = seg[static_cast<size_t>(i)];
    dl->AddRectFilled(ImVec2(x, bar_y), ImVec2(x + w, bar_y + bar_h), kFill[i], R(4 * s));
    ImGui::SetCursorScreenPos(ImVec2(x, bar_y));
    // ImGui asserts on an invisible button of zero size, and a tiny share can round to zero width,
    // hence the minimum of one pixel.
    ImGui::InvisibleButton(kIds[i], ImVec2(std::max(1.0f, w), bar_h));
    if (ImGui::IsItemHovered())
      ImGui::SetTooltip("%s\n%d (%.0f%%)", kNames[i], m.counts[i],
                        total > 0 ? static_cast<double>(m.counts[i]) * 100.0 / static_cast<double>(total) : 0.0);
    out.segment_rects[i] = Rect(x, bar_y, x + w, bar_y + bar_h);
    x += w + gap;
  }

  // The counts and the RAM line.
  const float text_y = bar_y + 2 * R(8 * s);
  const std::string counts = PlaylistStatusCounts(m.counts[0], m.counts[1], m.counts[2]);
  // The counts are shortened with an ellipsis when the footer is narrower than they are; the
  // rectangle below is capped to the same width.
  const std::string shown = PlaylistViewDetail::Ellipsize(counts, [&](const std::string& t) { return measure(t, px); },
                                                          width);
  dl->AddText(font, px, ImVec2(pos.x, text_y), ImGui::GetColorU32(ImGuiCol_TextDisabled), shown.c_str());
  out.counts_rect = Rect(pos.x, text_y, pos.x + std::min(width, measure(counts, px)), text_y + px);
  // The RAM line is split in three so that the needed amount alone can turn red when over budget
  // and green otherwise.
  const std::string pieces[3] = {"Needs ", Gb(m.need_gb), AvailableText(m.available_gb)};
  float ram_w = 0.0f;
  for (const std::string& p : pieces) ram_w += measure(p, px);
  const std::string note = m.unmeasured > 0 ? NotMeasuredText(m.unmeasured) : std::string();
  const float note_w = note.empty() ? 0.0f : measure(note, px);
  // On one line the block is pushed against the right edge, note included; on two it starts at the
  // left under the counts.
  float rx = out.lines == 1 ? pos.x + width - ram_w - note_w : pos.x;
  const float ry = out.lines == 1 ? text_y : text_y + px + R(4 * s);
  const float ram_x0 = rx;
  const ImU32 cols[3] = {ImGui::GetColorU32(ImGuiCol_TextDisabled),
                         m.over ? IM_COL32(220, 70, 60, 255) : IM_COL32(76, 186, 96, 255),
                         ImGui::GetColorU32(ImGuiCol_TextDisabled)};
  for (int i = 0; i < 3; ++i) {
    dl->AddText(font, px, ImVec2(rx, ry), cols[i], pieces[i].c_str());
    rx += measure(pieces[i], px);
  }
  out.ram_rect = Rect(ram_x0, ry, rx, ry + px);
  // The text is painted, not an ImGui item, so hovering is tested by rectangle. That test knows
  // nothing of windows lying on top, which is why the window must be hovered too.
  if (ImGui::IsMouseHoveringRect(ImVec2(ram_x0, ry), ImVec2(rx, ry + px)) && ImGui::IsWindowHovered())
    ImGui::SetTooltip("%s\n%s", PlaylistRamFitConsequence(m.over, m.need_gb, m.available_gb).c_str(),
                      PlaylistRamBudgetTip(m.stream_after_seconds).c_str());
  if (!note.empty()) {
    dl->AddText(font, px, ImVec2(rx, ry), IM_COL32(232, 150, 48, 255), note.c_str());
    out.unmeasured_rect = Rect(rx, ry, rx + note_w, ry + px);
    if (ImGui::IsMouseHoveringRect(ImVec2(rx, ry), ImVec2(rx + note_w, ry + px)) && ImGui::IsWindowHovered())
      ImGui::SetTooltip("%s", PlaylistUnmeasuredTip(m.unmeasured).c_str());
  }
  out.footer_rect = Rect(pos.x, pos.y, pos.x + width, pos.y + height);
  // Returns to the start and claims the full footer, since the bar's buttons left the cursor in
  // the middle of it.
  ImGui::SetCursorScreenPos(pos);
  ImGui::Dummy(ImVec2(width, height));
  return out;
}
