// The playlist's header in the skinned theme: title and summary, and the
// buttons Add (menu), Save (right-click or its corner: Save As), More
// (continuous playback, Clear Playlist) and Open & Play; and the skin of the
// search field under it. The layout planner is pure; the view draws at the
// cursor and returns what the user asked for with what it drew.
#pragma once

#include <functional>
#include <string>

#include "playlist/playlist_ui_last.h"

struct ImFont;

struct PlaylistHeaderModel {
  float scale = 1.0f;           // 0 or less reads as 1
  ImFont* font = nullptr;       // title font; null: the current font
  ImFont* label_font = nullptr; // summary font; null: the current font
  std::string title;
  std::string summary;
  std::string save_chord;  // the save action's chord, may be empty
  bool continuous = false;
};

struct PlaylistHeaderHooks {
  std::function<void()> draw_add_menu;  // inside the Add popup
};

// Widths the planner needs, measured by the view.
struct PlaylistHeaderMeasure {
  float add_label = 0;   // "Add" in the current font
  float open_label = 0;  // "Open & Play" in the title font at the current size
  float title_need = 0;  // the wider of the title and the summary
};
PlaylistHeaderLayout PlanPlaylistHeader(float width, float scale, const PlaylistHeaderMeasure& m);

// The Save button's tooltip: "Save Playlist", the chord in brackets when
// there is one, and the right-click line.
std::string PlaylistSaveTooltip(const std::string& chord);

PlaylistHeaderOutput DrawPlaylistHeader(const PlaylistHeaderModel& model, const PlaylistHeaderHooks& hooks,
                                        float width);

// Around the search field "##SearchPlaylist": Push before it, Pop right
// after it (draws the magnifier and, when asked, the hint; returns the
// field's rectangle).
void PushPlaylistSearchSkin(float scale);
SessionUiRect PopPlaylistSearchSkin(float scale, bool hint);
