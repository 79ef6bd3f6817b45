// Extra decoders beside a movie reader that plays an intra-only film forward
// in real time more slowly than the film runs. One decoder makes a picture
// in more than a frame's time however it is aimed; several, each making a
// frame the clock reaches only after that picture is done, present more of
// the film and claim a fairer share of a busy machine. They stop as soon as
// playback stops, turns, leaves real time or the film changes.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "media/frame_data.h"

class FFmpegDecoder;
class MemoryPool;

struct ParallelReadInputs {
  bool intra_only = false;
  bool playing_forward = false;
  bool drop_late = false;     // real-time playback: late frames are skipped
  double decode_ms = 0;       // one picture's time; 0 = not measured yet
  double rate = 24;           // frames per second
  unsigned hardware_threads = 0;
};

// How many decoders to run beside the reader: 0 when the reader keeps up or
// the film is not played forward in real time. One more than the film's
// rate needs at the measured speed, at least 2, at most
// min(hardware threads - 2, 8).
int ParallelReadDecoders(const ParallelReadInputs& in);

// The frame a decoder takes next: the first of the `window` frames from
// playhead + lead that `taken` does not report, before the end; -1 when none.
std::int32_t ParallelReadFrame(std::int32_t playhead, std::int32_t frame_count, std::int32_t lead,
                               std::int32_t window, const std::function<bool(std::int32_t)>& taken);

// The frame a movie reader hands over for `number`, its picture taken from
// `picture`.
SharedFrame MovieReaderFrame(FFmpegDecoder& dec, const std::string& path, int number, PixelBuffer& picture, int w,
                             int h, float scale, float decode_ms, bool track_b, MemoryPool& pool);

class ParallelReaders {
 public:
  ParallelReaders();
  ~ParallelReaders();
  ParallelReaders(const ParallelReaders&) = delete;
  ParallelReaders& operator=(const ParallelReaders&) = delete;

  // Starts `decoders` threads on `path` at `scale`, following `playhead`;
  // `decode_ms` is the reader's own measure until theirs comes.
  void Start(const std::string& path, float scale, int decoders, std::int32_t frame_count, double rate,
             double decode_ms, std::atomic<std::int32_t>* playhead, std::atomic<std::uint64_t>* decodes,
             MemoryPool* pool);
  // Stops and joins them.
  void Stop();
  bool running() const { return running_; }
  const std::string& path() const;
  float scale() const;

  struct Shared;

 private:
  std::unique_ptr<Shared> shared_;
  bool running_ = false;
};
