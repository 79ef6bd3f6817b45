#include "media/movie_audio.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "media/audio_sources.h"
#include "media/audio_test_signals.h"
#include "media/ffmpeg_decoder.h"
#include "media/movie_fixtures.h"
#include "media/movie_thread_a.h"

namespace {

TEST(MovieAudio, SoundMetWhileReadingVideoIsPlacedBackToBack) {
  const auto clip = moviefix::ByName("h264_gop24_aac.mp4");  // 3 s at 25 fps, 48 kHz mono sine
  EXPECT_GT(moviefix::AudioSeconds(clip), 2.9);
  FFmpegDecoder d;
  struct Block {
    int64_t pos;
    int32_t n;
    float peak;
  };
  std::vector<Block> blocks;
  d.audio_sink = [&](const float* s, int32_t n, int64_t pos) {
    float peak = 0;
    for (int i = 0; i < 2 * n; ++i) peak = std::max(peak, std::fabs(s[i]));
    blocks.push_back({pos, n, peak});
  };
  ASSERT_TRUE(d.Open(clip.string(), 1, 1.0f, false));
  ASSERT_GE(d.audio_stream, 0);
  std::vector<uint8_t> pic;
  int w, h, n;
  while (d.ReadNextFrame(pic, w, h, n)) {
  }
  ASSERT_GT(blocks.size(), 10u);
  int64_t total = 0;
  for (size_t i = 1; i < blocks.size(); ++i) {
    EXPECT_EQ(blocks[i].pos, blocks[i - 1].pos + blocks[i - 1].n) << "block " << i;
  }
  for (const auto& b : blocks) total += b.n;
  EXPECT_NEAR(static_cast<double>(blocks.front().pos + total), moviefix::AudioSeconds(clip) * 48000, 2048);
  EXPECT_GT(blocks[blocks.size() / 2].peak, 0.05f);
}

// After a seek the sink gets the sound from the target frame's first sample
// on, back to back, although the decoder had to decode from the keyframe
// before it and, with frame threads, read past it before the picture came
// out. The first sample is the one holding the frame's time, exactly: rates
// whose frame times a double cannot hold land a sample early when truncated.
TEST(MovieAudio, SeekDeliversTheSoundFromTheTargetFramesFirstSample) {
  struct Case {
    std::filesystem::path clip;
    int64_t rate_num, rate_den;
    bool pcm48k;              // decodes to the very floats of ffmpeg's own decode
    std::vector<int> frames;  // sought in this order
  };
  const std::string video = "-c:v libx264 -preset ultrafast -g 24 -pix_fmt yuv420p";
  const std::string pcm = "-c:a pcm_s16le -ar 48000";
  const auto at25 = audiofix::SteppedToneClip("tone_steps_25_pcm.mov", "96x64", "25", 8, 48000, video, pcm);
  const auto at23976 =
      audiofix::SteppedToneClip("tone_steps_23976_pcm.mov", "96x64", "24000/1001", 8, 48000, video, pcm);
  const std::vector<Case> cases = {
      // Forward into a GOP, onto a keyframe, backward into a GOP.
      {audiofix::SmallToneSteps(true), 24, 1, true, {330, 480, 55}},
      {audiofix::SmallToneSteps(false), 24, 1, false, {330, 55}},
      // 29 / 25 s and 3 * 1001 / 24000 s are a hair short of their sample
      // as doubles.
      {at25, 25, 1, true, {29, 113, 57}},
      {at23976, 24000, 1001, true, {3, 123, 13}},
  };
  constexpr int64_t kSpan = 9600;  // 0.2 s, past what a seek reads ahead
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clip.filename().string());
    ASSERT_FALSE(c.clip.empty());
    const std::vector<float> ref = audiofix::FfmpegSound(c.clip);
    FFmpegDecoder d;
    d.playback = true;  // frame threads, as the movie threads decode
    std::vector<std::pair<int64_t, std::vector<float>>> blocks;
    d.audio_sink = [&](const float* s, int32_t n, int64_t pos) { blocks.push_back({pos, {s, s + 2 * n}}); };
    ASSERT_TRUE(d.Open(c.clip.string(), 8, 1.0f, false));
    ASSERT_GE(d.audio_stream, 0);
    for (int frame : c.frames) {
      SCOPED_TRACE("frame " + std::to_string(frame));
      const int64_t first = frame * 48000 * c.rate_den / c.rate_num;
      ASSERT_GE(ref.size(), size_t(first + kSpan) * 2);
      blocks.clear();
      ASSERT_TRUE(d.SeekToFrame(frame, {}, false).exact());
      std::vector<uint8_t> pic;
      int w, h, n = -1;
      auto heard = [&] {
        return blocks.empty() ? 0 : blocks.back().first + int64_t(blocks.back().second.size() / 2);
      };
      ASSERT_TRUE(d.ReadNextFrame(pic, w, h, n));
      EXPECT_EQ(n, frame);
      for (int reads = 0; reads < 100 && heard() < first + kSpan; ++reads)
        ASSERT_TRUE(d.ReadNextFrame(pic, w, h, n));
      ASSERT_FALSE(blocks.empty());
      EXPECT_EQ(blocks.front().first, first) << "the first sample after the seek";
      std::vector<float> got;
      for (size_t i = 0; i < blocks.size(); ++i) {
        if (i > 0) {
          ASSERT_EQ(blocks[i].first, blocks[i - 1].first + int64_t(blocks[i - 1].second.size() / 2))
              << "block " << i;
        }
        got.insert(got.end(), blocks[i].second.begin(), blocks[i].second.end());
      }
      ASSERT_GE(got.size(), size_t(kSpan) * 2);
      got.resize(size_t(kSpan) * 2);
      const int second = int(first / 48000);
      EXPECT_EQ(audiofix::SecondOfTone(got.data(), 2400, 40), second) << "the tone right at the target";
      if (c.pcm48k) {
        float worst = 0;
        for (size_t i = 0; i < got.size(); ++i)
          worst = std::max(worst, std::fabs(got[i] - ref[size_t(first) * 2 + i]));
        EXPECT_LE(worst, 1e-6f) << "ffmpeg's decode from the target's first sample";
      }
    }
  }
}

// Reverse play seeks for the first frame after the keyframe and reads on
// from there: the sound from that frame on is kept, not only the target's.
TEST(MovieAudio, SeekForTheFirstFrameAfterTheKeyframeKeepsTheSoundFromThere) {
  const auto clip = audiofix::SmallToneSteps(true);  // keyframes every 48 frames
  ASSERT_FALSE(clip.empty());
  const std::vector<float> ref = audiofix::FfmpegSound(clip);
  FFmpegDecoder d;
  d.playback = true;
  std::vector<std::pair<int64_t, std::vector<float>>> blocks;
  d.audio_sink = [&](const float* s, int32_t n, int64_t pos) { blocks.push_back({pos, {s, s + 2 * n}}); };
  ASSERT_TRUE(d.Open(clip.string(), 8, 1.0f, false));
  ASSERT_TRUE(d.SeekToFrame(330, {}, true));
  std::vector<uint8_t> pic;
  int w, h, n = -1;
  ASSERT_TRUE(d.ReadNextFrame(pic, w, h, n));
  EXPECT_EQ(n, 288);  // the keyframe at 12 s
  for (int reads = 0; reads < 60 && n < 330; ++reads) ASSERT_TRUE(d.ReadNextFrame(pic, w, h, n));
  ASSERT_FALSE(blocks.empty());
  const int64_t from = blocks.front().first;
  EXPECT_LE(from, 288 * 2000) << "sound from the frame the seek landed on";
  int64_t at = from;
  for (const auto& b : blocks) {
    ASSERT_EQ(b.first, at) << "back to back";
    at += int64_t(b.second.size() / 2);
  }
  ASSERT_GT(at, 330 * 2000);
  float worst = 0;
  for (size_t b = 0, i = size_t(from) * 2; b < blocks.size(); ++b)
    for (float v : blocks[b].second) worst = std::max(worst, std::fabs(v - ref[i++]));
  EXPECT_LE(worst, 1e-6f);
}

TEST(MovieAudio, WholeTrackOfFiveOneAt44kIsResampledToStereo48k) {
  const auto clip = moviefix::ByName("h264_51_44k.mov");  // 2 s
  FFmpegDecoder d;
  ASSERT_TRUE(d.Open(clip.string(), 1, 1.0f, false));
  ASSERT_GE(d.audio_stream, 0);
  std::vector<float> samples, peaks;
  ASSERT_TRUE(d.ExtractAllAudio(samples, peaks, true));
  const size_t frames = samples.size() / 2;
  EXPECT_NEAR(static_cast<double>(frames), moviefix::AudioSeconds(clip) * 48000, 2048);
  EXPECT_GT(frames, 90000u);
  EXPECT_EQ(peaks.size(), 2 * ((frames + 255) / 256));
  float l = 0, r = 0;
  for (size_t i = 0; i < frames; ++i) {
    l = std::max(l, std::fabs(samples[2 * i]));
    r = std::max(r, std::fabs(samples[2 * i + 1]));
  }
  EXPECT_GT(l, 0.05f);
  EXPECT_GT(r, 0.05f);
  // Peaks only: no samples kept, the same peaks.
  std::vector<float> none, peaks2;
  ASSERT_TRUE(d.ExtractAllAudio(none, peaks2, false));
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(peaks2.size(), peaks.size());
  // The video reads from the start again afterwards.
  std::vector<uint8_t> pic;
  int w, h, n;
  ASSERT_TRUE(d.ReadNextFrame(pic, w, h, n));
  EXPECT_EQ(n, 0);

  FFmpegDecoder silent;
  ASSERT_TRUE(silent.Open(moviefix::ByName("hevc_gop20.mp4").string(), 1, 1.0f, false));
  EXPECT_EQ(silent.audio_stream, -1);
  EXPECT_FALSE(silent.ExtractAllAudio(samples, peaks, true));
}

TEST(MovieAudio, KeepingWholeTracksFollowsTheBudget) {
  struct Row {
    int64_t frames;
    double fps;
    uint64_t bytes;
    bool keep;
    long long seconds;
  };
  const std::vector<Row> rows = {
      {14400, 24, 230400000ull, true, 600},   // 10 minutes
      {72000, 24, 1152000000ull, false, 3000}, // 50 minutes
      {100, 0, 0, false, 0},                   // no rate: duration 0
  };
  for (const Row& r : rows) {
    const auto d = movie_audio_detail::DecideKeep(r.frames, r.fps);
    EXPECT_EQ(d.bytes, r.bytes);
    EXPECT_EQ(d.keep, r.keep);
    EXPECT_EQ(static_cast<long long>(d.seconds), r.seconds);
  }
}

SharedAudioSamples Track(size_t floats) { return std::make_shared<AudioSamples>(floats, 0.25f); }

TEST(MovieAudio, CacheEvictsTheLeastRecentlyUsedAndKeepsTheNewest) {
  movie_audio_detail::ClearForTests();
  const uint64_t budget = 1000;  // bytes; tracks of 400
  movie_audio_detail::CacheTrack("/m/a.mov", Track(100), "", budget);
  movie_audio_detail::CacheTrack("/m/b.mov", Track(100), "", budget);
  EXPECT_TRUE(TryUseCachedFullAudio("/m/a.mov"));  // a is now the most recent
  movie_audio_detail::CacheTrack("/m/c.mov", Track(100), "/m/c.mov", budget);
  {
    std::lock_guard<std::mutex> lock(g_full_audio_mut);
    EXPECT_EQ(g_full_audio_cache.count("/m/b.mov"), 0u) << "b was used least recently";
    EXPECT_EQ(g_full_audio_cache.count("/m/a.mov"), 1u);
    EXPECT_EQ(g_full_audio_cache_bytes, 800u);
  }
  EXPECT_TRUE(FullAudioReadyFor("/m/c.mov"));
  EXPECT_FALSE(FullAudioReadyFor("/m/a.mov"));
  EXPECT_FALSE(TryUseCachedFullAudio("/m/b.mov"));
  // One track larger than the budget stays, alone.
  movie_audio_detail::CacheTrack("C:\\m\\big.mov", Track(1000), "", budget);
  std::lock_guard<std::mutex> lock(g_full_audio_mut);
  EXPECT_EQ(g_full_audio_cache.size(), 1u);
  EXPECT_EQ(g_full_audio_cache.count("C:/m/big.mov"), 1u);
  EXPECT_EQ(g_full_audio_cache_bytes, 4000u);
}

TEST(MovieAudio, ProbeStoreFindsAPathWrittenEitherWay) {
  ClipAudioProbeStore store;
  EXPECT_FALSE(store.Lookup("C:/clips/x.mov").has_value());
  store.Record("C:/clips/x.mov", true);
  ASSERT_TRUE(store.Lookup("C:\\clips\\x.mov").has_value());
  EXPECT_TRUE(*store.Lookup("C:\\clips\\x.mov"));
  EXPECT_FALSE(store.Lookup("").has_value());
}

TEST(MovieAudio, ExtractionCachesTheTrackAndPublishesTheRowWaveform) {
  movie_audio_detail::ClearForTests();
  const std::string clip = moviefix::ByName("h264_gop24_aac.mp4").string();
  {
    std::lock_guard<std::mutex> lock(g_video_path_mut);
    g_video_path = clip;
  }
  int published_row = -1;
  size_t published = 0;
  WholeClipAudioHooks hooks;
  hooks.current_row = [] { return 3; };
  hooks.set_row_waveform = [&](int row, const std::vector<float>& peaks) {
    published_row = row;
    published = peaks.size();
  };
  SetWholeClipAudioHooks(hooks);
  RunWholeClipAudioExtraction(clip, 3, true);
  SetWholeClipAudioHooks({});
  EXPECT_TRUE(FullAudioReadyFor(clip));
  EXPECT_EQ(published_row, 3);
  EXPECT_GT(published, 500u);
  std::lock_guard<std::mutex> lock(g_waveform_mut);
  EXPECT_EQ(g_waveform_data.size(), published);
}

TEST(MovieAudio, ExtractionThreadFinishesInTheBackground) {
  movie_audio_detail::ClearForTests();
  const std::string clip = moviefix::ByName("h264_51_44k.mov").string();
  {
    std::lock_guard<std::mutex> lock(g_video_path_mut);
    g_video_path = clip;
  }
  StartWholeClipAudioExtraction(clip, 0, false);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!FullAudioReadyFor(clip) && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(FullAudioReadyFor(clip));
  std::lock_guard<std::mutex> lock(g_full_audio_mut);
  ASSERT_TRUE(g_full_audio_a.samples);
  EXPECT_GT(g_full_audio_a.samples->size(), 2u * 90000);
}

// The main loop's call when track A's movie changes: the old clip's whole
// sound goes at once, a cached one is taken at once, another is read in the
// background, and what is read is ffmpeg's decode of the clip.
TEST(MovieAudio, TrackAMovieChangeTakesTheCachedSoundOrReadsIt) {
  movie_audio_detail::ClearForTests();
  const auto stepped = audiofix::SmallToneSteps(true);
  ASSERT_FALSE(stepped.empty());
  const std::string other = moviefix::ByName("h264_51_44k.mov").string();
  auto show = [](const std::string& path, bool row_has_waveform) {
    {
      std::lock_guard<std::mutex> lock(g_video_path_mut);
      g_video_path = path;
    }
    OnTrackAMovieChanged(path, 0, row_has_waveform);
  };
  auto ready_within = [](const std::string& path, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!FullAudioReadyFor(path) && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return FullAudioReadyFor(path);
  };

  show(stepped.string(), false);
  ASSERT_TRUE(ready_within(stepped.string(), 30));
  {
    const std::vector<float> ref = audiofix::FfmpegSound(stepped);
    std::lock_guard<std::mutex> lock(g_full_audio_mut);
    ASSERT_TRUE(g_full_audio_a.samples);
    const std::vector<float>& got = *g_full_audio_a.samples;
    ASSERT_GE(got.size(), ref.size());
    float worst = 0;
    for (size_t i = 0; i < ref.size(); ++i) worst = std::max(worst, std::fabs(got[i] - ref[i]));
    EXPECT_LE(worst, 1e-6f) << "the whole track is ffmpeg's decode, sample for sample";
  }

  show(other, true);  // not cached yet: read although the row has a waveform
  EXPECT_FALSE(FullAudioReadyFor(stepped.string()));
  ASSERT_TRUE(ready_within(other, 30));

  show(stepped.string(), true);  // cached: current at once, nothing to read
  EXPECT_TRUE(FullAudioReadyFor(stepped.string()));

  show("", true);
  EXPECT_FALSE(FullAudioReadyFor(stepped.string()));
  EXPECT_FALSE(FullAudioOfTrackA());
}

}  // namespace
