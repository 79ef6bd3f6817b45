// The playlist's side of the preload window and the prefetch rows turn: the
// row facts they plan from, copied in one step under the playlist's lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "media/fill_environment.h"
#include "media/prefetch_budget.h"

class PlaylistManager;

// Every row's path (slashes) and duration, with `current` as the row on screen.
PreloadRows PreloadRowsOf(const PlaylistManager& playlist, std::int32_t current);

// One RowFacts per row, in row order.
std::vector<PrefetchBudget::RowFacts> PrefetchRowFactsOf(const PlaylistManager& playlist);

// The rows turn's movie test: the text after the last "." (the whole path
// without one), lowered, is a movie extension.
bool IsMoviePathByExtension(const std::string& path);
