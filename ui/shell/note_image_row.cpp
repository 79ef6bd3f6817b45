/*
 * Turns one interface scale into tile and viewer sizes, draws note images as a wrapping row, and
 * shows a single image in a centred modal. The planning functions work on plain numbers; the
 * drawing functions call them in each frame, submit ImGui items and report clicks and rectangles
 * in their out structures. Opening, removing and closing are requests that the caller acts on.
 */
#include "ui/shell/note_image_row.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "ui/shell/theme_palette.h"

namespace NoteImageRowPlan {

// A scale that is zero, negative or NaN leaves the defaults of Sizes, which are those of scale 1.
// At 1.5 a tile is 126 high and at most 225 wide, with a gap of 12.
Sizes SizesAt(float scale) {
  Sizes s;
  if (scale > 0) {
    s.tile_h = std::round(84 * scale);
    s.tile_max_w = std::round(150 * scale);
    s.gap = std::round(8 * scale);
    s.scale = scale;
  }
  return s;
}

// The lower bound is applied last and wins. With tiles 84 high, 1920x1080 gives 149, 4000x1000 is
// cut from 336 to 150, and 500x1000 is raised from 42 to 63. An unknown height gives a square
// tile.
float TileWidth(int32_t width, int32_t height, const Sizes& s) {
  const float h = s.tile_h;
  float w;
  if (width >= 1 && height >= 1) w = std::round(static_cast<float>(width) * h / static_cast<float>(height));
  else if (height < 1) w = h;
  else w = 0.75f * h;
  return std::max(std::min(w, s.tile_max_w), 0.75f * h);
}

// Shrinks but does not enlarge: at scale 1, 1920x1080 becomes about 149x84, while 40x30 keeps its
// size. On false, w and h are left untouched.
bool PictureSize(int32_t width, int32_t height, const Sizes& s, float* w, float* h) {
  if (width < 1 || height < 1) return false;
  const float f = std::min(s.tile_h / static_cast<float>(height), s.tile_max_w / static_cast<float>(width));
  const float k = f < 1.0f ? f : 1.0f;
  *w = static_cast<float>(width) * k;
  *h = static_cast<float>(height) * k;
  return true;
}

// 1920x1080 in an area of 960x900 has the factor 0.5 and gives 960x540. Each side is raised to 64
// by itself, so 2000x20 in 1000x800 gives 1000x64.
void ViewerBox(int32_t width, int32_t height, float area_w, float area_h, float* w, float* h) {
  // Written as !(x > 0) so that a NaN area is caught too.
  if (width < 1 || height < 1 || !(area_w > 0) || !(area_h > 0)) {
    *w = *h = 64;
    return;
  }
  const float f = std::min({1.0f, area_w / static_cast<float>(width), area_h / static_cast<float>(height)});
  *w = std::round(std::max(64.0f, static_cast<float>(width) * f));
  *h = std::round(std::max(64.0f, static_cast<float>(height) * f));
}

}  // namespace NoteImageRowPlan

namespace {

void RectOf(SessionUiRect& r, ImVec2 a, ImVec2 b) { r = {a.x, a.y, b.x, b.y, true}; }

void CentredWord(ImDrawList* dl, ImVec2 a, ImVec2 b, const char* word, ThemeRole role) {
  const ImVec2 t = ImGui::CalcTextSize(word);
  dl->AddText(ImVec2(std::round((a.x + b.x - t.x) * 0.5f), std::round((a.y + b.y - t.y) * 0.5f)), ThemeU32(role), word);
}

}  // namespace

// Appends to the vectors of out without clearing them and writes an index only on a click, so pass
// a fresh out in each frame. Then imageRects[i], and crossRects[i] when crosses are on, belong to
// tiles[i].
void DrawNoteAttachmentRow(const std::vector<NoteAttachmentTile>& tiles, const std::string& text, float scale,
                           NoteAttachmentRowOut& out, float width, bool crosses) {
  if (tiles.empty() && text.empty()) return;
  const NoteImageRowPlan::Sizes s = NoteImageRowPlan::SizesAt(scale);
  const float sc = s.scale;
  const float H = s.tile_h, G = s.gap;
  if (!(width > 0)) width = ImGui::GetContentRegionAvail().x;
  const float row_w = std::max(width, H);
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  float x = origin.x, y = origin.y, bottom = origin.y;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float rounding = std::round(6 * sc);
  for (size_t i = 0; i < tiles.size(); ++i) {
    const NoteAttachmentTile& t = tiles[i];
    const float tw = NoteImageRowPlan::TileWidth(t.width, t.height, s);
    // Only after a line's first tile does a tile wrap.
    if (x > origin.x && x + tw > origin.x + row_w) {
      x = origin.x;
      y = bottom + G;
    }
    ImGui::PushID(static_cast<int>(i));
    ImGui::SetCursorScreenPos(ImVec2(x, y));
    if (ImGui::InvisibleButton("##note_image", ImVec2(tw, H)) && t.state != 2) out.openIndex = static_cast<int32_t>(i);
    // Lets the cross, submitted later on top of the tile, receive the hover and the click. The
    // tile's own hover must be read before the cross becomes the last item.
    ImGui::SetItemAllowOverlap();
    const bool tile_hovered = ImGui::IsItemHovered();
    if (tile_hovered) ImGui::SetTooltip("%s (%d x %d)", t.name ? t.name : "", t.width, t.height);
    SessionUiRect r;
    SessionUiLastItemRect(r);
    out.imageRects.push_back(r);
    const ImVec2 a(x, y), b(x + tw, y + H);
    dl->AddRectFilled(a, b, ThemeU32(ThemeRole::thumb_placeholder), rounding);
    float pw = 0, ph = 0;
    if (t.state == 1 && t.texture && NoteImageRowPlan::PictureSize(t.width, t.height, s, &pw, &ph)) {
      const ImVec2 p0(std::round(x + (tw - pw) / 2), std::round(y + (H - ph) / 2));
      dl->AddImage(reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(t.texture)), p0,
                   ImVec2(p0.x + std::round(pw), p0.y + std::round(ph)));
    } else if (t.state == 2) {
      CentredWord(dl, a, b, "missing", ThemeRole::warning_text);
    } else if (t.state == 3) {
      CentredWord(dl, a, b, "unreadable", ThemeRole::warning_text);
    }
    bool cross_hovered = false;
    if (crosses) {
      const float C = std::round(20 * sc);
      // The cross button is submitted even while it is not drawn, so that its hover can be found
      // and its rectangle reported.
      ImGui::SetCursorScreenPos(ImVec2(x + tw - C, y));
      if (ImGui::InvisibleButton("##note_image_remove", ImVec2(C, C))) out.removeIndex = static_cast<int32_t>(i);
      cross_hovered = ImGui::IsItemHovered();
      if (cross_hovered) ImGui::SetTooltip("Remove this image from the note");
      SessionUiRect cr;
      SessionUiLastItemRect(cr);
      out.crossRects.push_back(cr);
      if (tile_hovered || cross_hovered) {
        const ImVec2 c(x + tw - C * 0.5f, y + C * 0.5f);
        const float k = 3.5f * sc;
        const ImU32 ink = ThemeU32(cross_hovered ? ThemeRole::thumb_delete_hover : ThemeRole::text_secondary);
        const float th = std::max(1.0f, std::round(1.4f * sc));
        dl->AddCircleFilled(c, 0.42f * C, ThemeU32(ThemeRole::app_bg));
        dl->AddLine(ImVec2(c.x - k, c.y - k), ImVec2(c.x + k, c.y + k), ink, th);
        dl->AddLine(ImVec2(c.x - k, c.y + k), ImVec2(c.x + k, c.y - k), ink, th);
      }
    }
    dl->AddRect(a, b, ThemeU32(tile_hovered || cross_hovered ? ThemeRole::accent : ThemeRole::border), rounding, 0,
                std::max(1.0f, std::round(sc)));
    ImGui::PopID();
    bottom = std::max(bottom, y + H);
    x += tw + G;
  }
  // Tiles and crosses have moved the cursor about, so it returns to the left edge below the lowest
  // tile.
  ImGui::SetCursorScreenPos(tiles.empty() ? origin : ImVec2(origin.x, bottom + std::round(4 * sc)));
  if (!text.empty()) {
    ImGui::PushStyleColor(ImGuiCol_Text, ThemeVec4(ThemeRole::warning_text));
    ImGui::TextWrapped("%s", text.c_str());
    ImGui::PopStyleColor();
    SessionUiLastItemRect(out.textRect);
  } else {
    // An item after the cursor move makes ImGui count the row's full height as window content.
    ImGui::Dummy(ImVec2(0, 0));
  }
}

NoteAttachmentViewerOut DrawNoteAttachmentViewer(const NoteAttachmentViewerModel& m) {
  NoteAttachmentViewerOut out;
  const char* id = "Note image##note_attachment_viewer";
  if (m.openRequest) ImGui::OpenPopup(id);
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f), ImGuiCond_Always,
                          ImVec2(0.5f, 0.5f));
  // EndPopup may be called only after this returns true, hence the early return with shown still
  // false.
  if (!ImGui::BeginPopupModal(id, nullptr,
                              ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove |
                                  ImGuiWindowFlags_NoSavedSettings))
    return out;
  out.shown = true;
  ImGui::TextUnformatted(m.name.c_str());
  ImGui::SameLine();
  ImGui::TextDisabled("%d x %d", m.width, m.height);
  const ImGuiStyle& st = ImGui::GetStyle();
  float bw = 64, bh = 64;
  NoteImageRowPlan::ViewerBox(m.width, m.height, 0.9f * vp->WorkSize.x - 2 * st.WindowPadding.x,
                              0.9f * vp->WorkSize.y - 4 * ImGui::GetFrameHeightWithSpacing(), &bw, &bh);
  if (m.texture) {
    ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(m.texture)), ImVec2(bw, bh));
  } else {
    const ImVec2 a = ImGui::GetCursorScreenPos();
    // Takes the same box as the picture would, so the window keeps its size when the texture
    // arrives.
    ImGui::Dummy(ImVec2(bw, bh));
    const ImVec2 b(a.x + bw, a.y + bh);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(a, b, ThemeU32(ThemeRole::thumb_placeholder));
    if (m.failed) CentredWord(dl, a, b, "unreadable", ThemeRole::warning_text);
  }
  SessionUiLastItemRect(out.picture);
  const bool close_clicked = ImGui::Button("Close");
  SessionUiLastItemRect(out.close);
  // ImGui does not close a modal on a click outside it, so that click is detected here.
  const bool outside = ImGui::IsMouseClicked(ImGuiMouseButton_Left) &&
                       !ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows);
  const bool closing = close_clicked || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false) || outside;
  RectOf(out.window, ImGui::GetWindowPos(),
         ImVec2(ImGui::GetWindowPos().x + ImGui::GetWindowSize().x, ImGui::GetWindowPos().y + ImGui::GetWindowSize().y));
  if (closing) {
    ImGui::CloseCurrentPopup();
    out.closed = true;
  }
  ImGui::EndPopup();
  return out;
}

// Call it right after the item. With a clip bottom of 120, an item from y 90 to 174 is cut to
// 90..120; one that starts at 130 comes out inverted and its last field is false.
SessionUiRect NoteDropRectOfLastItem() {
  SessionUiRect r;
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  if (w) {
    const ImRect clip = w->ClipRect;
    a = ImVec2(std::max(a.x, clip.Min.x), std::max(a.y, clip.Min.y));
    b = ImVec2(std::min(b.x, clip.Max.x), std::min(b.y, clip.Max.y));
  }
  r = {a.x, a.y, b.x, b.y, b.x > a.x && b.y > a.y};
  return r;
}
