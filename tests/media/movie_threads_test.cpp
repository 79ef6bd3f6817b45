// The movie threads of tracks A and B driven as the main loop drives them:
// the test writes the request globals, drains upload_queue into the RAM cache
// and checks every picture that arrives against ffmpeg's own decode of the
// frame number it carries.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <algorithm>
#include <fstream>
#include <map>
#include <tuple>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "app/core/app_state.h"
#include "app/core/log.h"
#include "app/core/thread_names.h"
#include "media/decode_workers.h"
#include "media/ffmpeg_decoder.h"
#include "media/frame_queues.h"
#include "media/memory_pool.h"
#include "media/movie_audio.h"
#include "media/movie_fixtures.h"
#include "media/movie_open_failure.h"
#include "media/movie_thread_a.h"
#include "media/movie_thread_b.h"
#include "media/movie_track_reader.h"
#include "media/out_of_memory.h"
#include "media/source_signature.h"
#include "media/ram_cache.h"
#include "media/video_read_retry.h"
#include "media/warm_movie.h"

namespace {

using Clock = std::chrono::steady_clock;

// Pictures are keyed by the frame number they carry, so a later delivery of the same number
// replaces the earlier one. The map is ordered, which is why tests can read the lowest number
// delivered from begin().
struct Received {
  std::map<int, SharedFrame> a, b;
};

// One turn of the main loop's upload drain.
void Drain(RAMCache& cache, Received& got) {
  SharedFrame f;
  while (upload_queue.try_pop(f)) {
    // A copy of the record: the cache may let go of the pixels of a frame it
    // does not keep, and the test still holds them.
    (f->from_track_b ? got.b : got.a)[f->id.frame] = std::make_shared<FrameData>(*f);
    // Only after the copy is kept does the frame go to the cache. The readers look there for
    // frames they need not decode again, so a drain that skipped this step would change what they
    // read next.
    cache.put(f->id, f);
  }
}

// Drains until `done` holds or the time runs out.
template <class Pred>
bool DrainUntil(RAMCache& cache, Received& got, Pred done, double seconds = 30) {
  // Each turn drains first and then asks `done`, all on the test's thread, so a predicate may read
  // `got` without a lock.
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  while (Clock::now() < end) {
    Drain(cache, got);
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // One more drain and check after the deadline, so a picture that came in during the last sleep
  // still counts.
  Drain(cache, got);
  return done();
}

// Takes the size and the alpha channel from the received frame itself, so a comparison built on it
// proves the pixels, not that the dimensions are right. The colour range stays at the default, and
// callers with full-range clips set it themselves.
moviefix::Reference RefOf(const SharedFrame& f, const std::string& matrix) {
  moviefix::Reference r;
  r.width = f->width;
  r.height = f->height;
  r.rgba = f->has_alpha;
  r.matrix = matrix;
  return r;
}

::testing::AssertionResult SameAsFfmpeg(const std::filesystem::path& clip, const SharedFrame& f,
                                        const std::string& matrix) {
  // The reference is picked by the number the frame carries, so a good picture under the wrong
  // number fails as well.
  const auto ref = moviefix::FfmpegFrame(clip, f->id.frame, RefOf(f, matrix));
  // The pixel buffer may be larger than the picture, so only byte_count has to match exactly. This
  // check also keeps the loop below inside both buffers.
  if (!f->pixels || ref.size() != f->byte_count || f->pixels->size() < f->byte_count) {
    return ::testing::AssertionFailure() << "sizes: reference " << ref.size() << ", frame " << f->byte_count;
  }
  size_t diff = 0;
  // Every byte must be equal. The count of differing bytes goes into the message, to tell a slight
  // colour shift from a wrong picture.
  for (size_t i = 0; i < ref.size(); ++i) diff += ref[i] != (*f->pixels)[i];
  if (diff == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << diff << " of " << ref.size() << " bytes differ";
}

// Fixture that owns the cache, the pool and the two movie threads, while the requests and results
// go through process-wide globals. A test sets paths and playheads first and then calls Start(),
// or leaves the threads out and runs a Reader by hand.
class MovieThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    // The globals outlive each test, so SetUp puts back the ones an earlier test may have changed.
    // The running flag has to be up again because TearDown lowers it.
    g_application_running.store(true);
    cache = std::make_unique<RAMCache>(512ull << 20, &pool);
    // The global is a plain pointer to a cache the fixture owns, so it has to be replaced or
    // cleared whenever `cache` changes.
    g_ram_cache_ptr.store(cache.get());
    g_is_playing_state.store(false);
    g_is_playing_reverse.store(false);
    g_video_lookahead_frames.store(20);
  }
  void Start() {
    a = ThreadNames::StartNamedThread("vp-video-a", VideoThreadWrapper, &pool);
    b = ThreadNames::StartNamedThread("vp-video-b", VideoThreadWrapperB, &pool);
  }
  void JoinThreads() {
    // The joinable checks let this run when Start() was never called, and a second time from
    // TearDown after a test has joined the threads itself.
    if (a.joinable()) a.join();
    if (b.joinable()) b.join();
  }
  void TearDown() override {
    // The flag goes down before the join, since the threads work for as long as it is up. The
    // queue and cache are emptied only afterwards, when nothing can add to them.
    g_application_running.store(false);
    JoinThreads();
    SharedFrame f;
    // The queue is shared by the whole process. Frames left in it would turn up in the next test's
    // Received.
    while (upload_queue.try_pop(f)) {
    }
    // Cleared before the cache is destroyed, so the global never points at a dead object.
    g_ram_cache_ptr.store(nullptr);
    cache.reset();
  }
  void SetPaths(const std::string& pa, const std::string& pb) {
    // Both paths and both flags change under one lock, so a reader that takes it cannot see one
    // track's new path beside the other's old one. An empty path switches that track off.
    std::lock_guard<std::mutex> lock(g_video_path_mut);
    g_video_path = pa;
    g_video_path_b = pb;
    g_is_video.store(!pa.empty());
    g_is_video_b.store(!pb.empty());
  }
  // Declared before the cache that is built on it. Members are destroyed in reverse order, so the
  // pool outlives the cache.
  MemoryPool pool;
  std::unique_ptr<RAMCache> cache;
  std::thread a, b;
};

TEST_F(MovieThreads, TracksAAndBPlaySideBySideWithTheirOwnFrames) {
  const auto clip_a = moviefix::ByName("h264_gop24_aac.mp4");  // 75 frames, sound
  const auto clip_b = moviefix::ByName("hevc_gop20.mp4");      // 50 frames, silent
  SetPaths(clip_a.string(), clip_b.string());
  g_current_playhead_atomic.store(0);
  g_current_playhead_atomic_b.store(0);
  Start();

  Received got;
  // Paused at 0: both read their look-ahead window from frame 0.
  ASSERT_TRUE(DrainUntil(*cache, got, [&] { return got.a.count(15) && got.b.count(15); }));
  EXPECT_EQ(g_video_total_frames.load(), 75);
  EXPECT_EQ(g_video_total_frames_b.load(), 50);
  // Waiting for 15 only proves that 15 came. This loop proves that no number before it is missing
  // and that no frame was credited to the other track.
  for (int f = 0; f <= 15; ++f) {
    ASSERT_TRUE(got.a.count(f)) << "track A frame " << f;
    ASSERT_TRUE(got.b.count(f)) << "track B frame " << f;
    EXPECT_FALSE(got.a[f]->from_track_b);
    EXPECT_TRUE(got.b[f]->from_track_b);
    EXPECT_TRUE(got.a[f]->from_movie);
    EXPECT_EQ(got.a[f]->id.path, clip_a.string());
    EXPECT_NE(got.a[f]->source_signature, 0u);
  }
  for (int f : {0, 7, 15}) {
    EXPECT_TRUE(SameAsFfmpeg(clip_a, got.a[f], "bt601")) << "A " << f;
    EXPECT_TRUE(SameAsFfmpeg(clip_b, got.b[f], "bt601")) << "B " << f;
  }
  // A clip with sound raises the count of decoded samples, while a silent one stores the marker
  // kNoMovieAudio in its place.
  EXPECT_GT(g_decoded_audio_samples.load(), 0);
  EXPECT_EQ(g_decoded_audio_samples_b.load(), kNoMovieAudio);
  // The lookup gives an optional: having a value means the clip was probed, and the value itself
  // says whether it has sound.
  ASSERT_TRUE(g_audio_probe_store.Lookup(clip_a.string()).has_value());
  EXPECT_TRUE(*g_audio_probe_store.Lookup(clip_a.string()));
  EXPECT_FALSE(*g_audio_probe_store.Lookup(clip_b.string()));
  {
    // The reader thread is still running and may be writing the ring, so the scan holds the audio
    // lock.
    std::lock_guard<std::mutex> lock(g_audio_mut);
    float peak = 0;
    for (float v : g_audio_ring_buffer) peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.05f) << "the ring holds the movie's sound";
  }

  // The playhead jumps ahead on A and back on B: each seeks and the pictures
  // that arrive carry their own numbers.
  g_current_playhead_atomic.store(61);
  // With the playheads at 0 and a look-ahead of 20, both 61 and 33 lie beyond what has been read,
  // so neither can arrive by reading on inside the old window.
  g_current_playhead_atomic_b.store(33);
  ASSERT_TRUE(DrainUntil(*cache, got, [&] { return got.a.count(61) && got.b.count(33); }));
  EXPECT_TRUE(SameAsFfmpeg(clip_a, got.a[61], "bt601"));
  EXPECT_TRUE(SameAsFfmpeg(clip_b, got.b[33], "bt601"));

  // Playing forward: the playhead moves on as frames arrive, to the end.
  g_current_playhead_atomic_b.store(40);
  g_is_playing_state.store(true);
  // The playhead steps on only once its frame has arrived, so the test goes at the reader's speed
  // and no frame is passed over on a slow machine.
  for (int p = 61; p < 75; ++p) {
    g_current_playhead_atomic.store(p);
    ASSERT_TRUE(DrainUntil(*cache, got, [&] { return got.a.count(p) > 0; })) << "frame " << p;
  }
  // Track B's playhead stays at 40. Its window of 20 would reach past the end of the 50-frame
  // clip, so the last frame, 49, must arrive without the playhead moving.
  ASSERT_TRUE(DrainUntil(*cache, got, [&] { return got.b.count(49) > 0; }));
  EXPECT_TRUE(SameAsFfmpeg(clip_a, got.a[74], "bt601"));
  EXPECT_TRUE(SameAsFfmpeg(clip_b, got.b[49], "bt601"));
  EXPECT_GT(g_video_b_codec_frames.load(), 0u);
}

TEST_F(MovieThreads, ReversePlayReadsChunksBelowThePlayhead) {
  const auto clip = moviefix::ByName("h264_gop24_aac.mp4");
  SetPaths(clip.string(), "");
  g_current_playhead_atomic.store(60);
  Start();
  Received got;
  ASSERT_TRUE(DrainUntil(*cache, got, [&] { return got.a.count(60) > 0; }));
  // Frame 60 has arrived by now, so the reader is open and placed before the direction turns.
  g_is_playing_state.store(true);
  g_is_playing_reverse.store(true);
  for (int p = 60; p >= 40; --p) {
    g_current_playhead_atomic.store(p);
    // The cache is asked here, not `got`, because the rule is that each frame is held at full
    // scale when the playhead gets to it.
    ASSERT_TRUE(DrainUntil(*cache, got, [&] { return cache->contains_at_scale(FrameID(clip.string(), p), 1.0f); }))
        << "frame " << p;
  }
  // Both numbers lie below the starting playhead of 60, so only the reverse reading can have
  // delivered them.
  for (int f : {47, 41}) {
    ASSERT_TRUE(got.a.count(f));
    EXPECT_TRUE(SameAsFfmpeg(clip, got.a[f], "bt601")) << f;
  }
}

TEST_F(MovieThreads, ClipThatEndsEarlyIsShortenedOnce) {
  const auto clip = moviefix::Truncated();
  ASSERT_FALSE(clip.empty());
  // The real end of the file, as ffmpeg decodes it.
  FFmpegDecoder probe;
  ASSERT_TRUE(probe.Open(clip.string(), 1, 1.0f, false));
  std::vector<uint8_t> pic;
  // `last` stays -1 if nothing decodes, and the assertion after the loop then stops the test. It
  // also keeps last - 5 a valid playhead.
  int w, h, n, last = -1;
  while (probe.ReadNextFrame(pic, w, h, n)) last = n;
  ASSERT_GT(last, 20);
  probe.Close();

  SetPaths(clip.string(), "");
  // Starting five frames before the real end puts the break inside the first look-ahead window.
  g_current_playhead_atomic.store(last - 5);
  Start();
  Received got;
  // Frames count from 0, so a clip whose last picture is number n has n + 1 frames.
  ASSERT_TRUE(DrainUntil(*cache, got, [&] { return g_video_total_frames.load() == last + 1; }, 40))
      << "length " << g_video_total_frames.load() << ", last picture " << last;
  EXPECT_TRUE(got.a.count(last));
  // Held to the end of the test body. It is released before TearDown joins the threads, so a
  // reader waiting for this lock can still finish.
  std::lock_guard<std::mutex> lock(g_video_read_health_mut);
  EXPECT_EQ(g_video_read_health[0].state, "shortened");
  EXPECT_EQ(g_video_read_health[0].announced_frames, 100);
  // Exactly one notice may be pending, even though the track stays parked near the end of the file
  // while the test waits.
  ASSERT_EQ(g_video_read_health[0].pending_notices.size(), 1u);
}

TEST_F(MovieThreads, UnreadableFileIsRetriedQuietlyAndTheOtherTrackPlays) {
  const auto bad = moviefix::TextAsMov();
  const auto good = moviefix::ByName("mjpeg420.avi");
  SetPaths(bad.string(), good.string());
  g_current_playhead_atomic.store(0);
  g_current_playhead_atomic_b.store(5);
  Start();
  Received got;
  ASSERT_TRUE(DrainUntil(*cache, got, [&] { return got.b.count(20) > 0; }));
  EXPECT_TRUE(got.a.empty());
  // MJPEG pictures are full range.
  moviefix::Reference r = RefOf(got.b[12], "bt601");
  // SameAsFfmpeg leaves the range at its default, so the comparison is done by hand with a
  // full-range reference.
  r.full_range = true;
  const auto ref = moviefix::FfmpegFrame(good, 12, r);
  EXPECT_TRUE(std::equal(ref.begin(), ref.end(), got.b[12]->pixels->begin()));
  // Track A's file is fixed on disk by a new path: it opens and plays.
  SetPaths(moviefix::ByName("prores422.mov").string(), good.string());
  ASSERT_TRUE(DrainUntil(*cache, got, [&] { return got.a.count(3) > 0; }));
}

// A stand-in for a frame the RAM cache already holds.
SharedFrame CachedFrame(const std::string& path, int frame, int w, int h, bool track_b) {
  SharedFrame f = MakeFrame();
  f->id = FrameID(path, frame, 0);
  f->state = FrameData::kComplete;
  f->width = w;
  f->height = h;
  // Widened before the multiplication, so that large sizes do not overflow int.
  f->byte_count = static_cast<uint64_t>(w) * h * 3;
  f->pixels = std::make_shared<PixelBuffer>(f->byte_count, 0);
  f->from_movie = true;
  f->from_track_b = track_b;
  f->has_alpha = false;
  return f;
}

TEST_F(MovieThreads, TrackAStartsAtTheFirstFrameNotYetDecoded) {
  const auto clip = moviefix::ByName("hevc_gop20.mp4");  // silent, 50 frames
  // Put straight into the cache and never through upload_queue, so these frames do not show up in
  // `got`. Whatever does was decoded by the thread.
  for (int f = 0; f < 30; ++f) cache->put(FrameID(clip.string(), f), CachedFrame(clip.string(), f, 320, 240, false));
  g_video_lookahead_frames.store(45);  // the window reaches past the held frames
  SetPaths(clip.string(), "");
  g_current_playhead_atomic.store(0);
  Start();
  Received got;
  ASSERT_TRUE(DrainUntil(*cache, got, [&] { return got.a.count(35) > 0; }));
  // The lowest number received shows where decoding began: 0 to 29 were held, so 30 is the first
  // to be handed over.
  EXPECT_EQ(got.a.begin()->first, 30) << "frames 0-29 are not decoded again";
  EXPECT_TRUE(SameAsFfmpeg(clip, got.a[30], "bt601"));
}

TEST_F(MovieThreads, TrackBJumpsOverHeldFramesAndRefillsAHole) {
  const auto clip = moviefix::ByName("hevc_gop20.mp4");  // keyframes 0, 20, 40
  // Frames 0 to 39 fill the GOPs at 0 and 20 completely, so the first missing frame, 40, is itself
  // a keyframe and reading can start right on it.
  for (int f = 0; f < 40; ++f) cache->put(FrameID(clip.string(), f), CachedFrame(clip.string(), f, 320, 240, true));
  g_video_lookahead_frames.store(45);
  SetPaths("", clip.string());
  g_current_playhead_atomic_b.store(0);
  // The counter runs on through the whole process, so the test compares the difference and not the
  // value.
  const uint64_t skips_before = g_video_b_held_skips.load();
  Start();
  Received got;
  ASSERT_TRUE(DrainUntil(*cache, got, [&] { return got.b.count(45) > 0; }));
  EXPECT_EQ(got.b.begin()->first, 40) << "reading starts at the first missing frame past a keyframe";
  EXPECT_EQ(g_video_b_held_skips.load() - skips_before, 40u);
  EXPECT_TRUE(SameAsFfmpeg(clip, got.b[40], "bt601"));

  // A hole in the paused look-ahead (a frame the cache let go of) is read
  // again once the queue is empty.
  cache->clear_clip(clip.string());
  for (int f = 0; f < 49; ++f) {
    if (f != 7) cache->put(FrameID(clip.string(), f), CachedFrame(clip.string(), f, 320, 240, true));
  }
  // Emptied so that a 7 found below can only be a new delivery.
  got.b.clear();
  ASSERT_TRUE(DrainUntil(*cache, got, [&] { return got.b.count(7) > 0; }));
  EXPECT_TRUE(SameAsFfmpeg(clip, got.b[7], "bt601"));
}

TEST_F(MovieThreads, RefusedAllocationsAreRelievedAndReadingGoesOn) {
  const auto clip = moviefix::ByName("mjpeg420.avi");
  // Set before Start(), so the refusals hit the thread's own work from its first guarded
  // allocation on.
  OutOfMemory::Injected.countdown.store(3);  // the next three guarded allocations fail
  SetPaths(clip.string(), "");
  g_current_playhead_atomic.store(0);
  Start();
  Received got;
  ASSERT_TRUE(DrainUntil(*cache, got, [&] { return got.a.count(12) > 0; }));
  // Zero proves that all three refusals were used up. Without this check the test could pass with
  // no allocation having failed.
  EXPECT_EQ(OutOfMemory::Injected.countdown.load(), 0);
  moviefix::Reference r = RefOf(got.a[12], "bt601");
  r.full_range = true;
  const auto ref = moviefix::FfmpegFrame(clip, 12, r);
  ASSERT_EQ(ref.size(), got.a[12]->byte_count);
  EXPECT_TRUE(std::equal(ref.begin(), ref.end(), got.a[12]->pixels->begin()));
}

// One pass at a time on the test's thread, to watch the seek rule.
TEST_F(MovieThreads, SeekRequestsCloseAheadAreReadOnOthersSeek) {
  const auto clip = moviefix::ByName("mjpeg420.avi");
  SetPaths(clip.string(), "");
  g_current_playhead_atomic.store(0);
  // With the playhead at 0 the window ends at frame 5, which makes 6 the next frame to read and
  // fixes the starting point for the rows below.
  g_video_lookahead_frames.store(5);
  movie_reader_detail::Reader reader(0, &pool);
  Received got;
  // The bound keeps a reader that stops delivering from hanging the test, and the assertion after
  // the loop reports it.
  for (int i = 0; i < 200 && !got.a.count(5); ++i) {
    reader.Pass();
    Drain(*cache, got);
  }
  ASSERT_TRUE(got.a.count(5));  // next frame to read is 6, the window is full
  struct Row {
    int target;
    bool reverse;
    bool seeks;
  };
  // Measured from next frame 6: a target 0 or 5 frames ahead (6, 11) is read on to, while 6 ahead
  // (12) seeks. A target behind (3) seeks, and so does 4 when playing in reverse.
  const std::vector<Row> rows = {{11, false, false}, {6, false, false}, {12, false, true}, {3, false, true},
                                 {4, true, true}};
  for (const Row& row : rows) {
    // Back to "next frame 6" for each row.
    g_is_playing_reverse.store(false);
    // The target is stored before the flag goes up, so a reader that sees the request finds the
    // number that belongs to it.
    g_streaming_target_frame.store(6);
    g_streaming_seek_requested.store(true);
    // These passes use up the resetting request. They run before the capture starts, so any line
    // they log about target 6 is not taken for the row's own result.
    for (int i = 0; i < 5; ++i) reader.Pass();
    g_is_playing_reverse.store(row.reverse);
    g_is_playing_state.store(row.reverse);
    g_streaming_target_frame.store(row.target);
    g_streaming_seek_requested.store(true);
    ::testing::internal::CaptureStdout();
    // A single pass has to both decide and clear the request. The log line is what shows which way
    // it went.
    reader.Pass();
    const std::string out = ::testing::internal::GetCapturedStdout();
    g_is_playing_state.store(false);
    const bool sought = out.find("Seek requested to target: " + std::to_string(row.target)) != std::string::npos;
    const bool bypassed = out.find("Seek bypassed to target: " + std::to_string(row.target)) != std::string::npos;
    EXPECT_EQ(sought, row.seeks) << "target " << row.target << (row.reverse ? " reverse" : "");
    EXPECT_EQ(bypassed, !row.seeks) << "target " << row.target;
    EXPECT_FALSE(g_streaming_seek_requested.load()) << "the request is consumed";
  }
}

TEST_F(MovieThreads, FileThatDoesNotOpenIsLoggedOnce) {
  SetPaths(moviefix::ZeroBytes().string(), "");
  movie_reader_detail::Reader reader(0, &pool);
  ::testing::internal::CaptureStdout();
  for (int i = 0; i < 4; ++i) reader.Pass();  // each failed open waits 250 ms
  FlushLog();  // the log pushes standard output out at its own pace
  const std::string out = ::testing::internal::GetCapturedStdout();
  size_t count = 0;
  // Starts each search one character past the last hit, so every occurrence is counted once and
  // the loop ends at npos.
  for (size_t at = out.find("FAILED to open target_video: "); at != std::string::npos;
       at = out.find("FAILED to open target_video: ", at + 1)) {
    ++count;
  }
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(upload_queue.size_approx(), 0u);
}

// A file that did not open is tried again only when something changes: the
// file on disk, or the main loop showing the row again; meanwhile the passes
// only look at the file. The record tells the main loop what was wrong.
TEST_F(MovieThreads, FileThatDoesNotOpenIsTriedAgainOnlyWhenSomethingChanges) {
  // The process id in the name keeps test processes that run at the same time out of each other's
  // directory.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("vp_reopen_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "later.mov").string();
  SetPaths(path, "");
  // An earlier test may have left a length here. The loop at the end takes a positive one as the
  // sign that the movie opened.
  g_video_total_frames.store(0);
  movie_reader_detail::Reader reader(0, &pool);
  // Attempts are counted over the whole process, so each check below works with the difference
  // from here.
  const std::uint64_t start = MovieOpenAttempts(0);
  for (int i = 0; i < 6; ++i) reader.Pass();
  EXPECT_EQ(MovieOpenAttempts(0) - start, 1u) << "a missing file is opened once";
  MovieOpenFailure f = MovieOpenFailureOf(0);
  EXPECT_EQ(f.path, path);
  EXPECT_TRUE(f.missing);

  // Shown again: one more try, still missing.
  AskMovieReopen(0);
  for (int i = 0; i < 4; ++i) reader.Pass();
  // Four passes but one more attempt: asking again buys a single try, not a return to trying on
  // each pass.
  EXPECT_EQ(MovieOpenAttempts(0) - start, 2u);
  // `f` still holds the first failure. The serial goes up with the new one, so the main loop can
  // tell a repeat on the same path from the record it has already seen.
  EXPECT_EQ(MovieOpenFailureOf(0).serial, f.serial + 1);

  // There but unreadable: tried once, then left alone; not missing.
  { std::ofstream(path, std::ios::binary) << std::string(2048, 'x'); }
  for (int i = 0; i < 4; ++i) reader.Pass();
  EXPECT_EQ(MovieOpenAttempts(0) - start, 3u);
  f = MovieOpenFailureOf(0);
  EXPECT_EQ(f.path, path);
  EXPECT_FALSE(f.missing);

  // The real movie lands: it opens and the record is cleared.
  std::filesystem::remove(path);
  std::filesystem::copy_file(moviefix::ByName("prores422.mov"), path);
  // Stops as soon as a length is published and allows three passes at most.
  for (int i = 0; i < 3 && g_video_total_frames.load() <= 0; ++i) reader.Pass();
  // The four attempts are the missing file, the one asked for, the unreadable file and the real
  // movie.
  EXPECT_EQ(MovieOpenAttempts(0) - start, 4u);
  EXPECT_GT(g_video_total_frames.load(), 0);
  // An empty path in the record stands for no failure.
  EXPECT_TRUE(MovieOpenFailureOf(0).path.empty());
  std::filesystem::remove_all(dir);
}

TEST_F(MovieThreads, SeekPastTheDecodeLimitStillGivesTheFrameAskedFor) {
  // Keyframe 0 only: a seek to 400 meets the 300-frame limit at 299; the
  // thread reads on and hands over nothing but frame 400 and after.
  const auto clip = moviefix::LongGop();
  SetPaths(clip.string(), "");
  g_current_playhead_atomic.store(400);
  g_video_lookahead_frames.store(3);
  Start();
  Received got;
  ASSERT_TRUE(DrainUntil(*cache, got, [&] { return got.a.count(400) > 0; }));
  EXPECT_GE(got.a.begin()->first, 400) << "no picture before the target is handed over";
  EXPECT_TRUE(SameAsFfmpeg(clip, got.a[400], "bt601"));
}

TEST_F(MovieThreads, BackIntoTheFirstGopOfATransportStreamEachFrameHasItsOwnPicture) {
  const auto clip = moviefix::ByName("mpeg2_gop12.ts");  // keyframes every 12
  SetPaths(clip.string(), "");
  g_current_playhead_atomic.store(40);
  g_video_lookahead_frames.store(12);
  Start();
  Received got;
  ASSERT_TRUE(DrainUntil(*cache, got, [&] { return got.a.count(45) > 0; }));
  // Late frames of the old window may still come in after this, but they carry numbers near 40 and
  // do not touch the ones checked below.
  got.a.clear();
  g_current_playhead_atomic.store(0);
  // The window of 12 from playhead 0 takes in the whole first GOP, 0 to 11, and the keyframe that
  // starts the next one.
  ASSERT_TRUE(DrainUntil(*cache, got, [&] { return got.a.count(12) > 0; }));
  for (int f = 0; f <= 12; ++f) {
    ASSERT_TRUE(got.a.count(f)) << "frame " << f;
    EXPECT_TRUE(SameAsFfmpeg(clip, got.a[f], "bt601")) << "frame " << f;
  }
}

TEST_F(MovieThreads, VariableFrameRateNumbersShowThePictureOnScreenAtTheirTime) {
  const auto clip = moviefix::Vfr();
  const std::vector<double> pts = moviefix::FramePts(clip);
  FFmpegDecoder probe;
  ASSERT_TRUE(probe.Open(clip.string(), 1, 1.0f, false));
  const double fps = probe.fps;
  probe.Close();
  std::vector<int> numbers;
  // Rounds each picture's time since the first one to the nearest frame number. At 24 fps a
  // picture 0.1 s in gives 2.4 + 0.5 = 2.9, cut to 2. Uneven spacing can leave numbers without a
  // picture or give one number to several.
  for (double t : pts) numbers.push_back(static_cast<int>(std::trunc((t - pts[0]) * fps + 0.5)));
  const int last = numbers.back();

  SetPaths(clip.string(), "");
  g_current_playhead_atomic.store(0);
  // Wide enough for the paused track to read on to the last number without the playhead moving.
  g_video_lookahead_frames.store(200);
  Start();
  Received got;
  ASSERT_TRUE(DrainUntil(*cache, got, [&] { return got.a.count(last) > 0; }));
  for (int n = 0; n <= last; ++n) {
    ASSERT_TRUE(got.a.count(n)) << "number " << n;
    // The first picture with that number, else the latest one before it.
    int idx = -1;
    // With numbers 0, 1, 3, 3, 4, asking for 3 stops at index 2, the first match, while asking for
    // 2 finds no match and keeps index 1, the latest picture before it.
    for (size_t i = 0; i < numbers.size(); ++i) {
      if (numbers[i] == n) {
        idx = static_cast<int>(i);
        break;
      }
      if (numbers[i] < n) idx = static_cast<int>(i);
    }
    moviefix::Reference r = RefOf(got.a[n], "bt601");
    // ffmpeg is asked for the picture's index, not the frame number. The two differ in this clip,
    // so SameAsFfmpeg, which passes the number, cannot be used.
    const auto ref = moviefix::FfmpegFrame(clip, idx, r);
    ASSERT_EQ(ref.size(), got.a[n]->byte_count);
    EXPECT_TRUE(std::equal(ref.begin(), ref.end(), got.a[n]->pixels->begin())) << "number " << n << " picture " << idx;
  }
}

TEST_F(MovieThreads, OpeningPublishesColourSpaceAndMediaFacts) {
  struct Seen {
    std::vector<std::tuple<int, int, int>> grades;
    std::vector<std::pair<std::string, bool>> metas;
    std::vector<std::string> resolved;
  } seen;
  // The hooks run on the movie threads, and both tracks may call them at once, so all writes to
  // `seen` go through this mutex.
  std::mutex m;
  MovieThreadHooks hooks;
  // The two answers lead to different paths. After -1 track A's clip goes on to
  // resolve_input_space, whose 4 ends up in its grade (0, 4, -1). After -2 track B's clip is not
  // resolved and gets (1, 0, 0).
  hooks.detect_input_space = [](const std::map<std::string, std::string>& meta) {
    return meta.count("timecode") ? -2 : -1;  // the 29.97 clip says "data", the others nothing
  };
  hooks.resolve_input_space = [&](const std::string& path) {
    std::lock_guard<std::mutex> lock(m);
    seen.resolved.push_back(path);
    return 4;
  };
  hooks.set_grade_spaces = [&](int track, int input, int display) {
    std::lock_guard<std::mutex> lock(m);
    seen.grades.emplace_back(track, input, display);
  };
  hooks.record_clip_meta = [&](const std::string& path, const ClipMediaMeta& meta) {
    std::lock_guard<std::mutex> lock(m);
    seen.metas.emplace_back(path, meta.has_alpha);
  };
  // Installed before Start(), so the very first open already reports to them.
  SetMovieThreadHooks(hooks);
  // These local paths hide the fixture's thread members of the same names. JoinThreads() still
  // works on the threads.
  const auto a = moviefix::ByName("prores4444_alpha_odd.mov");
  const auto b = moviefix::ByName("h264_2997df.mov");
  SetPaths(a.string(), b.string());
  {
    std::lock_guard<std::mutex> lock(g_movie_gate_mut);
    g_movie_gate_clip.clear();
  }
  Start();
  Received got;
  ASSERT_TRUE(DrainUntil(*cache, got, [&] { return got.a.count(2) && got.b.count(2); }));
  // The threads end before the hooks are removed and the results read, because the hooks hold
  // references to locals of this test.
  g_application_running.store(false);
  JoinThreads();
  SetMovieThreadHooks({});
  EXPECT_EQ(g_video_native_width.load(), 1917);
  EXPECT_EQ(g_video_native_height.load(), 1079);
  EXPECT_TRUE(g_current_media_has_alpha.load());
  EXPECT_TRUE(g_current_media_is_high_bit_depth.load());
  {
    std::lock_guard<std::mutex> lock(g_video_metadata_mut);
    EXPECT_FALSE(g_video_metadata.empty());
  }
  std::lock_guard<std::mutex> lock(m);
  EXPECT_EQ(seen.resolved, std::vector<std::string>{a.string()});
  // Searched for anywhere in the list, since the order in which the two threads report is not
  // fixed.
  EXPECT_NE(std::find(seen.grades.begin(), seen.grades.end(), std::make_tuple(0, 4, -1)), seen.grades.end());
  EXPECT_NE(std::find(seen.grades.begin(), seen.grades.end(), std::make_tuple(1, 0, 0)), seen.grades.end());
  EXPECT_NE(std::find(seen.metas.begin(), seen.metas.end(), std::make_pair(a.string(), true)), seen.metas.end());
  EXPECT_NE(std::find(seen.metas.begin(), seen.metas.end(), std::make_pair(b.string(), false)), seen.metas.end());
}

TEST(MovieThreadA, ForcedFullClipsAndHeadRefusals) {
  {
    std::lock_guard<std::mutex> lock(g_forced_full_mut);
    g_forced_full_keys = {"/shots/a.mov"};
  }
  EXPECT_TRUE(ClipForcedFull("/shots/a.mov"));
  EXPECT_FALSE(ClipForcedFull("/shots/b.mov"));
  // The check is built and then called for frame 3. With no cache published it has to answer
  // false, not follow a null pointer.
  g_ram_cache_ptr.store(nullptr);
  EXPECT_FALSE(LongGopHeadRefusalCheck("/shots/a.mov", 1.0f)(3)) << "no cache refuses nothing";
  // The seek trace watches one frame of one clip.
  g_seek_trace_frame.store(12);
  g_seek_trace_clip.store(source_signature_detail::ClipKeyHash("C:/shots/a.mov"));
  // The hash was made from the path with forward slashes, so a match here shows that both ways of
  // writing it count as the same clip.
  EXPECT_TRUE(SeekTraceWatchesPath("C:\\shots\\a.mov", 12));
  EXPECT_FALSE(SeekTraceWatchesPath("C:/shots/a.mov", 13));
  // A clip hash of 0 turns the trace off, even though frame 12 is still set.
  g_seek_trace_clip.store(0);
  EXPECT_FALSE(SeekTraceWatchesPath("C:/shots/a.mov", 12));
}

TEST(TrackBWaveform, OnlyTheClipStillOnTrackBPublishes) {
  const std::string first = moviefix::ByName("h264_51_44k.mov").string();
  const std::string second = moviefix::ByName("h264_gop24_aac.mp4").string();
  {
    std::lock_guard<std::mutex> lock(g_waveform_mut);
    g_waveform_b_path = second;
    g_waveform_data_b.clear();
  }
  // Called directly on the test's thread, so the result is settled when it returns and no waiting
  // is needed.
  ReadTrackBWaveform(first);
  {
    std::lock_guard<std::mutex> lock(g_waveform_mut);
    EXPECT_TRUE(g_waveform_data_b.empty()) << "a stale clip's waveform is dropped";
  }
  ReadTrackBWaveform(second);
  std::lock_guard<std::mutex> lock(g_waveform_mut);
  EXPECT_GT(g_waveform_data_b.size(), 500u);
}

// Track A's first sound as the ring holds it: the sample frames of
// [0, count) that are written.
std::vector<float> RingStart(int64_t count) {
  std::lock_guard<std::mutex> lock(g_audio_mut);
  // Read under the same lock as the samples, so the count and the ring's contents belong together.
  const int64_t written = g_decoded_audio_samples.load();
  std::vector<float> out;
  // Stops at the first sample the ring does not hold, so a short result tells the caller to go on
  // waiting. Each sample frame adds two floats, left and right.
  for (int64_t i = 0; i < count && AudioRingHolds(written, i); ++i) {
    out.push_back(g_audio_ring_buffer[AudioRingSlot(i)]);
    out.push_back(g_audio_ring_buffer[AudioRingSlot(i) + 1]);
  }
  return out;
}

TEST_F(MovieThreads, TrackAHandsOverTheMovieOpenedAheadWithTheSameFramesAndSound) {
  const auto clip = moviefix::ByName("h264_gop24_aac.mp4");
  // The assertion inside returns from this lambda only, so a failed run does not end the test by
  // itself.
  auto run = [&](bool ahead, Received& got, std::vector<float>& sound) {
    if (ahead) {
      // On Linux a new thread takes over its creator's name, so decoder threads made here would be
      // called vp-test-ahead unless Prepare gives them the name passed to it. The join makes sure
      // the movie is ready before track A looks for it.
      ThreadNames::StartNamedThread("vp-test-ahead", [&] { WarmMovie::Prepare(clip.string(), 1.0f, false, "vp-video-a"); })
          .join();
    }
    SetPaths(clip.string(), "");
    g_current_playhead_atomic.store(0);
    Start();
    // 12000 sample frames of two floats each make 24000 values, a quarter of a second at 48 kHz.
    ASSERT_TRUE(DrainUntil(*cache, got, [&] { return got.a.count(15) > 0 && RingStart(12000).size() == 24000; }));
    sound = RingStart(12000);
    // The decoder's own threads, made while it was opened ahead, bear A's name.
    int named_ahead = 0;
    // Each entry is one live thread of this process, and its comm file holds the name. The scan
    // runs while track A is still playing, so the decoder's threads are there to be seen.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
      std::ifstream comm(task.path() / "comm");
      std::string name;
      std::getline(comm, name);
      named_ahead += name == "vp-test-ahead";
    }
    EXPECT_EQ(named_ahead, 0);
    g_application_running.store(false);
    JoinThreads();
    g_application_running.store(true);
    // A fresh cache makes the second run decode everything again and not find the first run's
    // frames. The swap comes after the join, because the old cache dies here while the global
    // still points at it.
    cache = std::make_unique<RAMCache>(512ull << 20, &pool);
    g_ram_cache_ptr.store(cache.get());
  };
  Received own, ahead;
  std::vector<float> own_sound, ahead_sound;
  run(false, own, own_sound);
  // The run without preparation comes first and has to report that nothing was waiting. Otherwise
  // the comparison would set two prepared openings side by side.
  EXPECT_EQ(WarmMovie::LastOutcome(), WarmMovie::Outcome::kNone);
  run(true, ahead, ahead_sound);
  EXPECT_EQ(WarmMovie::LastOutcome(), WarmMovie::Outcome::kTaken);

  for (int f = 0; f <= 15; ++f) {
    ASSERT_TRUE(ahead.a.count(f)) << f;
    EXPECT_TRUE(SameAsFfmpeg(clip, ahead.a[f], "bt601")) << f;
  }
  // Compared float for float, with no tolerance.
  EXPECT_EQ(ahead_sound, own_sound);
}

TEST_F(MovieThreads, TrackAOpensItselfWhenTheMovieOpenedAheadIsNotTheOneItWants) {
  const auto clip = moviefix::ByName("h264_gop24_aac.mp4");
  // A copy whose modification time moves after it was opened ahead.
  const auto touched = moviefix::Root() / ("opened_ahead_" + std::to_string(::getpid()) + ".mp4");
  std::filesystem::copy_file(clip, touched, std::filesystem::copy_options::overwrite_existing);
  struct Case {
    const char* what;
    std::string prepared, opened;
    float scale;
    WarmMovie::Outcome outcome;
  };
  // Each row spoils one condition for the handover: the path, the scale or the file's modification
  // time. The outcome must name that reason, and track A must still play its own clip.
  const std::vector<Case> cases = {
      {"another movie", moviefix::ByName("hevc_gop20.mp4").string(), clip.string(), 1.0f,
       WarmMovie::Outcome::kOtherPath},
      {"another scale", clip.string(), clip.string(), 0.5f, WarmMovie::Outcome::kOtherSetup},
      {"changed file", touched.string(), touched.string(), 1.0f, WarmMovie::Outcome::kFileChanged},
  };
  for (const Case& c : cases) {
    std::thread([&] { WarmMovie::Prepare(c.prepared, c.scale, false, ""); }).join();
    // The time moves only after Prepare has finished, so the movie opened ahead belongs to the
    // older state of the file.
    if (c.opened == touched.string())
      std::filesystem::last_write_time(touched, std::filesystem::last_write_time(touched) + std::chrono::seconds(5));
    Received got;
    SetPaths(c.opened, "");
    g_current_playhead_atomic.store(0);
    Start();
    ASSERT_TRUE(DrainUntil(*cache, got, [&] { return got.a.count(5) > 0; })) << c.what;
    EXPECT_EQ(WarmMovie::LastOutcome(), c.outcome) << c.what;
    for (int f = 0; f <= 5; ++f) {
      // 352 is the full width, so a decoder prepared at half scale and taken by mistake would show
      // up here.
      EXPECT_EQ(got.a[f]->width, 352) << c.what;
      EXPECT_TRUE(SameAsFfmpeg(c.opened, got.a[f], "bt601")) << c.what << " frame " << f;
    }
    g_application_running.store(false);
    JoinThreads();
    g_application_running.store(true);
    // The next row starts with no path set, a new cache and the running flag up, so nothing from
    // this row can satisfy its wait.
    SetPaths("", "");
    cache = std::make_unique<RAMCache>(512ull << 20, &pool);
    g_ram_cache_ptr.store(cache.get());
  }
  std::error_code ec;
  // The error_code form does not throw, so a failed clean-up cannot fail the test.
  std::filesystem::remove(touched, ec);
}

}  // namespace
