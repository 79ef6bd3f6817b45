/*
 * Picks a built-in input space index, 0 to 7, for a clip. Metadata entries are tried first, by key
 * and then by the text of the value; when they give nothing, the file extension chooses between
 * two configurable defaults. Those defaults are globals that ReadDefaultSpaceSettings replaces, so
 * it has to run before paths are resolved for its values to count. Decoder findings travel
 * separately, through one mutex-guarded slot per track that is posted and then taken.
 */
#include "color/input_space_detect.h"

#include "app/core/log.h"

#include <cmath>
#include <cstdlib>
#include <mutex>
#include <vector>

int g_default_space_scene_linear = 5;
int g_default_space_display = 1;
std::atomic<bool> g_track_b_color_space_resolved{false};
std::string g_track_b_name_path;
ColorSpaceNames::ColorSpaceNameTag g_track_b_space_name;
bool g_track_b_space_user_set = false;

namespace {

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Succeeds only with exactly eight finite numbers separated by commas; spaces and tabs around them
// are skipped. On failure out may already be partly written, so callers must look at the result
// first.
bool ReadChromaticities(const std::string& v, float out[8]) {
  size_t i = 0;
  int n = 0;
  while (true) {
    while (i < v.size() && (v[i] == ' ' || v[i] == '\t')) ++i;
    if (i >= v.size()) return n == 8;  // a trailing comma is allowed
    if (n == 8) return false;
    const char* b = v.c_str() + i;
    char* e = nullptr;
    double d = std::strtod(b, &e);
    // strtod also accepts words such as "inf" and "nan", which this turns away, and e == b means
    // that no number was there at all.
    if (e == b || !std::isfinite(d)) return false;
    // Decimal text only: no hexadecimal, no words.
    for (const char* p = b; p < e; ++p)
      if ((*p >= 'a' && *p <= 'z' && *p != 'e') || (*p >= 'A' && *p <= 'Z' && *p != 'E')) return false;
    out[n++] = static_cast<float>(d);
    i = static_cast<size_t>(e - v.c_str());
    while (i < v.size() && (v[i] == ' ' || v[i] == '\t')) ++i;
    if (i >= v.size()) return n == 8;
    if (v[i] != ',') return false;
    ++i;
  }
}

// All eight coordinates must agree within 0.002, which lets rounded metadata match: 0.3217 passes
// for 0.32168.
bool Near(const float* a, const float* b) {
  for (int k = 0; k < 8; ++k)
    if (std::fabs(a[k] - b[k]) > 0.002f) return false;
  return true;
}

}  // namespace

namespace InputSpaceDetail {

int DetectFromEntries(const std::vector<std::pair<std::string, std::string>>& entries) {
  int best_rank = 99;
  std::string candidate;
  const std::string* chroma = nullptr;
  // This pass runs over all entries before any colour space is considered, so an ID or cryptomatte
  // key wins wherever it stands in the list.
  for (const auto& [key, value] : entries) {
    std::string k = Lower(key);
    if (k.find("exridnames") != std::string::npos || k.find("cryptomatte") != std::string::npos ||
        k.find("exridhash") != std::string::npos)
      return -2;
  }
  for (const auto& [key, value] : entries) {
    std::string k = Lower(key);
    int rank = 0;
    if (k == "colorspace") rank = 1;
    else if (k == "ociocolorspace") rank = 2;
    else if (k == "color space") rank = 3;
    else if (k == "oiio:colorspace") rank = 5;
    else if (k.find("colorspace") != std::string::npos) rank = 4;
    else if (k == "space") rank = 6;
    // A lower rank is a stronger key, and the strict comparison keeps the first of two equal ones.
    // "colorspace" beats "oiio:ColorSpace" in either order.
    if (rank && rank < best_rank) {
      best_rank = rank;
      candidate = value;
    }
    if (!chroma && k == "chromaticities") chroma = &value;
  }
  // Chromaticities overrule only the weak keys of rank 5 and 6, or stand in when no key was found.
  // An "oiio:ColorSpace" of "Linear" with matching ap1 values gives 0 instead of 5; values near
  // neither table fall through to the name.
  if (best_rank > 4 && chroma) {
    static const float ap0[8] = {0.7347f, 0.2653f, 0.0f, 1.0f, 0.0001f, -0.077f, 0.32168f, 0.33767f};
    static const float ap1[8] = {0.713f, 0.293f, 0.165f, 0.83f, 0.128f, 0.044f, 0.32168f, 0.33767f};
    float v[8];
    if (ReadChromaticities(*chroma, v)) {
      if (Near(v, ap0)) return 2;
      if (Near(v, ap1)) return 0;
    }
  }
  if (best_rank == 99) return -1;
  const std::string c = Lower(candidate);
  auto has = [&](const char* s) { return c.find(s) != std::string::npos; };
  // The tests run from specific to general: "logc4" also contains "logc", so it has to be asked
  // for first.
  if (has("logc4")) return 7;
  if (has("logc3") || has("logc")) return 6;
  if (has("acescg")) return 0;
  if (has("aces2065") || has("ap0")) return 2;
  if (has("adobe")) return 3;
  if (has("prophoto")) return 4;
  if (has("linear") || has("lin_srgb")) return 5;
  for (const char* s : {"srgb", "rec709", "rec. 709", "bt.709", "bt709", "gamma22", "gamma 2.2", "gamma24",
                        "gamma 2.4", "g22", "g24"})
    if (has(s)) return 1;
  if (c.rfind("lin_", 0) == 0) return 5;
  return -1;
}

}  // namespace InputSpaceDetail

namespace {
// Takes what follows the last dot of the whole path, in lower case. For "/shots.v2/clip" that is
// "v2/clip", which matches none of the extensions below.
std::string ExtensionOf(const std::string& path) {
  size_t dot = path.rfind('.');
  if (dot == std::string::npos) return {};
  return Lower(path.substr(dot + 1));
}
}  // namespace

int DefaultInputSpaceForPath(const std::string& path, int scene_linear, int other) {
  std::string e = ExtensionOf(path);
  return (e == "exr" || e == "hdr" || e == "hdri" || e == "kvfx") ? scene_linear : other;
}

// This list is separate from the one in DefaultInputSpaceForPath: "hdri" is only there, while
// "sxr", "dpx" and "cin" are only here. A change to one does not reach the other.
bool IsSceneLinearSourcePath(const std::string& path) {
  std::string e = ExtensionOf(path);
  return e == "exr" || e == "sxr" || e == "dpx" || e == "cin" || e == "hdr" || e == "kvfx";
}

// Goes by the path alone and overwrites the grade's input space. The space name and the user's
// choice belonged to the previous clip, so both are cleared.
void ApplyResolvedInputSpaceForTrackB(const std::string& path, GradingParams& grade_b) {
  grade_b.input_space = DefaultInputSpaceForPath(path, g_default_space_scene_linear, g_default_space_display);
  g_track_b_color_space_resolved.exchange(true);
  g_track_b_name_path = path;
  g_track_b_space_name = ColorSpaceNames::ColorSpaceNameTag{};
  g_track_b_space_user_set = false;
}

void ReadDefaultSpaceSettings(const nlohmann::json& cfg) {
  if (!cfg.is_object()) return;
  // Each key is judged by itself: a missing, non-integer or out-of-range value keeps the current
  // default and does not stop the other key from being read.
  auto read = [&](const char* key, int& target) {
    auto it = cfg.find(key);
    if (it == cfg.end() || !it->is_number_integer()) return;
    int v = it->get<int>();
    if (v >= 0 && v <= 7) target = v;
  };
  read("default_space_scene_linear", g_default_space_scene_linear);
  read("default_space_display", g_default_space_display);
}

bool ResolveThumbnailColorSpace(const std::string& path, bool user_set, bool& resolved, int32_t& input_space) {
  if (resolved) return false;
  resolved = true;
  // A choice made by the user counts as resolved: the caller gets true, but input_space stays as
  // it is.
  if (user_set) return true;
  input_space = DefaultInputSpaceForPath(path, g_default_space_scene_linear, g_default_space_display);
  if (LogVerboseEnabled())
    LogTrace("[Thumbs] color space resolved: input_space=" + std::to_string(input_space) + " " + path);
  return true;
}

namespace {
// Guards both slots of g_detected, which are written and emptied from different threads. Track 1
// uses slot 1 and any other number slot 0.
std::mutex g_detected_mut;
std::optional<DetectedSpaces> g_detected[2];
}  // namespace

void PostDetectedSpaces(int track, DetectedSpaces note) {
  std::lock_guard<std::mutex> lock(g_detected_mut);
  g_detected[track == 1 ? 1 : 0] = std::move(note);
}

std::optional<DetectedSpaces> TakeDetectedSpaces(int track) {
  std::lock_guard<std::mutex> lock(g_detected_mut);
  std::optional<DetectedSpaces> out;
  // Swapping with an empty optional hands over the note and clears the slot in one step under the
  // lock, so a second call gets nothing until a new note is posted.
  out.swap(g_detected[track == 1 ? 1 : 0]);
  return out;
}

// Code -2 sets input and display to the same index 0. A code from 0 to 7 sets the input alone, so
// 5 gives input 5 and display -1, and anything else gives no note.
std::optional<DetectedSpaces> SpacesOfDetection(int code, const std::string& clip) {
  if (code == -2) return DetectedSpaces{clip, 0, 0};
  if (code < 0 || code > 7) return std::nullopt;
  return DetectedSpaces{clip, code, -1};
}
