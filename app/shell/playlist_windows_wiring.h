// Connects the playlist windows to the main loop: their row loader, the
// clearing of the playlist, putting a row on track B, the decode request
// lock and the file dialogs.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>

class RAMCache;

void WirePlaylistWindows(std::function<void(std::int32_t row)> load_row,
                         std::function<void()> clear_playlist, std::mutex* request_mutex, RAMCache* cache,
                         std::function<void(bool)> ab_mode);
