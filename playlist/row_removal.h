// Removing rows with their review work kept, the one-step undo of the last
// removal that kept work, and the media-notes notice that offers it. UI thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "playlist/playlist_manager.h"
#include "playlist/playlist_ui_last.h"

struct MediaNotesUndo {
  bool active = false;
  int32_t index = -1;
  bool was_current = false;
  PlaylistItem row;
  int32_t epoch = 0;
  std::optional<ClipAnnotations> before;
};

struct MediaNotesToast {
  int32_t kind = 0;  // 0 none, 1 removed (offers Undo), 2 restored
  std::string text;
  std::string key;
  double shown_at = 0.0;
};

extern MediaNotesUndo g_media_notes_undo;
extern MediaNotesToast g_media_notes_toast;
extern int32_t g_playlist_remove_ask;

// What the removal needs of the main loop; each may be empty.
struct PlaylistRowServices {
  std::function<void(int32_t row)> load_row;  // the row loader
  std::function<void()> clear_playlist;       // empties the playlist with its clips' state
  std::function<void()> let_go_of_typed_note;
  std::function<double()> now;               // interface clock, seconds
  std::mutex* request_mutex = nullptr;        // held while an undo inserts a row
  // Frames of a clip now in the RAM cache, by path (the rows' fit line).
  std::function<int32_t(const std::string& path)> resident_frames;
  // Keeps a changed setting in the session configuration.
  std::function<void()> save_session_config;
  // Puts a row on track B (the source word names where it came from).
  std::function<void(int32_t row, const std::string& source)> compare_row_as_b;
  // Compare Selection: how many shots the picked rows would compare, and
  // the start (the picked rows' first shot goes on B).
  std::function<int32_t()> compare_selection_shots;
  std::function<void()> compare_selection;
  // Playlist playback: at a shot's end, play on with the next row.
  std::atomic<bool>* continuous = nullptr;
  // True while a modern theme mode is on: the skinned chips and footer.
  std::function<bool()> skinned;
  // The status buttons above the footer, at the cursor, `width` wide; they
  // fill the record's status-bar rectangles. None: no status buttons.
  std::function<void(PlaylistUiLast& last, float width)> draw_status_buttons;
  std::function<float()> status_buttons_height;
  // Keeps the "ram_fit" notice dismissed in the session configuration.
  std::function<void()> dismiss_ram_fit_notice;
  // The playhead and the length of the clip on screen (the current row's
  // thumbnail follows the playhead).
  std::function<int32_t()> current_frame;
  std::function<int32_t()> current_frames;
  // The "Save Playlist" keyboard action: requested for the next frame, and
  // its chord in words. None: the header saves at once and names no chord.
  std::function<void()> request_save_action;
  std::function<std::string()> save_chord;
};

// The row without its run-time pictures (their textures leave with the row).
PlaylistItem RowWithoutPictures(const PlaylistItem& row);

void RemoveRowKeepingNotes(int32_t index, const PlaylistRowServices& services);
void UndoRowRemoval(const PlaylistRowServices& services);
void RemovePickedPlaylistRows(const PlaylistRowServices& services);

// Delete or Backspace over the playlist: picks of several rows ask first, one
// picked row goes at once, no pick removes the row on screen.
void ApplyPlaylistDeleteKey(const PlaylistRowServices& services);

// The notice's lifetime by kind (8 s removed, 5 s restored), its opacity at
// an age, and whether Undo is offered now.
double MediaNotesToastLifetime(int32_t kind);
float MediaNotesToastOpacity(int32_t kind, double age);
bool MediaNotesUndoOffered(double now);
// Ends the notice once its lifetime ran out (with any pending undo).
void ExpireMediaNotesToast(double now);

// Kept work of clips that are back in the playlist goes onto their rows: each
// move is logged, the first is said in a notice, and a pending undo ends.
// Returns how many rows got their work back.
int32_t RestoreKeptMediaNotes(double now);
