// Vector Flash files rendered to a numbered PNG sequence by Ruffle's outside
// exporter, kept in a cache folder per file so each is rendered once. All
// functions are synchronous, keep no state and never throw.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct SwfHeader {
  bool ok = false;
  std::string error;
  std::uint8_t version = 0;
  bool compressed = false;  // "CWS" or "ZWS"
  bool lzma = false;        // "ZWS"
  int width = 0;            // stage size in pixels
  int height = 0;
  double fps = 24.0;
  int frame_count = 0;
};

struct SwfRenderResult {
  bool ok = false;
  std::string error;
  std::string first_frame;
  int frames = 0;
  double fps = 24.0;
  bool from_cache = false;
};

// The project page named in the messages that ask for the exporter.
extern const char* const kRuffleProjectUrl;

SwfHeader ReadSwfHeader(const std::string& path);

// Where to look for the exporter, in order of preference; nothing is checked.
std::vector<std::string> SwfExporterCandidates(const std::string& configured, const std::string& program_dir,
                                               const std::optional<std::string>& path_text);

// The first candidate that is a regular file (PATH from the environment), or empty.
std::string FindRuffleExporter(const std::string& configured, const std::string& program_dir);

// base + "/swf_cache/" + stem + "_" + eight hex digits of the path's hash.
std::string SwfRenderDir(const std::string& base, const std::string& swf_path);

// True, with `out` filled, when a finished render of the file as it is now
// lies in the cache.
bool SwfCachedRender(const std::string& swf_path, const std::string& base, SwfRenderResult& out);

using SwfProgress = std::function<void(const std::string& line)>;
SwfRenderResult RasterizeSwf(const std::string& swf_path, const std::string& exporter, const std::string& base,
                             const SwfProgress& progress);

// Runs args[0] with the arguments as they are (no shell, nothing spliced into
// a command line) and waits: its exit status 0..255 (127 when the program is
// missing, 126 when it cannot be run, 128 + n when signal n ended it), or -1
// when no process could be started.
int SwfRunProcess(const std::vector<std::string>& args);

// For the close: ends every exporter child still running (SIGTERM) and lets
// no new one start.
void StopSwfExporters();
// Tests only: exporters may start again.
void ResetSwfExportersForTests();

// Renames the exporter's numbered PNGs in `folder` to stem.NNNN.png in number
// order; returns how many.
int NormalizeRuffleOutput(const std::string& folder, const std::string& stem);

// The first frame of a normalised render (4 to 8 digits), or empty.
std::string SwfRenderedFirstFrame(const std::string& folder, const std::string& stem);
