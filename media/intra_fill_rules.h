// The pure rules of the background movie fills: where a film is, which frame
// a fill decodes next (coarse to fine, or just ahead of the playhead), how far
// ahead of the playhead a frame lies, how many decoders a film gets, and the
// fills' log texts.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Where a fill's film is shown.
struct VideoFillPlace {
  bool on_track_a = false;
  bool on_track_b = false;
  bool b_only = false;     // on track B and not on A
  bool on_screen = false;  // on A, or on B while compare shows track B
};

// Both track paths are compared with backslashes turned into slashes; an
// empty fill path is nowhere.
VideoFillPlace PlaceOfVideoFill(const std::string& path_a, const std::string& path_b, const std::string& fill_path,
                                bool compare_shows_b);

namespace IntraPlayback {

// Why a fill decoder started or stopped.
enum FillWorkerWhy : int {
  kFillStarted = 0,
  kFilmOnScreen = 1,
  kFilmLeftScreen = 2,
  kFillEnded = 3,
  kNewTierFailed = 4,
  kFilmInRam = 5,
  kSoftLimitReached = 6,
};
const char* FillWorkerWhyText(int why);

// "[IntraFill] decoder 2/4 started for clip.mov: the film is on screen".
std::string FillWorkerLogLine(const std::string& file_name, int index, int count, bool started, int why);

// The part after the last "/" or "\".
std::string FileNameOf(const std::string& path);

// How many frames `frame` lies ahead of the playhead in play direction within
// the play range ([in, out] when the playhead is inside it, else the clip);
// -1 outside the range or the clip.
std::int32_t FramesAhead(std::int32_t count, std::int32_t playhead, std::int32_t frame, bool reverse,
                         std::int32_t in, std::int32_t out);

using Readiness = std::function<bool(std::int32_t frame)>;

// The first frame from `offset` to `window` (exclusive) frames ahead of the
// playhead that is not ready, wrapping inside the range when `loops`; -1.
std::int32_t PlayingFillFrame(std::int32_t count, std::int32_t playhead, bool reverse, bool loops, std::int32_t offset,
                              const Readiness& ready, std::int32_t window, std::int32_t in, std::int32_t out);

// The next frame of the coarse-to-fine order: first, last, then bisection; off
// screen the head comes first (the preload window's frames when positive, and
// then nothing else), -1 when every frame asked for is ready.
std::int32_t CoarseToFineFrame(std::int32_t count, const Readiness& ready, bool on_screen, std::int32_t window,
                               double fps);

// Frames the fill keeps ahead of the playhead: ceil(fps x latency / 1000) + 2
// within 1 .. 48; the latency is the p90 of the record, or twice the running
// average without samples.
std::int32_t PlayingLead(double fps, std::int32_t p90_ms, std::int32_t average_ms);

// The window ahead of the playhead while the film does not fit.
std::int32_t DoesNotFitWindow(std::int32_t lead, double fps, std::uint64_t frame_bytes, std::uint64_t cache_max);

// Decoders a film on screen gets: min(hardware threads - 2, 8), at most 2 while
// playing; 1 with 2 hardware threads or fewer.
int FillDecoderCount(unsigned hardware_threads, bool playing);

// Frames the upload queue may hold before the fill waits: a twentieth of the
// cache in frames, within 2 .. 16.
std::uint64_t UploadBackPressure(std::uint64_t cache_max, std::uint64_t frame_bytes);

}  // namespace IntraPlayback
