// The menu pieces the main menu bar takes from the shell: the "Playback"
// menu and the interface level with the "Interface" submenu that switches
// it. Everything here runs on the UI thread inside a Dear ImGui frame.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// What the Playback menu reads and edits; the caller keeps the playhead in
// range afterwards (frame steps do not clamp).
struct PlaybackMenuState {
  bool playing = false;
  bool reverse = false;
  std::int32_t playhead = 0;
  std::int64_t in_point = 0;    // 0 when none is set
  std::int64_t out_point = -1;  // -1 when none is set
  std::int64_t frame_count = 0;
  bool loop = false;
  bool continuous = false;
  bool dont_wait_incomplete = false;
  bool precache_whole = false;
};

// What an entry of the Playback menu does to the state.
enum class PlaybackMenuEntry {
  PlayPause,
  PlayReverse,
  PreviousFrame,
  NextFrame,
  GoToIn,
  GoToOut,
  Loop,
  Continuous,
  DontWait,
  Precache,
};
void ApplyPlaybackMenuEntry(PlaybackMenuEntry entry, PlaybackMenuState& s);

struct PlaybackMenuHooks {
  std::function<void()> save_config;       // after "Don't wait for incomplete shots"
  std::function<void()> toggle_precache;   // "Precache Whole Playlist"
  // The chord text shown beside an entry ("" for none).
  std::function<std::string(PlaybackMenuEntry)> shortcut;
  // Called after each entry is drawn, with its label and shortcut text.
  std::function<void(const char* label, const std::string& shortcut)> note_item;
};
// Draws the entries into the open "Playback" menu; true when one was chosen.
bool DrawPlaybackMenu(PlaybackMenuState& s, const PlaybackMenuHooks& hooks);

// The interface level's bookkeeping beside g_ui_level.
struct UiLevelBook {
  int changes = 0;
  // Panels opened at the essential level: top bar, contact sheet, console,
  // session review, chat.
  bool opened_top_bar = false;
  bool opened_contact_sheet = false;
  bool opened_console = false;
  bool opened_session_review = false;
  bool opened_chat = false;
};
extern UiLevelBook g_ui_level_book;

const char* UiLevelName(int level);  // "essential" or "complete"
// Switches to `level` (0 essential, 1 complete): counted, opt-ins cleared,
// logged and handed to the installed saver. The present level does nothing.
// The first-launch question is pending in g_ui_level_state.
void SetUiLevel(int level);
// Keeps the level in the configuration; installed by the app.
void InstallUiLevelSaver(std::function<void(int level)> saver);

// The "Interface" submenu inside the open View menu.
void DrawViewModeMenus();
