/*
 * Turns a failed read into one of three outcomes: the clip ends, its length is cut, or the same
 * frame is tried again after a wait. The caller's VideoReadRetry carries the count from call to
 * call. The On functions add the clock and decoder facts; the Book functions decide and then copy
 * the outcome into the track's health record under its mutex. Notices queue in that record until
 * DrainVideoReadNotices takes them out. Separate from this, the last two functions ask the
 * original-frame reader to drop its decoder or stop its read.
 */
#include "media/video_read_retry.h"

extern "C" {
#include <libavutil/error.h>
}

#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "app/core/log.h"
#include "media/decode_speed.h"
#include "media/ffmpeg_decoder.h"

std::mutex g_video_read_health_mut;
VideoReadHealth g_video_read_health[2];

std::mutex g_original_reader_mut;
std::condition_variable g_original_reader_cv;
bool g_original_reader_drop_decoder = false;
std::atomic<uint64_t> g_original_reader_decoder_releases{0};
std::atomic<uint64_t> g_original_reader_decoder_bytes{0};
std::atomic<bool> g_original_reader_stopping{false};

namespace {

// A function-local static is built on first use, so hooks can be set from any static initializer
// without depending on the order of files.
std::mutex& HooksMutex() {
  static std::mutex m;
  return m;
}
VideoReadHooks& Hooks() {
  static VideoReadHooks h;
  return h;
}

const char* TagOf(int track) { return track == 1 ? "[VideoThreadB]" : "[VideoThread]"; }

// Backslashes become slashes first, because on a POSIX system filename() would return a whole
// Windows path as the name.
std::string NameOf(const std::string& path) {
  std::string p = path;
  for (char& c : p) {
    if (c == '\\') c = '/';
  }
  return std::filesystem::path(p).filename().string();
}

std::string SixDecimals(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.6f", v);
  return buf;
}

}  // namespace

void SetVideoReadHooks(VideoReadHooks hooks) {
  std::lock_guard<std::mutex> lock(HooksMutex());
  Hooks() = std::move(hooks);
}

std::string ReadFailureReason(int fail_kind, int fail_code) {
  switch (fail_kind) {
    case 2: {
      // Code 0 carries no library error, so there is no text to look up.
      if (fail_code == 0) return "read error";
      char buf[64] = {0};
      av_strerror(fail_code, buf, sizeof buf);
      return std::string("read error: ") + buf;
    }
    case 3: return "decode error";
    case 1: return "end of file";
    default: return "no frame";
  }
}

// The first attempt waits 0.01 s, the second 0.02 s and the seventh 0.64 s; from the eighth the
// wait is held at 1 s.
double RetryDelaySeconds(int attempts) {
  if (attempts >= 8) return 1.0;
  double d = 0.01;
  for (int i = 1; i < attempts; ++i) d *= 2;
  return d;
}

ReadFailureFacts FailureFactsOf(const FFmpegDecoder& d) {
  return ReadFailureFacts{d.frame_count, d.frame_count_source, d.fail_kind, d.fail_code};
}

VideoReadFailureResult OnVideoThreadReadFailure(int track, const FFmpegDecoder& decoder, VideoReadRetry& retry,
                                                int frame, const std::string& path) {
  return BookReadFailure(track, FailureFactsOf(decoder), retry, frame, path, SteadyNowSeconds());
}

// Works in order: update the episode in retry, decide its outcome, word the log and notice, then
// publish to the health record. Time comes in as a parameter, so the result depends only on the
// arguments and the retry state.
VideoReadFailureResult BookReadFailure(int track, const ReadFailureFacts& facts, VideoReadRetry& retry, int f,
                                       const std::string& path, double now) {
  track = track == 1 ? 1 : 0;
  const std::string tag = TagOf(track);
  const std::string name = NameOf(path);
  const int count = static_cast<int>(std::clamp<int64_t>(facts.frame_count, 0, INT_MAX));
  const std::string reason = ReadFailureReason(facts.fail_kind, facts.fail_code);
  VideoReadFailureResult r;
  r.length = count;

  const bool new_episode = retry.attempts < 1 || retry.frame != f;
  // A failure at another frame starts a new episode at attempt 1 with a new start time. The same
  // frame, or a cleared retry, counts up from what is there.
  if (retry.attempts >= 1 && retry.frame != f) {
    retry.frame = f;
    retry.attempts = 1;
    retry.first_failure_s = now;
    retry.still_failing = false;
  } else {
    retry.attempts += 1;
    retry.frame = f;
    if (retry.first_failure_s < 0) retry.first_failure_s = now;
  }
  const int attempts = retry.attempts;
  const double first = retry.first_failure_s;

  // End of file at or past the count is the normal end: in a clip of 100 frames, a read at frame
  // 100 finishes it. This returns before the health record is touched.
  if (facts.fail_kind == 1 && f >= count) {
    r.ended = true;
    retry = VideoReadRetry{};
    return r;
  }
  int limit = 0;
  bool shortened = false;
  // Frame 0 is left out because a cut there would leave a clip of no frames; such a read keeps
  // retrying.
  if (facts.fail_kind == 1 && f > 0) {
    // Count sources 1, 2 and 4 get ten attempts, others three. If the caller keeps to the delays,
    // that is 0.01 + 0.02 = 0.03 s before a cut at three attempts, and 1.27 + 2 × 1 = 3.27 s at
    // ten.
    limit = (facts.frame_count_source == 1 || facts.frame_count_source == 2 || facts.frame_count_source == 4) ? 10 : 3;
    if (attempts >= limit) {
      shortened = true;
      r.ended = true;
      r.shortened = true;
      r.length = f;
      // Cleared so that the record written below shows a track that is not failing.
      retry = VideoReadRetry{};
    }
  }
  if (!shortened) {
    r.delay_s = RetryDelaySeconds(attempts);
    retry.next_attempt_s = now + r.delay_s;
    // The flag stays set for the rest of the episode, so the user is told once, at the first
    // failure booked five seconds or more after the first.
    if (!retry.still_failing && now - retry.first_failure_s >= 5.0) {
      retry.still_failing = true;
      r.still_failing_notice = true;
    }
  }

  std::string notice;
  if (shortened) {
    LogMsg(tag + " " + name + " ends at frame " + std::to_string(f) + ", not at the " + std::to_string(count) +
           " frames its header announces (" + reason + " at the same frame " + std::to_string(limit) +
           " times over): its length is now " + std::to_string(f) + " frames.");
    notice = name + " is shorter than its header says: it ends at frame " + std::to_string(f) + ", not " +
             std::to_string(count) + ". The timeline stops there.";
  } else if (attempts == 1) {
    // Further attempts at this frame stay out of the log until the notice or the cut.
    LogMsg(tag + " no frame at " + std::to_string(f) + " of " + std::to_string(count) + " (" + reason + ") in " +
           name + ": retrying at the same frame; the length stays " + std::to_string(count) + ".");
  }
  if (r.still_failing_notice) {
    LogMsg(tag + " " + name + " still cannot be read at frame " + std::to_string(f) + " (" + reason + ", " +
           std::to_string(attempts) + " attempts in " + SixDecimals(now - first) +
           " s): still retrying once a second; the length stays " + std::to_string(count) + ".");
    notice = "Cannot read " + name + " at frame " + std::to_string(f) + " (" + reason +
             "). Still trying; the clip keeps its " + std::to_string(count) + " frames.";
  }

  std::lock_guard<std::mutex> lock(g_video_read_health_mut);
  VideoReadHealth& h = g_video_read_health[track];
  h.failing = retry.attempts > 0;
  h.attempts = retry.attempts;
  h.frame = f;
  h.first_failure_s = retry.first_failure_s;
  h.reason = reason;
  h.still_failing = retry.still_failing;
  std::string state;
  if (shortened) state = "shortened";
  else if (r.still_failing_notice) state = "unreadable";
  else if (new_episode || attempts == 1) state = "retrying";
  // Only a change of state stamps an event, so repeated retries do not move its frame or time.
  if (!state.empty() && state != h.state) {
    h.state = state;
    h.event_frame = f;
    h.announced_frames = count;
    h.length_after = r.length;
    h.event_s = now;
  }
  if (!notice.empty()) {
    h.last_notice = notice;
    h.pending_notices.push_back(notice);
  }
  return r;
}

void OnVideoThreadReadAgain(int track, VideoReadRetry& retry, int frame, const std::string& path) {
  if (retry.attempts <= 0) return;
  BookReadAgain(track, retry, frame, path, SteadyNowSeconds());
}

void BookReadAgain(int track, VideoReadRetry& retry, int f, const std::string& path, double now) {
  if (retry.attempts <= 0) return;
  track = track == 1 ? 1 : 0;
  const bool had_notice = retry.still_failing;
  const double first = retry.first_failure_s;
  const int attempts = retry.attempts;
  retry = VideoReadRetry{};
  const std::string name = NameOf(path);
  LogMsg(std::string(TagOf(track)) + " " + name + " reads again at frame " + std::to_string(f) + " after " +
         std::to_string(attempts) + " failed attempts over " + SixDecimals(first >= 0 ? now - first : 0.0) + " s.");
  std::string notice;
  // The user hears that reading resumed only if told before that it had stopped; a short hiccup
  // goes to the log alone.
  if (had_notice) {
    std::function<int64_t(int, int)> shown;
    {
      std::lock_guard<std::mutex> lock(HooksMutex());
      // The hook is copied under the lock and called after it, so it may run long or set hooks
      // itself without a deadlock.
      shown = Hooks().shown_frame_number;
    }
    int64_t n = shown ? shown(track, f) : f;
    n = std::clamp<int64_t>(n, INT_MIN, INT_MAX);
    notice = name + " reads again from frame " + std::to_string(n) + ".";
  }
  std::lock_guard<std::mutex> lock(g_video_read_health_mut);
  VideoReadHealth& h = g_video_read_health[track];
  h.failing = false;
  h.attempts = 0;
  h.still_failing = false;
  h.state = "read_again";
  h.event_frame = f;
  h.event_s = now;
  if (!notice.empty()) {
    h.last_notice = notice;
    h.pending_notices.push_back(notice);
  }
}

void ResetVideoReadHealth(int track) {
  track = track == 1 ? 1 : 0;
  std::lock_guard<std::mutex> lock(g_video_read_health_mut);
  g_video_read_health[track] = VideoReadHealth{};
}

// Moves the texts out under the health lock and posts them after it is released, so a slow notice
// hook cannot hold up a movie thread booking a failure. Without a hook the texts go to the log;
// the queue is emptied either way.
void DrainVideoReadNotices() {
  std::vector<std::string> texts;
  {
    std::lock_guard<std::mutex> lock(g_video_read_health_mut);
    for (auto& h : g_video_read_health) {
      for (auto& t : h.pending_notices) texts.push_back(std::move(t));
      h.pending_notices.clear();
    }
  }
  std::function<void(const std::string&)> post;
  {
    std::lock_guard<std::mutex> lock(HooksMutex());
    post = Hooks().post_warning_notice;
  }
  for (const auto& t : texts) {
    if (post) post(t);
    else LogMsg("[VideoThread] notice: " + t);
  }
}

void ReleaseOriginalReaderDecoder(const std::string& reason) {
  {
    std::lock_guard<std::mutex> lock(g_original_reader_mut);
    // A request still pending absorbs later ones, so each is counted and logged once.
    if (g_original_reader_drop_decoder) return;
    g_original_reader_drop_decoder = true;
  }
  // The flag was set under the mutex before this call, so a reader that tests it under the same
  // mutex cannot miss the wake-up.
  g_original_reader_cv.notify_one();
  g_original_reader_decoder_releases.fetch_add(1);
  LogMsg("[OriginalFrame] the film decoder goes: " + reason + " (" +
         std::to_string(g_original_reader_decoder_bytes.load() / (1024ull * 1024ull)) + " MB)");
}

// An empty function means there is no job to compare with, and only the stopping flag counts.
bool OriginalReadShouldStop(const std::function<bool()>& job_still_current) {
  if (g_original_reader_stopping.load()) return true;
  return job_still_current && !job_still_current();
}
