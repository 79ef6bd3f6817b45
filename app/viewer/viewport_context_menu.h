// The viewport's right-click menu: transport, framing, flips, the playlist's
// rows, A/B compare, fullscreen, the file manager and terminal at the media,
// and clearing the playlist. In fullscreen it is the only menu the user has.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/loop_state.h"

struct ViewportMenuInputs {
  LoopState* st = nullptr;
  bool* flip_v = nullptr;
  bool fullscreen = false;
  // The media on screen: the current row's path, else track A's.
  std::string media_path;
  std::function<void(std::int32_t row)> switch_row;
  // "Export Frames / Movie...": the export window, following the clip on
  // screen.
  std::function<void()> open_export;
  // "Clear Playlist": the shell's clear of every row.
  std::function<void()> clear_playlist;
};

// Inside the viewport window, after the picture: opens on a right click
// anywhere in the window unless another popup is open.
void DrawViewportContextMenu(const ViewportMenuInputs& in);

// The entries of the open "Versions" submenu come from the versions on disk
// of app/compare, installed by the loop; `item` draws one entry and says
// whether it was chosen. Without it the submenu is empty.
using ViewportVersionsItem = std::function<bool(const char* label, bool ticked)>;
using ViewportVersionsItems =
    std::function<void(const std::function<void(std::int32_t row)>& switch_row, const ViewportVersionsItem& item)>;
void SetViewportVersionsItems(ViewportVersionsItems draw);

// The playlist submenu's label of a row: "n. name", the file name when the
// row has no display name.
std::string ViewportRowLabel(int index, const std::string& display_name, const std::string& path);

// "context" of "main_menu": open, frame and the items drawn (label -> rect).
nlohmann::json ViewportMenuStatusJson();
