// The automation commands that build and steer the playlist (add, select,
// remove, move, clear, save) and how it plays through ("set-playlist-playback").
// The index rules and replies are pure; RegisterPlaylistCommands binds them
// to a playlist and the loop's row loader.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "app/ipc/ipc_dispatch.h"

class PlaylistManager;

// "playlist-move": `to` is the place before which the row goes. Nothing moves
// unless from is a row, to lies in 0..count and is neither from nor from + 1.
struct IpcRowMove {
  bool moved = false;
  std::int64_t destination = 0;  // the row's index afterwards
  std::int32_t current = -1;     // the current row afterwards
};
IpcRowMove IpcPlaylistMove(std::int64_t from, std::int64_t to, std::int64_t count, std::int32_t current);

// "playlist-remove" of a valid row: the current row afterwards, the row to
// select (-1 none) and whether the playlist is left empty with its current
// row gone.
struct IpcRowRemoval {
  std::int32_t current = -1;
  std::int32_t select = -1;
  bool emptied = false;
};
IpcRowRemoval IpcPlaylistRemove(std::int32_t index, std::int64_t count, std::int32_t current);

// The reply to "playlist-play" and "playlist-remove" of an index that names no row.
nlohmann::json IpcNoSuchRowReply(const char* cmd, const nlohmann::json& index, std::int64_t rows);

// "set-playlist-playback": applies the members it can read and returns the
// reply object (status "error" with the reason of the last refused member).
struct PlaylistPlaybackSettings {
  std::int32_t loop_mode = 0;
  bool continuous = false;
  bool dont_wait_incomplete_shots = false;
};
nlohmann::json SetPlaylistPlaybackFromIpc(const nlohmann::json& request, PlaylistPlaybackSettings& settings,
                                          bool* dont_wait_given);

// "save-playlist" with the value of "path" (null when absent).
nlohmann::json SavePlaylistFromIpc(const nlohmann::json& path, const std::function<bool(const std::string&)>& save);

struct PlaylistCommandServices {
  PlaylistManager* playlist = nullptr;
  std::atomic<std::int32_t>* current_row = nullptr;
  // Held while rows are removed or moved, so no decode request is built
  // from a row list in the middle of a change.
  std::mutex* request_mutex = nullptr;
  // Adds a media path as a probed row.
  std::function<void(const std::string& path)> add;
  // The loop's row loader (the playhead is not kept).
  std::function<void(std::int32_t row)> select_row;
  // The current row was removed and no row is left: track A shows nothing
  // and playback stops.
  std::function<void()> emptied;
  // Empties the playlist with the cached frames of its clips.
  std::function<void()> clear;
  // Optional: the note being typed is let go before rows move.
  std::function<void()> let_go_of_typed_note;
  // The playback-through settings the loop plays by.
  std::atomic<std::int32_t>* loop_mode = nullptr;
  std::atomic<bool>* continuous = nullptr;
  std::atomic<bool>* dont_wait_incomplete_shots = nullptr;
  // Optional: keeps a changed setting in the session configuration.
  std::function<void()> save_session_config;
};

// Registers "playlist-add", "playlist-play", "playlist-remove",
// "playlist-move", "playlist-clear", "save-playlist" and
// "set-playlist-playback"; a command whose services are missing is left out.
void RegisterPlaylistCommands(IpcCommandHandlers& handlers, const PlaylistCommandServices& services);
