// The playlist file (".vpl"): the document, its atomic write, relative paths,
// the structure check of a loaded document.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

// Framing guides of the playlist, packed: bits 0-2 mask, bit 3 safe areas,
// bit 4 centre cross, bits 8-14 opacity.
struct PlaylistGuides {
  uint8_t mask = 0;  // 0 none, 1 "1.85", 2 "2.39", 3 "16:9", 4 "4:3", 5 "1:1"
  bool safe_areas = false;
  bool center_cross = false;
  int32_t opacity = 60;
  bool IsDefault() const { return mask == 0 && !safe_areas && !center_cross && opacity == 60; }
};
PlaylistGuides UnpackGuides(uint32_t word);
uint32_t PackGuides(const PlaylistGuides& g);
nlohmann::json GuidesToJson(const PlaylistGuides& g);
// The guides of a document's "framing_guides"; the defaults for any fault.
PlaylistGuides GuidesFromDocument(const nlohmann::json& value);

nlohmann::json VplDocument(int32_t current_idx, nlohmann::json rows, nlohmann::json kept,
                           const PlaylistGuides& guides);
void WriteVplPathsRelative(nlohmann::json& document, const std::string& folder);
std::string PathRelativeTo(const std::string& path, const std::string& base, bool fold_case);
namespace path_mapping_detail {
std::vector<std::string> Components(const std::string& path, bool both_separators);
}
// The document as text: sorted keys, 4-blank indent (or compact), UTF-8 with
// any invalid sequence replaced so that no value blocks a save.
std::string VplText(const nlohmann::json& document, bool indent);
// Atomic write of a whole file; false when the text is not under the path.
bool WriteFileWhole(const std::string& path, const std::string& text);
std::string VplDocumentProblem(const nlohmann::json& document);

// The notice of a playlist load whose rows had values left out: the file's
// name and the first three of `left_out` (one line per row problem), with the
// count of the others.
std::string LoadLeftOutNotice(const std::string& path, const std::vector<std::string>& left_out);
// The one notice of a load whose drawings of `frames` frames could not be read.
std::string UnreadDrawingsNotice(const std::string& path, int frames);
// The folder of a file path up to its last "/" ("/" at the root, empty for a bare name).
std::string VplBaseFolder(const std::string& path);
bool SavePlaylistJson(const std::string& path);

// Limits on what a playlist file may hold before it is even looked at.
inline constexpr size_t kVplMaxBytes = 512u * 1024u * 1024u;
inline constexpr size_t kVplMaxDepth = 64;
inline constexpr size_t kVplMaxRows = 100000;
// The deepest nesting of arrays and objects in a JSON text (strings skipped).
size_t JsonTextDepth(const std::string& text);
