// The essential level's floating toolbar and context line over the viewer.
#pragma once

#include <functional>

#include <nlohmann/json_fwd.hpp>

struct LoopState;
struct PictureView;

// Inside the "Viewport" window, once per frame; nothing at the complete level.
// `guides_items` draws the framing guides' items into the open Guides menu.
void DrawEssentialViewerToolbarFor(LoopState& st, PictureView* view, float x, float y, float w, float h,
                                   bool has_picture, bool fullscreen, std::function<void()> guides_items);

// The toolbar's "Compare" menu is the compare panel's: its items, drawn
// inside the open popup, and their record as last drawn. Installed by the
// loop; without them the menu is empty and its record null.
struct EssentialCompareMenuHooks {
  std::function<void()> draw_items;
  std::function<nlohmann::json()> items_json;
};
void SetEssentialCompareMenuHooks(EssentialCompareMenuHooks hooks);
