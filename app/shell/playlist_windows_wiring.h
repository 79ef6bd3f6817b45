// Connects the playlist windows to the main loop: their row loader, the
// clearing of the playlist, putting a row on track B, the decode request
// lock, the file dialogs and the "playlist_ui", "playlist_row_menu" and
// "native_dialog" status blocks.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>

struct StatusBlockBuilders;
class RAMCache;

void WirePlaylistWindows(StatusBlockBuilders& blocks, std::function<void(std::int32_t row)> load_row,
                         std::function<void()> clear_playlist, std::mutex* request_mutex, RAMCache* cache,
                         std::function<void(bool)> ab_mode);
