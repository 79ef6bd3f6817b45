// Timeline strips in the running player: an EXR sequence opened on track A
// gets a strip thumbnail for every frame, each in its own frame's colour as
// oiiotool reads the same file; a movie gets thumbnails spread over the whole
// movie, each the colour of its own frame as ffmpeg decodes it. Read through
// "dump-thumbnails".
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kW = 320;
constexpr int kH = 180;
constexpr int kSequenceFrames = 12;
constexpr int kMovieFrames = 30;

fs::path Root(const std::string& leaf) { return fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-strips" / leaf; }
// The EXR frames are scene-linear: the PNGs' sRGB codes taken to linear light.
fs::path FixtureDir() { return fs::path(VP_BINARY_DIR) / "test_fixtures" / "e2e_strips_linear"; }

std::string Q(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Frame n: a flat colour stepping in time, its number drawn as eight boxes
// along the bottom edge (bit 0 on the left). The boxes sit on a 10-pixel grid,
// so a tenth-size thumbnail keeps their share of the picture.
std::string CodedFilter() {
  std::string f = "format=rgb24,geq=r='20+17*N':g='235-13*N':b='40+5*N'";
  for (int i = 0; i < 8; ++i) {
    const std::string box = "drawbox=x=" + std::to_string(10 + 40 * i) + ":y=160:w=30:h=20";
    f += "," + box + ":color=black:t=fill," + box + ":color=white:t=fill:enable='eq(mod(floor(n/" +
         std::to_string(1 << i) + "),2),1)'";
  }
  return f;
}

bool Run(const std::string& cmd) { return std::system(cmd.c_str()) == 0; }

// Half-float EXR frames shot.0001.exr ... made from coded PNGs.
std::vector<fs::path> CodedExrSequence() {
  const fs::path dir = FixtureDir() / "exr";
  const e2e::FixtureLock fixture_lock(FixtureDir().string());
  std::vector<fs::path> files;
  for (int k = 0; k < kSequenceFrames; ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "shot.%04d.exr", k + 1);
    files.push_back(dir / name);
  }
  std::error_code ec;
  if (fs::exists(files.back(), ec)) return files;
  fs::create_directories(dir);
  const fs::path pngs = FixtureDir() / "exr_src";
  fs::create_directories(pngs);
  if (!Run("ffmpeg -nostdin -v error -y -f lavfi -i " + Q("color=c=black:s=320x180:r=24") + " -vf " + Q(CodedFilter()) +
           " -frames:v " + std::to_string(kSequenceFrames) + " " + Q((pngs / "f.%04d.png").string())))
    return {};
  for (int k = 0; k < kSequenceFrames; ++k) {
    char src[32];
    std::snprintf(src, sizeof src, "f.%04d.png", k + 1);
    const fs::path part = dir / (".part." + files[size_t(k)].filename().string());
    if (!Run("oiiotool " + Q((pngs / src).string()) + " --colorconvert sRGB linear -d half -o " + Q(part.string()) + " >/dev/null 2>&1"))
      return {};
    fs::rename(part, files[size_t(k)], ec);
  }
  return files;
}

std::string CodedMovie() {
  const fs::path out = FixtureDir() / "steps.mkv";
  const e2e::FixtureLock fixture_lock(FixtureDir().string());
  std::error_code ec;
  if (fs::exists(out, ec)) return out.string();
  fs::create_directories(FixtureDir());
  const fs::path tmp = FixtureDir() / ".part.steps.mkv";
  if (!Run("ffmpeg -nostdin -v error -y -f lavfi -i " + Q("color=c=black:s=320x180:r=24") + " -vf " +
           Q(CodedFilter()) + " -frames:v " + std::to_string(kMovieFrames) + " -c:v ffv1 -pix_fmt bgr0 " +
           Q(tmp.string())))
    return {};
  fs::rename(tmp, out, ec);
  return ec ? std::string() : out.string();
}

// The mean colour of an 8-bit RGB PPM, or {-1,...}.
std::vector<double> MeanOfPpm(const fs::path& ppm) {
  std::ifstream in(ppm, std::ios::binary);
  std::string magic;
  int w = 0, h = 0, max = 0;
  in >> magic >> w >> h >> max;
  in.get();
  if (magic != "P6" || w < 1 || h < 1) return {-1, -1, -1};
  std::vector<unsigned char> rgb(size_t(w) * h * 3);
  in.read(reinterpret_cast<char*>(rgb.data()), std::streamsize(rgb.size()));
  if (!in) return {-1, -1, -1};
  double s[3] = {0, 0, 0};
  for (size_t i = 0; i < rgb.size(); ++i) s[i % 3] += rgb[i];
  const double n = double(w) * h;
  return {s[0] / n, s[1] / n, s[2] / n};
}

// oiiotool's reduction of a frame to 8 bits, averaged.
std::vector<double> OiioMean(const fs::path& file) {
  const fs::path ppm = FixtureDir() / ("mean_" + file.filename().string() + ".ppm");
  // A linear EXR as an sRGB display shows it.
  const std::string to_display = file.extension() == ".exr" ? " --colorconvert linear sRGB" : "";
  if (!Run("oiiotool " + Q(file.string()) + " --ch R,G,B" + to_display + " -d uint8 -o " + Q(ppm.string()) +
           " >/dev/null 2>&1"))
    return {-1, -1, -1};
  return MeanOfPpm(ppm);
}

// ffmpeg's decode of movie frame n, averaged.
std::vector<double> FfmpegMean(const std::string& movie, int n) {
  const fs::path ppm = FixtureDir() / ("movie_frame_" + std::to_string(n) + ".ppm");
  if (!Run("ffmpeg -nostdin -v error -y -i " + Q(movie) + " -vf " + Q("select=eq(n\\," + std::to_string(n) + ")") +
           " -frames:v 1 -pix_fmt rgb24 " + Q(ppm.string())))
    return {-1, -1, -1};
  return MeanOfPpm(ppm);
}

double SecondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Dumps track A's strip until it holds `count` thumbnails, each `raw_width`
// wide when that is given (bounded).
nlohmann::json DumpUntil(e2e::Player& p, const std::string& sheet, int count, double seconds, int raw_width = 0) {
  const auto t0 = Clock::now();
  nlohmann::json r;
  auto all_raw_width = [&] {
    if (raw_width <= 0) return true;
    if (!r.contains("frames")) return false;
    for (const auto& f : r["frames"])
      if (f.value("raw_width", 0) != raw_width) return false;
    return true;
  };
  while (SecondsSince(t0) < seconds) {
    r = p.Request({{"cmd", "dump-thumbnails"}, {"output", sheet}});
    if (r.value("status", "") == "ok" && r.value("count", 0) >= count && all_raw_width()) return r;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return r;
}

std::vector<int> FramesOf(const nlohmann::json& dump) {
  std::vector<int> out;
  if (dump.contains("frames"))
    for (const auto& f : dump["frames"]) out.push_back(f.value("frame", -1));
  return out;
}

void ExpectMean(const nlohmann::json& entry, const std::vector<double>& want, double tolerance) {
  const nlohmann::json mean = entry["mean_rgb"];
  ASSERT_TRUE(mean.is_array() && mean.size() == 3) << entry.dump();
  for (int c = 0; c < 3; ++c)
    EXPECT_NEAR(mean[size_t(c)].get<double>(), want[size_t(c)], tolerance)
        << "frame " << entry.value("frame", -1) << " channel " << c << ": " << mean.dump();
}

}  // namespace

TEST(StripsE2E, SequenceAndMovieRowsGetTheirStripsInTheirFramesColours) {
  const std::vector<fs::path> exr = CodedExrSequence();
  const std::string movie = CodedMovie();
  ASSERT_EQ(exr.size(), size_t(kSequenceFrames)) << "fixtures could not be made with ffmpeg and oiiotool";
  ASSERT_FALSE(movie.empty());
  std::vector<std::vector<double>> seq_want, movie_want;
  for (const fs::path& f : exr) seq_want.push_back(OiioMean(f));
  for (int n = 0; n < kMovieFrames; ++n) movie_want.push_back(FfmpegMean(movie, n));
  // Neighbouring frames must look apart, or a thumbnail of the wrong frame would pass.
  for (int k = 1; k < kSequenceFrames; ++k) ASSERT_GT(seq_want[size_t(k)][0] - seq_want[size_t(k - 1)][0], 10.0);

  const fs::path root = Root("rows");
  fs::remove_all(root);
  e2e::Player p(root.string(), {exr.front().string(), movie});
  ASSERT_TRUE(p.Connect(20)) << p.Output();

  // The sequence on screen: one thumbnail per frame, at a tenth of its size
  // once its strip job has run (the view's own requests may fill the strip
  // at the 160-pixel size first; the job's pictures replace them).
  nlohmann::json r = DumpUntil(p, (root / "sequence.png").string(), kSequenceFrames, 60, kW / 10);
  ASSERT_EQ(r.value("status", ""), "ok") << r.dump();
  std::vector<int> want_frames;
  for (int k = 0; k < kSequenceFrames; ++k) want_frames.push_back(k);
  ASSERT_EQ(FramesOf(r), want_frames) << r.dump();
  EXPECT_EQ(r.value("missing_raw_pixels", -1), 0);
  for (int k = 0; k < kSequenceFrames; ++k) {
    EXPECT_EQ(r["frames"][size_t(k)].value("raw_width", 0), kW / 10);
    EXPECT_EQ(r["frames"][size_t(k)].value("raw_height", 0), kH / 10);
    ExpectMean(r["frames"][size_t(k)], seq_want[size_t(k)], 4.0);
  }
  EXPECT_TRUE(fs::exists(root / "sequence.png"));

  // The movie row: thumbnails from its first frame to its last.
  r = p.Request({{"cmd", "playlist-play"}, {"index", 1}});
  ASSERT_EQ(r.value("status", ""), "ok") << r.dump();
  const std::vector<int> movie_frames = {0, 3, 6, 9, 12, 15, 18, 21, 24, 27, 29};
  r = DumpUntil(p, (root / "movie.png").string(), int(movie_frames.size()), 60);
  ASSERT_EQ(r.value("status", ""), "ok") << r.dump();
  const std::vector<int> got = FramesOf(r);
  // The frame on screen may have made its own thumbnail beside the strip's.
  for (int f : movie_frames) EXPECT_NE(std::find(got.begin(), got.end(), f), got.end()) << "frame " << f << ": " << r.dump();
  for (const auto& entry : r["frames"]) {
    const int f = entry.value("frame", -1);
    ASSERT_TRUE(f >= 0 && f < kMovieFrames) << entry.dump();
    EXPECT_EQ(entry.value("raw_width", 0), 160);
    EXPECT_EQ(entry.value("raw_height", 0), 90);
    ExpectMean(entry, movie_want[size_t(f)], 5.0);
  }
  const std::string log = p.Log();
  EXPECT_NE(log.find("[Thumbs] pre-generation read"), std::string::npos);

  // The movie on track B: its own strip job visits every frame of it.
  r = p.Request({{"cmd", "set-track-b"}, {"path", movie}});
  ASSERT_EQ(r.value("status", ""), "ok") << r.dump();
  const auto t0 = Clock::now();
  do {
    r = p.Request({{"cmd", "dump-thumbnails"}, {"track", "B"}, {"output", (root / "track_b.png").string()}});
    if (r.value("status", "") == "ok" && r.value("count", 0) >= kMovieFrames) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  } while (SecondsSince(t0) < 60);
  ASSERT_EQ(r.value("status", ""), "ok") << r.dump();
  ASSERT_EQ(r.value("count", 0), kMovieFrames) << r.dump();
  for (const auto& entry : r["frames"]) {
    const int f = entry.value("frame", -1);
    ASSERT_TRUE(f >= 0 && f < kMovieFrames) << entry.dump();
    ExpectMean(entry, movie_want[size_t(f)], 5.0);
  }
  EXPECT_TRUE(fs::exists(root / "track_b.png"));
  // Emptying B lets its strip go.
  EXPECT_EQ(p.Request({{"cmd", "clear-track-b"}})["cleared"], true);
  r = p.Request({{"cmd", "dump-thumbnails"}, {"track", "B"}, {"output", (root / "track_b_after.png").string()}});
  EXPECT_EQ(r.value("reason", ""), "no track-B thumbnails yet") << r.dump();
}

namespace {

std::string LongMovie() {
  const fs::path out = FixtureDir() / "long_steps.mkv";
  const e2e::FixtureLock fixture_lock(FixtureDir().string());
  std::error_code ec;
  if (fs::exists(out, ec)) return out.string();
  fs::create_directories(FixtureDir());
  const fs::path tmp = FixtureDir() / ".part.long_steps.mkv";
  if (!Run("ffmpeg -nostdin -v error -y -f lavfi -i " + Q("color=c=black:s=320x180:r=24") + " -vf " +
           Q("format=rgb24,geq=r='mod(N*3,255)':g='128':b='60'") + " -frames:v 240 -c:v ffv1 -pix_fmt bgr0 " +
           Q(tmp.string())))
    return {};
  fs::rename(tmp, out, ec);
  return ec ? std::string() : out.string();
}

nlohmann::json PlaybackOf(e2e::Player& p) {
  const nlohmann::json s = p.Request({{"cmd", "status"}});
  return s.contains("playback") ? s["playback"] : nlohmann::json::object();
}

}  // namespace

TEST(StripsE2E, TheWatcherStartsNoStripWhilePlayingAndOneOncePaused) {
  const std::vector<fs::path> exr = CodedExrSequence();
  const std::string movie = LongMovie();
  ASSERT_EQ(exr.size(), size_t(kSequenceFrames));
  ASSERT_FALSE(movie.empty());
  const fs::path root = Root("watcher");
  fs::remove_all(root);
  e2e::Player p(root.string(), {movie});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  ASSERT_EQ(p.Request({{"cmd", "play"}}).value("status", ""), "ok");
  const auto t0 = Clock::now();
  while (PlaybackOf(p).value("state", "") != "playing" && SecondsSince(t0) < 20)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_EQ(PlaybackOf(p).value("state", ""), "playing");
  // Added while playing: only the watcher would start its strip.
  ASSERT_EQ(p.Request({{"cmd", "playlist-add"}, {"path", exr.front().string()}}).value("status", ""), "ok");
  const std::string started = "pre-generation started for track A layer 0: " + exr.front().string();
  // Three seconds of the player's own playback span more than one of the watcher's two-second looks.
  const int from = PlaybackOf(p).value("currentFrame", 0);
  nlohmann::json pb;
  for (;;) {
    pb = PlaybackOf(p);
    if (pb.value("state", "") != "playing" || pb.value("currentFrame", 0) - from >= 72 || SecondsSince(t0) > 60) break;
    EXPECT_EQ(p.Log().find(started), std::string::npos) << "a strip started while playing";
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_EQ(pb.value("state", ""), "playing") << "playback ended before the watcher was seen to wait: " << pb.dump();
  ASSERT_GE(pb.value("currentFrame", 0) - from, 72);
  EXPECT_EQ(p.Log().find(started), std::string::npos) << "a strip started while playing";
  ASSERT_EQ(p.Request({{"cmd", "pause"}}).value("status", ""), "ok");
  const auto t1 = Clock::now();
  while (p.Log().find(started) == std::string::npos && SecondsSince(t1) < 20)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_NE(p.Log().find(started), std::string::npos) << "no strip started once paused";
}
