// Where a dictated draft shows and validates in the playlist: the row it was
// placed on while that row still holds its media, else the first row that
// does.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

// -1 when no row holds the media (takes the playlist's lock).
std::int32_t DictationDraftRow(const std::string& media, std::int32_t placed_row);

// "drafts" of the "dictation" reply.
nlohmann::json DictationDraftsStatusJson();
