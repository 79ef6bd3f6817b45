// The top bar ("Review Session"): without a live session a centred
// "Sessions" menu and the name of the clip on screen. This build has no
// live sessions, so the menu shows its signed-out, no-session state with the
// session entries disabled. Drawn into a window the caller began.
#pragma once

#include <string>
#include <vector>

// The bar is open (Window menu). At the essential level it shows only once
// opened there (g_ui_level_book.opened_top_bar).
extern bool g_show_top_bar;
// Whether the bar is drawn at `level` (0 essential).
bool TopBarShown(bool show, int level, bool opened_at_essential);

// round(42 x scale) pixels, 42 when the scale is not positive.
float TopBarHeight(float scale);

// "Local Player", then " > " and the clip name when there is one.
std::string TopBarPlaceText(const std::string& clip_name);

// The name shown for a row: the SWF file it was rendered from, else its
// media path's last component; "" for no row.
std::string TopBarClipName(bool row_valid, const std::string& media_path, const std::string& source_swf);

struct TopBarRect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
struct TopBarOut {
  TopBarRect sessions_button;
  bool menu_open = false;
  // The popup's entries drawn this frame: label, enabled, rectangle.
  struct Entry {
    std::string label;
    bool enabled = false;
    TopBarRect rect;
  };
  std::vector<Entry> entries;
  bool popup_open = false;  // any of the bar's menus is open
};

// The bar's inside, centred on the current window's width; `bar_height` in
// pixels.
TopBarOut DrawTopBarContent(const std::string& clip_name, float bar_height);
