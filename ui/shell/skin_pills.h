// The skin's pills: a rounded text pill with an optional status icon and the
// approval status pill with its drop-down caret.
#pragma once

#include <imgui.h>

#include "ui/shell/theme_palette.h"

// "Pending", "Approved", "Not Approved"; any other status reads "Pending".
const char* SkinStatusWord(int status);
ThemeRole SkinStatusFillRole(int status);
ThemeRole SkinStatusInkRole(int status);

// The status icon belongs to the media panels; they install its drawer
// (status, top-left, size, colour). Without one the icon's place stays empty.
using SkinStatusIconDrawer = void (*)(ImDrawList* dl, int status, ImVec2 top_left, float size, ImU32 colour);
void SetSkinStatusIconDrawer(SkinStatusIconDrawer drawer);
// The installed status icon, or nothing.
void SkinDrawStatusIcon(ImDrawList* dl, int status, ImVec2 top_left, float size, ImU32 colour);

struct SkinPillRect {
  ImVec2 min, max;
};
// Status -1 draws no icon.
SkinPillRect DrawSkinPill(ImDrawList* dl, ImVec2 top_left, const char* text, ImU32 fill, ImU32 ink, float scale,
                          int status);
void DrawSkinStatusPill(ImDrawList* dl, ImVec2 min, ImVec2 max, int status, bool outlined, ImFont* font,
                        float font_size, float scale);
