// Facts a support request needs (build, system, GPU, memory, libraries), and
// the scrubbing that removes paths, user and host names and IPv4 addresses
// before any of it is shown, copied or sent. The OpenGL strings and the media
// and colour library versions come from higher layers through
// SystemInfoSources, which main fills once.
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

struct SystemInfoComponent {
  bool present = false;
  std::string version;
};

struct SystemInfo {
  std::string product;
  std::string version;
  std::string commit;
  bool tree_modified = false;
  std::string build_date;
  std::string compiler;
  std::string os;
  std::string os_version;
  std::string gpu_vendor;
  std::string gpu_renderer;
  std::string gl_version;
  int64_t vram_mb = -1;
  std::string vram_source;
  bool vram_free = false;
  int32_t cpu_cores = 0;
  uint64_t ram_bytes = 0;
  std::string ffmpeg;
  std::string libavcodec;
  std::string libavformat;
  std::string libavutil;
  std::string ffmpeg_license;
  SystemInfoComponent ocio;
  std::string ocio_config;
  bool kevo = false;
  std::string kevo_format;
  SystemInfoComponent openexr;
  SystemInfoComponent openimageio;
  SystemInfoComponent r3d_sdk;
  SystemInfoComponent braw_sdk;
  SystemInfoComponent arri_sdk;
  std::vector<std::string> scrub_terms;
};

struct SystemInfoRow {
  std::string key;
  std::string label;
  std::string value;
};

struct AboutColorState {
  std::string input_space;
  std::string display_space;
  bool view_lut_on = false;
  bool lut_loaded = false;
};

// What the layers above the core know. Empty functions and zero values read
// as unknown or absent.
struct SystemInfoSources {
  std::string version;  // the program's version text
  std::string commit;   // short source revision
  bool tree_modified = false;

  // OpenGL on the UI thread's current context. `gl_get_string` answers
  // glGetString (empty when nothing comes back); `gl_get_integers` runs
  // glGetIntegerv and says whether no GL error followed; `gl_get_error`
  // answers glGetError. Unset when the entry points are not resolved.
  std::function<std::string(uint32_t name)> gl_get_string;
  std::function<bool(uint32_t pname, int32_t* values)> gl_get_integers;
  std::function<uint32_t()> gl_get_error;

  std::string ffmpeg;  // av_version_info()
  uint32_t libavcodec_version = 0;
  uint32_t libavformat_version = 0;
  uint32_t libavutil_version = 0;
  std::string ffmpeg_license;  // avcodec_license()
  std::string ocio_version;    // empty: OpenColorIO absent
  std::function<std::string()> ocio_config_label;
  bool openexr_present = false;
  int openexr_major = 0, openexr_minor = 0, openexr_patch = 0;
  bool openimageio_present = false;
  int openimageio_version = 0;  // e.g. 20405 for 2.4.5
  // When set, asked at each collection instead (0: absent): the image
  // library is loaded on first use, not at start.
  std::function<int()> openimageio_version_now;

  // The online-review account's local user name, single-sign-on user name
  // and local e-mail, read on the UI thread.
  std::function<std::vector<std::string>()> account_names;
};

// main registers what it knows; CollectSystemInfo reads it.
void SetSystemInfoSources(SystemInfoSources sources);

// On the UI thread, where the OpenGL context is current.
SystemInfo CollectSystemInfo();
SystemInfo CollectSystemInfoFrom(const SystemInfoSources& sources);

std::string SystemInfoScrub(const std::string& text, const std::vector<std::string>& terms);
std::string SystemInfoOrUnknown(const std::string& text);
std::string SystemInfoComponentLabel(const SystemInfoComponent& c);
std::string FormatAvVersion(uint32_t packed);
std::vector<SystemInfoRow> SystemInfoRows(const SystemInfo& info);
std::string SystemInfoText(const SystemInfo& info);
std::vector<std::string> SystemInfoVersionLines(const SystemInfo& info);
std::vector<std::string> AboutColorLines(const SystemInfo& info, const AboutColorState& color);
nlohmann::json SystemInfoJson(const SystemInfo& info);

namespace system_info_detail {
std::string Trim(const std::string& text);
std::string ShortenPaths(const std::string& text);
// "Mar  5 2026" -> "2026-03-05"; anything else unchanged.
std::string BuildDateFromCompilerText(const std::string& date);
// "GCC 12.2.0" or "Clang 14.0.6".
std::string CompilerText();
bool HasExtensionWord(const std::string& extensions, const std::string& word);
// Steps of the video-memory query given the extension string.
void ReadVram(const SystemInfoSources& gl, const std::string& extensions, SystemInfo& info);
// PRETTY_NAME of an os-release text, empty when there is none.
std::string OsReleasePrettyName(const std::string& os_release);
}  // namespace system_info_detail

namespace linux_display {
struct MutterPrimary {
  double scale = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t transform = 0;
};
MutterPrimary ParseMutterPrimary(const std::string& reply);
}  // namespace linux_display
