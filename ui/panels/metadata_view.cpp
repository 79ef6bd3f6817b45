/*
 * Draws the metadata view for one ImGui frame and returns what the user did. DrawMetadataView gets
 * rows from MetadataRowsFor, measures its texts, takes positions from PlanMetadata, draws the
 * controls and titles, then fills a child window through DrawRow and ValueCell. Search text, the
 * differences switch, collapsed groups and opened matrices live in the caller's state and are
 * changed here directly, while a mode choice, pin toggle or copy is only reported for the caller
 * to carry out. Rows are computed before the controls are drawn, so a new search or switch setting
 * shows in the next frame.
 */
#include "ui/panels/metadata_view.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "ui/shell/host_popups.h"
#include "ui/shell/skin_widgets.h"
#include "ui/shell/theme_palette.h"

namespace {

// Theme roles are passed as plain numbers throughout, so renumbering ThemeRole would change the
// colours here without a compile error.
ImU32 Role(int n) { return ThemeU32(static_cast<ThemeRole>(n)); }
ImVec4 RoleVec(int n) { return ThemeVec4(static_cast<ThemeRole>(n)); }

// Measures at the given size with no width limit or wrapping, so the result suits text drawn later
// with the same font and size.
float TextW(ImFont* font, float size, const std::string& text) {
  return font->CalcTextSizeA(size, FLT_MAX, 0.0f, text.c_str()).x;
}

// The right and bottom edges are excluded, so a point on the border of two rows belongs to one of
// them. It knows nothing of windows or clipping, which is why callers test rows_hovered as well.
bool MouseIn(ImVec2 a, ImVec2 b) {
  const ImVec2 m = ImGui::GetIO().MousePos;
  return m.x >= a.x && m.x < b.x && m.y >= a.y && m.y < b.y;
}

SessionUiRect RectOf(ImVec2 a, ImVec2 b) { return {a.x, a.y, b.x, b.y, true}; }

std::string Titled(const char* title, const std::string& tag) {
  return tag.empty() ? std::string(title) : std::string(title) + " \xC2\xB7 " + tag;
}

void DrawStar(ImDrawList* dl, ImVec2 c, float outer, ImU32 col) {
  const float inner = outer * 0.45f;
  ImVec2 pts[10];
  // Ten points, 36 degrees apart, alternate between outer and inner radius. The start at -90
  // degrees puts a tip at the top, because screen y grows downwards.
  for (int i = 0; i < 10; ++i) {
    const float r = (i % 2 == 0) ? outer : inner;
    const float a = -3.14159265f / 2.0f + i * 3.14159265f / 5.0f;
    pts[i] = ImVec2(c.x + r * std::cos(a), c.y + r * std::sin(a));
  }
  // Concave: fill as triangles from the centre.
  for (int i = 0; i < 10; ++i) dl->AddTriangleFilled(c, pts[i], pts[(i + 1) % 10], col);
}

}  // namespace

const char* MetadataSegmentLabel(int mode) { return mode == 1 ? "B" : mode == 2 ? "A|B" : "A"; }
// ImGui takes the text after ## into the id, which keeps a segment apart from another widget in
// the same window that is simply called A or B.
const char* MetadataSegmentId(int mode) {
  return mode == 1 ? "B##MetadataTrack" : mode == 2 ? "A|B##MetadataTrack" : "A##MetadataTrack";
}

namespace metadata_view_detail {

// Returns the text unchanged when it fits, else the longest fitting prefix with an ellipsis. A
// width of 0 or less gives an empty string, and when no character fits beside the mark, the mark
// comes back alone. A null font means the current one.
std::string FitText(ImFont* font, float font_size, const std::string& text, float max_width) {
  if (max_width <= 0.0f) return std::string();
  if (!font) font = ImGui::GetFont();
  if (TextW(font, font_size, text) <= max_width) return text;
  static const std::string kMark = "\xE2\x80\xA6";
  std::size_t best = 0;
  for (std::size_t i = 1; i <= text.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so no cut is tried before one. With a
    // two-byte character at the start, i = 1 is skipped and i = 2 is the first cut measured.
    if (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (TextW(font, font_size, text.substr(0, i) + kMark) <= max_width) best = i;
    else break;
  }
  return text.substr(0, best) + kMark;
}

// Returns the clicked segment, 0 to 2, or -1 for no click; switching the mode is left to the
// caller. rects may be null, otherwise it must have room for three entries.
int ModeSegment(int mode, float w, float h, float scale, SessionUiRect* rects) {
  const float s = scale > 0.0f ? scale : 1.0f;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const ImVec2 end(origin.x + w, origin.y + h);
  dl->AddRectFilled(origin, end, Role(3), MdPx(8, s));
  dl->AddRect(origin, end, Role(6), MdPx(8, s), 0, std::max(1.0f, MdPx(1, s)));
  const float m = MdPx(3, s), gap = MdPx(2, s);
  const float seg_h = std::max(1.0f, h - 2.0f * m);
  float x = origin.x + m;
  int clicked = -1;
  for (int i = 0; i < 3; ++i) {
    const char* label = MetadataSegmentLabel(i);
    const float lw = ImGui::CalcTextSize(label).x;
    // The last segment takes what is left, so the row ends exactly at the inner margin. At scale 1
    // with w 100 and labels 8 wide, A and B are 28 wide at offsets 3 and 33, and the third starts
    // at 63 and gets 97 - 63 = 34.
    float sw = i < 2 ? std::max(1.0f, 2.0f * MdPx(10, s) + lw) : std::max(1.0f, end.x - m - x);
    const ImVec2 a(x, origin.y + m), b(x + sw, origin.y + m + seg_h);
    ImGui::SetCursorScreenPos(a);
    if (ImGui::InvisibleButton(MetadataSegmentId(i), ImVec2(sw, seg_h))) clicked = i;
    const bool hovered = ImGui::IsItemHovered();
    if (rects) rects[i] = RectOf(a, b);
    ImU32 text = Role(9);
    if (i == mode) {
      dl->AddRectFilled(a, b, Role(12), MdPx(6, s));
      text = Role(13);
    } else if (hovered) {
      dl->AddRectFilled(a, b, Role(91), MdPx(6, s));
      text = Role(7);
    }
    const ImVec2 ts = ImGui::CalcTextSize(label);
    dl->AddText(ImVec2(std::round(a.x + (sw - ts.x) / 2.0f), std::round(a.y + (seg_h - ts.y) / 2.0f)), text, label);
    x += sw + gap;
  }
  // The buttons have moved the cursor. Going back and submitting one Dummy of the full size makes
  // the layout treat the control as a single item.
  ImGui::SetCursorScreenPos(origin);
  ImGui::Dummy(ImVec2(w, h));
  return clicked;
}

// Lays 9 or 16 numbers out as 3 or 4 text lines, and returns nothing for another count. Padding is
// by character count, so the columns line up exactly only in a fixed-width font.
std::vector<std::string> MatrixLines(const std::string& value) {
  const std::vector<std::string> n = MetadataNumbers(value);
  const std::size_t cols = n.size() == 9 ? 3 : n.size() == 16 ? 4 : 0;
  if (cols == 0) return {};
  std::vector<std::size_t> width(cols, 0);
  // i % cols is the column: of 9 numbers, entries 1, 4 and 7 share column 1. If they are "10", "2"
  // and "-3.5", the column is 4 wide and "10" gets two leading spaces.
  for (std::size_t i = 0; i < n.size(); ++i) width[i % cols] = std::max(width[i % cols], n[i].size());
  std::vector<std::string> lines;
  for (std::size_t r = 0; r < cols; ++r) {
    std::string line;
    for (std::size_t c = 0; c < cols; ++c) {
      const std::string& t = n[r * cols + c];
      if (c > 0) line += "  ";
      line += std::string(width[c] - t.size(), ' ') + t;
    }
    lines.push_back(line);
  }
  return lines;
}

}  // namespace metadata_view_detail

using metadata_view_detail::FitText;

namespace {

// What all rows of one frame share, filled once before the group loop. The pointers are borrowed
// from DrawMetadataView's arguments and locals, so it must not outlive that call; pins may be
// null. F is the text size of keys and values, T that of titles and side marks, s the scale, and R
// the right edge of the rows in screen coordinates.
struct RowCtx {
  MetadataViewState* state;
  MetadataViewOut* out;
  ImFont* font;
  float s, F, T, R;
  int mode;
  bool rows_hovered;
  const MetadataPlan* plan;
  const MetadataPins* pins;
};

// One value cell; returns nothing, fills the row's rectangles.
void ValueCell(RowCtx& c, const MetadataRow& row, int side, float cx, float cy, float w, SessionUiRect& value_rect,
               SessionUiRect& toggle_rect) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float line_h = c.plan->line_h;
  // Cuts the cell at the right edge, down to 0 when it starts beyond it. With cx 300, w 200 and R
  // 420, r is 120.
  const float r = std::max(0.0f, std::min(w, c.R - cx));
  const ImVec2 l0(cx, cy), l1(cx + r, cy + line_h);
  const bool present = side == 0 ? row.in_a : row.in_b;
  const std::string& value = side == 0 ? row.value_a : row.value_b;
  const int grid = side == 0 ? row.matrix_a : row.matrix_b;
  // In the comparison only B's value changes colour with a difference; A keeps the normal text
  // role.
  const ImU32 colour = (side == 1 && c.mode == 2) ? Role(row.differs ? 11 : 9) : Role(7);
  const float text_y = std::round(cy + (line_h - c.F) / 2.0f);
  // A missing key gets a dash and returns before the copy button. A key that is present with an
  // empty value goes on and gets its field.
  if (!present) {
    dl->AddText(c.font, c.F, ImVec2(cx + MdPx(2, c.s), text_y), Role(9), "\xE2\x80\x94");
    value_rect = RectOf(l0, l1);
    return;
  }
  if (grid == 0) {
    ImGui::SetCursorScreenPos(l0);
    ImGui::PushFont(c.font);
    // The font size is read after PushFont, so the padding centres the text for the font really in
    // use.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding,
                        ImVec2(MdPx(2, c.s), std::max(0.0f, std::floor((line_h - ImGui::GetFontSize()) / 2.0f))));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
    ImGui::PushStyleColor(ImGuiCol_FrameBg, RoleVec(41));
    ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, RoleVec(29));
    ImGui::PushStyleColor(ImGuiCol_FrameBgActive, RoleVec(30));
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::ColorConvertU32ToFloat4(colour));
    // Keeps the space of the copy button free at the right. The minimum of 1 matters because ImGui
    // gives widths of 0 and below a meaning of their own.
    ImGui::SetNextItemWidth(std::max(1.0f, r - MdPx(20, c.s)));
    // InputText takes a writable, null-terminated buffer even when read-only, so it works on a
    // copy that lives for this call. Using a field lets the user select part of the value.
    std::vector<char> copy(value.begin(), value.end());
    copy.push_back('\0');
    ImGui::InputText(side == 0 ? "##v" : "##vb", copy.data(), copy.size(),
                     ImGuiInputTextFlags_ReadOnly | ImGuiInputTextFlags_AutoSelectAll);
    SessionUiLastItemRect(value_rect);
    ImGui::PopStyleColor(4);
    ImGui::PopStyleVar(2);
    ImGui::PopFont();
  } else {
    value_rect = RectOf(l0, l1);
    // Opened matrices are remembered by key alone, so in a comparison one click opens or closes
    // both sides.
    const bool open = c.state->expanded.count(row.key) > 0;
    char label[48];
    std::snprintf(label, sizeof label, "%d\xC3\x97%d \xC2\xB7 %s", grid, grid, open ? "hide" : "show");
    const float bw = std::max(1.0f, std::min(TextW(c.font, c.F, label) + MdPx(4, c.s), r));
    ImGui::SetCursorScreenPos(l0);
    if (ImGui::InvisibleButton(side == 0 ? "##matrix_a" : "##matrix_b", ImVec2(bw, line_h))) {
      if (open) c.state->expanded.erase(row.key);
      else c.state->expanded.insert(row.key);
    }
    SessionUiLastItemRect(toggle_rect);
    dl->AddText(c.font, c.F, ImVec2(cx + MdPx(2, c.s), text_y), ImGui::IsItemHovered() ? Role(50) : colour, label);
    if (open) {
      const std::vector<std::string> lines = metadata_view_detail::MatrixLines(value);
      const float mh = c.plan->matrix_h;
      for (std::size_t i = 0; i < lines.size(); ++i) {
        const float band = cy + line_h + static_cast<float>(i) * mh;
        dl->AddText(c.font, c.F, ImVec2(cx + MdPx(2, c.s), std::round(band + (mh - c.F) / 2.0f)), Role(7),
                    FitText(c.font, c.F, lines[i], r).c_str());
      }
    }
  }
  // The copy button shows under the pointer only.
  const float b = MdPx(20, c.s);
  // Only the cell's first line counts, not an opened matrix below it, and a cell no wider than the
  // button gets none.
  if (c.rows_hovered && r > b && MouseIn(l0, l1)) {
    const ImVec2 p(cx + r - b, std::round(cy + (line_h - b) / 2.0f));
    ImGui::SetCursorScreenPos(p);
    const bool clicked = ImGui::InvisibleButton(side == 0 ? "Copy Value##a" : "Copy Value##b", ImVec2(b, b));
    const bool hovered = ImGui::IsItemHovered();
    SessionUiLastItemRect(c.out->copy_rect);
    const float sq = b / 2.0f;
    // The icon is two squares shifted apart along the diagonal, the front one filled to hide the
    // back one's corner. At scale 2, b is 40, sq 20 and d 7, so each square moves 3.5 from the
    // centre.
    const float d = std::max(1.0f, std::round(0.35f * sq));
    const ImVec2 centre(p.x + b / 2.0f, p.y + b / 2.0f);
    const ImVec2 back(centre.x - sq / 2.0f - d / 2.0f, centre.y - sq / 2.0f - d / 2.0f);
    const ImVec2 front(centre.x - sq / 2.0f + d / 2.0f, centre.y - sq / 2.0f + d / 2.0f);
    const ImU32 line = hovered ? Role(7) : Role(9);
    const float lw = std::max(1.0f, MdPx(1, c.s));
    dl->AddRect(back, ImVec2(back.x + sq, back.y + sq), line, MdPx(2, c.s), 0, lw);
    dl->AddRectFilled(front, ImVec2(front.x + sq, front.y + sq), Role(1), MdPx(2, c.s));
    dl->AddRect(front, ImVec2(front.x + sq, front.y + sq), line, MdPx(2, c.s), 0, lw);
    if (hovered) SetTooltipInHost("Copy Value");
    // The request carries the full stored value, not the shortened or aligned text on screen. The
    // clipboard itself is not touched here.
    if (clicked) {
      c.out->copy = true;
      c.out->copy_text = value;
      c.out->copy_key = row.key;
      c.out->copy_side = side;
    }
  }
}

// Draws one row at the cursor and leaves the cursor below it. In the stacked layout the key has a
// line to itself and each shown value a line under it; otherwise key and values share one line in
// columns.
void DrawRow(RowCtx& c, const MetadataRow& row) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const MetadataPlan& p = *c.plan;
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float x = origin.x, y = origin.y;
  const bool show_a = c.mode != 1, show_b = c.mode != 0;
  const bool two = show_a && show_b;
  const bool open = c.state->expanded.count(row.key) > 0;
  const int ga = show_a ? row.matrix_a : 0, gb = show_b ? row.matrix_b : 0;
  // H must match what the cells draw, or rows would overlap. With line_h 26, matrix_h 18 and an
  // opened 3x3 beside a 4x4, side by side gives 26 + 18 × 4 = 98, as the matrices share the
  // height; stacked gives 78 + 18 × 7 = 204, as they follow each other.
  float H = p.line_h;
  if (p.stacked) H = p.line_h * (two ? 3.0f : 2.0f);
  if (open) H += p.stacked ? p.matrix_h * (ga + gb) : p.matrix_h * std::max(ga, gb);

  MetadataRowUi ui;
  ui.key = row.key;
  ui.group = row.group;
  const ImVec2 r0(x, y), r1(c.R, y + H);
  ui.row = RectOf(r0, r1);
  // Scopes the fixed ids such as ##pin and ##v, which would otherwise be the same in every row.
  ImGui::PushID(row.key.c_str());
  if (row.differs) {
    const ImU32 red = Role(11);
    // Keeps the role's colour bits and replaces the alpha byte with 18 of 255, a faint tint that
    // leaves the text readable.
    dl->AddRectFilled(r0, r1, (red & 0x00FFFFFFu) | (18u << 24), MdPx(6, c.s));
  }
  const bool hovered = c.rows_hovered && MouseIn(r0, r1);

  const float star = MdPx(18, c.s);
  const ImVec2 sp(x, std::round(y + (p.line_h - star) / 2.0f));
  ImGui::SetCursorScreenPos(sp);
  // The click is only reported; row.pinned changes once the caller passes other pins. It is
  // reported at 64 pins too, where only the tooltip differs, so the limit has to be held by the
  // caller.
  if (ImGui::InvisibleButton("##pin", ImVec2(star, star))) {
    c.out->pin_toggle = true;
    c.out->pin_key = row.key;
  }
  SessionUiLastItemRect(ui.star);
  if (ImGui::IsItemHovered()) {
    if (row.pinned) SetTooltipInHost("Unpin This Key");
    else if (c.pins && c.pins->size() > 63) SetTooltipInHost("64 keys can be pinned at most: unpin one first");
    else SetTooltipInHost("Pin this key: it comes first, for every clip");
  }
  DrawStar(dl, ImVec2(sp.x + star / 2.0f, sp.y + star / 2.0f), 0.34f * star,
           row.pinned ? Role(45) : hovered ? Role(9) : Role(6));

  const float kx = x + star + MdPx(4, c.s);
  // When stacked, the values sit on lines below and the key may run to the right edge; otherwise
  // it ends with the key column.
  const float room = (p.stacked ? c.R : x + p.key_w) - kx;
  if (room > 0.0f) {
    const std::string shown = FitText(c.font, c.F, row.key, room);
    dl->AddText(c.font, c.F, ImVec2(kx, std::round(y + (p.line_h - c.F) / 2.0f)), Role(8), shown.c_str());
    // Only a shortened key needs the tooltip. It goes in as a %s argument, so a percent sign in a
    // key is shown as it is.
    if (shown != row.key && hovered && MouseIn(ImVec2(kx, y), ImVec2(kx + room, y + p.line_h)))
      SetTooltipInHost("%s", row.key.c_str());
  }

  if (!p.stacked) {
    // The plan's positions count from the panel, the row's x from the child window. Subtracting
    // key_x leaves the offset from the key column, which holds in both.
    if (show_a) ValueCell(c, row, 0, x + (p.a_x - p.key_x), y, p.value_w, ui.value_a, ui.matrix_a);
    if (show_b) ValueCell(c, row, 1, x + (p.b_x - p.key_x), y, p.value_w, ui.value_b, ui.matrix_b);
  } else {
    // A negative a_x, the plan's default, means there is no A column, and B's position is used.
    const float vx = x + ((p.a_x >= 0 ? p.a_x : p.b_x) - p.key_x);
    float ly = y + p.line_h;
    const float T = c.T;
    if (show_a) {
      if (two)
        dl->AddText(c.font, T, ImVec2(x + MdPx(2, c.s), std::round(ly + (p.line_h - T) / 2.0f)), Role(247), "A");
      ValueCell(c, row, 0, vx, ly, p.value_w, ui.value_a, ui.matrix_a);
      // B starts below A's line and A's opened matrix, the same share that H counted for A.
      ly += p.line_h + (open ? p.matrix_h * ga : 0.0f);
    }
    if (show_b) {
      if (two)
        dl->AddText(c.font, T, ImVec2(x + MdPx(2, c.s), std::round(ly + (p.line_h - T) / 2.0f)), Role(248), "B");
      ValueCell(c, row, 1, vx, ly, p.value_w, ui.value_b, ui.matrix_b);
    }
  }
  // The widgets above were placed by hand, so the cursor returns to the row's start and one Dummy
  // moves it down by H. The next row then follows without a gap because the caller sets the
  // vertical item spacing to 0.
  ImGui::SetCursorScreenPos(origin);
  ImGui::Dummy(ImVec2(std::max(1.0f, c.R - x), H));
  ImGui::PopID();
  c.out->row_ui.push_back(std::move(ui));
}

}  // namespace

// Call it inside an open ImGui window, since it draws at the cursor and plans for the space left
// there. Null maps count as empty, null pins as no pins, a null font as the current one, and a
// scale of 0 or less as 1.
MetadataViewOut DrawMetadataView(MetadataViewState& state, const MetadataViewModel& model) {
  MetadataViewOut out;
  const float s = model.scale > 0.0f ? model.scale : 1.0f;
  ImFont* font = model.font ? model.font : ImGui::GetFont();
  ImDrawList* dl = ImGui::GetWindowDrawList();

  // Without the A/B view the mode is forced to 0, so a leftover mode 2 in the model cannot bring B
  // in.
  const int mode = model.ab_mode ? std::clamp(model.mode, 0, 2) : 0;
  static const MetadataMap kNoMap;
  static const MetadataPins kNoPins;
  MetadataRowsResult rows = MetadataRowsFor(model.map_a ? *model.map_a : kNoMap, model.map_b ? *model.map_b : kNoMap,
                                            mode, model.pins ? *model.pins : kNoPins, state.search, state.diff_only);
  out.groups = std::move(rows.groups);
  out.total = rows.total;
  out.shown = rows.shown;
  out.differing = rows.differing;
  out.empty = rows.empty;

  const std::string key_title = "KEY";
  const std::string a_title = Titled(model.ab_mode ? "A" : "VALUE", model.tag_a);
  const std::string b_title = Titled("B", model.tag_b);

  const float T = MdPx(10, s);
  MetadataPlanInput in;
  in.scale = s;
  in.ab_mode = model.ab_mode;
  in.mode = mode;
  in.search_w = std::round(ImGui::CalcTextSize("Key or value").x + MdPx(14, s) + MdPx(10, s) + MdPx(8, s) + MdPx(10, s));
  // Adds up the same margins, gaps and paddings that ModeSegment uses, so its last segment gets
  // the width its label needs. At scale 1 with labels 8, 8 and 18 wide this is 10 + 28 + 28 + 38 =
  // 104. A change to one must be made in both.
  float seg = 2.0f * MdPx(3, s) + 2.0f * MdPx(2, s);
  for (int i = 0; i < 3; ++i) seg += 2.0f * MdPx(10, s) + ImGui::CalcTextSize(MetadataSegmentLabel(i)).x;
  in.segment_w = std::round(seg);
  // An ImGui checkbox is a square of frame height, the inner spacing and the label, so its width
  // is known before it is drawn.
  in.diff_w = std::round(ImGui::CalcTextSize("Differences only").x + ImGui::GetFrameHeight() +
                         ImGui::GetStyle().ItemInnerSpacing.x);
  in.key_title_w = TextW(font, T, key_title);
  in.a_title_w = TextW(font, T, a_title);
  in.b_title_w = TextW(font, T, b_title);
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  in.width = avail.x;
  in.height = avail.y;
  out.plan = PlanMetadata(in);
  const MetadataPlan& plan = out.plan;
  const ImVec2 origin = ImGui::GetCursorScreenPos();

  // The rows are only noted in the loop and drawn after it, so the child window opens after the
  // controls wherever the plan lists it. The pointer leads into plan.elements, which must stay
  // unchanged until then.
  const MdPlaced* rows_el = nullptr;
  for (const MdPlaced& e : plan.elements) {
    const ImVec2 a(origin.x + e.x, origin.y + e.y), b(a.x + e.w, a.y + e.h);
    // Indexed by kind, not by place in the list; a kind the plan leaves out keeps its initial
    // rectangle.
    SessionUiRect& rect = out.element_rects[static_cast<int>(e.kind)];
    switch (e.kind) {
      case MdElement::search: {
        rect = RectOf(a, b);
        dl->AddRectFilled(a, b, Role(3), MdPx(8, s));
        dl->AddRect(a, b, Role(6), MdPx(8, s), 0, std::max(1.0f, MdPx(1, s)));
        const float g = MdPx(14, s);
        const ImVec2 sq(a.x + MdPx(10, s), std::round(a.y + (e.h - g) / 2.0f));
        const float lw = std::max(1.0f, 1.5f * s);
        const ImVec2 ring(sq.x + 0.44f * g, sq.y + 0.44f * g);
        dl->AddCircle(ring, 0.28f * g, Role(9), 0, lw);
        dl->AddLine(ImVec2(ring.x + 0.2f * g, ring.y + 0.2f * g), ImVec2(sq.x + 0.88f * g, sq.y + 0.88f * g), Role(9),
                    lw);
        const float fx = a.x + MdPx(10, s) + g + MdPx(4, s);
        ImGui::SetCursorScreenPos(ImVec2(fx, a.y));
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding,
                            ImVec2(MdPx(4, s), std::max(0.0f, std::floor((e.h - ImGui::GetFontSize()) / 2.0f))));
        ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
        ImGui::PushStyleColor(ImGuiCol_FrameBg, RoleVec(41));
        ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, RoleVec(41));
        ImGui::PushStyleColor(ImGuiCol_FrameBgActive, RoleVec(41));
        float fw = b.x - MdPx(5, s) - fx;
        // With text in the field, room is left at the right for the clear button drawn below.
        if (state.search[0] != '\0') fw -= MdPx(22, s);
        ImGui::SetNextItemWidth(std::max(1.0f, fw));
        ImGui::SetItemAllowOverlap();
        ImGui::InputTextWithHint("##Search", "Key or value", state.search, sizeof state.search);
        // 1.86 has no flag that clears on Escape.
        if (ImGui::IsItemDeactivated() && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape)))
          state.search[0] = '\0';
        ImGui::PopStyleColor(3);
        ImGui::PopStyleVar(2);
        SkinSearchClear("##SearchClear", state.search, s, a, b);
        break;
      }
      case MdElement::segment: {
        rect = RectOf(a, b);
        ImGui::SetCursorScreenPos(a);
        const int picked = metadata_view_detail::ModeSegment(mode, e.w, e.h, s, out.segment_rects);
        // Choosing the current mode again reports nothing. A new choice does not affect this
        // frame, whose rows and plan were made for the old mode.
        if (picked != -1 && picked != mode) out.chosen_mode = picked;
        break;
      }
      case MdElement::diff_only: {
        const float fh = ImGui::GetFrameHeight();
        ImGui::SetCursorScreenPos(ImVec2(a.x, std::round(a.y + (e.h - fh) / 2.0f)));
        ImGui::Checkbox("Differences only", &state.diff_only);
        SessionUiLastItemRect(rect);
        break;
      }
      case MdElement::head_key:
      case MdElement::head_a:
      case MdElement::head_b: {
        rect = RectOf(a, b);
        const std::string& t = e.kind == MdElement::head_key ? key_title : e.kind == MdElement::head_a ? a_title : b_title;
        ImU32 col = Role(9);
        if (model.ab_mode && e.kind == MdElement::head_a) col = Role(247);
        if (model.ab_mode && e.kind == MdElement::head_b) col = Role(248);
        dl->AddText(font, T, ImVec2(a.x, std::round(a.y + (e.h - T) / 2.0f)), col, FitText(font, T, t, e.w).c_str());
        break;
      }
      case MdElement::rows: rows_el = &e; break;
    }
  }

  if (rows_el) {
    ImGui::SetCursorScreenPos(ImVec2(origin.x + rows_el->x, origin.y + rows_el->y));
    ImGui::PushStyleColor(ImGuiCol_ChildBg, RoleVec(41));
    // The child is at least two row lines high, even when the plan gives the rows less, so there
    // is still something to scroll.
    if (ImGui::BeginChild("##MetadataRows", ImVec2(std::max(1.0f, rows_el->w), std::max(2.0f * plan.line_h, rows_el->h)),
                          false, 0)) {
      const ImVec2 wp = ImGui::GetWindowPos(), ws = ImGui::GetWindowSize();
      out.element_rects[static_cast<int>(MdElement::rows)] = {wp.x, wp.y, wp.x + ws.x, wp.y + ws.y, true};
      // A reason is set only when no row is shown, so out.groups is empty here and the loop below
      // draws nothing under the message.
      if (out.empty != 0) {
        ImGui::PushStyleColor(ImGuiCol_Text, RoleVec(9));
        ImGui::TextUnformatted(MetadataEmptyText(out.empty));
        ImGui::PopStyleColor();
      }
      // Rows and headers sit edge to edge, as their heights say.
      ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0.0f));
      RowCtx c;
      c.state = &state;
      c.out = &out;
      c.font = font;
      c.s = s;
      // At a font size of 13 this is round(11.96) = 12.
      c.F = std::round(ImGui::GetFontSize() * 0.92f);
      c.T = T;
      c.R = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
      c.mode = mode;
      // A pressed copy button becomes ImGui's active item. Without the second flag the rows would
      // then stop counting as hovered, the button would not be submitted on release, and its click
      // would be lost.
      c.rows_hovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows | ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
      c.plan = &plan;
      c.pins = model.pins;
      ImDrawList* rdl = ImGui::GetWindowDrawList();
      for (const MetadataGroupRows& g : out.groups) {
        const ImVec2 h0 = ImGui::GetCursorScreenPos();
        const std::string id = std::string(MetadataGroupLabel(g.group)) + "##MetadataGroup";
        if (ImGui::InvisibleButton(id.c_str(), ImVec2(std::max(1.0f, c.R - h0.x), plan.group_h)))
          state.collapsed[g.group] = !state.collapsed[g.group];
        MetadataGroupUi gu;
        gu.group = g.group;
        gu.count = static_cast<int>(g.rows.size());
        // Read after the click is handled, so a group opens or closes in the same frame.
        gu.open = !state.collapsed[g.group];
        SessionUiLastItemRect(gu.head);
        // Arrow, caption and count share this centre line, set a little below the middle: 17.36
        // down in a header 28 high.
        const float M = h0.y + 0.62f * plan.group_h;
        const float tx = h0.x + MdPx(6, s);
        if (gu.open) {
          const float hw = MdPx(6, s) / 2.0f, hh = MdPx(4, s) / 2.0f;
          rdl->AddTriangleFilled(ImVec2(tx - hw, M - hh), ImVec2(tx + hw, M - hh), ImVec2(tx, M + hh), Role(9));
        } else {
          const float hw = MdPx(4, s) / 2.0f, hh = MdPx(6, s) / 2.0f;
          rdl->AddTriangleFilled(ImVec2(tx - hw, M - hh), ImVec2(tx + hw, M), ImVec2(tx - hw, M + hh), Role(9));
        }
        const float top = std::round(M - T / 2.0f);
        // The returned width places the count directly after the caption.
        const float cw = DrawSkinCaption(rdl, ImVec2(h0.x + MdPx(14, s), top), MetadataGroupLabel(g.group), font, s);
        rdl->AddText(font, T, ImVec2(h0.x + MdPx(14, s) + cw + MdPx(8, s), top), Role(10),
                     std::to_string(g.rows.size()).c_str());
        // A collapsed group still reports its header and count; only its rows, and with them their
        // row_ui entries, are skipped.
        out.group_ui.push_back(gu);
        if (!gu.open) continue;
        for (const MetadataRow& row : g.rows) DrawRow(c, row);
      }
      ImGui::PopStyleVar();
    }
    // ImGui wants EndChild whatever BeginChild returned, so it stands outside the if, while the
    // spacing is popped inside, where it was pushed.
    ImGui::EndChild();
    ImGui::PopStyleColor();
  }
  return out;
}
