// Read failures of the movie threads: each failure is booked here, which
// decides how long the thread waits before trying the same frame again,
// whether a clip that ends before its announced length is cut to the frames
// it has, and what the log and the user are told. Each track keeps a small
// read-health record for the status reply.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class FFmpegDecoder;

struct VideoReadRetry {
  int attempts = 0;
  int frame = -1;
  double first_failure_s = -1;
  double next_attempt_s = 0;
  bool still_failing = false;
};

struct VideoReadFailureResult {
  bool ended = false;
  int length = 0;
  bool shortened = false;
  bool still_failing_notice = false;
  double delay_s = 0;
};

struct VideoReadHealth {
  bool failing = false;
  int attempts = 0;
  int frame = 0;
  double first_failure_s = -1;
  std::string reason;
  bool still_failing = false;
  std::string state;  // "retrying", "unreadable", "shortened", "read_again" or empty
  int event_frame = -1;
  int announced_frames = 0;
  int length_after = 0;
  double event_s = -1;
  std::string last_notice;
  std::vector<std::string> pending_notices;
};

extern std::mutex g_video_read_health_mut;
extern VideoReadHealth g_video_read_health[2];

// What a booking needs of the decoder.
struct ReadFailureFacts {
  int64_t frame_count = 0;
  uint32_t frame_count_source = 0;
  int fail_kind = 0;
  int fail_code = 0;
};
ReadFailureFacts FailureFactsOf(const FFmpegDecoder& decoder);

// Track 0 is A ("[VideoThread]"), 1 is B ("[VideoThreadB]").
VideoReadFailureResult OnVideoThreadReadFailure(int track, const FFmpegDecoder& decoder, VideoReadRetry& retry,
                                                int frame, const std::string& path);
VideoReadFailureResult BookReadFailure(int track, const ReadFailureFacts& facts, VideoReadRetry& retry, int frame,
                                       const std::string& path, double now_s);
void OnVideoThreadReadAgain(int track, VideoReadRetry& retry, int frame, const std::string& path);
void BookReadAgain(int track, VideoReadRetry& retry, int frame, const std::string& path, double now_s);
void ResetVideoReadHealth(int track);

// The UI thread, once per frame: posts the pending notices of both tracks.
void DrainVideoReadNotices();

// What the bookings need of the interface: the shot numbering of a track
// (the displayed number of a frame; none: the frame itself) and where notices
// go (none: they stay pending in the record).
struct VideoReadHooks {
  std::function<int64_t(int track, int frame)> shown_frame_number;
  std::function<void(const std::string& text)> post_warning_notice;
};
void SetVideoReadHooks(VideoReadHooks hooks);

// "read error: <library text>", "decode error", "end of file" or "no frame".
std::string ReadFailureReason(int fail_kind, int fail_code);
// 0.01 s doubling per attempt, 1 s from the eighth attempt on.
double RetryDelaySeconds(int attempts);

// The viewer's original-frame reader: its film decoder can be asked to go
// under memory pressure, and its one-frame read stops when the job changes.
extern std::mutex g_original_reader_mut;
extern std::condition_variable g_original_reader_cv;
extern bool g_original_reader_drop_decoder;  // guarded by g_original_reader_mut
extern std::atomic<uint64_t> g_original_reader_decoder_releases;
extern std::atomic<uint64_t> g_original_reader_decoder_bytes;
extern std::atomic<bool> g_original_reader_stopping;

void ReleaseOriginalReaderDecoder(const std::string& reason);
// True (stop) when the reader is stopping or the read's job is no longer the
// current one.
bool OriginalReadShouldStop(const std::function<bool()>& job_still_current);
