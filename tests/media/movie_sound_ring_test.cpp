// The movie threads' sound rings as the audio device plays them: the real
// reader of a track writes a clip longer than the ring while the test moves
// the playhead, and what the device's renderer produces at the playhead is
// compared with ffmpeg's own decode of the same span.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "app/core/app_state.h"
#include "media/audio_device.h"
#include "media/audio_ring.h"
#include "media/audio_test_signals.h"
#include "media/frame_queues.h"
#include "media/memory_pool.h"
#include "media/movie_audio.h"
#include "media/movie_thread_a.h"
#include "media/movie_thread_b.h"
#include "media/movie_track_reader.h"
#include "media/play_clock.h"
#include "media/ram_cache.h"

namespace {

constexpr int kSeconds = audiofix::kSmallClipSeconds;  // longer than the 30-second ring
constexpr int kFps = 24;

struct SoundClip {
  const char* name;
  bool pcm48k;  // 16-bit PCM at 48 kHz decodes to the very same floats as ffmpeg's
};
const std::vector<SoundClip> kClips = {{"48 kHz PCM", true}, {"44.1 kHz AAC", false}};

// One track's reader run pass by pass on the test's thread, its frames kept
// in a RAM cache as the main loop keeps them, and the device's renderer on
// the same track's ring with a clock the test sets.
class SoundRing : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    g_application_running.store(true);
    cache = std::make_unique<RAMCache>(512ull << 20, &pool);
    g_ram_cache_ptr.store(cache.get());
    g_is_playing_reverse.store(false);
    g_is_playing_state.store(true);
    g_video_lookahead_frames.store(20);
    movie_audio_detail::ClearForTests();
    PlayClockDetail::ResetForTests();
    track = GetParam();
    src.media_fps_a = &g_audio_media_fps_a;
    if (track == 0) {
      src.ring_a = &g_audio_ring_buffer;
      src.decoded_a = &g_decoded_audio_samples;
    } else {
      src.ring_b = &g_audio_ring_buffer_b;
      src.decoded_b = &g_decoded_audio_samples_b;
      set.track_a = false;
      set.compare = true;
    }
    src.fps = &fps;
    src.playhead = &playhead;
    src.accumulator = &accumulator;
    src.playing = &playing;
    set.laser_enabled = false;
  }
  void TearDown() override {
    reader.reset();
    SetPath("");
    SharedFrame f;
    while (upload_queue.try_pop(f)) {
    }
    g_is_playing_state.store(false);
    g_ram_cache_ptr.store(nullptr);
    cache.reset();
  }
  void SetPath(const std::string& p) {
    std::lock_guard<std::mutex> lock(g_video_path_mut);
    (track == 0 ? g_video_path : g_video_path_b) = p;
    (track == 0 ? g_is_video : g_is_video_b).store(!p.empty());
  }
  // Opens the clip: the reader's first pass.
  void Open(const std::string& clip) {
    SetPath(clip);
    reader = std::make_unique<movie_reader_detail::Reader>(track, &pool);
    reader->Pass();
  }
  std::atomic<std::int32_t>& ReaderPlayhead() {
    return track == 0 ? g_current_playhead_atomic : g_current_playhead_atomic_b;
  }
  std::int64_t Written() const {
    return (track == 0 ? g_decoded_audio_samples : g_decoded_audio_samples_b).load();
  }
  // Passes of the reader, with the main loop's drain, until `done` or the
  // bound (each pass reads one picture or waits a few milliseconds).
  template <class Pred>
  bool PassUntil(Pred done, int bound = 6000) {
    for (int i = 0; i < bound; ++i) {
      if (done()) return true;
      reader->Pass();
      SharedFrame f;
      while (upload_queue.try_pop(f)) cache->put(f->id, f);
    }
    return done();
  }
  // The playhead (the reader's and the device's) at frame p, the sound told
  // that it jumped there.
  void PlayheadAt(int p) {
    ReaderPlayhead().store(p);
    playhead.store(p);
    set.playhead_jumps.fetch_add(1);
  }
  // What the device renders for the next `n` frames at the playhead.
  std::vector<float> Render(std::uint32_t n) {
    std::vector<float> out(std::size_t(n) * 2);
    RenderAudio(state, src, set, out.data(), n, 0, 48000, 0);
    return out;
  }

  int track = 0;
  MemoryPool pool;
  std::unique_ptr<RAMCache> cache;
  std::unique_ptr<movie_reader_detail::Reader> reader;
  AudioSources src;
  AudioSettings set;
  AudioClockState state;
  std::atomic<float> fps{float(kFps)};
  std::atomic<std::int32_t> playhead{0};
  std::atomic<double> accumulator{0.0};
  std::atomic<bool> playing{true};
};

// The span of ffmpeg's decode the renderer should have produced from sample
// `from` on: the same tone and, for `exact` clips, the same floats.
::testing::AssertionResult SameSound(const std::vector<float>& got, const std::vector<float>& ref,
                                     std::int64_t from, bool exact, int second) {
  const std::size_t n = got.size() / 2;
  if (from < 0 || ref.size() < (std::size_t(from) + n) * 2)
    return ::testing::AssertionFailure() << "ffmpeg's decode is too short";
  const int heard = audiofix::SecondOfTone(got.data(), n, kSeconds);
  const int want = audiofix::SecondOfTone(ref.data() + from * 2, n, kSeconds);
  if (want != second)
    return ::testing::AssertionFailure() << "the fixture carries tone " << want << " at " << from;
  if (heard != want)
    return ::testing::AssertionFailure() << "at sample " << from << " the tone of second " << heard
                                         << " plays (-1 silence), ffmpeg decodes second " << want;
  if (!exact) return ::testing::AssertionSuccess();
  float worst = 0;
  for (std::size_t i = 0; i < got.size(); ++i)
    worst = std::max(worst, std::fabs(got[i] - ref[std::size_t(from) * 2 + i]));
  if (worst > 1e-6f)
    return ::testing::AssertionFailure() << "at sample " << from << " the floats differ by " << worst;
  return ::testing::AssertionSuccess();
}

TEST_P(SoundRing, PlaysTheSoundAtThePlayheadThroughAClipLongerThanTheRing) {
  for (const SoundClip& c : kClips) {
    SCOPED_TRACE(c.name);
    const auto clip = audiofix::SmallToneSteps(c.pcm48k);
    ASSERT_FALSE(clip.empty());
    const std::vector<float> ref = audiofix::FfmpegSound(clip);
    ASSERT_GT(ref.size(), std::size_t(kSeconds - 1) * 48000 * 2);
    PlayheadAt(0);
    Open(clip.string());
    ASSERT_TRUE(PassUntil([&] { return Written() > 0 && Written() != kNoMovieAudio; }));

    // Playing forward: each probe waits until the reader has written the
    // span, as the device would wait for it.
    auto probe = [&](double t) {
      const int p = int(std::lround(t * kFps));
      PlayheadAt(p);
      const std::int64_t k = std::int64_t(p) * 48000 / kFps;
      ASSERT_TRUE(PassUntil([&] { return AudioRingHolds(Written(), k + 4799); }))
          << t << " s, written " << Written();
      EXPECT_TRUE(SameSound(Render(4800), ref, k, c.pcm48k, int(t))) << t << " s";
    };
    auto& seek_requested = track == 0 ? g_streaming_seek_requested : g_streaming_seek_requested_b;
    auto seek_to = [&](int p) {
      PlayheadAt(p);
      (track == 0 ? g_streaming_target_frame : g_streaming_target_frame_b).store(p);
      seek_requested.store(true);
    };
    for (double t : {0.5, 3.25, 9.5}) probe(t);

    // A jump forward into the middle of a GOP (its keyframe is at 13 s):
    // from the target's very first sample on the ring holds the clip's
    // sound, with no gap where the decoder read its way to the target.
    const int jump = int(13.75 * kFps);
    const std::int64_t kj = std::int64_t(jump) * 48000 / kFps;
    ASSERT_LT(Written(), kj) << "the jump is ahead of what the reader has read";
    seek_to(jump);
    ASSERT_TRUE(PassUntil([&] { return !seek_requested.load() && AudioRingHolds(Written(), kj + 24000); }))
        << "written " << Written();
    for (int f = jump; f <= jump + 9; f += 3) {
      PlayheadAt(f);
      EXPECT_TRUE(SameSound(Render(2400), ref, std::int64_t(f) * 48000 / kFps, c.pcm48k, f / kFps))
          << (f - jump) << " frames after the jump";
    }
    for (double t : {17.75, 26.5, 31.25, 36.5, 39.25}) probe(t);

    // Back to 2 s: the reader runs ahead as far as it may, and the sound at
    // the playhead is still there, neither overwritten nor stale.
    const int p = 2 * kFps;
    seek_to(p);
    const std::int64_t k = std::int64_t(p) * 48000 / kFps;
    ASSERT_TRUE(PassUntil([&] {
      return !seek_requested.load() && Written() - k >= std::int64_t(23) * 48000;
    })) << "written "
        << Written();
    PassUntil([] { return false; }, 100);  // the reader waits at its limit
    EXPECT_LE(Written() - k, std::int64_t(kAudioRingReadAheadSeconds + 1) * 48000);
    // Right at the seek the new position's sound, never the sound the ring
    // held before nor silence; then on at the exact sample.
    for (double t : {2.0, 2.75, 4.5, 12.25, 25.5}) {
      playhead.store(int(std::lround(t * kFps)));
      set.playhead_jumps.fetch_add(1);
      const std::int64_t kt = std::int64_t(std::lround(t * kFps)) * 48000 / kFps;
      EXPECT_TRUE(SameSound(Render(4800), ref, kt, c.pcm48k, int(t))) << t << " s after the seek";
    }

    if (track == 1) {
      // Track B's waveform is read on a thread of its own; it ends before
      // the next clip (and the process) goes on.
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      bool published = false;
      while (!published && std::chrono::steady_clock::now() < end) {
        {
          std::lock_guard<std::mutex> lock(g_waveform_mut);
          published = g_waveform_b_path == clip.string() && !g_waveform_data_b.empty();
        }
        if (!published) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      EXPECT_TRUE(published) << "track B's waveform";
    }
    reader.reset();
    SetPath("");
  }
}

INSTANTIATE_TEST_SUITE_P(Tracks, SoundRing, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& i) { return i.param == 0 ? "A" : "B"; });

}  // namespace
