/*
 * Runs the decode loop shared by both movie tracks. Each pass compares the track's wishes with
 * what is open, opens or rescales the movie if they differ, answers a pending seek, checks the
 * read-ahead window and then reads at most one picture. Pictures go to upload_queue, sound goes
 * through the decoder's audio sink into the track's ring. next_, the frame wanted next, ties the
 * steps together, and need_seek_ says that the decoder must be placed there before it reads. A
 * pass returns early once a step has to wait or start over.
 */
#include "media/gpu_yuv_playback.h"
#include "media/movie_track_reader.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>
#include <thread>
#include <utility>

#include "app/core/app_state.h"
#include "app/core/log.h"
#include "app/core/loop_turns.h"
#include "app/core/memory_relief.h"
#include "app/core/text.h"
#include "app/core/thread_names.h"
#include "media/audio_ring.h"
#include "media/decode_speed.h"
#include "media/decode_workers.h"
#include "media/disk_cache.h"
#include "media/ffmpeg_decoder.h"
#include "media/frame_data.h"
#include "media/frame_queues.h"
#include "media/late_frames.h"
#include "media/memory_pool.h"
#include "media/movie_audio.h"
#include "media/movie_thread_a.h"
#include "media/movie_thread_b.h"
#include "media/out_of_memory.h"
#include "media/parallel_read.h"
#include "media/ram_cache.h"
#include "media/source_signature.h"
#include "media/movie_open_failure.h"
#include "media/video_read_retry.h"
#include "media/warm_movie.h"

namespace {

std::mutex& HooksMutex() {
  // A function-local static is built on first use, so the hooks can be set or read whatever the
  // order in which other statics are initialised.
  static std::mutex m;
  return m;
}
MovieThreadHooks& HooksRef() {
  static MovieThreadHooks h;
  return h;
}

void Out(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
}

// A standard-output line that also goes to the trace log.
void OutTrace(const std::string& line) {
  Out(line);
  LogTrace(line);
}

std::string F6(double v) {
  char b[64];
  std::snprintf(b, sizeof b, "%f", v);
  return b;
}

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Long enough to stop polling, short enough that work no turn announces (a
// frame evicted by a fill) is still seen soon.
constexpr int kPausedNapMs = 100;

// The globals of one track.
struct TrackGlobals {
  // The pointers lead to globals that live as long as the program, so the struct can be copied
  // freely. path is read under g_video_path_mut for either track, and ring is written under
  // audio_mut.
  std::string* path;
  std::atomic<bool>* is_video;
  std::atomic<int32_t>* playhead;
  std::atomic<bool>* seek_requested;
  std::atomic<int32_t>* target_frame;
  std::atomic<bool>* dropping;
  std::atomic<int64_t>* decoded_audio;
  std::mutex* audio_mut;
  std::vector<float>* ring;
  std::atomic<int64_t>* total_frames;
  std::atomic<int32_t>* native_w;
  std::atomic<int32_t>* native_h;
  std::atomic<bool>* has_alpha;
  std::atomic<bool>* high_bit;
  std::atomic<bool>* metadata_loaded;
  std::atomic<uint64_t>* decodes;
};

TrackGlobals GlobalsFor(int track) {
  if (track == 1) {
    // The values are matched to the fields by position. Neighbours of one type, such as native_w
    // and native_h, could be swapped here without the compiler noticing.
    return {&g_video_path_b,        &g_is_video_b,          &g_current_playhead_atomic_b,
            &g_streaming_seek_requested_b, &g_streaming_target_frame_b, &g_dropping_after_seek_b,
            &g_decoded_audio_samples_b, &g_audio_mut_b,     &g_audio_ring_buffer_b,
            &g_video_total_frames_b, &g_video_native_width_b, &g_video_native_height_b,
            &g_current_media_has_alpha_b, &g_current_media_is_high_bit_depth_b, &g_metadata_loaded_b,
            &g_video_decodes_b};
  }
  return {&g_video_path,        &g_is_video,          &g_current_playhead_atomic,
          &g_streaming_seek_requested, &g_streaming_target_frame, &g_dropping_after_seek,
          &g_decoded_audio_samples, &g_audio_mut,     &g_audio_ring_buffer,
          &g_video_total_frames, &g_video_native_width, &g_video_native_height,
          &g_current_media_has_alpha, &g_current_media_is_high_bit_depth, &g_metadata_loaded,
          &g_video_decodes_a};
}

}  // namespace

void SetMovieThreadHooks(MovieThreadHooks hooks) {
  std::lock_guard<std::mutex> lock(HooksMutex());
  HooksRef() = std::move(hooks);
}

MovieThreadHooks GetMovieThreadHooks() {
  std::lock_guard<std::mutex> lock(HooksMutex());
  // A copy is returned, so hooks are called without this lock and a pass keeps one consistent set
  // even if SetMovieThreadHooks runs meanwhile.
  return HooksRef();
}

namespace movie_reader_detail {

// State and steps of one track's reader. The members are plain and unlocked, so an instance
// belongs to the thread that runs it; what other threads see goes through the globals in g_, the
// queue and the cache.
class TrackReader {
 public:
  TrackReader(int track, MemoryPool* pool) : track_(track), a_(track == 0), g_(GlobalsFor(track)), pool_(pool) {
    if (!pool_) {
      own_pool_ = std::make_unique<MemoryPool>();
      pool_ = own_pool_.get();
    }
    tag_ = a_ ? "[VideoThread]" : "[VideoThreadB]";
    OutOfMemory::GuardedThread = true;
    g_.dropping->store(false);
    dec_.playback = true;
    // The sink captures this, so the object must not move; Reader keeps it behind a unique_ptr.
    dec_.audio_sink = [this](const float* s, int32_t n, int64_t pos) { AudioSink(s, n, pos); };
    // Tests stand in for a slow decoder with a wait after every picture read.
    if (const char* v = std::getenv("VP_TEST_DECODE_DELAY_MS")) test_delay_ms_ = std::clamp(std::atoi(v), 0, 10000);
  }

  void Run() {
    while (g_application_running.load()) Pass();
    dec_.Close();
  }

  void Pass() {
    try {
      PassBody();
    } catch (const std::bad_alloc&) {
      // Order matters: relief and count need next_ and current_ while they still name the frame in
      // work. After the reset current_ is empty and the scale is -1, so the next pass sees a
      // changed target and opens the file afresh.
      RelieveMemory(tag_, next_, current_, g_shown_frame_bytes.load());
      CountOom(false);
      dec_.Close();
      current_.clear();
      next_ = 0;
      need_seek_ = false;
      opened_scale_ = -1;
    }
  }

 private:
  // ------------------------------------------------------------ helpers

  double Rate() const { return dec_.fps > 0 ? dec_.fps : 24.0; }

  // Looks the frame up at opened_scale_, so the answer is only as good as that member is current.
  // Without a cache or an open clip nothing is held.
  bool CacheHolds(int f) const {
    RAMCache* cache = g_ram_cache_ptr.load();
    if (!cache || current_.empty()) return false;
    return cache->contains_at_scale(FrameID(current_, f), opened_scale_);
  }

  void RequestSeek(int p) {
    // The target goes first: whoever sees the flag set then finds the new target already stored.
    g_.target_frame->store(p);
    g_.seek_requested->store(true);
  }

  void AudioSink(const float* s, int32_t n, int64_t pos) {
    if (n <= 0) return;
    std::lock_guard<std::mutex> lock(*g_.audio_mut);
    int64_t k = 0;
    // After a seek, sound before the sought frame is cut off. A block that ends at or before the
    // sought sample is dropped whole; one that straddles it is written from the middle: with the
    // sought sample at 48000 and 1024 samples from 47500 on, k is 500.
    if (g_.dropping->load()) {
      const int64_t seek_sample = AudioSampleOfFrame(g_.target_frame->load(), Rate());
      if (seek_sample >= pos + n) return;
      if (pos < seek_sample) k = seek_sample - pos;
    }
    WriteAudioRing(*g_.ring, s, pos, static_cast<int32_t>(k), n);
    // Published after the samples: the device reads the ring without the lock.
    g_.decoded_audio->store(pos + n, std::memory_order_release);
  }

  // An empty ring whose writer stands at `written` (a position, or
  // kNoMovieAudio): emptied first, so the device never finds the old sound
  // below the new position.
  void RestartAudioRing(int64_t written) {
    std::lock_guard<std::mutex> lock(*g_.audio_mut);
    std::fill(g_.ring->begin(), g_.ring->end(), 0.0f);
    g_.decoded_audio->store(written, std::memory_order_release);
  }

  std::function<bool()> StopCheck(const std::string& sought_path, int sought_target) {
    // Lets a long seek be given up early: true once the path has changed or another frame is
    // wanted. A repeated request for the same frame does not stop it, or a main loop that keeps
    // asking would prevent the seek from ending.
    return [this, sought_path, sought_target]() {
      std::string now_path;
      {
        std::lock_guard<std::mutex> lock(g_video_path_mut);
        now_path = *g_.path;
      }
      if (now_path != sought_path) return true;
      return g_.seek_requested->load() && g_.target_frame->load() != sought_target;
    };
  }

  void CountOom(bool give_up_on_repeat) {
    // Refusals are counted per frame. The first at next_ sets oom_repeat_ to 1, a second in a row
    // at the same frame makes it 2, and with give_up_on_repeat that frame is passed over, so one
    // picture too big for the memory left cannot hold the reader forever. The lowest int64 value
    // stands for no frame, since no int equals it.
    ++oom_total_;
    if (oom_last_ == next_) {
      ++oom_repeat_;
      if (give_up_on_repeat && oom_repeat_ >= 2) {
        next_ += 1;
        ++oom_given_up_;
        oom_last_ = std::numeric_limits<int64_t>::min();
        oom_repeat_ = 0;
      }
    } else {
      oom_last_ = next_;
      oom_repeat_ = 1;
    }
  }

  // After a failed read or seek at next_.
  void ReadFailureStep() {
    // -12 is treated as refused memory and is not held against the file: memory is relieved and
    // the frame is tried again. Other failures go to the retry bookkeeping, which may shorten the
    // clip; the new length then goes both to the published total and to dec_.frame_count, from
    // which each pass takes its bounds.
    if (dec_.fail_code != -12) {
      const VideoReadFailureResult r = OnVideoThreadReadFailure(track_, dec_, retry_, next_, current_);
      if (r.shortened) {
        g_.total_frames->store(r.length);
        dec_.frame_count = r.length;
      }
    } else {
      RelieveMemory(tag_, next_, current_, g_shown_frame_bytes.load());
      CountOom(true);
      // Not need_seek_ itself: the seek step clears that flag after calling this function, so the
      // wish would be lost. The next pass turns the pending flag into need_seek_.
      pending_need_seek_ = true;
    }
  }

  // A seek that met the end of the file before its target: the frames from
  // the one after the last picture on are missing. Booked as a failed read
  // there, so a clip shorter than announced is cut where it really ends.
  bool EndedBeforeTarget(const SeekOutcome& s) {
    if (!s.inexact() || dec_.fail_kind != 1) return false;
    // A seek to 100 that met the end after picture 89 sets next_ to 90, the first frame missing.
    // The minimum keeps next_ from moving forward.
    next_ = std::min(next_, dec_.ready_frame + 1);
    dec_.frame_ready = false;
    ReadFailureStep();
    return true;
  }

  void MetadataStep(int frame) {
    // Records the clip's metadata once per open, and only for track A, since track B records it in
    // AfterOpen. A clip the main loop waits for is recorded with its first frame at or past the
    // playhead; if metadata_loaded is already set, there is nothing to wait for.
    if (!a_ || meta_recorded_) return;
    bool record = false;
    if (g_.metadata_loaded->load()) {
      record = true;
    } else {
      std::string gate;
      {
        std::lock_guard<std::mutex> lock(g_movie_gate_mut);
        gate = g_movie_gate_clip;
      }
      record = !gate.empty() && gate == ClipKeyOf(current_) && frame >= g_.playhead->load();
    }
    if (!record) return;
    const MovieThreadHooks hooks = GetMovieThreadHooks();
    if (hooks.record_clip_meta) hooks.record_clip_meta(current_, meta_);
    g_.metadata_loaded->store(true);
    meta_recorded_ = true;
  }

  SharedFrame MakeMovieFrame(int number, PixelBuffer& picture, int w, int h, float decode_ms) {
    return MovieReaderFrame(dec_, current_, number, picture, w, h, opened_scale_, decode_ms, !a_, *pool_);
  }

  // A frame of the same picture under another number: for numbers the stream
  // has no picture of its own (variable frame rate), so the playhead finds
  // what is on screen at that time.
  SharedFrame HoldFrame(const SharedFrame& of, int number) {
    SharedFrame f = std::make_shared<FrameData>(*of);
    // The copy is renumbered, not the original, which is shared with the upload queue.
    f->id = FrameID(current_, number, 0);
    return f;
  }

  void Push(const SharedFrame& f) { upload_queue.push(f); }

  // ------------------------------------------------------------ the pass

  // Playing keeps its short polls; a paused track with nothing to do waits
  // for the interface's next turn, which every seek or change ends.
  void IdleWait(int ms) {
    if (g_is_playing_state.load()) SleepMs(ms);
    else NapUntilTurnAfter(turn_seen_, kPausedNapMs);
  }

  void PassBody() {
    // Taken before the wishes are read: a turn that comes while the pass works is then newer than
    // turn_seen_, and the nap at the end does not sleep through it.
    turn_seen_ = LoopTurnNow();
    // 1.
    const MovieThreadHooks hooks = GetMovieThreadHooks();
    if (a_) {
      if (hooks.refresh_system_cap) hooks.refresh_system_cap();
      SayMemoryWhilePlaying();
    } else if (dec_.frames_decoded > last_frames_decoded_) {
      g_video_b_codec_frames.fetch_add(dec_.frames_decoded - last_frames_decoded_);
      last_frames_decoded_ = dec_.frames_decoded;
    } else if (dec_.frames_decoded < last_frames_decoded_) {
      // The decoder's count can fall back, and then only the base is moved. Subtracting would
      // wrap: 5 - 120 is a huge number in unsigned arithmetic.
      last_frames_decoded_ = dec_.frames_decoded;
    }
    if (pending_need_seek_) {
      need_seek_ = true;
      pending_need_seek_ = false;
    }
    // 2.
    std::string target;
    {
      // The path is copied so that the mutex is held for the copy alone; opening and decoding take
      // far longer, and the main loop writes the path under the same mutex.
      std::lock_guard<std::mutex> lock(g_video_path_mut);
      target = *g_.path;
    }
    const std::string target_slashes = NormalizePath(target);
    // 3.
    if (!g_.is_video->load() || target.empty()) {
      // Done once when the movie goes away: with current_ empty the following passes only wait.
      if (!current_.empty()) {
        dec_.Close();
        need_seek_ = false;
        current_.clear();
        opened_scale_ = -1;
        next_ = 0;
      }
      IdleWait(10);
      return;
    }
    // 4.
    float desired = 1.0f;
    float known = 0;
    // Three sources in order: the hook's remembered answer, this reader's own memo for the path,
    // and the full resolution, which is then memoised so that it is not repeated every pass. A
    // failed open clears the memo, so the next attempt asks again.
    if (hooks.memoized_scale && hooks.memoized_scale(target, known)) {
      desired = known;
    } else if (memo_path_ == target && memo_scale_ >= 0) {
      desired = memo_scale_;
    } else {
      desired = hooks.resolve_scale ? hooks.resolve_scale(target) : 1.0f;
      memo_path_ = target;
      memo_scale_ = desired;
    }
    // 5.
    const bool hw = g_hardware_decode_enabled.load();
    if (target != current_ || hw != opened_hw_ || !(opened_scale_ == desired)) {
      // The attempt is spared only while path, reopen turn and file are all as they were at the
      // failure. A failure booked at turn 4, for example, is tried again as soon as AskMovieReopen
      // makes it 5.
      if (target == failed_target_ && MovieReopenTurn(track_) == failed_turn_ &&
          FileStandsAsBefore(failed_version_, FileVersionNow(target))) {
        SleepMs(100);  // it did not open and nothing changed since: a look at the file is all
        return;
      }
      LogMsg(tag_ + " target_video changed or proxy scale changed. current_video: '" + current_ +
             "', target_video: '" + target + "', opened_proxy_scale: " + F6(opened_scale_) +
             ", desired_scale: " + F6(desired));
      bool retiered = false;
      // If only the scale differs, the open decoder is kept and given a new output size. When
      // SetOutputScale declines, the file is opened anew like any other.
      if (!current_.empty() && hw == opened_hw_ && target == current_) retiered = dec_.SetOutputScale(desired);
      if (!retiered) {
        if (a_) {
          // Stored ahead of the key, so whoever sees the new clip's key can no longer pair it with
          // the old clip's kind. AfterOpen puts in the real kind, a failed open puts in 0.
          g_film_a_intra.store(-1);
          g_film_a_intra_key.store(DecodeClipKey(ClipKeyOf(target)));
          g_intra_fill_lead_a.store(0);
        }
        // Version and turn are taken before the open: if the file is written or a reopen is asked
        // for while the open runs, they differ from what is booked below, and the file gets
        // another try.
        const FileVersion before = FileVersionNow(target);
        const std::uint64_t turn = MovieReopenTurn(track_);
        CountMovieOpenAttempt(track_);
        if (!OpenTarget(target, desired, hw)) {
          // Memory refused is no fault of the file: the next pass tries again.
          if (dec_.fail_code != -12) {
            failed_target_ = target;
            failed_version_ = before;
            failed_turn_ = turn;
          }
          RecordMovieOpenFailure(track_, target, !before.known);
          // Only a path other than the last one that failed is logged, so repeated attempts do not
          // fill the log.
          if (target != last_failed_open_) {
            if (a_) {
              Out("[VideoThread] FAILED to open target_video");
              LogMsg("[VideoThread] FAILED to open target_video: " + target);
            } else {
              LogMsg("[VideoThreadB] FAILED to open target_video_b: " + target);
            }
            last_failed_open_ = target;
          }
          memo_path_.clear();
          memo_scale_ = -1;
          if (a_) g_film_a_intra.store(0);
          SleepMs(250);
          return;
        }
      }
      if (!failed_target_.empty()) {
        failed_target_.clear();
        ClearMovieOpenFailure(track_);
      }
      AfterOpen(target, desired, hw, retiered, hooks);
    }
    // At least 1, so that 0 to count - 1 is a valid range for the clamps below even if the decoder
    // reports no frames.
    const int count = static_cast<int>(std::clamp<int64_t>(dec_.frame_count, 1, INT_MAX));
    // 7. playhead watch.
    int p = g_.playhead->load();
    const bool playing = g_is_playing_state.load();
    const bool reverse = g_is_playing_reverse.load();
    const bool drop_late = hooks.drop_late_frames && hooks.drop_late_frames();
    KeepDecodersAhead(playing && !reverse, drop_late, count);
    if (playing && !reverse && helpers_.running()) {
      anchor_ = -1;  // the decoders ahead follow the playhead
    } else if (playing && !reverse) {
      int margin = 3;
      if (a_ && dec_.intra_only && g_preload_all_to_ram.load()) {
        // n is how many frames the film moves on during one decode: 100 ms at 24 fps gives
        // ceil(2.4) = 3 and a margin of min(4, 24) + 1 = 5. The catch-up in DecodeStep jumps min(n
        // + 1, 24) frames past the playhead; a margin no larger than that jump could make this
        // watch seek back over it.
        const int n = static_cast<int>(std::ceil(std::max(avg_ms_, 0.0) * Rate() / 1000.0));
        if (n > 1) margin = std::min(n + 1, 24) + 1;
      }
      // A slow reader that skipped ahead of the playhead is not taken back to
      // a frame it would only make late.
      if (drop_late) margin = PlayheadWatchMargin(margin, avg_ms_, Rate(), dec_.intra_only);
      // Frames handed over may not be in the cache yet, so the reader goes back only when it is
      // well past a missing frame: with margin 3 and playhead 100, next_ 103 is left alone and 104
      // asks for a seek to 100.
      if (p + margin < next_ && !CacheHolds(p)) RequestSeek(p);
      anchor_ = -1;
    } else if (!CacheHolds(p)) {
      bool skip = false;
      if (a_ && p >= 0) {
        const double now = SteadyNowSeconds();
        // ring_ holds the last eight pictures track A handed over. One sent less than half a
        // second ago may still be on its way to the cache, so its absence there is no reason to
        // decode it again.
        for (const auto& e : ring_) {
          if (e.frame == p && e.time >= 0 && now - e.time >= 0 && now - e.time < 0.5) skip = true;
        }
      }
      // In reverse the stretch from next_ up to anchor_ is still being read; a playhead inside it
      // is reached without a new seek.
      if (reverse && next_ <= p && anchor_ >= 0 && p <= anchor_) skip = true;
      if (!skip) RequestSeek(p);
    }
    // 8. retry gate.
    if (retry_.attempts >= 1 && SteadyNowSeconds() < retry_.next_attempt_s &&
        !(g_.seek_requested->load() && g_.target_frame->load() != retry_.frame)) {
      // The failed frame waits for its retry time. A seek to a different frame passes this gate at
      // once.
      SleepMs(5);
      return;
    }
    // 9. seek step.
    if (g_.seek_requested->load()) {
      const int t = g_.target_frame->load();
      const int c = std::clamp(t, 0, count - 1);
      // A target close ahead is reached by reading on: with next_ at 100, targets 100 to 105 need
      // no seek, while 99 and 106 do. Reverse seeks every time, because it has to start a new
      // stretch that ends at the target.
      if (reverse || c < next_ || c > next_ + 5) {
        if (a_ && SeekTraceWatchesPath(target_slashes, c)) g_seek_trace_decode_start.store(SteadyNowSeconds());
        if (a_) {
          const std::string line = "[VideoThread] Seek requested to target: " + std::to_string(t) + " (clamped to " +
                                   std::to_string(c) + ")";
          Out(line);
          LogMsg(line);
        }
        // Cleared before the seek: a request that arrives while it runs then stays set for the
        // next pass, and StopCheck can notice it.
        g_.seek_requested->store(false);
        dec_.skip_below = -1;
        const SeekOutcome s = dec_.SeekToFrame(c, StopCheck(current_, t), reverse);
        if (!s) {
          // With a fail_kind the seek is booked as a failed read at c, and the retry gate paces
          // what follows. Without one it may have been stopped by StopCheck, and the newer wish is
          // picked up by the next pass.
          if (dec_.fail_kind != 0) {
            next_ = c;
            if (!a_ && dec_.fail_code == -12) {
              RelieveMemory(tag_, c, current_, g_shown_frame_bytes.load());
              CountOom(true);
              pending_need_seek_ = true;
            } else {
              ReadFailureStep();
            }
            anchor_ = -1;
            need_seek_ = false;
            return;
          }
          if (a_) {
            const std::string line = "[VideoThread] SeekToFrame aborted/failed for target: " + std::to_string(t);
            Out(line);
            LogMsg(line);
          }
          SleepMs(10);
          return;
        }
        if (s.inexact() && dec_.fail_kind == 1) {
          // Set to the sought frame first, because EndedBeforeTarget lowers next_ from there to
          // the first frame missing.
          next_ = c;
          EndedBeforeTarget(s);
          anchor_ = -1;
          need_seek_ = false;
          return;
        }
        // An inexact seek (the 300-frame limit) is a seek that goes on:
        // reading drops pictures until the target.
        if (reverse) {
          // A reverse stretch is read forward, from the first picture ready up to the target. A
          // seek to 120 that makes picture 112 ready sets anchor_ to 120 and next_ to 112; step 12
          // looks for an earlier stretch once next_ has passed anchor_.
          anchor_ = c;
          next_ = dec_.ready_frame;
        } else {
          anchor_ = -1;
          next_ = c;
        }
        // Going forward, pictures and sound before the target are unwanted. In reverse, the
        // pictures before the target are the very ones needed next.
        dropping_ = !reverse;
        g_.dropping->store(dropping_);
        // Both tracks: sound left in the ring from before the seek would
        // otherwise play until the new position's sound arrives.
        RestartAudioRing(dec_.audio_stream < 0 ? kNoMovieAudio : AudioSampleOfFrame(c, Rate()));
        if (a_) OutTrace("[VideoThread] SeekToFrame completed, next_frame_to_read=" + std::to_string(next_));
        need_seek_ = false;
      } else {
        if (a_) {
          OutTrace("[VideoThread] Seek bypassed to target: " + std::to_string(t) +
                   " (next_frame_to_read=" + std::to_string(next_) + ")");
        }
        g_.seek_requested->store(false);
      }
    }
    // 10. read-ahead window.
    p = g_.playhead->load();
    const uint64_t frame_bytes =
        static_cast<uint64_t>(dec_.out_width) * dec_.out_height * (dec_.has_alpha ? 4 : 3);
    RAMCache* cache = g_ram_cache_ptr.load();
    int64_t max_frames = 30;
    int64_t cap = 28;
    if (frame_bytes != 0) {
      const uint64_t ceiling = cache ? cache->get_max_bytes() : 0;
      // How many frames the cache can hold, of which 95 % may be used. A 1920x1080 picture without
      // alpha is counted as 6,220,800 bytes, so a ceiling of 4 GiB holds 690 and cap is 655. A
      // clip of 10,000 frames then gets a window of 655, a clip of 200 gets 200, and the lower
      // bound of 60 wins over both clip length and cap.
      max_frames = static_cast<int64_t>(ceiling / frame_bytes);
      cap = static_cast<int64_t>(0.95 * static_cast<double>(max_frames));
    }
    const int decode_ahead = static_cast<int>(std::max<int64_t>(60, std::min<int64_t>(count, cap)));
    if (decode_ahead != last_decode_ahead_logged_) {
      const std::string line = tag_ + " Dynamic decode ahead set to: " + std::to_string(decode_ahead) +
                               " (frame_bytes=" + std::to_string(frame_bytes) +
                               ", max_frames_in_ram=" + std::to_string(max_frames) + ")";
      if (a_) LogTrace(line); else LogMsg(line);
      last_decode_ahead_logged_ = decode_ahead;
    }
    const bool preload_all = g_preload_all_to_ram.load();
    bool budget_full = false;
    if (preload_all && cache) {
      // Both figures are read under one lock, so they belong to the same moment. Speculative bytes
      // are discounted, but by no more than a tenth of the ceiling: with a ceiling of 10 GB, 9 GB
      // held and 2 GB speculative, 8 GB count against a limit of 8.5 GB, and reading goes on
      // unless the system cap is lower.
      std::lock_guard<std::mutex> lock(cache->mutex());
      const double held = static_cast<double>(cache->used_bytes_locked());
      const double ceiling = static_cast<double>(cache->max_bytes_locked());
      const double discount =
          std::min({0.1 * ceiling, held, static_cast<double>(g_speculative_share_bytes.load())});
      const double sys = static_cast<double>(cache->system_cap());
      budget_full = held - discount >= std::min(0.85 * ceiling, sys);
    }
    const int lookahead = std::max(g_video_lookahead_frames.load(), 1);
    // A paused track stops at the look-ahead setting, or at decode_ahead if that is smaller.
    // ahead_full applies playing or paused, but with preloading on it holds only once the memory
    // budget is used up.
    const bool paused_full = !playing && p + std::min(lookahead, decode_ahead) < next_;
    const bool ahead_full = (!preload_all || budget_full) && p + decode_ahead < next_;
    // 11. gate.
    const bool has_audio = dec_.audio_stream >= 0;
    const bool audio_ready = a_ && has_audio && FullAudioReadyFor(current_);
    bool go_reverse = false;
    if (has_audio && !audio_ready) {
      // Sound from this decoder goes into a ring of fixed size. Reading further than span past the
      // playhead could overwrite samples not played yet, so the pictures have to wait too, even if
      // the cache has room for them.
      const int span = dec_.fps > 0 ? std::max(4, static_cast<int>(dec_.fps * kAudioRingReadAheadSeconds))
                                    : 24 * kAudioRingReadAheadSeconds;
      if (p + span < next_) {
        if (reverse) {
          go_reverse = true;
        } else if (a_ || !(paused_full || ahead_full)) {
          SleepMs(5);
          return;
        } else {
          FullWindow(p, count, decode_ahead, paused_full);
          return;
        }
      }
    }
    if (!go_reverse) {
      if (reverse) {
        go_reverse = true;
      } else if (paused_full || ahead_full) {
        if (a_) IdleWait(5);
        else FullWindow(p, count, decode_ahead, paused_full);
        return;
      }
    }
    // 12. reverse step.
    if (go_reverse && !(anchor_ >= std::max(next_, 0))) {
      if (p < 0) {
        anchor_ = -1;
        SleepMs(5);
        return;
      }
      const int limit = std::min(decode_ahead, 2000);
      // Walks back from the playhead over frames already held to the first one missing, then seeks
      // there, so that a stretch ending at that frame is read next. With the playhead at 200 and
      // 180 to 199 held, the walk stops at 179. The playhead's own frame was dealt with by the
      // playhead watch.
      int f = p;
      int k = 1;
      for (;; ++k) {
        if (g_in_point.load() >= f) break;
        f -= 1;
        if (k > limit) break;
        if (!CacheHolds(f)) break;
      }
      // The walk also ends at the in point or beyond the limit, so the frame found is checked once
      // more before it is asked for.
      if (!CacheHolds(f) && p - f <= limit && f >= 0 && f > g_in_point.load() - 1) {
        RequestSeek(f);
        anchor_ = -1;
        return;
      }
      anchor_ = -1;
      SleepMs(5);
      return;
    }
    // 13. decode step.
    if (next_ >= count) {
      IdleWait(10);
      return;
    }
    DecodeStep(p, count, playing, reverse, preload_all, hooks);
  }

  // A new clip. Track A first looks for the launch movie opened ahead.
  bool OpenTarget(const std::string& target, float desired, bool hw) {
    if (a_ && WarmMovie::Take(target, desired, hw, dec_) == WarmMovie::Outcome::kTaken) {
      LogTrace("[VideoThread] the movie opened ahead at start is used: " + target);
      return true;
    }
    return dec_.Open(target, 0, desired, hw);
  }

  // Runs after a fresh open and after a change of scale in place. It clears what belonged to the
  // previous state, asks for a seek to the playhead and publishes the clip's facts.
  // metadata_loaded is set only after length, size and colour facts are stored.
  void AfterOpen(const std::string& target, float desired, bool hw, bool retiered, const MovieThreadHooks& hooks) {
    const std::string count_text = std::to_string(dec_.frame_count);
    if (a_) {
      Out("[VideoThread] Successfully opened target_video, total_frames=" + count_text);
      LogMsg(retiered ? "[VideoThread] Re-tiered in place, total_frames=" + count_text
                      : "[VideoThread] Successfully opened target_video, total_frames=" + count_text);
    }
    current_ = target;
    next_ = 0;
    dec_.skip_below = -1;
    for (auto& e : ring_) e = RingEntry{};
    retry_ = VideoReadRetry{};
    avg_ms_ = 0;
    timed_reads_ = 0;
    // A decoder rescaled in place still stands where it was reading, while next_ goes back to 0,
    // so it has to be placed again. After a fresh open that is not needed.
    need_seek_ = retiered;
    dropping_ = false;
    // Otherwise a gap in the frame numbers could be filled with a picture from before the open or
    // of the old scale.
    last_handed_.reset();
    if (a_) g_film_a_intra.store(dec_.intra_only ? 1 : 0);
    ResetVideoReadHealth(track_);
    const int p = g_.playhead->load();
    RequestSeek(p);
    const int count = static_cast<int>(std::clamp<int64_t>(dec_.frame_count, 1, INT_MAX));
    if (a_) {
      // Frames already decoded (cached) from the playhead on are not read again.
      if ((dec_.audio_stream < 0 || FullAudioReadyFor(current_)) && !g_is_playing_reverse.load()) {
        // This shortcut is taken only if no sound has to be read along with the skipped frames.
        // With the playhead at 100 and 100 to 149 held, f ends at 150 and replaces the seek
        // target. The search goes at most 600 frames out and stays inside the clip.
        int limit = p + 600;
        if (count >= 1) limit = std::min(limit, count);
        opened_scale_ = desired;  // CacheHolds looks at the new scale
        int f;
        if (p < limit) {
          f = p;
          while (CacheHolds(f) && f + 1 < limit) ++f;
          if (f >= count) f = count - 1;
        } else {
          // The playhead lies at or past the clip's end, so the last frame is sought.
          f = count - 1;
        }
        if (f != p) {
          g_.target_frame->store(f);
          LogMsg("[VideoThread] frames " + std::to_string(p) + "-" + std::to_string(f - 1) +
                 " decoded ahead: reading from " + std::to_string(f));
        }
      }
    }
    // The previous clip's sound must not play where this one has none.
    RestartAudioRing(dec_.audio_stream < 0 ? kNoMovieAudio : 0);
    g_.total_frames->store(dec_.frame_count);
    const int w = dec_.source_width >= 1 ? dec_.source_width : dec_.out_width;
    const int h = dec_.source_height >= 1 ? dec_.source_height : dec_.out_height;
    g_.native_w->store(w);
    g_.native_h->store(h);
    g_.has_alpha->store(dec_.has_alpha);
    g_.high_bit->store(dec_.deep_color);
    if (a_) {
      g_audio_media_fps_a.store(dec_.fps > 0 ? dec_.fps : 24.0);
      g_source_native_width.store(w);
      g_source_native_height.store(h);
      {
        std::lock_guard<std::mutex> lock(g_video_metadata_mut);
        g_video_metadata = dec_.metadata;
      }
      // A space the user chose is left alone. Otherwise the metadata is asked first, and an answer
      // of -1 passes the question on to the hook that goes by the path. -2 is turned into space 0
      // with display 0; other answers leave display at -1, and a space still negative sets
      // nothing.
      if (!(hooks.color_space_chosen_by_user && hooks.color_space_chosen_by_user())) {
        int s = hooks.detect_input_space ? hooks.detect_input_space(dec_.metadata) : -1;
        if (s == -1 && hooks.resolve_input_space) s = hooks.resolve_input_space(current_);
        LogTrace("[ColorSpace] resolved input space " + std::to_string(s) + " for " + current_);
        int display = -1;
        if (s == -2) {
          display = 0;
          s = 0;
        }
        if (hooks.set_grade_spaces && s >= 0) hooks.set_grade_spaces(0, s, display);
      }
    } else {
      // Track B's clip: its own waveform.
      {
        std::lock_guard<std::mutex> lock(g_waveform_mut);
        if (g_waveform_b_path != current_) {
          // Stored before the thread starts: ReadTrackBWaveform keeps its peaks only if this path
          // still matches its own. The old peaks are cleared at once, so they are not shown for
          // the new clip while the reading runs.
          g_waveform_b_path = current_;
          g_waveform_data_b.clear();
          if (dec_.audio_stream >= 0) {
            // Copied because the detached thread outlives this call, and current_ may change while
            // it runs.
            const std::string path = current_;
            try {
              ThreadNames::StartNamedThread("vp-wave-b", [path]() { ReadTrackBWaveform(path); }).detach();
            } catch (const std::exception& e) {
              LogMsg(std::string("[VideoThreadB] the waveform reader could not start: ") + e.what());
            }
          }
        }
      }
      const int s = hooks.detect_input_space ? hooks.detect_input_space(dec_.metadata) : -1;
      if (hooks.set_grade_spaces) {
        if (s == -2) hooks.set_grade_spaces(1, 0, 0);
        else if (s != -1) hooks.set_grade_spaces(1, s, -1);
      }
    }
    g_audio_probe_store.Record(current_, dec_.audio_stream >= 0);
    meta_ = ClipMediaMeta{};
    meta_.metadata = dec_.metadata;
    meta_.has_alpha = dec_.has_alpha;
    meta_.is_high_bit_depth = dec_.deep_color;
    meta_recorded_ = false;
    bool record_now = !a_;
    if (a_) {
      std::string gate;
      {
        std::lock_guard<std::mutex> lock(g_movie_gate_mut);
        gate = g_movie_gate_clip;
      }
      // A clip the main loop is waiting for is left to MetadataStep, which records it together
      // with a picture.
      record_now = gate != ClipKeyOf(current_);
    }
    if (record_now) {
      if (hooks.record_clip_meta) hooks.record_clip_meta(current_, meta_);
      g_.metadata_loaded->store(true);
      meta_recorded_ = true;
    }
    opened_scale_ = desired;
    opened_hw_ = hw;
  }

  // Track B with its window full: refill a hole of the paused look-ahead.
  void FullWindow(int p, int count, int decode_ahead, bool paused_full) {
    RAMCache* cache = g_ram_cache_ptr.load();
    const double now = SteadyNowSeconds();
    // At most four searches a second, as the scan asks the cache about every frame of the window.
    if (paused_full && cache && now - last_hole_check_ > 0.25) {
      last_hole_check_ = now;
      // Frames still queued are not in the cache yet and would look like holes.
      if (upload_queue.size_approx() == 0) {
        const int lookahead = std::max(g_video_lookahead_frames.load(), 1);
        const int end = std::min(p + std::min(lookahead, decode_ahead), count - 1);
        for (int f = std::max(p, 0); f <= end; ++f) {
          // A frame the cache has refused is no hole: decoding it again would end in the same
          // refusal, over and over. For a real hole next_ moves back, which opens the window again
          // for the following pass.
          if (!CacheHolds(f) && !cache->refused_now(FrameID(current_, f), opened_scale_)) {
            next_ = f;
            need_seek_ = true;
            return;
          }
        }
      }
    }
    IdleWait(5);
  }

  // Behind the playhead while playing forward: the frames already due are
  // passed over (no picture is made of them) up to one that can be on time.
  void SkipLateFrames(int p, int count) {
    if (CacheHolds(p)) return;
    // A long-GOP film can be entered only at keyframes, so the plan needs their list. An
    // intra-only film can be entered at any frame.
    if (!dec_.intra_only) dec_.BuildKeyframeList();
    LateReadInputs in;
    in.next = next_;
    in.playhead = p;
    in.frame_count = count;
    in.decode_ms = avg_ms_;
    in.rate = Rate();
    in.intra_only = dec_.intra_only;
    in.keyframes = &dec_.keyframes;
    const LateRead plan = PlanLateRead(in);
    if (!plan.jump) return;
    LogTrace(tag_ + " behind the playhead (" + std::to_string(p) + "): frames " + std::to_string(next_) + "-" +
             std::to_string(plan.target - 1) + " passed over, reading from " + std::to_string(plan.target) +
             (plan.seek ? " after a seek" : ""));
    next_ = plan.target;
    // After a seek the decoder starts at a new place, and no skip bound applies. Without one it
    // reads straight through, and skip_below spares it making pictures under the target.
    if (plan.seek) {
      need_seek_ = true;
      dec_.skip_below = -1;
    } else {
      dec_.skip_below = plan.target;
    }
  }

  // Track A playing an intra-only film forward in real time, slower than
  // the film runs: decoders beside this one make the frames ahead, and this
  // one only answers seeks. They stop when playback stops, turns or leaves
  // real time, or the film or its scale changes; the reader then goes on
  // from the playhead.
  void KeepDecodersAhead(bool forward, bool drop_late, int count) {
    if (!a_) return;
    if (helpers_.running()) {
      if (forward && drop_late && helpers_.path() == current_ && helpers_.scale() == opened_scale_) return;
      helpers_.Stop();
      // The helpers made frames without moving next_, so it is out of date: reading goes on from
      // the playhead, after a seek.
      next_ = std::max(g_.playhead->load(), 0);
      need_seek_ = true;
      return;
    }
    // A few pictures measured first: one slow start is no speed.
    if (timed_reads_ < 4 || (dec_.audio_stream >= 0 && !FullAudioReadyFor(current_))) return;
    ParallelReadInputs in;
    in.intra_only = dec_.intra_only;
    in.playing_forward = forward;
    in.drop_late = drop_late;
    in.decode_ms = avg_ms_;
    in.rate = Rate();
    in.hardware_threads = std::thread::hardware_concurrency();
    const int n = ParallelReadDecoders(in);
    if (n > 0) helpers_.Start(current_, opened_scale_, n, count, Rate(), avg_ms_, g_.playhead, g_.decodes, pool_);
  }

  void DecodeStep(int p, int count, bool playing, bool reverse, bool preload_all, const MovieThreadHooks& hooks) {
    // While the helpers run, this decoder reads only to finish a seek: dropping_ stays true until
    // the sought picture has been handed over.
    if (helpers_.running() && !dropping_) {
      IdleWait(5);
      return;
    }
    if (playing && !reverse && hooks.drop_late_frames && hooks.drop_late_frames()) SkipLateFrames(p, count);
    // True while the clip's sound has to come from this decoder. Frames already held must then
    // still be read, or their sound would be missing from the ring. For track B that goes for any
    // clip with sound.
    const bool audio_pending = dec_.audio_stream >= 0 && (!a_ || !FullAudioReadyFor(current_));
    if (a_) {
      // 13.2 intra-only catch-up.
      if (playing && !reverse && preload_all && dec_.intra_only && !audio_pending && CacheHolds(p) && count >= 1) {
        // The same measure as in the playhead watch: at 100 ms a picture and 24 fps n is 3, so a
        // next_ below playhead + 4 is moved there, to a frame that can be ready in time. A value
        // too large for int becomes -1, because the cast would be undefined, and the jump is then
        // one frame.
        const double nd = std::ceil(std::max(avg_ms_, 0.0) * Rate() / 1000.0);
        const int n = nd < 0 || nd > INT_MAX ? -1 : static_cast<int>(nd);
        const int j = p + (n < 0 ? 1 : std::min(n + 1, 24));
        if (next_ < j && j < count) {
          next_ = j;
          need_seek_ = true;
        }
      }
      // 13.3 conversion threads.
      const int e = g_intra_fill_extras_running.load();
      // hardware_concurrency may return 0, hence the lower bound. With no extras running half the
      // threads are used, and 8 from 18 threads up: 12 gives 6. With extras running, their number
      // and three more are left free: 12 threads and 6 extras leave room for 3.
      const int h = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
      int threads;
      if (e < 1) {
        threads = h < 2 ? 1 : (h > 17 ? 8 : h / 2);
      } else if (h < 2) {
        threads = 1;
      } else {
        const int room = h - e - 3;
        threads = room > 0 ? std::min(h > 17 ? 8 : h / 2, room) : 1;
      }
      if (dec_.scaler_threads_failed) threads = 1;
      if (threads != dec_.scaler_threads) {
        dec_.scaler_threads = threads;
        dec_.ResetScalers();
        // A picture read ahead came from the old scaler: it is read again.
        if (dec_.DropReadAhead()) need_seek_ = true;
      }
    } else if (dec_.audio_stream < 0 && CacheHolds(next_) && retry_.attempts == 0 && !reverse && !dropping_) {
      // 11.1 held skip.
      if (dec_.intra_only) {
        // Every picture of such a film stands alone, so frames held are stepped over one per pass,
        // and the decoder is placed only when a missing one comes up.
        next_ += 1;
        g_video_b_held_skips.fetch_add(1);
        need_seek_ = true;
        return;
      }
      dec_.BuildKeyframeList();
      if (!dec_.keyframes.empty()) {
        // m ends at the first frame not held. The jump pays only if a keyframe lies after next_
        // and not after m, else the group has to be decoded from its start anyway. With next_ 100,
        // frames held to 149 and keyframes 96, 120 and 144, k is 144 and reading goes on at 150;
        // with 96 and 192 it is 96, and nothing is skipped. The early break relies on the list
        // being in ascending order.
        int m = next_ + 1;
        while (m < count && CacheHolds(m)) ++m;
        int k = -1;
        for (int32_t kf : dec_.keyframes) {
          if (kf <= m) k = kf; else break;
        }
        if (k > next_ || m >= count) {
          g_video_b_held_skips.fetch_add(static_cast<uint64_t>(m - next_));
          next_ = m;
          need_seek_ = true;
          return;
        }
      }
    }
    // 13.4 intra-only: frames in RAM or in the disk spill cache.
    if (dec_.intra_only) {
      // With sound pending the frame is decoded although it is held, as the read brings its sound
      // along.
      if (a_ && CacheHolds(next_) && !audio_pending) {
        MetadataStep(next_);
        next_ += 1;
        need_seek_ = true;
        return;
      }
      DiskCache* disk = g_disk_cache.load();
      if (disk && disk->enabled()) {
        const FrameID key(current_, next_, 0);
        if (disk->has_frame(key)) {
          SharedFrame f = MakeFrame();
          f->id = key;
          if (disk->read_frame(key, f, opened_scale_, SourceSignature(current_), pool_)) {
            f->state = FrameData::kComplete;
            f->from_movie = true;
            f->intra_only = true;
            f->from_track_b = !a_;
            f->has_alpha = f->byte_count >= static_cast<uint64_t>(f->width) * f->height * 4;
            Push(f);
            MetadataStep(next_);
            next_ += 1;
            // The decoder did not read this frame, so it no longer stands at next_.
            need_seek_ = true;
            return;
          }
          // A read that fails may already have taken a buffer from the pool. It is given back
          // here, and the frame is then decoded like any other.
          if (f->pixels) pool_->release(f->pixels);
        }
      }
    }
    // 13.5 seek before reading. An intra-only seek decodes the frame sought:
    // the picture's time begins before it.
    auto t0 = std::chrono::steady_clock::now();
    const bool retrying = retry_.attempts > 0;
    if (retrying || need_seek_) {
      dec_.skip_below = -1;
      // The empty stop check means that this seek is not cut short by a newer request.
      const SeekOutcome s = dec_.SeekToFrame(next_, {}, false);
      need_seek_ = false;
      if (EndedBeforeTarget(s)) return;
      // In the remaining cases a failed seek goes on to the read below, and its result decides.
      if (!s && (retrying || (a_ && dec_.intra_only))) {
        ReadFailureStep();
        return;
      }
      if (s) dropping_ = true;
    }
    // 13.6 read.
    if (a_) {
      OutTrace("[VideoThread] Decoding frame: next_frame_to_read=" + std::to_string(next_) +
               ", dynamic_target=" + std::to_string(p));
      if (!dropping_ && SeekTraceWatchesPath(NormalizePath(current_), next_)) {
        g_seek_trace_decode_start.store(SteadyNowSeconds());
      }
    }
    int w = 0, h = 0, d = -1;
    if (!dec_.ReadNextFrame(picture_, w, h, d)) {
      dec_.skip_below = -1;
      if (a_) OutTrace("[VideoThread] ReadNextFrame returned false");
      ReadFailureStep();
      return;
    }
    if (test_delay_ms_ > 0) SleepMs(test_delay_ms_);
    g_.decodes->fetch_add(1);
    g_.has_alpha->store(dec_.has_alpha);
    g_.high_bit->store(dec_.deep_color);
    if (a_) {
      OutTrace("[VideoThread] ReadNextFrame returned true, decoded_frame_num=" + std::to_string(d) +
               ", dropping_after_seek=" + (dropping_ ? "1" : "0"));
    }
    // A picture is handed over only under its own number: pictures before the
    // frame wanted are dropped, however far back they are.
    if (d < next_) {
      if (a_) OutTrace("[VideoThread] Dropping frame " + std::to_string(d) + " (target " + std::to_string(next_) + ")");
      // One picture per pass: the next pass looks at path and seek request again before it reads
      // on, so a long run-up to the target can be interrupted.
      return;
    }
    // The frame wanted is reached: the pictures from here on are made again.
    dec_.skip_below = -1;
    if (dropping_) {
      // From here on AudioSink writes its blocks uncut again.
      g_.dropping->store(false);
      if (a_) OutTrace("[VideoThread] Dropping finished, starting enqueue at decoded_frame_num=" + std::to_string(d));
    }
    OnVideoThreadReadAgain(track_, retry_, next_, current_);
    auto t1 = std::chrono::steady_clock::now();
    if (dec_.read_ahead_handed) {
      // Booked as the decode it was, when it was made.
      t0 = dec_.read_ahead_began;
      t1 = dec_.read_ahead_ended;
    }
    const float ms = std::chrono::duration<float, std::milli>(t1 - t0).count();
    // A new reading counts for a quarter: an average of 40 ms and a picture of 80 ms give 50. 0
    // means nothing measured yet, so the first reading is taken whole.
    avg_ms_ = avg_ms_ == 0 ? ms : (3 * avg_ms_ + ms) / 4;
    ++timed_reads_;
    SharedFrame frame = MakeMovieFrame(d, picture_, w, h, ms);
    RecordLiveDecode(frame->id.path, opened_scale_, t0, t1);
    if (a_ && SeekTraceWatchesPath(frame->id.path, d)) g_seek_trace_decode_end.store(SteadyNowSeconds());
    // Numbers the stream skips (variable frame rate) show the picture on
    // screen at their time: the previous one when it was just handed over.
    if (d > next_ && d - next_ <= kMaxHeldNumbers) {
      // If 10 is wanted and the stream gives 12, numbers 10 and 11 are filled first: with the
      // picture handed over as 9 if that was the last one, else with the picture of 12 itself.
      // shown refers to last_handed_ directly, which is why that member is replaced only after the
      // loop. Gaps of more than kMaxHeldNumbers are left open.
      const SharedFrame& shown =
          (last_handed_ && last_handed_->id.frame == next_ - 1 && last_handed_->id.path == frame->id.path)
              ? last_handed_ : frame;
      for (int g = next_; g < d; ++g) {
        Push(HoldFrame(shown, g));
        if (a_) RememberHanded(g);
      }
    }
    Push(frame);
    if (a_) RememberHanded(d);
    last_handed_ = frame;
    MetadataStep(d);
    if (a_) OutTrace("[VideoThread] Enqueued frame: " + std::to_string(d));
    next_ = d + 1;
    dropping_ = false;
  }

  void RememberHanded(int frame) {
    ring_[ring_index_] = RingEntry{frame, SteadyNowSeconds()};
    ring_index_ = (ring_index_ + 1) % 8;
  }

  // A picture handed over and when. The time of -1 marks a slot not used yet, which the playhead
  // watch passes over.
  struct RingEntry {
    int frame = -1;
    double time = -1;
  };
  static constexpr int kMaxHeldNumbers = 24;

  const int track_;
  const bool a_;
  TrackGlobals g_;
  MemoryPool* pool_;
  // Filled only when the caller gives no pool. Declared before helpers_ and the frames, so it is
  // destroyed after them; the helpers are given this pool too.
  std::unique_ptr<MemoryPool> own_pool_;
  std::string tag_;
  FFmpegDecoder dec_;
  ParallelReaders helpers_;
  // The clip now open, empty for none. It can lag behind the path asked for until a pass has
  // opened the new file.
  std::string current_;
  bool opened_hw_ = false;
  // -1 while nothing is open.
  float opened_scale_ = -1;
  std::string memo_path_;
  float memo_scale_ = -1;
  int next_ = 0;
  std::uint64_t turn_seen_ = 0;
  bool need_seek_ = false;
  bool pending_need_seek_ = false;
  bool dropping_ = false;
  // Last frame of the stretch being read for reverse play, -1 for none.
  int anchor_ = -1;
  double avg_ms_ = 0;
  int timed_reads_ = 0;
  RingEntry ring_[8];
  int ring_index_ = 0;
  VideoReadRetry retry_;
  int64_t oom_last_ = std::numeric_limits<int64_t>::min();
  int oom_repeat_ = 0;
  uint64_t oom_total_ = 0;
  uint64_t oom_given_up_ = 0;
  bool meta_recorded_ = false;
  ClipMediaMeta meta_;
  int last_decode_ahead_logged_ = -1;
  int test_delay_ms_ = 0;
  std::string last_failed_open_;
  // The file that last failed to open, as it stood then.
  std::string failed_target_;
  FileVersion failed_version_;
  std::uint64_t failed_turn_ = 0;
  PixelBuffer picture_;
  SharedFrame last_handed_;
  uint64_t last_frames_decoded_ = 0;
  double last_hole_check_ = -1;
};

Reader::Reader(int track, MemoryPool* pool) : impl_(std::make_unique<TrackReader>(track, pool)) {}
// Defaulted here, where TrackReader is a complete type, as destroying impl_ requires.
Reader::~Reader() = default;
void Reader::Pass() { impl_->Pass(); }
void Reader::Run() { impl_->Run(); }

}  // namespace movie_reader_detail
