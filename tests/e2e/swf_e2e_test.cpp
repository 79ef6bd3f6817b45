// Flash files in the real player: launched with a vector SWF, the player
// renders it through the exporter (a fake one written here, copying coded
// PNG frames where the real one writes them) and shows its first rendered
// frame; a SWF movie container opens as a movie; with no exporter anywhere
// the reviewer reads why, in the log and on screen.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "export/swf_test_files.h"
#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

constexpr int kW = 336;
constexpr int kH = 240;

std::string Root(const std::string& leaf) {
  const fs::path r = fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e" / leaf;
  fs::remove_all(r);
  fs::create_directories(r);
  return r.string();
}

struct SwfFixtures {
  fs::path dir;
  std::vector<fs::path> frames;  // coded 5, 6, 7: what the fake exporter writes
  fs::path vector_swf, movie_swf;
  bool ok = false;
};

// Coded frames cut from the harness's coded clip: PNGs of frames 5 to 7 for
// the exporter, and frames 20 on as a SWF movie container.
const SwfFixtures& Fixtures() {
  static const SwfFixtures f = [] {
    SwfFixtures m;
    m.dir = fs::path(VP_BINARY_DIR) / "test_fixtures" / "e2e_swf";
    const e2e::FixtureLock fixture_lock(m.dir.string());
    fs::create_directories(m.dir);
    const std::string clip = e2e::FrameCodedClip("swf_source_336x240.mp4", kW, kH, "12", 30);
    if (clip.empty()) return m;
    bool ok = true;
    for (int n : {5, 6, 7}) {
      const fs::path png = m.dir / ("coded" + std::to_string(n) + ".png");
      if (!fs::exists(png)) {
        const std::string cmd = "ffmpeg -nostdin -v error -y -i " + swftest::Quote(clip) + " -vf " +
                                swftest::Quote("select=eq(n\\," + std::to_string(n) + ")") +
                                " -frames:v 1 -pix_fmt rgb24 " + swftest::Quote(png.string());
        ok = ok && std::system(cmd.c_str()) == 0;
      }
      m.frames.push_back(png);
    }
    m.movie_swf = m.dir / "movie.swf";
    if (!fs::exists(m.movie_swf)) {
      const fs::path part = m.dir / "movie.part.swf";
      const std::string cmd = "ffmpeg -nostdin -v error -y -i " + swftest::Quote(clip) + " -vf " +
                              swftest::Quote("select=gte(n\\,20),setpts=N/FRAME_RATE/TB") +
                              " -q:v 2 -f swf " + swftest::Quote(part.string());
      ok = ok && std::system(cmd.c_str()) == 0;
      fs::rename(part, m.movie_swf);
    }
    m.vector_swf = m.dir / "intro.swf";
    swftest::WriteBytes(m.vector_swf, swftest::VectorSwf(3));
    m.ok = ok && fs::exists(m.movie_swf);
    return m;
  }();
  return f;
}

::testing::AssertionResult ShowsCode(e2e::Player& p, int code, double seconds) {
  const auto t0 = Clock::now();
  int last = -1;
  while (std::chrono::duration<double>(Clock::now() - t0).count() < seconds) {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    if (p.ReadViewer(w, h, rgb) && w > 0 && h > 0) {
      last = e2e::FrameCodeOnScreen(rgb, w, h);
      if (last == code) return ::testing::AssertionSuccess();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return ::testing::AssertionFailure() << "the window shows code " << last << ", not " << code;
}

json StatusWithRows(e2e::Player& p, size_t rows, double seconds) {
  const auto t0 = Clock::now();
  json s;
  while (std::chrono::duration<double>(Clock::now() - t0).count() < seconds) {
    s = p.Request({{"cmd", "status"}});
    if (s.contains("playlist") && s["playlist"].is_array() && s["playlist"].size() == rows) return s;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return s;
}

bool LogHas(e2e::Player& p, const std::string& text, double seconds) {
  const auto t0 = Clock::now();
  while (std::chrono::duration<double>(Clock::now() - t0).count() < seconds) {
    if (p.Log().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// Pixels of the notice's text colour anywhere in the window.
// The light text pixels of the first notice card, where "status" says it is.
int NoticePixels(e2e::Player& p) {
  const json cards = p.Request({{"cmd", "status"}})["viewer_notices"].value("cards", json::array());
  if (cards.empty() || !cards[0]["text_box"].is_object()) return 0;
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  if (!p.ReadWindow(w, h, rgb)) return -1;
  const json& t = cards[0]["text_box"];
  const int x0 = std::max(0, int(t["x"].get<double>())), y0 = std::max(0, int(t["y"].get<double>()));
  const int x1 = std::min(w, int(t["x"].get<double>() + t["w"].get<double>()));
  const int y1 = std::min(h, int(t["y"].get<double>() + t["h"].get<double>()));
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const e2e::Rgb c = p.WindowPixel(rgb, w, x, y);
      if (c.r > 150 && c.g > 150 && c.b > 150) ++n;
    }
  return n;
}

TEST(SwfSources, VectorFileShowsItsRenderedFramesAndAMovieContainerPlays) {
  const SwfFixtures& f = Fixtures();
  ASSERT_TRUE(f.ok) << "ffmpeg could not make the fixtures in " << f.dir;
  const std::string root = Root("swf_render");
  // Beside the player's folder, which the harness makes afresh.
  const fs::path tools = Root("swf_render_tools");
  const fs::path exporter = tools / "exporter";
  const fs::path runs = tools / "runs.txt";
  swftest::WriteFakeExporter(exporter, runs, f.frames);

  e2e::Player p(root, root, {"VESTREL_RUFFLE_EXPORTER=" + exporter.string()}, {f.vector_swf.string()}, true);
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  EXPECT_TRUE(ShowsCode(p, 5, 30)) << p.Log();

  const json s = StatusWithRows(p, 1, 15);
  ASSERT_EQ(s["playlist"].size(), 1u) << s.dump();
  const std::string row = s["playlist"][0].value("path", std::string());
  const std::string cache = root + "/config/vestrel-review/swf_cache/intro_";
  EXPECT_EQ(row.rfind(cache, 0), 0u) << row;
  EXPECT_EQ(row.substr(row.size() - std::string("/intro.0001.png").size()), "/intro.0001.png") << row;
  EXPECT_EQ(s["playback"].value("out_point", -2), 2) << s["playback"].dump();
  EXPECT_TRUE(LogHas(p, "[Notice] intro.swf: 3 Flash frames rendered", 5)) << p.Log();
  const auto logged = swftest::ExporterRuns(runs);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0][0], f.vector_swf.string());
  EXPECT_EQ(logged[0][1].rfind(cache, 0), 0u) << logged[0][1];
  EXPECT_EQ(logged[0][2], "--frames");
  EXPECT_EQ(logged[0][3], "3");

  // Opening it again finds its row; no second render runs.
  json r = p.Request({{"cmd", "open"}, {"path", f.vector_swf.string()}});
  EXPECT_EQ(r.value("status", ""), "ok") << r.dump();
  EXPECT_EQ(r.value("playlist_idx", -1), 0) << r.dump();

  // On track B it shows as its rendered frames too, from the same render.
  EXPECT_EQ(p.Request({{"cmd", "set-track-b"}, {"path", f.vector_swf.string()}})["status"], "ok");
  const json b = p.Request({{"cmd", "ram-info"}})["track_b"];
  EXPECT_EQ(b.value("kind", ""), "sequence") << b.dump();
  EXPECT_EQ(b.value("duration", 0), 3) << b.dump();
  EXPECT_EQ(b.value("path", std::string()), row) << b.dump();
  EXPECT_EQ(p.Request({{"cmd", "clear-track-b"}})["cleared"], true);

  // A movie container plays as a movie: no render, its own frames.
  r = p.Request({{"cmd", "open"}, {"path", f.movie_swf.string()}});
  EXPECT_EQ(r.value("status", ""), "ok") << r.dump();
  EXPECT_EQ(r.value("playlist_idx", -1), 1) << r.dump();
  EXPECT_TRUE(ShowsCode(p, 20, 20)) << p.Log();
  EXPECT_EQ(swftest::ExporterRuns(runs).size(), 1u);
}

TEST(SwfSources, WithoutAnExporterTheReviewerIsToldWhatIsMissing) {
  const SwfFixtures& f = Fixtures();
  ASSERT_TRUE(f.ok);
  const std::string root = Root("swf_no_exporter");
  e2e::Player p(root, {});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  EXPECT_EQ(NoticePixels(p), 0);
  const json r = p.Request({{"cmd", "open"}, {"path", f.vector_swf.string()}});
  EXPECT_EQ(r.value("status", ""), "error") << r.dump();
  EXPECT_EQ(r.value("reason", ""), "still rendering, no playlist item yet") << r.dump();
  EXPECT_TRUE(LogHas(p,
                     "[Notice] intro.swf: no Flash renderer: this SWF is vector animation, which FFmpeg cannot "
                     "draw. Install Ruffle's exporter (https://ruffle.rs",
                     20))
      << p.Log();
  // The notice is drawn over the viewer.
  const auto t0 = Clock::now();
  int pixels = 0;
  while (std::chrono::duration<double>(Clock::now() - t0).count() < 10 && (pixels = NoticePixels(p)) < 30)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_GE(pixels, 30);
  const json s = p.Request({{"cmd", "status"}});
  EXPECT_TRUE(s.contains("playlist") && s["playlist"].empty()) << s.dump();
  // Nothing was left marked as rendering: asking again tries again.
  const size_t before = p.Log().size();
  p.Request({{"cmd", "open"}, {"path", f.vector_swf.string()}});
  const auto t1 = Clock::now();
  bool again = false;
  while (!again && std::chrono::duration<double>(Clock::now() - t1).count() < 20) {
    again = p.Log().find("[Notice] intro.swf: no Flash renderer", before) != std::string::npos;
    if (!again) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(again) << p.Log().substr(before);
}

}  // namespace
