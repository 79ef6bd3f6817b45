// The paint bar's compact value box for "Size", "Opacity" and "Softness":
// dragged left or right, scrolled with the wheel, or typed into after a
// double-click (a clamped value is shown in a red frame until a second
// Enter). With the presets button and popover beside it. UI thread only.
#pragma once

#include <imgui.h>

struct PaintBarSkinSetting {
  ImVec2 pos, size;
  const char* label = nullptr;  // shown before the value; null: none
  int kind = 3;                 // 3 size, 4 opacity, 5 softness
  float factor = 1.0f;          // shown and typed value = stored value x factor
};

// One setting on `*value`, held to [minimum, maximum]; `label` is its
// identifier and item name. Without `skin` the plain look (105 x 40 at the
// cursor). The brush size is shown and typed in pixels of a 1080-line
// picture. True when the value changed.
bool PaintBarSetting(const char* label, float* value, float minimum, float maximum, const char* format,
                     const PaintBarSkinSetting* skin, bool inner = false);

// The brush size's factor to 1080-line pixels for the picture on screen.
float PaintBarSizeFactor(int picture_width, int picture_height);

// The presets button in the plan's slot and its popover.
void DrawPaintBarPresets(ImVec2 pos, ImVec2 size, int playhead);
