// The sequence strip job against real files: one thumbnail per frame in
// frame order, each the colour of its own file, taken from RAM when the frame
// is cached there, and nothing kept for a clip that moved on.
#include "playlist/strip_pregen.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/core/app_state.h"
#include "app/core/log.h"
#include "media/movie_thread_a.h"
#include "media/ram_cache.h"
#include "media/source_signature.h"
#include "media/still_decode.h"
#include "playlist/playlist_manager.h"
#include "playlist/pregen_watcher.h"
#include "playlist/row_switch.h"
#include "playlist/thumbnail_pixels.h"
#include "playlist/thumbnail_records.h"
#include "playlist/thumbnail_regrade.h"
#include "playlist_test_support.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Frame k of a test sequence: its own colour, stepping in time.
struct Colour {
  float r, g, b;
};
// Frame 0 is 20, 220, 60 out of 255, and each step adds 23 to red and takes 17 from green.
// Neighbours lie well apart before the colour step, so a picture filed under the wrong frame
// shows. Red passes 255 at k = 11, so sequences have to stay shorter than that.
Colour FrameColour(int k) { return {float(20 + 23 * k) / 255.0f, float(220 - 17 * k) / 255.0f, 60.0f / 255.0f}; }

// Writes flat test images with oiiotool, which must be on the path. If one command fails the whole
// list comes back empty, and the callers' size check stops the test there instead of comparing
// missing pictures.
std::vector<std::string> MakeSequence(const std::string& dir, const std::string& stem, const std::string& ext,
                                      int count, const std::string& depth) {
  std::vector<std::string> files;
  for (int k = 0; k < count; ++k) {
    char name[64];
    // File numbers start at 1 while frames start at 0: frame 0 is stem.0001.
    std::snprintf(name, sizeof name, "%s.%04d.%s", stem.c_str(), k + 1, ext.c_str());
    const std::string path = dir + "/" + name;
    const Colour c = FrameColour(k);
    char cmd[512];
    std::snprintf(cmd, sizeof cmd, "oiiotool --pattern constant:color=%.6f,%.6f,%.6f 320x180 3 -d %s -o '%s' >/dev/null 2>&1",
                  c.r, c.g, c.b, depth.c_str(), path.c_str());
    if (std::system(cmd) != 0) return {};
    files.push_back(path);
  }
  return files;
}

// The bytes the colour step makes of a flat picture of `c` for `row`.
std::vector<uint8_t> Expected(const Colour& c, const PlaylistItem& row) {
  // A flat picture has one colour, so a single opaque pixel is enough to learn its bytes. Going
  // through ProcessThumbnailPixels makes the expected value follow the row's own settings. A
  // failure gives an empty vector, where success gives 4 bytes.
  std::vector<float> px = {c.r, c.g, c.b, 1.0f};
  int32_t w = 1, h = 1;
  std::vector<uint8_t> out;
  if (!ProcessThumbnailPixels(px, w, h, row, out)) return {};
  return out;
}

// Job threads write log lines while the test thread reads them, so the list is touched only under
// this mutex, and each new line wakes a waiting test.
std::mutex g_lines_mut;
std::condition_variable g_lines_cv;
std::vector<std::string> g_lines;
void Capture(std::string&& line, bool, const char*) {
  std::lock_guard<std::mutex> lock(g_lines_mut);
  g_lines.push_back(std::move(line));
  g_lines_cv.notify_all();
}
// Looks through the lines gathered since SetUp, so one logged before the wait began still counts.
// False means the time ran out.
bool WaitForLine(const std::string& part, double seconds = 20) {
  std::unique_lock<std::mutex> lock(g_lines_mut);
  return g_lines_cv.wait_for(lock, std::chrono::duration<double>(seconds), [&] {
    for (const auto& l : g_lines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  });
}
// Counts lines that contain the text, not how often it occurs within a line.
int CountLines(const std::string& part) {
  std::lock_guard<std::mutex> lock(g_lines_mut);
  int n = 0;
  for (const auto& l : g_lines)
    if (l.find(part) != std::string::npos) ++n;
  return n;
}

// Jobs run on threads of their own against the global playlist. A test adds rows, starts a job and
// follows it by what it leaves behind: pictures in thumbnail_queue, log lines caught by the
// console sink, and the mark in the row's pregenerated_layers. Those arrive at different moments,
// so the tests poll with a deadline instead of assuming an order.
class StripPreGen : public ::testing::Test {
 protected:
  void SetUp() override {
    {
      std::lock_guard<std::mutex> lock(g_lines_mut);
      g_lines.clear();
    }
    logdetail::SetConsoleSink(&Capture);
    // Keeps the earlier value so TearDown can put it back for other tests of the same program.
    was_running_ = g_application_running.exchange(true);
    // What other tests of this program may have left set.
    g_hide_viewport_glitch.store(false);
    g_playlist_transitioning.store(false);
    g_is_playing_state.store(false);
    g_ram_cache_ptr.store(nullptr);
    // Pictures an earlier test left in the queues would otherwise be collected as this one's.
    Drain();
    std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
    g_playlist.clear();
    g_current_playlist_idx.store(-1);
  }
  void TearDown() override {
    // Every job ends before the next test changes the playlist under it.
    const auto until = Clock::now() + std::chrono::seconds(30);
    while (StripJobsAlive() > 0 && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // A job still alive after 30 seconds fails the test here, before the playlist it reads is
    // cleared.
    EXPECT_EQ(StripJobsAlive(), 0);
    g_hide_viewport_glitch.store(false);
    g_ram_cache_ptr.store(nullptr);
    std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
    g_playlist.clear();
    logdetail::SetConsoleSink(nullptr);
    g_application_running.store(was_running_);
  }
  bool was_running_ = false;
  // Empties both tracks' queues; the popped pictures are simply let go.
  static void Drain() {
    std::shared_ptr<ThumbnailData> d;
    while (thumbnail_queue.try_pop(d)) {
    }
    while (thumbnail_queue_b.try_pop(d)) {
    }
  }
  static int AddRow(const std::string& path) {
    PlaylistItem r = pltest::Row(path, false);
    // A job holds its pictures back while the row's input space is unresolved, so rows start out
    // resolved; the test about late resolving turns this off again.
    r.thumbnail_space_resolved = true;
    std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
    g_playlist.push_back(r);
    return int(g_playlist.size()) - 1;
  }
  // Thumbnails of track A by frame, until `count` arrived or the job ended.
  static std::map<int32_t, std::shared_ptr<ThumbnailData>> Collect(size_t count) {
    // Returns as soon as the count is reached, when the job may still be about to log or to mark
    // its row. Tests that look at those wait for them separately.
    std::map<int32_t, std::shared_ptr<ThumbnailData>> got;
    const auto until = Clock::now() + std::chrono::seconds(30);
    std::shared_ptr<ThumbnailData> d;
    while (got.size() < count && Clock::now() < until) {
      if (thumbnail_queue.try_pop(d)) {
        // A frame may arrive only once; a second picture would overwrite the first in the map
        // without a trace.
        EXPECT_EQ(got.count(d->frame), 0u) << "frame " << d->frame << " twice";
        got[d->frame] = d;
      } else if (StripJobsAlive() == 0 && !thumbnail_queue.try_pop(d)) {
        break;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    }
    return got;
  }
  static bool Marked(int row) {
    // The job thread writes the same map, so the lock covers the lookup and the read of the value.
    // It looks at layer 0 only, and a missing entry counts as not marked.
    std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
    auto& m = g_playlist[size_t(row)].pregenerated_layers;
    auto it = m.find(0);
    return it != m.end() && it->second;
  }
  static SequenceLogic::SharedFrames Shared(const std::vector<std::string>& f) {
    // Copies the names into a constant list with shared ownership, so a job thread can keep it
    // after the test's vector is gone.
    return std::make_shared<const SequenceLogic::FrameList>(f);
  }
};

TEST_F(StripPreGen, EveryFrameOfASequenceGetsItsOwnColourAndTheRowIsMarked) {
  struct Case {
    const char* ext;
    const char* depth;
    int raw_w, raw_h;  // PNG: 160 wide; EXR: its decoded tenth
    // The sources are 320 x 180: the PNG comes down to half, 160 x 90, and the EXR to a tenth, 32
    // x 18. The EXR is allowed one level more of difference.
    int tolerance;
  } cases[] = {{"png", "uint8", 160, 90, 1}, {"exr", "half", 32, 18, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ext);
    const std::string dir = pltest::TestDir() + "/" + c.ext;
    fs::create_directories(dir);
    const std::vector<std::string> files = MakeSequence(dir, "shot", c.ext, 5, c.depth);
    ASSERT_EQ(files.size(), 5u) << "oiiotool could not write the fixtures";
    // The playlist is not cleared between the two cases, so the EXR row comes after the PNG row
    // and its index differs.
    const int row = AddRow(files.front());
    g_current_playlist_idx.store(row);
    StartSequenceThumbnailPreGeneration(0, row, 0, Shared(files));
    const auto got = Collect(5);
    ASSERT_EQ(got.size(), 5u);
    PlaylistItem snapshot;
    ASSERT_TRUE(g_playlist.GetItemCopy(size_t(row), snapshot));
    for (int k = 0; k < 5; ++k) {
      const auto& d = got.at(k);
      EXPECT_EQ(d->row, row);
      // Each picture carries the row's clip path, which is the first file, and not the file of its
      // own frame; the drain matches pictures to rows by it.
      EXPECT_EQ(d->path, files.front());
      EXPECT_EQ(d->layer, 0);
      EXPECT_EQ(d->pixel_type, 5121);
      EXPECT_EQ(d->raw_width, c.raw_w);
      EXPECT_EQ(d->raw_height, c.raw_h);
      // Four floats a pixel: 32 x 18 x 4 = 2304 for the EXR, 160 x 90 x 4 = 57600 for the PNG.
      ASSERT_EQ(d->raw_pixels.size(), size_t(c.raw_w) * c.raw_h * 4);
      ASSERT_EQ(d->pixels.size(), size_t(d->width) * d->height * 4);
      const std::vector<uint8_t> want = Expected(FrameColour(k), snapshot);
      ASSERT_EQ(want.size(), 4u);
      // The centre pixel, away from the edges that scaling may touch. At 160 x 90 it starts at
      // byte (45 * 160 + 80) * 4 = 29120.
      const uint8_t* mid = &d->pixels[(size_t(d->height / 2) * d->width + d->width / 2) * 4];
      for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(int(mid[ch]), int(want[ch]), c.tolerance) << "frame " << k << " ch " << ch;
    }
    ASSERT_TRUE(WaitForLine("from disk: " + files.front() + "_layer_0"));
    // The mark may come after the log line, so it is waited for; the jobs are then waited out as
    // well, because the key checked below belongs to a running job.
    const auto until = Clock::now() + std::chrono::seconds(10);
    while (!Marked(row) && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(Marked(row));
    while (StripJobsAlive() > 0 && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::lock_guard<std::mutex> lk(g_pregen_mut);
    // The key is the clip path with the layer added. It has to be gone once the job ended,
    // whatever the result was.
    EXPECT_EQ(g_generating_paths.count(files.front() + "_layer_0"), 0u);
  }
}

TEST_F(StripPreGen, FramesCachedInRamAreNotReadFromDisk) {
  const std::string dir = pltest::TestDir();
  const std::vector<std::string> files = MakeSequence(dir, "ram", "exr", 3, "half");
  ASSERT_EQ(files.size(), 3u);
  const int row = AddRow(files.front());
  g_current_playlist_idx.store(row);
  RAMCache cache(64ull << 20, nullptr);
  // Frames 0 and 2 as the decoders file them, under the row's clip key.
  for (int k : {0, 2}) {
    std::vector<uint8_t> buf;
    const DecodeResult d = DecodeImage(files[size_t(k)], buf, 0, 1.0f, 16, true, false, nullptr);
    ASSERT_TRUE(d.ok);
    SharedFrame f = MakeFrame();
    // The cache key is the clip's first file with the frame number, whereas the signature further
    // down is taken from the frame's own file. Swapping the two would make the lookup miss.
    f->id = FrameID(files.front(), k, 0);
    f->width = d.width;
    f->height = d.height;
    f->gl_type = uint32_t(d.gl_type);
    f->state = FrameData::kComplete;
    f->source_signature = SourceSignature(files[size_t(k)]);
    f->pixels = std::make_shared<PixelBuffer>(std::move(buf));
    // Read from the buffer just stored, so it has to follow that line: the decoded bytes were
    // moved out of buf.
    f->byte_count = f->pixels->size();
    cache.put(f->id, f);
  }
  g_ram_cache_ptr.store(&cache);
  // The counters belong to the whole program and keep growing over the tests, so their starting
  // values are noted and only the difference is compared.
  const uint64_t ram0 = SequenceLogic::g_sequence_pregen_counters.from_ram.load();
  const uint64_t disk0 = SequenceLogic::g_sequence_pregen_counters.from_disk.load();
  StartSequenceThumbnailPreGeneration(0, row, 0, Shared(files));
  const auto got = Collect(3);
  ASSERT_EQ(got.size(), 3u);
  ASSERT_TRUE(WaitForLine("pre-generation read 2 from RAM (0 at a reduced tier), 1 from disk: " + files.front()));
  // Frames 0 and 2 were put in the cache and frame 1 was not, hence 2 from RAM and 1 from disk.
  EXPECT_EQ(SequenceLogic::g_sequence_pregen_counters.from_ram.load() - ram0, 2u);
  EXPECT_EQ(SequenceLogic::g_sequence_pregen_counters.from_disk.load() - disk0, 1u);
  // From RAM: the tenth of the full size, 32 x 18, the same as a disk read.
  EXPECT_EQ(got.at(0)->raw_width, 32);
  EXPECT_EQ(got.at(2)->raw_height, 18);
  PlaylistItem snapshot;
  ASSERT_TRUE(g_playlist.GetItemCopy(size_t(row), snapshot));
  for (int k = 0; k < 3; ++k) {
    const std::vector<uint8_t> want = Expected(FrameColour(k), snapshot);
    const auto& d = got.at(k);
    // The pictures are flat, so the first pixel will do. Frame 1 came from disk and has to match
    // as closely as the two from RAM.
    for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(int(d->pixels[size_t(ch)]), int(want[size_t(ch)]), 2) << k;
  }
}

TEST_F(StripPreGen, AJobForTheCurrentRowStopsWhenAnotherRowBecomesCurrent) {
  const std::string dir = pltest::TestDir();
  const std::vector<std::string> files = MakeSequence(dir, "moved", "png", 4, "uint8");
  ASSERT_EQ(files.size(), 4u);
  const int row = AddRow(files.front());
  const int other = AddRow(dir + "/elsewhere.png");
  g_current_playlist_idx.store(row);
  // A covered viewport holds the job at its first frame, slot taken.
  g_hide_viewport_glitch.store(true);
  StartSequenceThumbnailPreGeneration(0, row, 0, Shared(files));
  // The job must be running before the current row changes; otherwise the test would show only
  // that a job never started.
  ASSERT_TRUE(WaitForLine("pre-generation running ("));
  ASSERT_TRUE(WaitForLine(": " + files.front() + "_layer_0"));
  g_current_playlist_idx.store(other);
  // Stopped at 0 of 4: the job was held before its first picture, so it gave up while waiting and
  // not after finishing some frames.
  ASSERT_TRUE(WaitForLine("pre-generation stopped at frame 0/4 (clip moved on): " + files.front() + "_layer_0"));
  g_hide_viewport_glitch.store(false);
  // Collect comes back empty once the job has ended, since there is no picture to wait for, and a
  // stopped job must leave its row unmarked.
  const auto got = Collect(4);
  EXPECT_TRUE(got.empty());
  EXPECT_FALSE(Marked(row));
}

TEST_F(StripPreGen, AJobForAnotherRowGoesOnWhileItsRowHoldsTheClip) {
  const std::string dir = pltest::TestDir();
  const std::vector<std::string> files = MakeSequence(dir, "side", "png", 3, "uint8");
  ASSERT_EQ(files.size(), 3u);
  const int current = AddRow(dir + "/current.png");
  const int row = AddRow(files.front());
  // The job's row is not the current one from the start, so only its own path can stop it, and
  // that stays the same here.
  g_current_playlist_idx.store(current);
  StartSequenceThumbnailPreGeneration(0, row, 0, Shared(files));
  // The same row and layer again while it runs: nothing new.
  StartSequenceThumbnailPreGeneration(0, row, 0, Shared(files));
  // Outside the playlist: nothing at all.
  StartSequenceThumbnailPreGeneration(0, 7, 0, Shared(files));
  // Two rows exist, so 7 lies past the end and -1 before the start; both calls have to return
  // without starting a job.
  StartSequenceThumbnailPreGeneration(0, -1, 0, Shared(files));
  const auto got = Collect(3);
  EXPECT_EQ(got.size(), 3u);
  // Four calls in all, one started line: the repeat for the running row and the two bad indices
  // add nothing.
  EXPECT_EQ(CountLines("pre-generation started for track A layer 0: " + files.front()), 1);
  const auto until = Clock::now() + std::chrono::seconds(10);
  while (!Marked(row) && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(Marked(row));
}

TEST_F(StripPreGen, ARowThatNoLongerHoldsTheClipKeepsNothing) {
  const std::string dir = pltest::TestDir();
  const std::vector<std::string> files = MakeSequence(dir, "gone", "png", 3, "uint8");
  ASSERT_EQ(files.size(), 3u);
  const int row = AddRow(files.front());
  // With no current row, a change of current row cannot be what stops the job. That leaves the
  // relink below as the only cause.
  g_current_playlist_idx.store(-1);
  g_hide_viewport_glitch.store(true);
  StartSequenceThumbnailPreGeneration(0, row, 0, Shared(files));
  // Waits until the job is under way, so the path changes beneath it and not before it began.
  ASSERT_TRUE(WaitForLine(": " + files.front() + "_layer_0"));
  {
    std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
    // The row index stays valid but now stands for another clip; the job has to notice by
    // comparing paths, as the row number alone would still fit.
    g_playlist[size_t(row)].path = dir + "/relinked.png";
  }
  ASSERT_TRUE(WaitForLine("pre-generation stopped at frame 0/3 (clip moved on): " + files.front() + "_layer_0"));
  g_hide_viewport_glitch.store(false);
  EXPECT_TRUE(Collect(3).empty());
  EXPECT_FALSE(Marked(row));
}

}  // namespace

namespace {

TEST_F(StripPreGen, TheWatcherStartsRowsInOrderAndPassesOverOnesWithNoFrames) {
  const std::string dir = pltest::TestDir();
  std::vector<std::string> stills;
  // The stems carry the row numbers their files end up at; row 1 is left for the path without
  // files.
  for (const char* stem : {"w0", "w2", "w3"}) {
    const std::vector<std::string> f = MakeSequence(dir, stem, "png", 1, "uint8");
    ASSERT_EQ(f.size(), 1u);
    stills.push_back(f.front());
  }
  const int r0 = AddRow(stills[0]);
  const int r1 = AddRow(dir + "/nothing_here.0001.png");  // no files: passed over
  const int r2 = AddRow(stills[1]);
  const int r3 = AddRow(stills[2]);
  // A row with an empty path must not stop the watcher or count as a start either.
  AddRow("");
  g_current_playlist_idx.store(r0);
  std::thread watcher(&PlaylistPreGenerationWatcher);
  const auto until = Clock::now() + std::chrono::seconds(40);
  while (!(Marked(r0) && Marked(r2) && Marked(r3)) && Clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // The flag goes down before the wake. The other way round the watcher could wake, still find the
  // program running and go back to sleep, and the join would hang.
  g_application_running.store(false);
  WakePreGenerationWatcherForShutdown();
  watcher.join();
  // Back to the state SetUp made, as only the watcher was meant to see the shutdown.
  g_application_running.store(true);
  EXPECT_TRUE(Marked(r0));
  EXPECT_FALSE(Marked(r1));
  EXPECT_TRUE(Marked(r2));
  EXPECT_TRUE(Marked(r3));
  // Started one after the other, in row order.
  std::vector<std::string> order;
  {
    std::lock_guard<std::mutex> lock(g_lines_mut);
    // Lines are kept in the order they were logged, so the started lines give the order of the
    // starts.
    for (const auto& l : g_lines)
      if (l.find("pre-generation started for track A layer 0: ") != std::string::npos) order.push_back(l);
  }
  // Exactly three: neither the row without files nor the one with the empty path may log a start.
  ASSERT_EQ(order.size(), 3u);
  EXPECT_NE(order[0].find(stills[0]), std::string::npos);
  EXPECT_NE(order[1].find(stills[1]), std::string::npos);
  EXPECT_NE(order[2].find(stills[2]), std::string::npos);
}

}  // namespace

namespace {

std::string StepMovie(const std::string& dir, const std::string& name, int frames) {
  const std::string out = dir + "/" + name;
  // Uses the same steps as FrameColour, 20 + 23 * N for red and 220 - 17 * N for green, so the
  // colour of a decoded frame tells which one it is. FFV1 is lossless, so coding does not shift
  // the values.
  const std::string cmd = "ffmpeg -nostdin -v error -y -f lavfi -i color=c=black:s=320x180:r=24 -vf "
                          "\"format=rgb24,geq=r='20+23*N':g='220-17*N':b='60'\" -frames:v " +
                          std::to_string(frames) + " -c:v ffv1 -pix_fmt bgr0 '" + out + "'";
  // An empty string means ffmpeg failed; callers check for it before they use the path.
  return std::system(cmd.c_str()) == 0 ? out : std::string();
}

TEST_F(StripPreGen, AMovieRowGetsFramesOverTheWholeMovieAndIsMarked) {
  const std::string dir = pltest::TestDir();
  const std::string movie = StepMovie(dir, "eight.mkv", 8);
  ASSERT_FALSE(movie.empty());
  PlaylistItem r = pltest::Row(movie, true);
  r.thumbnail_space_resolved = true;
  int row = 0;
  {
    std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
    g_playlist.push_back(r);
    row = int(g_playlist.size()) - 1;
  }
  StartVideoThumbnailPreGeneration(row, 0, movie);
  StartVideoThumbnailPreGeneration(5, 0, movie);  // no such row: nothing
  const auto got = Collect(4);
  std::vector<int32_t> frames;
  for (const auto& [f, d] : got) frames.push_back(f);
  // Eight frames give 0, 3 and 6 and then the last one, 7, so the strip reaches the end of the
  // movie although the even steps would miss it.
  EXPECT_EQ(frames, (std::vector<int32_t>{0, 3, 6, 7}));
  PlaylistItem snapshot;
  ASSERT_TRUE(g_playlist.GetItemCopy(size_t(row), snapshot));
  for (const auto& [f, d] : got) {
    EXPECT_EQ(d->row, row);
    EXPECT_EQ(d->path, movie);
    EXPECT_EQ(d->raw_width, 160);
    // An eighth of 320 x 180 is 40 x 22 in whole pixels, the half row being dropped. Brought to
    // 160 wide, that is four times as large, so the height is 88 and not 90.
    EXPECT_EQ(d->raw_height, 88);  // decoded at an eighth: 40 x 22
    const Colour c = {float(20 + 23 * f) / 255.0f, float(220 - 17 * f) / 255.0f, 60.0f / 255.0f};
    const std::vector<uint8_t> want = Expected(c, snapshot);
    const uint8_t* mid = &d->pixels[(size_t(d->height / 2) * d->width + d->width / 2) * 4];
    for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(int(mid[ch]), int(want[size_t(ch)]), 3) << "frame " << f;
  }
  // The pictures arrive before the job is finished, so its end is awaited before the mark is read.
  const auto until = Clock::now() + std::chrono::seconds(20);
  while (StripJobsAlive() > 0 && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(Marked(row));
}

TEST_F(StripPreGen, AMovieThatCannotOpenOrWhoseRowMovedOnIsNotMarked) {
  const std::string dir = pltest::TestDir();
  const std::string movie = StepMovie(dir, "four.mkv", 4);
  ASSERT_FALSE(movie.empty());
  const int broken = AddRow(dir + "/broken.mov");
  // The file exists but holds plain text, so it is the opening of the movie that fails and not the
  // search for the file.
  pltest::WriteText(dir + "/broken.mov", "not a movie");
  const int relinked = AddRow(movie);
  StartVideoThumbnailPreGeneration(broken, 0, dir + "/broken.mov");
  StartVideoThumbnailPreGeneration(relinked, 0, movie);
  {
    std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
    g_playlist[size_t(relinked)].path = dir + "/another.mov";
  }
  const auto until = Clock::now() + std::chrono::seconds(20);
  while (StripJobsAlive() > 0 && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // A mark says that the layer's strip was made, so a job without a usable result must not set it.
  EXPECT_FALSE(Marked(broken));
  EXPECT_FALSE(Marked(relinked));
  std::lock_guard<std::mutex> lk(g_pregen_mut);
  EXPECT_EQ(g_generating_paths.count(movie), 0u);
  EXPECT_EQ(g_generating_paths.count(dir + "/broken.mov"), 0u);
}

}  // namespace

namespace {

TEST_F(StripPreGen, ARowWhoseColourSpaceIsResolvedDuringTheJobGetsItsStrip) {
  const std::string dir = pltest::TestDir();
  const std::vector<std::string> files = MakeSequence(dir, "late", "png", 3, "uint8");
  ASSERT_EQ(files.size(), 3u);
  int row = AddRow(files.front());
  {
    // As a row whose input space is still being detected.
    std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
    // AddRow made the row resolved; this takes it back before the job starts, so its first look at
    // the row finds the space still open.
    g_playlist[size_t(row)].thumbnail_space_resolved = false;
  }
  g_current_playlist_idx.store(row);
  const uint64_t reads0 = SequenceLogic::g_sequence_pregen_counters.from_disk.load();
  StartSequenceThumbnailPreGeneration(0, row, 0, Shared(files));
  // Frame 0 is read and held back again and again meanwhile.
  const auto held_until = Clock::now() + std::chrono::seconds(20);
  // Waits for three reads beyond the starting count, which shows that the job keeps trying instead
  // of ending or blocking on the first frame.
  while (SequenceLogic::g_sequence_pregen_counters.from_disk.load() - reads0 < 3 && Clock::now() < held_until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_GE(SequenceLogic::g_sequence_pregen_counters.from_disk.load() - reads0, 3u);
  std::shared_ptr<ThumbnailData> d;
  // The reads went on but no picture may have been queued: its colours would have been worked out
  // with an input space not yet settled.
  EXPECT_FALSE(thumbnail_queue.try_pop(d));
  {
    std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
    g_playlist[size_t(row)].thumbnail_space_resolved = true;
  }
  // Once the space is known the held job carries on by itself and delivers the full strip; nobody
  // has to start it again.
  EXPECT_EQ(Collect(3).size(), 3u);
  const auto until = Clock::now() + std::chrono::seconds(10);
  while (!Marked(row) && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(Marked(row));
}

}  // namespace

namespace {

TEST_F(StripPreGen, ARowGradedAnewWhileItsStripWasMadeIsAskedToRegrade) {
  const std::string dir = pltest::TestDir();
  const std::vector<std::string> files = MakeSequence(dir, "graded", "png", 2, "uint8");
  ASSERT_EQ(files.size(), 2u);
  const int same = AddRow(files.front());
  const int changed = AddRow(files.back());
  {
    std::lock_guard<std::mutex> lk(g_pregen_regrade_mut);
    // The set is global, and a request left from another test would spoil the exact comparison at
    // the end.
    g_pregen_regrade_requests.clear();
  }
  // Holds both jobs before their first picture, so the grade can change between taking the
  // snapshot and finishing the strip.
  g_hide_viewport_glitch.store(true);
  StartSequenceThumbnailPreGeneration(0, same, 0, Shared({files.front()}));
  StartSequenceThumbnailPreGeneration(0, changed, 0, Shared({files.back()}));
  // Logged once the job took its grade: the change below comes after it.
  ASSERT_TRUE(WaitForLine("/4): " + files.front() + "_layer_0"));
  ASSERT_TRUE(WaitForLine("/4): " + files.back() + "_layer_0"));
  {
    // Both jobs hold their snapshots; one row's grade changes under them.
    std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
    // Only this row's grade moves away from what its job took; the other row serves as the
    // control.
    g_playlist[size_t(changed)].grading.exposure = 1.5f;
  }
  g_hide_viewport_glitch.store(false);
  const auto until = Clock::now() + std::chrono::seconds(20);
  // Both rows are marked, the regraded one too: its strip is complete, only made with the older
  // grade. The jobs are then waited out so that a request made near their end is in the set.
  while ((!Marked(same) || !Marked(changed)) && Clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  while (StripJobsAlive() > 0 && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::lock_guard<std::mutex> lk(g_pregen_regrade_mut);
  // Only the row whose grade changed may ask for a regrade; a request for the other would repeat
  // work with the same result.
  EXPECT_EQ(g_pregen_regrade_requests, (std::set<int32_t>{changed}));
  g_pregen_regrade_requests.clear();
}

}  // namespace
