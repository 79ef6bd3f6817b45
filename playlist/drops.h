// Files dropped on the window, and the common entry for opening paths
// (command-line folders and playlists, recent menus, dialogs, the automation
// "drop"): what a drop means, the hand-over lists the main loop consumes,
// and the consumption itself with its "Media Detected" question as a model.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct DropRowRect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool drawn = false;
  bool Contains(float x, float y) const { return drawn && x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};
// Where the timeline drew the rows of tracks A and B this frame.
extern DropRowRect g_drop_row_a;
extern DropRowRect g_drop_row_b;

extern std::vector<std::string> g_dropped_paths_to_add;
extern std::vector<std::string> g_dropped_playlists_to_add;
extern int32_t g_pending_drop_target;  // 0 playlist, 1 after the current clip, 2 track B
extern bool g_was_empty_at_drop;
// The pending drop is files opened by hand (File > Open) that should play
// once shown, as a file opened from the desktop does; cleared when the drop
// is consumed, added without being shown, or cancelled.
extern bool g_drop_plays_when_shown;
// The last drop's outcome: the paths it could not take (missing, or of a
// format the player does not read) and whether it took any file.
extern std::vector<std::string> g_drop_refused_paths;
extern bool g_drop_accepted;
extern bool g_dropped_files;
extern std::vector<std::string> g_dir_import_items;
extern std::vector<bool> g_dir_import_checkboxes;
extern std::vector<uint32_t> g_dir_import_textures;
extern bool g_show_dir_import_window;
extern bool g_show_no_media_warning;
extern bool g_drop_point_override;
extern float g_drop_point_override_x, g_drop_point_override_y;

// The neighbours a drop asks, installed by their owners; each unset one
// declines (no chat, no note target, no OCIO load, no empty B side).
struct DropHooks {
  std::function<bool(float* x, float* y)> cursor_on_screen;                        // the window's cursor
  std::function<bool(bool have_point, float x, float y, const std::vector<std::string>& paths)> chat;  // took them
  std::function<int32_t(float x, float y)> note_drop_row;                          // -1 none
  std::function<void(int32_t row, const std::string& image)> queue_note_image;
  std::function<void(const std::string& config)> load_ocio_config;
  std::function<bool(float x, float y)> empty_viewport_b;
  std::function<void()> clear_dir_import_textures;
  std::function<void(int32_t index, const std::string& path)> request_thumbnail;    // negative: import item
};
void SetDropHooks(DropHooks hooks);
// Frees the thumbnails of the folder import (through the installed hook) and
// empties their list.
void ClearDirImportTextures();

bool IsLaunchPlaylistFile(const std::string& path);
bool DropPointOnScreen(bool have_window, float* x, float* y);
void CollectDroppedFile(const std::string& path, bool folder_import);
void drop_callback(void* window, int count, const char** paths);

// The main loop's side of a drop. Rows to load go to `load_row` (the row
// loader); track B media to `load_on_b`. A drop onto a playlist that holds
// rows waits for the "Media Detected" answer.
struct DropConsumer {
  std::function<void(int32_t row)> load_row;
  std::function<void(const std::string& path)> load_on_b;
  std::function<void()> let_go_of_note;
  std::function<void()> clear_playlist;  // the whole-player clear; the store's clear when unset
  std::function<void()> play_after_load;  // asks the next shown row to play
};
enum class MediaDetectedStep : int { None = 0, Asking = 1, ConfirmReplace = 2 };
struct MediaDetectedModel {
  MediaDetectedStep step = MediaDetectedStep::None;
  std::vector<std::string> pending_media;
  std::vector<std::string> pending_playlists;
};
extern MediaDetectedModel g_media_detected;
void ConsumeDrop(const DropConsumer& consumer);
enum class MediaDetectedAnswer : int { AddToPlaylist = 0, Replace = 1, Cancel = 2, YesClear = 3, Back = 4 };
void AnswerMediaDetected(MediaDetectedAnswer answer, const DropConsumer& consumer);
