// Shot lists of other tools read for their media paths: OpenTimelineIO
// timelines, CSV shot lists and CMX 3600 EDLs.
#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace PlaylistFormats {

enum class Kind : int { Vpl = 0, Otio = 1, Csv = 2, Edl = 3 };

struct Read {
  std::optional<std::vector<std::string>> paths;
  std::string error;
};

using Exists = std::function<bool(const std::string& path)>;

// Never throws for bad content: every failure comes back as `error`.
Read ReadOtherPlaylist(Kind kind, const std::string& text, const std::string& folder, const Exists& exists);

bool IsUtf8(const std::string& text);
std::string AsUtf8(const std::string& text);
std::string PercentDecoded(const std::string& text);
std::string PathOfTargetUrl(const std::string& url);
std::string OtioSchemaOf(const nlohmann::json& value);
std::vector<std::string> OtioClipPaths(const nlohmann::json& document);
bool HasOtioSchema(const nlohmann::json& document);
std::vector<std::string> EdlClipNames(const std::string& text);
// The first frame's path of an ImageSequenceReference (base URL, prefix,
// padded start frame, suffix); empty when it names nothing.
std::string ImageSequenceFirstFrame(const nlohmann::json& reference);
// JSON text with the non-finite numbers some writers emit (Infinity, -Inf,
// NaN) outside strings replaced by null.
std::string FiniteJsonText(const std::string& text);
bool IsRelativePath(const std::string& path);
// A relative path joined to `folder`; anything else as it is.
std::string BesideFolder(const std::string& folder, const std::string& path);
// An EDL clip's file: the path as it is when it has an extension or exists,
// else the first of the player's extensions under which it exists; the path
// as it is when none does.
std::string EdlClipFile(const std::string& path, const Exists& exists);

}  // namespace PlaylistFormats

// Reads one other-format file: kind 1 OpenTimelineIO, 2 CSV, 3 EDL.
PlaylistFormats::Read ReadOtherPlaylistFile(const std::string& path, PlaylistFormats::Kind kind);
// Opens a playlist file of any of the four formats, replacing or appending.
void LoadPlaylistAnyFormat(const std::string& path, bool append);
