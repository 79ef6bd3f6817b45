// Sequence detection: which numbered sequence a picture file belongs to, from
// one folder listing and at most two picture headers. Any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

namespace StillsLogic {

// Pixels; 0 or less is unknown.
struct PictureSize {
  int32_t width = 0;
  int32_t height = 0;
};

// Names in frame order. Two or more, every frame number at most 8 digits, and
// equal sizes when both are known.
bool LooksLikeSequence(const std::vector<std::string>& names, PictureSize first, PictureSize last,
                       bool backslash_separates);

// Renderer output: "prefix.<digits>.ext", one digit count, consecutive values.
bool NamesSayRender(const std::vector<std::string>& names, bool backslash_separates);

// Width and height of a picture's data window from its header (kvfx through
// its reader); unknown when the file cannot be read.
PictureSize HeaderPictureSize(const std::string& path);

}  // namespace StillsLogic

namespace SequenceLogic {

struct SingleFramePaths {
  std::mutex mutex;
  std::unordered_set<std::string> paths;
};
// Process-wide, made on first use, never destroyed.
SingleFramePaths& SingleFrameRows();

// The choice a caller leaves for the next picture it adds (one per thread):
// -1 none, 0 add as a sequence, other values add as a single frame.
struct NextAddRow {
  std::string path;
  int32_t single_frame = -1;
};
NextAddRow& NextAddSingleFrame();

// On at start; kept in the session configuration as "auto_detect_sequence".
std::atomic<bool>& AutoDetectSequenceSetting();
inline constexpr const char* kAutoDetectSequenceConfigKey = "auto_detect_sequence";
// The media panel's checkbox for the setting, and its tooltip.
inline constexpr const char* kAutoDetectSequenceLabel = "Auto-Detect Sequence";
inline constexpr const char* kAutoDetectSequenceTooltip =
    "Ticked: a numbered image you add (dropped, opened, or given to the player) brings in its whole\n"
    "sequence as one shot.\n"
    "Unticked: every image you add is a shot of its own, one frame long.\n"
    "The shots already in the playlist keep what they were added as.";

// Hooks of the layers above: the content sniff of armed paths (true when the
// bytes hold a movie under a still-picture extension) and the session save.
using SniffArmedHook = std::function<bool(const std::string& path)>;
void SetSniffArmedHook(SniffArmedHook hook);
using SessionSaveHook = std::function<void()>;
void SetSessionSaveHook(SessionSaveHook hook);

// Counts folder listings and header reads, for tests and the benchmark.
struct DetectCounters {
  std::atomic<uint64_t> listings{0};
  std::atomic<uint64_t> header_reads{0};
};
DetectCounters& DetectionCounters();

}  // namespace SequenceLogic

// The frame files of the sequence `path` belongs to, normalised, in frame
// order; the path alone for a lone picture; empty for a missing file with no
// sequence.
std::vector<std::string> DetectSequence(const std::string& path);

bool FramesLookLikeASequenceBySize(const std::vector<std::string>& paths);
bool FramesMakeASequenceOnDisk(const std::vector<std::string>& paths);

// The larger list when the sequence of `frames` has gained files on disk and
// still holds every given frame; else empty.
std::vector<std::string> SequenceGrownOnDisk(const std::vector<std::string>& frames);

// Decides the single-frame flag of a picture row being added (path and movie
// flag of the row), records it in the single-frame set and returns it.
bool DecideSingleFrame(const std::string& row_path, bool row_is_movie);

void SetAutoDetectSequence(bool value, bool save);

// The test delay of slow shares: VESTREL_TEST_PROBE_DELAY_MS, digits only,
// at most 60000 ms, read once.
void SimulateSlowShareProbe();
