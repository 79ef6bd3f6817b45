#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "media/ram_cache.h"
#include "playlist/playlist_manager.h"
#include "playlist/playlist_thumbnail_worker.h"
#include "playlist/thumbnail_pixels.h"

namespace {

namespace fs = std::filesystem;

fs::path FixtureDir() { return fs::path(VP_BINARY_DIR) / "test_fixtures" / "thumbnail_worker"; }

// Frame n of every fixture has red 6n (stills: file n of the sequence), so a
// picture says which frame it came from. PNG in the movie keeps it exact.
std::string CodedMovie() {
  fs::create_directories(FixtureDir());
  const fs::path out = FixtureDir() / "coded_red.mov";
  if (fs::exists(out)) return out.string();
  const fs::path tmp = FixtureDir() / ("coded_red.tmp" + std::to_string(::getpid()) + ".mov");
  const std::string cmd = "ffmpeg -nostdin -v error -y -f lavfi -i nullsrc=s=320x180:r=24,format=rgb24,"
                          "geq=r='6*N':g=40:b=200 -frames:v 41 -c:v png '" + tmp.string() + "'";
  if (std::system(cmd.c_str()) != 0) return {};
  fs::rename(tmp, out);
  return out.string();
}

std::string CodedSequenceFirst() {
  const fs::path dir = FixtureDir() / "seq7";
  const fs::path first = dir / "plate.0001.png";
  if (fs::exists(dir / "plate.0007.png")) return first.string();
  fs::create_directories(dir);
  const std::string cmd = "ffmpeg -nostdin -v error -y -f lavfi -i nullsrc=s=64x36:r=1,format=rgb24,"
                          "geq=r='6*(N+1)':g=100:b=200 -frames:v 7 '" + (dir / "plate.%04d.png").string() + "'";
  if (std::system(cmd.c_str()) != 0) return {};
  return first.string();
}

struct Harness {
  PlaylistManager store;
  std::vector<ThumbnailResult> results;
  bool playing = false;
  std::deque<ThumbnailRequest> deferred;
  PlaylistThumbnailEnv env;

  Harness() {
    ThumbnailRequest r;
    while (thumbnail_request_queue.try_dequeue(r)) {
    }
    env.store = &store;
    env.playing = [this] { return playing; };
    env.cache = [] { return nullptr; };
    env.push = [this](ThumbnailResult&& r) { results.push_back(std::move(r)); };
  }
  void AddRow(const std::string& path, bool video, int32_t duration) {
    PlaylistItem row;
    row.path = path;
    row.is_video = video;
    row.duration_frames = duration;
    row.thumbnail_space_resolved = true;
    store.push_back(row);
  }
  void Ask(int32_t row, const std::string& path) {
    ThumbnailRequest r;
    r.row = row;
    r.path = path;
    thumbnail_request_queue.enqueue(r);
  }
  // Runs turns until there is nothing left, at most `n`.
  void Run(int n = 20) {
    for (int i = 0; i < n && PlaylistThumbnailTurn(env, deferred); ++i) {
    }
  }
};

int RawRedByte(const ThumbnailResult& r) { return int(r.raw_pixels[0] * 255.0f + 0.5f); }

}  // namespace

TEST(PlaylistThumbnailWorker, MovieRowsShowTheirMiddleFrame) {
  const std::string movie = CodedMovie();
  ASSERT_FALSE(movie.empty()) << "ffmpeg could not make the fixture";
  struct Case {
    int32_t duration;
    int expect_frame;
  } cases[] = {{41, 20}, {1, 0}, {0, 20}, {10, 5}};
  for (const Case& c : cases) {
    Harness h;
    h.AddRow(movie, true, c.duration);
    h.Ask(0, movie);
    h.Run();
    ASSERT_EQ(h.results.size(), 1u) << "duration " << c.duration;
    const ThumbnailResult& r = h.results[0];
    EXPECT_EQ(r.row, 0);
    EXPECT_EQ(r.path, movie);
    // Decoded at one eighth (40 x 22), then 160 wide by the size rule.
    EXPECT_EQ(r.raw_width, 160);
    EXPECT_EQ(r.raw_height, 88);
    ASSERT_EQ(r.raw_pixels.size(), size_t(160) * 88 * 4);
    EXPECT_EQ(r.width, 160);
    EXPECT_EQ(r.height, 88);
    EXPECT_EQ(r.pixels.size(), size_t(160) * 88 * 4);
    EXPECT_NEAR(RawRedByte(r), 6 * c.expect_frame, 2) << "duration " << c.duration;
    EXPECT_FLOAT_EQ(r.raw_pixels[3], 1.0f);
  }
}

TEST(PlaylistThumbnailWorker, SequencesShowTheirMiddleFile) {
  const std::string first = CodedSequenceFirst();
  ASSERT_FALSE(first.empty());
  Harness h;
  h.AddRow(first, false, 7);
  h.Ask(0, first);
  h.Run();
  ASSERT_EQ(h.results.size(), 1u);
  const ThumbnailResult& r = h.results[0];
  EXPECT_EQ(r.raw_width, 160);
  EXPECT_GT(r.raw_height, 0);
  EXPECT_EQ(r.raw_pixels.size(), size_t(160) * r.raw_height * 4);
  // Position 3 of seven: the fourth file.
  EXPECT_NEAR(RawRedByte(r), 6 * 4, 1);
  // The card is the coloured raw picture: red below green below blue.
  EXPECT_LT(r.pixels[0], r.pixels[1]);
  EXPECT_LT(r.pixels[1], r.pixels[2]);
}

TEST(PlaylistThumbnailWorker, PlaybackDefersDecodingOnceThenServes) {
  const std::string movie = CodedMovie();
  ASSERT_FALSE(movie.empty());
  Harness h;
  h.AddRow(movie, true, 41);
  h.playing = true;
  h.Ask(0, movie);
  h.Ask(0, movie);
  h.Run(2);
  EXPECT_TRUE(h.results.empty());
  ASSERT_EQ(h.deferred.size(), 1u);
  h.Run(3);  // still playing: the deferred request waits again
  EXPECT_TRUE(h.results.empty());
  EXPECT_EQ(h.deferred.size(), 1u);
  h.playing = false;
  h.Run();
  EXPECT_TRUE(h.deferred.empty());
  ASSERT_EQ(h.results.size(), 1u);
  EXPECT_EQ(h.results[0].row, 0);
}

// Playback that starts while a movie's middle frame is being sought ends the
// decode there (a long group of pictures would otherwise keep decoding beside
// the playing clip); the request waits and is served once playback stops.
TEST(PlaylistThumbnailWorker, ADecodeGivesWayWhenPlaybackStarts) {
  const std::string movie = CodedMovie();
  ASSERT_FALSE(movie.empty());
  Harness h;
  h.AddRow(movie, true, 41);
  int asked = 0;
  // Paused when the turn begins, playing from the next look on.
  h.env.playing = [&] { return ++asked > 1 || h.playing; };
  h.Ask(0, movie);
  EXPECT_TRUE(PlaylistThumbnailTurn(h.env, h.deferred));
  EXPECT_GT(asked, 1) << "the decode never looked at the playing state";
  EXPECT_TRUE(h.results.empty());
  ASSERT_EQ(h.deferred.size(), 1u);
  h.env.playing = [&] { return h.playing; };
  h.Run();
  EXPECT_TRUE(h.deferred.empty());
  ASSERT_EQ(h.results.size(), 1u);
  EXPECT_NEAR(RawRedByte(h.results[0]), 6 * 20, 2);
}

TEST(PlaylistThumbnailWorker, EmptyPathsAndUnreadableFilesGiveNothing) {
  Harness h;
  h.AddRow("/no/such/file.mov", true, 10);
  h.AddRow("/no/such/file.0001.exr", false, 10);
  h.Ask(0, "");
  h.Ask(0, "/no/such/file.mov");
  h.Ask(1, "/no/such/file.0001.exr");
  h.Run();
  EXPECT_TRUE(h.results.empty());
  EXPECT_TRUE(h.deferred.empty());
  EXPECT_FALSE(PlaylistThumbnailTurn(h.env, h.deferred));
}

TEST(PlaylistThumbnailWorker, PopupEntriesAreUngradedInTheirOwnColourSpace) {
  const std::string first = CodedSequenceFirst();
  ASSERT_FALSE(first.empty());
  Harness h;
  // A row of the same file with a strong grade must not colour the entry.
  h.AddRow(first, false, 7);
  h.store[0].grading.exposure = 3.0f;
  h.Ask(-1 - 2, first);
  h.Ask(0, first);
  h.Run();
  ASSERT_EQ(h.results.size(), 2u);
  const ThumbnailResult& entry = h.results[0];
  const ThumbnailResult& row = h.results[1];
  EXPECT_EQ(entry.row, -3);
  EXPECT_EQ(row.row, 0);
  EXPECT_GT(row.pixels[2], entry.pixels[2] + 20);
  // The entry is exactly the ungraded colour step of its raw picture.
  int32_t w = entry.raw_width, hgt = entry.raw_height;
  PlaylistItem item;
  item.path = first;
  std::vector<uint8_t> expect;
  ASSERT_TRUE(ProcessThumbnailPixels(entry.raw_pixels, w, hgt, ThumbnailSourceForPathWithoutItem(first), item, expect));
  EXPECT_EQ(entry.pixels, expect);
}

namespace {

SharedFrame FrameInRam(const std::string& path, int32_t frame, int channels, uint8_t red, uint32_t gpu_tag = 0) {
  SharedFrame f = MakeFrame();
  f->id = FrameID(path, frame);
  f->state = FrameData::kComplete;
  f->width = 320;
  f->height = 180;
  f->has_alpha = channels == 4;
  f->gpu_tag = gpu_tag;
  f->pixels = std::make_shared<PixelBuffer>(size_t(320) * 180 * size_t(channels), 0);
  for (size_t i = 0; i < size_t(320) * 180; ++i) {
    (*f->pixels)[i * size_t(channels)] = red;
    if (channels == 4) (*f->pixels)[i * 4 + 3] = 255;
  }
  return f;
}

}  // namespace

TEST(PlaylistThumbnailWorker, FramesInTheRamCacheServeEvenWhilePlaying) {
  RAMCache cache(64ull << 20, nullptr);
  cache.put(FrameID("/nowhere/cached.mov", 50), FrameInRam("/nowhere/cached.mov", 50, 3, 77));
  cache.put(FrameID("/nowhere/still.0001.exr", 5), FrameInRam("/nowhere/still.0001.exr", 5, 4, 99));
  cache.put(FrameID("/nowhere/gpu.mov", 5), FrameInRam("/nowhere/gpu.mov", 5, 3, 10, GpuTag::kYuvPlanes));
  Harness h;
  h.env.cache = [&cache] { return &cache; };
  h.playing = true;
  h.AddRow("/nowhere/cached.mov", true, 100);
  h.AddRow("/nowhere/still.0001.exr", false, 10);
  h.AddRow("/nowhere/gpu.mov", true, 10);
  h.Ask(0, "/nowhere/cached.mov");
  h.Ask(1, "/nowhere/still.0001.exr");
  h.Ask(2, "/nowhere/gpu.mov");
  h.Run(3);
  ASSERT_EQ(h.results.size(), 2u);
  EXPECT_EQ(h.results[0].row, 0);
  EXPECT_EQ(RawRedByte(h.results[0]), 77);
  EXPECT_EQ(h.results[0].raw_height, 90);
  EXPECT_FLOAT_EQ(h.results[0].raw_pixels[3], 1.0f);
  EXPECT_EQ(h.results[1].row, 1);
  EXPECT_EQ(RawRedByte(h.results[1]), 99);
  // A frame in a GPU form is no picture for a thumbnail: it waits for decoding.
  ASSERT_EQ(h.deferred.size(), 1u);
  EXPECT_EQ(h.deferred[0].row, 2);
}
