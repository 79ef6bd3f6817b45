// The row object of the playlist file and the kept-notes block.
#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <string>

#include "playlist/playlist_item.h"

nlohmann::json PlaylistItemToVplJson(const PlaylistItem& row);
// Applies a row object to a freshly added row; `report` gets one message per
// value left out. A member of a type that cannot be read raises.
void ApplyVplRow(const nlohmann::json& object, PlaylistItem& row, const std::function<void(const std::string&)>& report);
bool RowFlag(const nlohmann::json& value, const char* key);
bool StartFrameFieldIsValid(const nlohmann::json& value);
int32_t StartFrameFromJson(const nlohmann::json& value);

// "path" of a row or kept entry, with the exact bytes of a path that is not
// UTF-8 beside it as "path_bytes" (Base64).
void WriteVplPath(nlohmann::json& object, const std::string& path);
std::string ReadVplPath(const nlohmann::json& object);

namespace VplDetail {
// The leading decimal integer of an annotations key; false when none or
// outside 32 bits.
bool FrameOfKey(const std::string& key, int32_t* frame);
// Reads an "annotations" object (or array) into `out`, frame by frame.
void ReadDrawings(const nlohmann::json& annotations, FrameAnnotations& out);
nlohmann::json DrawingsJson(const FrameAnnotations& drawings, bool only_with_strokes);
}  // namespace VplDetail
