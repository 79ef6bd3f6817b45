/*
 * Sends clip probe requests through StartClipProbe and checks the answers that come back on a
 * shared result queue, matched by row number. Probe wraps that round trip, so a test only fills a
 * request and inspects the returned record. The last test drives KickSequenceListProbe instead,
 * which reports through the global sequence cache, guarded by its mutex, and through a count of
 * probes in flight. It also installs a detection hook and clears g_application_running for a
 * while, both process-wide, and puts each back before its next step.
 */
#include "media/clip_probe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "app/core/app_state.h"
#include "media/movie_fixtures.h"
#include "media/sequence_detect.h"
#include "sequence_fixtures.h"

namespace {

using namespace SequenceLogic;
using namespace seqfixtures;

// Waits (bounded) for the result of `row` on the probe queue.
bool TakeResult(int32_t row, ClipProbeResult* out) {
  // Answers for other rows are popped and dropped on the way, so a caller can wait for one request
  // at a time only.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    ClipProbeResult r;
    while (g_clip_probe_results.try_pop(r)) {
      if (r.row == row) {
        *out = std::move(r);
        return true;
      }
    }
    // The queue is drained before the deadline is tested, so an answer that came during the last
    // wait is still found. The wait has no predicate: a notification sent between the drain and
    // this lock costs at most one pause of 50 ms, after which the queue is looked at again.
    std::unique_lock<std::mutex> lock(g_clip_probe_answered.mutex);
    if (std::chrono::steady_clock::now() >= until) return false;
    g_clip_probe_answered.cv.wait_for(lock, std::chrono::milliseconds(50));
  }
}

ClipProbeResult Probe(ClipProbeRequest req) {
  // A fresh row per call, from 1000 up, keeps a late answer to an earlier request from being taken
  // for this one.
  static int32_t next_row = 1000;
  req.row = next_row++;
  StartClipProbe(req);
  ClipProbeResult r;
  EXPECT_TRUE(TakeResult(req.row, &r)) << "no answer for " << req.path;
  return r;
}

fs::path Movie() {
  fs::path out = Root() / "masters" / "probe_clip_0001.mov";
  // Made only when absent. The frame-like number in the name gives the later check that a movie is
  // not listed as a sequence something to prove. A failed ffmpeg run is noticed by the caller,
  // which tests that the path exists.
  if (!fs::exists(out)) {
    fs::create_directories(out.parent_path());
    Run("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=64x48:rate=24 -frames:v 12 -c:v mjpeg '" +
        out.string() + "'");
  }
  return out;
}

TEST(ClipProbe, SequencesLonePicturesAndHeaders) {
  fs::path dir = FreshDir("probe_seq");
  std::vector<std::string> frames = MakeFrames(dir, "beauty.%04d.exr", 1, 240, {});
  ClipProbeRequest req;
  // A frame from inside the range: the answer must list all 240 files and still carry the
  // requested path.
  req.path = frames[17];
  req.detect_sequence = true;
  req.probe_facts = true;
  ClipProbeResult r = Probe(req);
  EXPECT_TRUE(r.sequence_detected);
  EXPECT_EQ(r.frames, frames);
  EXPECT_TRUE(r.facts_probed);
  EXPECT_TRUE(r.facts_ok);
  EXPECT_EQ(r.frame_count, 240);
  EXPECT_EQ(r.quarter_turns, 0);
  EXPECT_EQ(r.path, frames[17]);

  // A lone, rotated picture: one frame and its quarter turns, counted without
  // a detection step.
  fs::path lone = dir / "portrait.jpg";
  ASSERT_TRUE(seqfixtures::Run("oiiotool --pattern constant:color=0.2,0.4,0.6 16x8 3 -d uint8 --attrib Orientation 6 -o '" +
                  lone.string() + "' >/dev/null 2>&1"));
  ClipProbeRequest one;
  one.path = lone.string();
  one.probe_facts = true;
  r = Probe(one);
  EXPECT_FALSE(r.sequence_detected);
  EXPECT_EQ(r.frame_count, 1);
  // Orientation 6 stands for a turn by 90 degrees, hence one quarter turn.
  EXPECT_EQ(r.quarter_turns, 1);

  // The header of the first frame, with its pixel aspect and resolutions.
  fs::path hdr = FreshDir("probe_hdr");
  ASSERT_TRUE(seqfixtures::Run("oiiotool --pattern constant:color=0.5,0.5,0.5 8x8 3 -d half --attrib PixelAspectRatio 2.0 "
                  "--attrib XResolution 72 -o '" + (hdr / "p.0001.exr").string() +
                  "' >/dev/null 2>&1"));
  // Plain text under an EXR name, so a header can only come from the first frame.
  Touch(hdr / "p.0002.exr", "not a picture");
  ClipProbeRequest spec;
  spec.path = (hdr / "p.0002.exr").string();
  spec.detect_sequence = true;
  spec.read_picture_spec = true;
  spec.spec_from_first_frame = true;
  r = Probe(spec);
  EXPECT_TRUE(r.spec_read);
  EXPECT_FLOAT_EQ(r.pixel_aspect, 2.0f);
  EXPECT_FLOAT_EQ(r.x_resolution, 72.0f);
  // OpenEXR keeps one density and the aspect: YResolution reads back as 72 x 2.
  EXPECT_FLOAT_EQ(r.y_resolution, 144.0f);
  EXPECT_EQ(r.frame_count, 0) << "facts not asked";
  EXPECT_FALSE(r.facts_probed);

  // The given (corrupt) frame itself: opened by nobody, aspect stays 1.
  spec.spec_from_first_frame = false;
  r = Probe(spec);
  EXPECT_FALSE(r.spec_read);
  EXPECT_FLOAT_EQ(r.pixel_aspect, 1.0f);
}

TEST(ClipProbe, KvfxNamesReadNoHeaderAndMoviesAreNotListed) {
  fs::path dir = FreshDir("probe_kvfx");
  // A real EXR behind a kvfx name: reading it would succeed, so spec_read
  // shows whether the probe skipped it.
  for (const char* name : {"beauty.0001.kvfx", "beauty.0001.KVFX", "beauty.0001.KvFx"}) {
    CopyTo(Picture(8, 8, "exr"), dir / name);
    ClipProbeRequest req;
    req.path = (dir / name).string();
    req.read_picture_spec = true;
    ClipProbeResult r = Probe(req);
    EXPECT_FALSE(r.spec_read) << name;
    EXPECT_FLOAT_EQ(r.pixel_aspect, 1.0f);
  }

  fs::path movie = Movie();
  ASSERT_TRUE(fs::exists(movie)) << "ffmpeg failed";
  ClipProbeRequest req;
  req.path = movie.string();
  // The listing and header switches are on too, so the empty results below show that is_movie
  // overrides them.
  req.is_movie = true;
  req.detect_sequence = true;
  req.read_picture_spec = true;
  req.probe_facts = true;
  ClipProbeResult r = Probe(req);
  EXPECT_FALSE(r.sequence_detected);
  EXPECT_TRUE(r.frames.empty());
  EXPECT_FALSE(r.spec_read);
  EXPECT_TRUE(r.facts_ok);
  EXPECT_EQ(r.frame_count, 12);
  EXPECT_NEAR(r.fps, 24.0, 1e-6);

  req.path = (dir / "missing.mov").string();
  r = Probe(req);
  EXPECT_TRUE(r.facts_probed);
  EXPECT_FALSE(r.facts_ok) << "an unopenable movie still answers, without facts";

  // A cut whose edit list hides pictures the file holds: only the shown ones.
  const fs::path cut = moviefix::ByName("h264_editlist_cut.mov");
  ASSERT_FALSE(cut.empty());
  req.path = cut.string();
  r = Probe(req);
  EXPECT_TRUE(r.facts_ok);
  EXPECT_EQ(r.frame_count, moviefix::DecodedFrameCount(cut));
}

TEST(ClipProbe, OneSequenceListProbePerPathAtATime) {
  fs::path dir = FreshDir("probe_kick");
  std::vector<std::string> frames = MakeFrames(dir, "k.%04d.exr", 1, 5, {});
  const std::string path = frames[0];
  {
    // The cache outlives a single test, and an entry already there would be kept, so the path
    // starts out absent.
    std::lock_guard<std::mutex> lock(g_sequence_cache_mut);
    g_sequence_cache.erase(path);
  }
  // Hold the first probe inside its detection until both kicks are made.
  std::mutex m;
  std::condition_variable cv;
  bool entered = false, release = false;
  // The hook captures locals by reference and lets other paths through at once. Its own 20 second
  // limit keeps a failed test from holding the probe for ever.
  SetSniffArmedHook([&](const std::string& p) {
    if (p != path) return false;
    std::unique_lock<std::mutex> lock(m);
    entered = true;
    cv.notify_all();
    cv.wait_for(lock, std::chrono::seconds(20), [&] { return release; });
    return false;
  });
  KickSequenceListProbe(path);
  {
    std::unique_lock<std::mutex> lock(m);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(20), [&] { return entered; }));
  }
  // The first probe is known to be inside its detection here, so this kick must be absorbed: the
  // count stays at 1.
  KickSequenceListProbe(path);
  EXPECT_EQ(SequenceListProbesInFlight(), 1u);
  {
    std::lock_guard<std::mutex> lock(m);
    release = true;
  }
  cv.notify_all();
  auto wait_idle = [] {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (SequenceListProbesInFlight() != 0 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return SequenceListProbesInFlight() == 0;
  };
  ASSERT_TRUE(wait_idle());
  // Cleared only after the idle wait, because a running probe would still use m, cv and release.
  SetSniffArmedHook(nullptr);
  {
    std::lock_guard<std::mutex> lock(g_sequence_cache_mut);
    ASSERT_EQ(g_sequence_cache.count(path), 1u);
    EXPECT_EQ(g_sequence_cache[path], frames);
    // A value that detection would not produce, so an overwrite would show.
    g_sequence_cache[path] = {"kept"};
  }
  // An existing entry is never replaced by a probe.
  KickSequenceListProbe(path);
  ASSERT_TRUE(wait_idle());
  {
    std::lock_guard<std::mutex> lock(g_sequence_cache_mut);
    EXPECT_EQ(g_sequence_cache[path], std::vector<std::string>{"kept"});
    g_sequence_cache.erase(path);
  }
  // While stopping a probe detects nothing and only clears its mark; a later
  // kick starts afresh.
  g_application_running = false;
  KickSequenceListProbe(path);
  ASSERT_TRUE(wait_idle());
  g_application_running = true;
  {
    std::lock_guard<std::mutex> lock(g_sequence_cache_mut);
    EXPECT_EQ(g_sequence_cache.count(path), 0u);
  }
  KickSequenceListProbe(path);
  ASSERT_TRUE(wait_idle());
  std::lock_guard<std::mutex> lock(g_sequence_cache_mut);
  EXPECT_EQ(g_sequence_cache.count(path), 1u);
}

}  // namespace
