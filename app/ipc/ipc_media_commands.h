// The automation commands that open media and playlists: "open" (and its
// other name "load"), "load-playlist" and "drop". The checks and replies are
// pure where they can be; RegisterMediaCommands binds them to the playlist
// and the loop's row loader.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/ipc/ipc_dispatch.h"

// Reads and checks a playlist file of any of the four formats without
// touching the open playlist: empty when it can be loaded, else why not.
std::string PlaylistFileProblem(const std::string& path);

// "set-start": the start frame a request asks for (-1 for any negative
// value, which takes the start away); false unless "value" is a JSON
// integer not above 10000000.
bool IpcStartFrameValue(const nlohmann::json& request, std::int32_t& value);
inline constexpr const char* kStartFrameRefusal =
    "value: an integer up to 10000000 (a negative one takes the shot's start away)";

struct MediaCommandServices {
  // The loop's row loader.
  std::function<void(std::int32_t row)> load_row;
  // Track A lets go of its clip and the cache of the old playlist's clips
  // (the rows themselves are replaced by the load).
  std::function<void()> forget_shown_clip;
  // The start frame of the shot on screen (SetCurrentShotStartFrame and
  // CurrentShotStartFrame when left empty).
  std::function<bool(std::int32_t frame)> set_start;
  std::function<std::int32_t()> current_start;
};

// Registers "open", "load", "load-playlist", "drop" and "set-start".
void RegisterMediaCommands(IpcCommandHandlers& handlers, const MediaCommandServices& services);
