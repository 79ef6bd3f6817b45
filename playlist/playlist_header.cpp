/*
 * Draws the playlist header and reports what the user asked for in a returned struct instead of
 * acting on it. The draw routine measures its texts, passes the widths to the planner, which calls
 * no ImGui, then paints title, summary and four buttons from the layout it gets back. Clicks
 * either set a flag in the output or open a popup, whose menu is drawn at the end of the same
 * call. The search field's skin is a separate push and pop pair that must enclose exactly that one
 * field.
 */
#include "playlist/playlist_header.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "playlist/row_text.h"
#include "ui/shell/skin_widgets.h"
#include "ui/shell/theme_palette.h"

namespace {

// NaN fails the comparison as well, so it also becomes 1 and never reaches the rounding below.
float ScaleOf(float s) { return s > 0.0f ? s : 1.0f; }

// Scales only the alpha byte and keeps the colour bits. The clamp keeps the result within 8 bits,
// so it can't spill into a neighbouring channel, and the added 0.5 rounds to nearest: 255 times
// 0.14 is 35.7, stored as 36.
ImU32 AlphaTimes(ImU32 c, float k) {
  const float a = static_cast<float>((c >> IM_COL32_A_SHIFT) & 0xFF) * k;
  return (c & ~IM_COL32_A_MASK) | (static_cast<ImU32>(std::clamp(a, 0.0f, 255.0f) + 0.5f) << IM_COL32_A_SHIFT);
}

float TextW(ImFont* font, float px, const std::string& t) {
  return font->CalcTextSizeA(px, 1e9f, 0.0f, t.c_str()).x;
}

SessionUiRect RectOf(ImVec2 a, ImVec2 b) { return SessionUiRect{a.x, a.y, b.x, b.y, true}; }

// An invisible button answering both mouse buttons; `right` tells which.
bool HeaderButton(const char* id, ImVec2 at, ImVec2 size, bool* right, bool* hovered) {
  ImGui::SetCursorScreenPos(at);
  // An invisible button reports its click on release, so the right button's release flag is still
  // set in this same frame and tells the two mouse buttons apart.
  const bool clicked =
      ImGui::InvisibleButton(id, size, ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
  *right = clicked && ImGui::GetIO().MouseReleased[ImGuiMouseButton_Right];
  *hovered = ImGui::IsItemHovered();
  return clicked;
}

}  // namespace

// Tries title and buttons on one line, then the title on its own line, then also a compact Add.
// With scale 1, an "Add" 25 wide, an "Open & Play" 80 wide and a title need of 200, the buttons
// take 78 + 34 + 34 + 108 + 18 = 272. Width 400 keeps one line and leaves the title 116, width 300
// moves the title up, and width 260 shrinks Add to 47 for a total of 241.
PlaylistHeaderLayout PlanPlaylistHeader(float width, float scale, const PlaylistHeaderMeasure& m) {
  const float s = ScaleOf(scale);
  auto R = [s](float v) { return std::round(v * s); };
  PlaylistHeaderLayout L;
  L.button_height = R(34);
  L.gap = R(6);
  // Padding on both sides, plus icon, gap, label, gap and chevron. The drawing code walks the same
  // distances from left to right, so a change here needs the same change there.
  L.add_width = std::round(2 * R(10) + R(14) + R(6) + m.add_label) + R(7) + R(6);
  L.save_width = L.more_width = L.button_height;
  L.open_width = std::round(2 * R(14) + m.open_label);
  // Captures the layout by reference, so calling it again after Add shrinks gives the new sum.
  auto total = [&] { return L.add_width + L.save_width + L.more_width + L.open_width + 3 * L.gap; };
  L.buttons_width = total();
  // A short title asks only for its own width; a long one settles for 110 scaled units and is cut,
  // rather than pushing the buttons to a second row.
  if (width >= std::min(R(110), m.title_need) + L.buttons_width + R(12)) {
    L.title_width = width - L.buttons_width - R(12);
    return L;
  }
  L.title_own_line = true;
  L.title_width = width;
  // Compact Add drops the label and the gap before it. The other buttons keep their widths, so the
  // row can still be wider than the panel.
  if (L.buttons_width > width) {
    L.add_compact = true;
    L.add_width = std::round(2 * R(10) + R(7) + R(6) + R(14));
    L.buttons_width = total();
  }
  return L;
}

std::string PlaylistSaveTooltip(const std::string& chord) {
  std::string t = "Save Playlist";
  if (!chord.empty()) t += " [" + chord + "]";
  return t + "\nRight-click: Save Playlist, Save Playlist As...";
}

PlaylistHeaderOutput DrawPlaylistHeader(const PlaylistHeaderModel& model, const PlaylistHeaderHooks& hooks,
                                        float width) {
  PlaylistHeaderOutput out;
  const float s = ScaleOf(model.scale);
  auto R = [s](float v) { return std::round(v * s); };
  ImFont* cur = ImGui::GetFont();
  ImFont* title_font = model.font ? model.font : cur;
  ImFont* label_font = model.label_font ? model.label_font : cur;
  const float font_px = ImGui::GetFontSize();
  const float title_px = R(15), summary_px = R(12);
  PlaylistHeaderMeasure m;
  m.add_label = TextW(cur, font_px, "Add");
  // Measured with the same font and size that draw the label further down; the centring and the
  // button's width both depend on that match.
  m.open_label = TextW(title_font, font_px, "Open & Play");
  const float title_need = std::max(TextW(title_font, title_px, model.title), TextW(label_font, summary_px, model.summary));
  m.title_need = title_need;
  const PlaylistHeaderLayout L = PlanPlaylistHeader(width, s, m);
  out.layout = L;
  out.title_own_line = L.title_own_line;
  out.add_compact = L.add_compact;

  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  const float block_h = R(2) + title_px + summary_px;
  const float block_w = L.title_own_line ? width : L.title_width;
  // Beside the buttons the text block is centred on their height: at scale 1 it is 29 high against
  // 34. On its own line it starts at the top and the buttons follow 6 units below it.
  const float block_top = L.title_own_line ? pos.y : std::round(pos.y + (L.button_height - block_h) / 2);
  const float row_y = L.title_own_line ? pos.y + block_h + R(6) : pos.y;

  // Title and summary, each cut to the block's width.
  bool title_cut = false, summary_cut = false;
  auto at = [](ImFont* f, float px) {
    return [f, px](const std::string& t) { return f->CalcTextSizeA(px, 1e9f, 0.0f, t.c_str()).x; };
  };
  const std::string title =
      PlaylistViewDetail::Ellipsize(model.title, at(title_font, title_px), std::max(0.0f, block_w), &title_cut);
  const std::string summary =
      PlaylistViewDetail::Ellipsize(model.summary, at(label_font, summary_px), std::max(0.0f, block_w), &summary_cut);
  dl->AddText(title_font, title_px, ImVec2(pos.x, block_top), ThemeU32(ThemeRole::text), title.c_str());
  dl->AddText(label_font, summary_px, ImVec2(pos.x, block_top + title_px + R(2)), ThemeU32(ThemeRole::text_muted),
              summary.c_str());
  // The rectangle hugs the visible text, not the whole block, so hovering the empty space after a
  // short title shows no tooltip.
  const ImVec2 t0(pos.x, block_top), t1(pos.x + std::min(title_need, block_w), block_top + block_h);
  out.title_rect = RectOf(t0, t1);
  // The title is plain draw-list text, not an ImGui item, so hovering is tested by rectangle and
  // window. The tooltip appears only when something was cut, and gives both texts in full.
  if ((title_cut || summary_cut) && ImGui::IsMouseHoveringRect(t0, t1) &&
      ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem))
    ImGui::SetTooltip("%s\n%s", model.title.c_str(), model.summary.c_str());

  const float line = std::max(1.0f, std::round(s));
  const float radius = R(8);
  // Right-aligned; a panel too narrow for even the compact row keeps Add in view.
  float x = std::max(pos.x, std::round(pos.x + width - L.buttons_width));
  const ImVec2 bsize_sq(L.button_height, L.button_height);
  bool right = false, hovered = false;

  // Add: accent outline, a plus, the label in the full form, a chevron.
  {
    const ImVec2 a(x, row_y), b(x + L.add_width, row_y + L.button_height);
    const bool clicked = HeaderButton("Add##PlaylistAdd", a, ImVec2(L.add_width, L.button_height), &right, &hovered);
    dl->AddRectFilled(a, b, AlphaTimes(ThemeU32(ThemeRole::accent), hovered ? 0.24f : 0.14f), radius);
    dl->AddRect(a, b, ThemeU32(ThemeRole::accent), radius, 0, line);
    // The pen position `end` moves past the icon and, in the full form, past the label, so the
    // chevron lands correctly in both forms.
    const float icon = R(14), ix = a.x + R(10), cy = std::round((a.y + b.y) / 2);
    const float t = std::max(1.0f, std::round(1.6f * s));
    dl->AddLine(ImVec2(ix, cy), ImVec2(ix + icon, cy), ThemeU32(ThemeRole::text), t);
    dl->AddLine(ImVec2(ix + icon / 2, cy - icon / 2), ImVec2(ix + icon / 2, cy + icon / 2), ThemeU32(ThemeRole::text), t);
    float end = ix + icon;
    if (!L.add_compact) {
      const float lx = end + R(6);
      dl->AddText(cur, font_px, ImVec2(lx, std::round(cy - font_px / 2)), ThemeU32(ThemeRole::text), "Add");
      end = lx + m.add_label;
    }
    DrawSkinChevron(dl, ImVec2(std::round(end + R(6) + R(3.5f)), cy), ThemeU32(ThemeRole::text), s);
    if (hovered && L.add_compact) ImGui::SetTooltip("Add");
    // The popup is opened by name here and begun below under the same name. Both calls must stay
    // at the same ID stack level, or the names hash to different IDs and the menu never shows.
    if (clicked) ImGui::OpenPopup("##PlaylistAddMenu");
    out.add_rect = RectOf(a, b);
    x = b.x + L.gap;
  }
  // Save: a floppy disk; its corner and a right click open Save As.
  {
    const ImVec2 a(x, row_y), b(x + L.save_width, row_y + L.button_height);
    const bool clicked = HeaderButton("##PlaylistSave", a, bsize_sq, &right, &hovered);
    dl->AddRectFilled(a, b, ThemeU32(hovered ? ThemeRole::tool_bg_hover : ThemeRole::raised_bg), radius);
    dl->AddRect(a, b, ThemeU32(ThemeRole::border), radius, 0, line);
    const float in = R(9);
    const float x0 = a.x + in, y0 = a.y + in, x1 = b.x - in, y1 = b.y - in, w = x1 - x0, h = y1 - y0;
    const ImU32 ink = ThemeU32(hovered ? ThemeRole::text : ThemeRole::icon_idle);
    // The outline runs clockwise from the top left, with the top right corner cut off; the small
    // rectangle after it is the shutter.
    const ImVec2 shape[] = {ImVec2(x0, y0), ImVec2(x0 + 0.72f * w, y0), ImVec2(x1, y0 + 0.25f * h), ImVec2(x1, y1),
                            ImVec2(x0, y1)};
    dl->AddPolyline(shape, 5, ink, ImDrawFlags_Closed, std::max(1.0f, std::round(1.5f * s)));
    dl->AddRect(ImVec2(x0 + 0.28f * w, y0), ImVec2(x0 + 0.66f * w, y0 + 0.38f * h), ink, 0, 0,
                std::max(1.0f, std::round(1.5f * s)));
    // The small triangle marks the menu corner. It lies inside the larger 12-unit square tested on
    // click, so the target is easier to hit than the mark.
    const float ta = R(5), tb = R(3), cx = std::round(b.x - tb), cy = std::round(b.y - tb);
    dl->AddTriangleFilled(ImVec2(cx - ta, cy - tb), ImVec2(cx, cy - tb), ImVec2(cx - ta / 2, cy),
                          ThemeU32(ThemeRole::text_muted));
    if (hovered) ImGui::SetTooltip("%s", PlaylistSaveTooltip(model.save_chord).c_str());
    if (clicked) {
      const ImVec2 mouse = ImGui::GetIO().MousePos;
      // Only the left and top edges need testing, since a click already puts the mouse inside the
      // button.
      const bool corner = mouse.x >= b.x - R(12) && mouse.y >= b.y - R(12);
      if (right || corner) ImGui::OpenPopup("##PlaylistSaveMenu");
      else out.save = true;
    }
    out.save_rect = RectOf(a, b);
    x = b.x + L.gap;
  }
  // More: three dots.
  {
    const ImVec2 a(x, row_y), b(x + L.more_width, row_y + L.button_height);
    const bool clicked = HeaderButton("##PlaylistMore", a, bsize_sq, &right, &hovered);
    dl->AddRectFilled(a, b, ThemeU32(hovered ? ThemeRole::tool_bg_hover : ThemeRole::raised_bg), radius);
    dl->AddRect(a, b, ThemeU32(ThemeRole::border), radius, 0, line);
    const float r = std::max(1.0f, std::round(1.6f * s)), cx = (a.x + b.x) / 2, cy = (a.y + b.y) / 2;
    const ImU32 ink = ThemeU32(hovered ? ThemeRole::text : ThemeRole::icon_idle);
    for (float dx : {-R(5), 0.0f, R(5)}) dl->AddCircleFilled(ImVec2(cx + dx, cy), r, ink, 12);
    if (hovered) ImGui::SetTooltip("More: Continuous Playback (Play All), Clear Playlist");
    if (clicked) ImGui::OpenPopup("##PlaylistMoreMenu");
    out.more_rect = RectOf(a, b);
    x = b.x + L.gap;
  }
  // Open & Play: the primary button.
  {
    const ImVec2 a(x, row_y), b(x + L.open_width, row_y + L.button_height);
    const bool clicked = HeaderButton("Open & Play##PlaylistOpenPlay", a, ImVec2(L.open_width, L.button_height),
                                      &right, &hovered);
    const ImU32 fill = ThemeU32(ThemeRole::primary_bg);
    dl->AddRectFilled(a, b, hovered ? AlphaTimes(fill, 0.85f) : fill, radius);
    dl->AddText(title_font, font_px,
                ImVec2(std::round((a.x + b.x - m.open_label) / 2), std::round((a.y + b.y - font_px) / 2)),
                ThemeU32(ThemeRole::primary_fg), "Open & Play");
    if (clicked) out.open_play = true;
    out.open_rect = RectOf(a, b);
  }
  out.header_rect = SessionUiRect{pos.x, pos.y, pos.x + width, row_y + L.button_height, true};

  // Menus are begun on every call, not just on the click, because ImGui needs an open popup
  // submitted each frame. The open flags therefore stay true for as long as a menu is showing.
  if (ImGui::BeginPopup("##PlaylistAddMenu")) {
    out.add_menu_open = true;
    if (hooks.draw_add_menu) hooks.draw_add_menu();
    ImGui::EndPopup();
  }
  if (ImGui::BeginPopup("##PlaylistSaveMenu")) {
    out.save_menu_open = true;
    if (ImGui::MenuItem("Save Playlist", model.save_chord.empty() ? nullptr : model.save_chord.c_str())) out.save = true;
    if (ImGui::MenuItem("Save Playlist As...")) out.save_as = true;
    ImGui::EndPopup();
  }
  if (ImGui::BeginPopup("##PlaylistMoreMenu")) {
    out.more_menu_open = true;
    // The model's value only sets the check mark; the output asks for a flip and the caller owns
    // the state.
    if (ImGui::MenuItem("Continuous Playback (Play All)", nullptr, model.continuous)) out.toggle_continuous = true;
    if (ImGui::MenuItem("Clear Playlist")) out.clear = true;
    ImGui::EndPopup();
  }
  // Placing the buttons moved the cursor, so it goes back to the start and one dummy item claims
  // the whole header. Whatever the caller draws next then begins below it, in either layout.
  ImGui::SetCursorScreenPos(pos);
  ImGui::Dummy(ImVec2(width, row_y + L.button_height - pos.y));
  return out;
}

// Pushes three style variables and three colours, the exact counts the pop removes; add to one
// side only with the other.
void PushPlaylistSearchSkin(float scale) {
  const float s = ScaleOf(scale);
  const float pad_x = scale > 0.0f ? std::round(32 * s) : 32.0f;
  // Vertical padding brings the field to about 32 scaled units: a 13-pixel font gets 9.5, rounded
  // to 10, for a height of 33. A font taller than that gets no padding instead of a negative one.
  const float pad_y = std::max(0.0f, std::round((pad_x - ImGui::GetFontSize()) / 2));
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(pad_x, pad_y));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, std::round(8 * s));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, std::max(1.0f, std::round(s)));
  ImGui::PushStyleColor(ImGuiCol_FrameBg, ThemeVec4(ThemeRole::field_bg));
  ImGui::PushStyleColor(ImGuiCol_Border, ThemeVec4(ThemeRole::field_border));
  ImVec4 hidden = ThemeVec4(ThemeRole::text_disabled);
  hidden.w = 0.0f;  // hides the field's own hint: the skin draws its own
  ImGui::PushStyleColor(ImGuiCol_TextDisabled, hidden);
}

SessionUiRect PopPlaylistSearchSkin(float scale, bool hint) {
  const float s = ScaleOf(scale);
  ImGui::PopStyleColor(3);
  ImGui::PopStyleVar(3);
  ImGui::SetItemAllowOverlap();  // the clear button sits on the field
  // Reads the rectangle of the last item, so no other item may come between the field and this
  // call.
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImU32 ink = ThemeU32(ThemeRole::text_muted);
  // At scale 1 the magnifier ends about 22 units from the left edge, clear of the text that starts
  // at 32.
  const float k = std::round(14 * s), x0 = a.x + std::round(16 * s), cy = (a.y + b.y) / 2;
  const ImVec2 c(x0 - 0.08f * k, cy - 0.08f * k);
  const float t = std::max(1.0f, std::round(1.5f * s));
  dl->AddCircle(c, 0.3f * k, ink, 16, t);
  dl->AddLine(ImVec2(c.x + 0.22f * k, c.y + 0.22f * k), ImVec2(x0 + 0.45f * k, cy + 0.45f * k), ink, t);
  if (hint) {
    const char* text = "Shot name or path";
    const float h = ImGui::GetFontSize();
    dl->PushClipRect(a, b, true);
    // The offset equals the field's horizontal padding, so the hint starts where typed text would.
    dl->AddText(ImVec2(a.x + std::round(32 * s), std::round(cy - h / 2)), ink, text);
    dl->PopClipRect();
  }
  return SessionUiRect{a.x, a.y, b.x, b.y, true};
}
