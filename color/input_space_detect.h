// The built-in input space of a clip guessed from its metadata (renderers,
// OpenImageIO, our own kvfx tags, EXR chromaticities) or its extension.
#pragma once

#include "color/grading_params.h"
#include "color/space_names.h"

#include <atomic>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>

extern int g_default_space_scene_linear;  // 5
extern int g_default_space_display;       // 1

// Track B's resolved facts (the compare clip).
extern std::atomic<bool> g_track_b_color_space_resolved;
extern std::string g_track_b_name_path;
extern ColorSpaceNames::ColorSpaceNameTag g_track_b_space_name;
extern bool g_track_b_space_user_set;

namespace InputSpaceDetail {
int DetectFromEntries(const std::vector<std::pair<std::string, std::string>>& entries);
}

// 0..7 a built-in input, -1 nothing recognised, -2 an object-ID or cryptomatte pass.
template <typename Map>
int DetectInputSpaceFromMeta(const Map& meta) {
  std::vector<std::pair<std::string, std::string>> entries;
  entries.reserve(meta.size());
  for (const auto& kv : meta) entries.emplace_back(kv.first, kv.second);
  return InputSpaceDetail::DetectFromEntries(entries);
}

int DefaultInputSpaceForPath(const std::string& path, int scene_linear_index, int other_index);
bool IsSceneLinearSourcePath(const std::string& path);

template <typename Map>
int ResolveInputSpaceForMedia(const Map& meta, const std::string& path) {
  int code = DetectInputSpaceFromMeta(meta);
  if (code != -1) return code;
  return DefaultInputSpaceForPath(path, g_default_space_scene_linear, g_default_space_display);
}

// Track B's input space from its path; touches only track B's state.
void ApplyResolvedInputSpaceForTrackB(const std::string& path, GradingParams& grade_b);

// Reads the two defaults from the session configuration object; values
// outside 0..7 are ignored.
void ReadDefaultSpaceSettings(const nlohmann::json& session_config);

// A row's thumbnail colour space, resolved once: false when already resolved.
bool ResolveThumbnailColorSpace(const std::string& path, bool user_set, bool& resolved, int32_t& input_space);

// What a decoder found in the first picture of a clip: the spaces its grade
// takes. The decoders post it from their threads; the UI thread takes it and
// applies it to the track's grade, once it is sure the clip is still shown.
struct DetectedSpaces {
  std::string clip;       // the clip key it was found for
  int32_t input = -1;     // 0..7
  int32_t display = -1;   // 0..7, or -1 to keep the display space
};
// Any thread; a newer note of a track replaces one not yet taken.
void PostDetectedSpaces(int track, DetectedSpaces note);
// UI thread: the track's note, once.
std::optional<DetectedSpaces> TakeDetectedSpaces(int track);
// The spaces of a detection code (-2 data: linear in and out; -1 none).
std::optional<DetectedSpaces> SpacesOfDetection(int code, const std::string& clip);
