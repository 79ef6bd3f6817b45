// The row object of the playlist file and the kept-notes block.
#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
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
// Why a frame's drawings cannot be read (empty when they can); fills
// `strokes` when they can.
std::string FrameDrawingsProblem(const nlohmann::json& value, std::vector<AnnotationStroke>* strokes);
// Reads an "annotations" object (or array) into `out`, frame by frame; a
// frame that cannot be read (nor its key) goes to `unread` as it was.
// Returns how many went there.
int ReadDrawings(const nlohmann::json& annotations, FrameAnnotationMap& out,
                 std::map<std::string, nlohmann::json>& unread);
// The frames, then the unread ones but those drawn on since.
nlohmann::json DrawingsJson(const FrameAnnotationMap& drawings, bool only_with_strokes,
                            const std::map<std::string, nlohmann::json>& unread);
// Adds the frames of `from` that `into` does not hold.
void MergeUnreadDrawings(std::map<std::string, nlohmann::json>& into, const std::map<std::string, nlohmann::json>& from);
}  // namespace VplDetail
