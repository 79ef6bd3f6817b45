// The skin's square tool buttons: a raster icon when the pair has a normal
// image, else a vector glyph by kind, coloured by state (idle, hovered, lit,
// disabled); and the small buttons of panel title bars.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <imgui.h>

#include "ui/shell/skin_icons.h"

// What the mute looks of "##Volume" and "##MicBtn" read; installed by the
// main loop (both false until then).
struct IconButtonMuteHooks {
  bool (*audio_off)() = nullptr;
  bool (*mic_muted)() = nullptr;
};
extern IconButtonMuteHooks g_icon_button_mute_hooks;

// The size a button takes (34 S square by default; the image's aspect when
// only the height is given).
ImVec2 IconButtonSize(ImVec2 size, const IconPair& icons, float scale);

// True on the frame the button is clicked. `face` 0 means the themed face.
bool IconButtonVector(const char* id, int glyph, ImVec2 size, bool lit, bool has_menu, ImU32 face,
                      const IconPair& icons);

// The vector glyph of a kind in the glyph colour around centre c, u being
// 0.42 of the button's smaller side.
void DrawIconButtonGlyph(ImDrawList* dl, int glyph, ImVec2 c, float u, ImU32 colour, bool hovered, bool has_face,
                         float item_height, float scale, bool audio_on);

// A title-bar button of the current window in slot `slot` (0 the close
// button's place, each slot one button further left). True when clicked.
bool DrawTitleBarButton(const char* id, const IconPair& icons, int slot, bool active, const char* tooltip);
// The square of slot `slot` in a title bar from title_right, its top and
// the frame height D (pure, for the layout tests).
struct TitleBarSlot {
  float x0, y0, x1, y1;
};
TitleBarSlot TitleBarButtonRect(float title_right, float title_top, float frame_height, float padding_x, int slot);

// The title-bar buttons drawn lately, for the automation status: the
// button's id, the window it was drawn in, its square, whether it showed
// pressed and whether it had an image to show, and the frame it was drawn in.
struct TitleBarButtonDrawn {
  std::string id;
  std::string window;
  TitleBarSlot rect{};
  bool active = false;
  bool has_icon = false;
  int frame = -1;
};
const std::vector<TitleBarButtonDrawn>& TitleBarButtonsDrawn();
