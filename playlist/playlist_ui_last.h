// What the playlist windows drew last, per window, for the automation status
// ("playlist_ui"); and the state of their two questions.
#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "ui/shell/session_ui_rect.h"

nlohmann::json SessionUiRectToJson(const SessionUiRect& r);

struct PlaylistUiRowLast {
  int32_t index = -1;
  int32_t status = 0;
  SessionUiRect box;
  SessionUiRect pill;
  SessionUiRect thumb;
  bool pill_words = false;
  bool drawn = false;  // false: scrolled out of view, the box from its list position
  bool playing = false;
  bool thumb_ready = false;
  float ram_bar = -1.0f;  // part of the thumbnail's bar filled by frames in RAM; -1 none
  std::string lines[3];
};

struct PlaylistHeaderLayout {
  bool title_own_line = false;  // the title stands above the buttons
  bool add_compact = false;     // Add shows its icon only
  float button_height = 0, gap = 0, buttons_width = 0;
  float add_width = 0, save_width = 0, more_width = 0, open_width = 0, title_width = 0;
};

struct PlaylistHeaderOutput {
  PlaylistHeaderLayout layout;
  bool title_own_line = false;
  bool add_compact = false;
  // What the user asked for this frame.
  bool open_play = false, save = false, save_as = false, clear = false, toggle_continuous = false;
  bool add_menu_open = false;
  bool save_menu_open = false;
  bool more_menu_open = false;
  SessionUiRect header_rect, title_rect, add_rect, save_rect, more_rect, open_rect;
};

struct PlaylistChipsOutput {
  int32_t clicked = -1;
  SessionUiRect chip_rects[4];  // all, pending, not approved, approved
  SessionUiRect label_rect;
};

struct PlaylistFooterOutput {
  SessionUiRect footer_rect, bar_rect;
  SessionUiRect segment_rects[3];  // pending, approved, not approved
  SessionUiRect counts_rect, ram_rect, unmeasured_rect;
  int32_t lines = 0;
};

struct PlaylistUiLast {
  std::string window;
  int64_t frame = 0;
  bool skinned = false;
  PlaylistHeaderOutput header;
  PlaylistChipsOutput chips;
  bool chips_inline = false;
  bool radios = false;
  SessionUiRect radio_rects[4];
  SessionUiRect search;
  SessionUiRect drop;
  PlaylistFooterOutput footer;
  bool footer_drawn = false;
  // The status buttons above the footer.
  bool status_drawn = false;
  bool status_enabled = false;
  int32_t status_current = 0;
  int32_t status_selected = 0;
  std::array<std::string, 3> status_labels, status_tooltips;  // button order
  std::string status_summary;
  SessionUiRect status_box, status_buttons[3], status_summary_rect, status_bar;  // buttons: not approved, pending, approved
  SessionUiRect banner, banner_apply, banner_ignore;  // the RAM-fit banner
  SessionUiRect probes, probes_cancel;                // the line of rows being read, and its Cancel
  std::string probes_line;
  bool empty_state = false;
  bool empty_hint = false, empty_lockup = false;
  std::string title;
  std::string summary;
  std::vector<PlaylistUiRowLast> rows;
};

// Last-drawn record of a question: open this frame, confirmed, its buttons.
struct PlaylistConfirmOut {
  bool open = false;
  bool confirmed = false;
  SessionUiRect confirm;
  SessionUiRect cancel;
};

// The entries of the Add menu as it was last drawn (any of its forms).
struct PlaylistAddMenuLast {
  int64_t frame = -1;
  std::vector<std::pair<std::string, SessionUiRect>> entries;
};
extern PlaylistAddMenuLast g_playlist_add_menu_last;

extern std::vector<PlaylistUiLast> g_playlist_ui_last;
extern int32_t g_playlist_filter;  // 0 all, 1 pending, 2 not approved, 3 approved
extern int32_t g_playlist_ui_shown;
extern int32_t g_playlist_ui_total;
extern bool g_playlist_ui_drag_allowed;
extern PlaylistConfirmOut g_playlist_remove_confirm_out;
extern int32_t g_playlist_remove_shots;
extern PlaylistConfirmOut g_playlist_open_confirm_out;
extern std::vector<std::string> g_playlist_open_folders;
// Folders the row menu asks about before opening them ("Open folders?").
extern std::vector<std::string> g_playlist_open_ask;
// The "Clear playlist?" question, open while rows hold unpublished work.
extern PlaylistConfirmOut g_playlist_clear_confirm_out;
extern int32_t g_playlist_clear_rows;  // rows whose work the clear would drop
extern std::string g_playlist_search;  // the search field's text

// The record of `window` for frame `frame`: started afresh on the first call
// of a frame; records of windows not drawn for more than 3 frames are dropped.
PlaylistUiLast& PlaylistUiLastHere(const std::string& window, int64_t frame);

struct PlaylistUiFacts {
  int64_t frame = 0;  // the interface's frame count now
  bool skinned = false;
  bool continuous = false;
  bool auto_detect = false;
};
nlohmann::json PlaylistUiStatusBlock(const PlaylistUiFacts& facts);
std::string PlaylistFilterWord(int32_t filter);
