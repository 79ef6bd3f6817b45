/*
 * Draws the skin's tool buttons and the small buttons of panel title bars. A tool button is an
 * ImGui::Button with its colours made transparent, which takes the input; its rectangle is then
 * painted with the raster icon or, without an image, with a face and a vector glyph. A title-bar
 * button works on a computed square instead, in the title bar or in the hidden title row of a
 * panel, and is noted in a list that TitleBarButtonsDrawn hands out. Both need a current window
 * inside a frame and read the shared scale.
 */
#include "ui/shell/icon_buttons.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <imgui_internal.h>

#include "ui/shell/host_popups.h"
#include "ui/shell/panel_title_row.h"
#include "ui/shell/theme_fonts.h"
#include "ui/shell/theme_palette.h"
#include "ui/shell/transport_glyphs.h"
#include "ui/shell/ui_scale.h"

// Both pointers start null; IconButtonVector tests each before calling it and takes null as not
// muted.
IconButtonMuteHooks g_icon_button_mute_hooks;

namespace {

// A scale of zero or below reads as 1, so the sizes multiplied by it never collapse.
float LiveScale() {
  const float s = g_dpi_scale.load();
  return s > 0.0f ? s : 1.0f;
}

ImTextureID TexOf(const IconTexture& t) {
  return reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(t.texture));
}

// The letter centred on its inked height.
void DrawCentredLetter(ImDrawList* dl, ImFont* font, float size, ImVec2 c, ImU32 colour, const char* letter,
                       float dx) {
  // Null when the font has no glyph of its own for the letter; the line box is then centred
  // instead. The first byte alone is looked up, so this suits single ASCII letters.
  const ImFontGlyph* g = font->FindGlyphNoFallback(static_cast<ImWchar>(letter[0]));
  const float k = size / font->FontSize;
  const ImVec2 t = font->CalcTextSizeA(size, FLT_MAX, 0.0f, letter);
  float top = c.y - t.y / 2;
  // Glyph edges are in the font's own size and k brings them to the drawn size. With FontSize 16,
  // size 32 and ink from 3 to 13, the ink's middle is 8 * 2 = 16 below the top, so top is c.y -
  // 16.
  if (g && g->Y1 > g->Y0) top = c.y - (g->Y0 + g->Y1) * 0.5f * k;
  dl->AddText(font, size, ImVec2(std::round(c.x - t.x / 2 + dx), std::round(top)), colour, letter);
}

}  // namespace

// A missing height becomes 34 * s, and the width is then recomputed even if one was given. At
// scale 1 with a 64 by 32 image, (50, 0) gives (68, 34), (0, 20) gives (40, 20), and (50, 20)
// stays as it is. Without a usable image the button is square.
ImVec2 IconButtonSize(ImVec2 size, const IconPair& icons, float scale) {
  const float s = scale > 0.0f ? scale : 1.0f;
  bool replaced = false;
  if (size.y <= 0.0f) {
    size.y = 34 * s;
    replaced = true;
  }
  if (size.x <= 0.0f || replaced) {
    const IconTexture& n = icons.normal;
    size.x = (n.texture != 0 && n.width > 0 && n.height > 0)
                 ? std::round(static_cast<float>(n.width) / static_cast<float>(n.height) * size.y)
                 : size.y;
  }
  return size;
}

// Shapes are laid out in units of u around c, with y growing downwards: for c = (100, 50) and u =
// 10, P(-0.5, 0.7) is (95, 57). Line widths are in pixels and do not grow with u.
void DrawIconButtonGlyph(ImDrawList* dl, int glyph, ImVec2 c, float u, ImU32 col, bool hovered, bool has_face,
                         float item_height, float scale, bool audio_on) {
  auto P = [&](float x, float y) { return ImVec2(c.x + x * u, c.y + y * u); };
  // A colour of 0 stands for col, so the glyphs that need a colour of their own pass it last.
  auto line = [&](float x0, float y0, float x1, float y1, float t = 2.0f, ImU32 colour = 0) {
    dl->AddLine(P(x0, y0), P(x1, y1), colour ? colour : col, t);
  };
  auto tri = [&](float x0, float y0, float x1, float y1, float x2, float y2) {
    dl->AddTriangleFilled(P(x0, y0), P(x1, y1), P(x2, y2), col);
  };
  // A kind without a case here draws nothing, leaving just the button's face.
  switch (glyph) {
    case -1:
      tri(-0.5f, -0.8f, 0.7f, 0.2f, -0.05f, 0.3f);
      tri(-0.5f, -0.8f, -0.05f, 0.3f, -0.5f, 0.6f);
      line(0.05f, 0.25f, 0.55f, 0.85f, 2.5f);
      break;
    case 0:
      // The control points mirror each other through the centre, so the S-shaped curve passes
      // through c.
      dl->AddBezierCubic(P(-0.6f, 0.7f), P(-0.9f, -0.3f), P(0.9f, 0.3f), P(0.6f, -0.7f), col, 2.0f);
      break;
    case 1:
      line(-0.7f, -0.7f, 0.7f, -0.7f);
      line(0, -0.7f, 0, 0.7f);
      break;
    case 2:
      line(-0.6f, 0.6f, 0.4f, -0.4f);
      tri(0.7f, -0.7f, 0.05f, -0.7f, 0.7f, -0.05f);
      break;
    case 3:
      dl->AddRect(P(-0.8f, -0.8f), P(0.3f, 0.3f), col, 2.0f, 0, 1.8f);
      dl->AddRect(P(-0.3f, -0.3f), P(0.8f, 0.8f), col, 2.0f, 0, 1.8f);
      break;
    case 4:
      line(-0.8f, -0.7f, -0.8f, 0.7f);
      tri(-0.7f, 0, 0.05f, -0.7f, 0.05f, 0.7f);
      tri(0.05f, 0, 0.8f, -0.7f, 0.8f, 0.7f);
      break;
    case 5:
      tri(-0.6f, 0, 0.5f, -0.7f, 0.5f, 0.7f);
      break;
    case 6:
      tri(-0.7f, 0, 0.2f, -0.7f, 0.2f, 0.7f);
      line(0.5f, -0.7f, 0.5f, 0.7f);
      break;
    case 7:
      tri(0.6f, 0, -0.5f, -0.7f, -0.5f, 0.7f);
      break;
    case 8:
      line(-0.5f, -0.7f, -0.5f, 0.7f);
      tri(0.7f, 0, -0.2f, -0.7f, -0.2f, 0.7f);
      break;
    case 9:
      line(0.8f, -0.7f, 0.8f, 0.7f);
      tri(0.7f, 0, -0.05f, -0.7f, -0.05f, 0.7f);
      tri(-0.05f, 0, -0.8f, -0.7f, -0.8f, 0.7f);
      break;
    case 11:
      line(0, -0.8f, 0, 0.8f);
      line(-0.8f, 0, -0.2f, 0);
      line(0.2f, 0, 0.8f, 0);
      tri(-0.2f, 0, -0.55f, -0.35f, -0.55f, 0.35f);
      tri(0.2f, 0, 0.55f, -0.35f, 0.55f, 0.35f);
      break;
    case 12:
      line(-0.8f, 0, 0.8f, 0);
      line(0, -0.8f, 0, -0.2f);
      line(0, 0.2f, 0, 0.8f);
      tri(0, -0.2f, -0.35f, -0.55f, 0.35f, -0.55f);
      tri(0, 0.2f, -0.35f, 0.55f, 0.35f, 0.55f);
      break;
    case 13:
      // Each sign pair gives one corner with two arms running inwards. For sx = sy = -1 the corner
      // is (-0.7, -0.7) and the arms end at (-0.25, -0.7) and (-0.7, -0.25).
      for (float sx : {-1.0f, 1.0f}) {
        for (float sy : {-1.0f, 1.0f}) {
          line(0.7f * sx, 0.7f * sy, (0.7f - 0.45f) * sx, 0.7f * sy);
          line(0.7f * sx, 0.7f * sy, 0.7f * sx, (0.7f - 0.45f) * sy);
        }
      }
      break;
    case 14:
      dl->AddRectFilled(P(-0.7f, -0.3f), P(-0.3f, 0.3f), col);
      // The two triangles share a diagonal and together fill the four-sided cone beside the box.
      tri(-0.3f, -0.3f, 0.2f, -0.7f, 0.2f, 0.7f);
      tri(-0.3f, -0.3f, -0.3f, 0.3f, 0.2f, 0.7f);
      // The arc spans -0.7 to 0.7 radians, which faces right. With audio off a slash in its own
      // theme colour replaces it, so it stands out from the glyph.
      if (audio_on) {
        dl->PathArcTo(P(0.1f, 0), 0.55f * u, -0.7f, 0.7f);
        dl->PathStroke(col, 0, 2.0f);
      } else {
        line(-0.6f, -0.6f, 0.6f, 0.6f, 2.0f, ThemeU32(ThemeRole::icon_muted_slash));
      }
      break;
    case 15: {
      ImFont* font = ImGui::GetFont();
      const float size = ImGui::GetFontSize();
      // The text takes the current font size, not u, so this glyph does not grow with the button.
      const ImVec2 t = font->CalcTextSizeA(size, FLT_MAX, 0.0f, "A|B");
      dl->AddText(font, size, ImVec2(std::round(c.x - t.x / 2), std::round(c.y - t.y / 2)), col, "A|B");
      break;
    }
    case 16:
      dl->AddRect(P(-0.85f, -0.45f), P(0.85f, 0.45f), col, 3.0f, 0, 2.0f);
      tri(-0.85f, 0.45f, -0.45f, 0.15f, -0.45f, 0.75f);
      break;
    case 17:
      dl->AddCircle(P(-0.2f, -0.2f), 0.55f * u, col, 0, 2.0f);
      line(0.2f, 0.2f, 0.75f, 0.75f, 2.5f);
      break;
    case 18:
      dl->AddCircle(c, 0.6f * u, col, 0, 1.8f);
      dl->AddCircleFilled(c, 0.15f * u, col);
      line(0.4f, 0, 0.85f, 0);
      line(-0.4f, 0, -0.85f, 0);
      line(0, 0.4f, 0, 0.85f);
      line(0, -0.4f, 0, -0.85f);
      break;
    case 19:
      dl->AddCircle(c, 0.85f * u, col, 0, 2.0f);
      break;
    case 20: {
      line(0, 0.15f, 0, -0.85f);
      // Eight rays 45 degrees apart around (0, 0.15), from radius 0.22 to 0.65. For i = 2 the ray
      // points straight down, from (0, 0.37) to (0, 0.8).
      for (int i = 0; i < 8; ++i) {
        const float a = static_cast<float>(i) * IM_PI / 4.0f;
        line(0.22f * std::cos(a), 0.15f + 0.22f * std::sin(a), 0.65f * std::cos(a), 0.15f + 0.65f * std::sin(a),
             1.5f);
      }
      dl->AddCircleFilled(P(0, 0.15f), 0.16f * u, col);
      break;
    }
    case 22:
      line(-0.8f, 0.8f, 0.4f, -0.4f, 3.0f);
      dl->AddCircleFilled(P(0.5f, -0.5f), 0.4f * u, col);
      line(-0.8f, 0.8f, -1.0f, 1.0f);
      break;
    case 26: {
      // This kind ignores col and takes its own pair of theme colours, chosen by hover alone.
      const ImU32 x = ThemeU32(hovered ? ThemeRole::tool_clear_hover : ThemeRole::tool_clear);
      line(-0.65f, -0.65f, 0.65f, 0.65f, 2.5f, x);
      line(-0.65f, 0.65f, 0.65f, -0.65f, 2.5f, x);
      break;
    }
    case 27: {
      // Without a face of its own the letter uses the semibold brand font, or the current font
      // when that one is not loaded.
      if (!has_face) {
        ImFont* brand = DefaultBrandLockupFonts().semibold ? DefaultBrandLockupFonts().semibold : ImGui::GetFont();
        DrawCentredLetter(dl, brand, std::round(0.915f * item_height), c, col, "W", 0.0f);
      } else {
        ImFont* font = ImGui::GetFont();
        const float size = 1.08f * item_height;
        DrawCentredLetter(dl, font, size, c, col, "W", 0.0f);
        // The second copy, shifted right by at least one whole pixel, thickens the strokes; at
        // scale 2 the shift is 2.
        DrawCentredLetter(dl, font, size, c, col, "W", std::max(1.0f, std::round(scale)));
      }
      break;
    }
    default:
      break;  // 23 to 25 lean on their raster icons
  }
}

// Input is settled by the ImGui button first, then everything visible is drawn over its rectangle.
// The label's text is not hidden by the style, so ids should start with "##" as the two mute ids
// do.
bool IconButtonVector(const char* id, int glyph, ImVec2 size, bool lit, bool has_menu, ImU32 face,
                      const IconPair& icons) {
  const float S = LiveScale();
  const ImVec2 sz = IconButtonSize(size, icons, S);
  const ImU32 clear = ThemeU32(ThemeRole::transparent);
  // Five colours are pushed here and two style variables below; the pop counts after the button
  // must match them.
  for (ImGuiCol col : {ImGuiCol_Button, ImGuiCol_ButtonHovered, ImGuiCol_ButtonActive, ImGuiCol_Border,
                       ImGuiCol_BorderShadow})
    ImGui::PushStyleColor(col, clear);
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
  // Keeps the button out of keyboard and gamepad navigation.
  ImGui::PushItemFlag(ImGuiItemFlags_NoNav, true);
  const bool clicked = ImGui::Button(id, sz);
  ImGui::PopItemFlag();
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor(5);
  // This and the rectangle below refer to the last submitted item, so they must be read before
  // another item is added.
  const bool hovered = ImGui::IsItemHovered();
  // Read after the pop, this still holds the disabled state of an enclosing BeginDisabled.
  const bool disabled = (GImGui->CurrentItemFlags & ImGuiItemFlags_Disabled) != 0;
  // Edges are cut to whole pixels so faces and icons stay sharp: 10.6 becomes 10.
  const ImVec2 mn(std::trunc(ImGui::GetItemRectMin().x), std::trunc(ImGui::GetItemRectMin().y));
  const ImVec2 mx(std::trunc(ImGui::GetItemRectMax().x), std::trunc(ImGui::GetItemRectMax().y));
  const ImVec2 c((mn.x + mx.x) * 0.5f, (mn.y + mx.y) * 0.5f);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const bool audio_off = g_icon_button_mute_hooks.audio_off && g_icon_button_mute_hooks.audio_off();
  const bool mic_muted = g_icon_button_mute_hooks.mic_muted && g_icon_button_mute_hooks.mic_muted();
  // The ids are compared exactly, so renaming either button would lose its muted look.
  const bool muted = (std::strcmp(id, "##Volume") == 0 && audio_off) || (std::strcmp(id, "##MicBtn") == 0 && mic_muted);

  if (icons.normal.texture != 0) {
    // Lit wins over hovered, hovered over idle, and the muted tint below replaces all three.
    ImU32 tint = ThemeU32(lit ? ThemeRole::accent : hovered ? ThemeRole::text : ThemeRole::icon_idle);
    if (muted) tint = ThemeU32(ThemeRole::icon_muted_tint);
    if (face != 0) dl->AddRectFilled(mn, mx, face, 4 * S);
    AddSkinIcon(dl, TexOf(icons.normal), mn, mx, tint, ThemeU32(hovered ? ThemeRole::tool_bg_hover : ThemeRole::tool_bg),
                lit ? ThemeU32(ThemeRole::tool_active_bg) : 0u);
    if (muted) {
      // The slash runs from 20 to 80 percent of the box: on a 40 pixel button starting at x = 100,
      // from 108 to 132.
      const float w = mx.x - mn.x, h = mx.y - mn.y;
      dl->AddLine(ImVec2(mn.x + 0.2f * w, mn.y + 0.2f * h), ImVec2(mx.x - 0.2f * w, mx.y - 0.2f * h),
                  ThemeU32(ThemeRole::icon_muted_slash), 2.0f);
    }
  } else {
    ImU32 ink;
    // A caller's face keeps its colour in all states and the ink alone changes; the themed face
    // below changes its fill too, and takes the disabled state into account.
    if (face != 0) {
      dl->AddRectFilled(mn, mx, face, 4 * S);
      ink = ThemeU32(lit ? ThemeRole::tool_glyph_on : hovered ? ThemeRole::tool_glyph_hover : ThemeRole::tool_glyph);
    } else {
      const TransportFace f = TransportFaceFor(lit, hovered, disabled);
      dl->AddRectFilled(mn, mx, f.fill, 4 * S);
      // The second fill is laid over the first; 0 means there is none.
      if (f.fill2 != 0) dl->AddRectFilled(mn, mx, f.fill2, 4 * S);
      ink = f.glyph;
    }
    if (glyph == 27 && face != 0)
      ink = ThemeU32((hovered || lit) ? ThemeRole::tool_w_glyph_on : ThemeRole::tool_w_glyph);
    // Taking the smaller side keeps the glyph inside a button that is not square; 34 by 34 gives u
    // = 14.28.
    const float u = 0.42f * std::min(mx.x - mn.x, mx.y - mn.y);
    DrawIconButtonGlyph(dl, glyph, c, u, ink, hovered, face != 0, mx.y - mn.y, S, !audio_off);
  }
  if (has_menu) {
    // A small triangle pointing down in the lower right corner. On a 34 pixel button at the origin
    // and scale 1 its points are (26, 28), (31, 28) and (28.5, 31).
    const ThemeRole role =
        lit ? ThemeRole::tool_menu_arrow_on : hovered ? ThemeRole::tool_menu_arrow_hover : ThemeRole::tool_menu_arrow;
    dl->AddTriangleFilled(ImVec2(mx.x - 8 * S, mx.y - 6 * S), ImVec2(mx.x - 3 * S, mx.y - 6 * S),
                          ImVec2(mx.x - 5.5f * S, mx.y - 3 * S), ThemeU32(role));
  }
  return clicked;
}

// Squares run leftwards with a gap of 2. With title_right 300, d 20 and padding 4, slot 0 spans
// 276 to 296 and slot 1 spans 254 to 274.
TitleBarSlot TitleBarButtonRect(float title_right, float title_top, float d, float padding_x, int slot) {
  const float left = title_right - (padding_x + d) - static_cast<float>(slot) * (d + 2.0f);
  return {left, title_top, left + d, title_top + d};
}

namespace {

// Built on first use and kept for the run; all access goes through this one list.
std::vector<TitleBarButtonDrawn>& Drawn() {
  static std::vector<TitleBarButtonDrawn> drawn;
  return drawn;
}

// One entry per id and window, the latest drawing; a few dozen at most.
void NoteTitleBarButton(const char* id, const ImGuiWindow* w, const ImRect& bb, bool active, bool has_icon) {
  // A button drawn in a child window is filed under the root window's name.
  const std::string window = w->RootWindow ? w->RootWindow->Name : w->Name;
  TitleBarButtonDrawn* e = nullptr;
  for (TitleBarButtonDrawn& d : Drawn())
    if (d.id == id && d.window == window) e = &d;
  if (!e) {
    // At 64 entries the one added first goes, even if it was redrawn lately, since redrawing
    // updates an entry in place. The pointer is taken after push_back because growth can move the
    // elements.
    if (Drawn().size() >= 64) Drawn().erase(Drawn().begin());
    Drawn().push_back({id, window});
    e = &Drawn().back();
  }
  e->rect = {bb.Min.x, bb.Min.y, bb.Max.x, bb.Max.y};
  e->active = active;
  e->has_icon = has_icon;
  // Entries outlive their buttons, so a reader tells a current one by comparing this frame number.
  e->frame = ImGui::GetFrameCount();
}

}  // namespace

const std::vector<TitleBarButtonDrawn>& TitleBarButtonsDrawn() { return Drawn(); }

bool DrawTitleBarButton(const char* id, const IconPair& icons, int slot, bool active, const char* tooltip) {
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  // Nothing is drawn or noted while the window skips its items, for instance when collapsed.
  if (w->SkipItems) return false;
  const ImRect title = w->TitleBarRect();
  ImRect bb;
  float inset = 6.0f;
  if (title.GetHeight() > 0.0f) {
    const float d = ImGui::GetFrameHeight();
    const TitleBarSlot r = TitleBarButtonRect(title.Max.x, title.Min.y, d, ImGui::GetStyle().FramePadding.x, slot);
    bb = ImRect(ImVec2(r.x0, r.y0), ImVec2(r.x1, r.y1));
  } else if (PanelTitleRowIsHidden()) {
    // A docked panel: the squares sit at the right end of its title row.
    const float s = g_dpi_scale.load();
    const PanelRowSquare q = PanelTitleRowSlot(PanelHiddenTitleRow(), slot, s);
    bb = ImRect(ImVec2(q.x0, q.y0), ImVec2(q.x1, q.y1));
    // The icon's margin follows the scale but stays at 2 or more: scale 1 gives 4, scale 0.4
    // rounds 1.6 up to 2.
    inset = std::max(2.0f, std::round(4.0f * (s > 0.0f ? s : 1.0f)));
  } else {
    // With neither a title bar nor a hidden title row there is no place for the button.
    return false;
  }
  const ImGuiID gid = w->GetID(id);
  NoteTitleBarButton(id, w, bb, active, icons.normal.texture != 0);
  ImGui::PushClipRect(w->ClipRect.Min, w->ClipRect.Max, false);
  // The square is registered without ItemSize, so the window's layout cursor stays where it was.
  ImGui::ItemAdd(bb, gid);
  bool hovered = false, held = false;
  const bool pressed = ImGui::ButtonBehavior(bb, gid, &hovered, &held);
  ImDrawList* dl = w->DrawList;
  if (active) {
    dl->AddRectFilled(bb.Min, bb.Max, ImGui::GetColorU32(ImGuiCol_ButtonActive), 3.0f);
  } else if (hovered) {
    dl->AddRectFilled(bb.Min, bb.Max, ImGui::GetColorU32(ImGuiCol_ButtonHovered), 3.0f);
  }
  // The over image serves both active and hovered; when it is not loaded, the normal one is used.
  const IconTexture& img = ((active || hovered) && icons.over.texture != 0) ? icons.over : icons.normal;
  if (img.texture != 0)
    AddThemedIcon(dl, TexOf(img), ImVec2(bb.Min.x + inset, bb.Min.y + inset), ImVec2(bb.Max.x - inset, bb.Max.y - inset),
                  active);
  ImGui::PopClipRect();
  // Passed through "%s" so that percent signs in the tooltip are not read as a format.
  if (hovered && tooltip) SetTooltipInHost("%s", tooltip);
  return pressed;
}
