// Everything a reviewer opens reaches the screen: the real player launched
// with an EXR sequence with a gap, a DPX sequence, a PNG still, a .kvfx
// frame, a .vpl playlist, an OTIO timeline and an EDL shows the right
// picture (its frame code, and a colour compared with oiiotool's decode of
// the same file), lists the expected rows and reports them in "status".
// Over automation, a malformed "load-playlist" leaves the playlist as it was,
// a bad "playlist-remove" index is an error, and a sequence that grows while
// it plays shows its new frames.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kevo/player/kvfx_frame_writer.h"
#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

constexpr int kW = 336;  // 14 whole cells: the code reader samples by fourteenths
constexpr int kH = 240;

std::string Root(const std::string& leaf) {
  return (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e" / leaf).string();
}

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

fs::path FixtureDir() {
  // The EXR and kvfx pictures hold the PNG's sRGB codes and say so in their
  // colour tag (a folder of its own: untagged ones read as scene-linear).
  const fs::path d = fs::path(VP_BINARY_DIR) / "test_fixtures" / "e2e_media_srgb";
  fs::create_directories(d);
  return d;
}

// The ffmpeg filter that draws frame number `n` as twelve black or white
// boxes on flat blue, as the harness's coded movie does.
std::string CodeFilter(int n) {
  const int cell = kW / 14;
  std::string boxes = "format=rgb24";
  for (int i = 0; i < 12; ++i) {
    boxes += ",drawbox=x=" + std::to_string(cell * (i + 1)) + ":y=" + std::to_string(kH * 2 / 5) +
             ":w=" + std::to_string(cell - cell / 10) + ":h=" + std::to_string(kH / 5) + ":t=fill:color=" +
             (((n >> i) & 1) ? "white" : "black");
  }
  return boxes;
}

// A coded 8-bit PNG of frame number `n`.
bool CodedPng(const fs::path& out, int n) {
  const std::string cmd = "ffmpeg -nostdin -v error -y -f lavfi -i " +
                          Quote("color=c=0x2050a0:s=" + std::to_string(kW) + "x" + std::to_string(kH)) + " -vf " +
                          Quote(CodeFilter(n)) + " -frames:v 1 -pix_fmt rgb24 " + Quote(out.string());
  return std::system(cmd.c_str()) == 0;
}

// A coded picture in any format oiiotool writes, `convert` naming its options.
bool CodedPicture(const fs::path& out, int n, const std::string& convert) {
  const e2e::FixtureLock fixture_lock(FixtureDir().string());
  std::error_code ec;
  if (fs::exists(out, ec)) return true;
  const fs::path png = FixtureDir() / (".src." + out.filename().string() + ".png");
  if (!CodedPng(png, n)) return false;
  const fs::path part = out.parent_path() / (".part." + out.filename().string());
  const std::string cmd = "oiiotool " + Quote(png.string()) + " " + convert + " -o " + Quote(part.string()) + " >/dev/null 2>&1";
  const bool ok = std::system(cmd.c_str()) == 0;
  fs::remove(png, ec);
  if (ok) fs::rename(part, out, ec);
  return ok && !ec;
}

// The RGB bytes of a picture as oiiotool decodes it (8 bits, the first
// three channels), or empty.
std::vector<unsigned char> OiioRgb(const fs::path& file) {
  const fs::path ppm = FixtureDir() / ("decoded_" + file.filename().string() + ".ppm");
  const std::string cmd = "oiiotool " + Quote(file.string()) + " --ch R,G,B -d uint8 -o " + Quote(ppm.string()) +
                          " >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) return {};
  std::ifstream in(ppm, std::ios::binary);
  std::string magic;
  int w = 0, h = 0, max = 0;
  in >> magic >> w >> h >> max;
  in.get();
  if (magic != "P6" || w != kW || h != kH) return {};
  std::vector<unsigned char> rgb(size_t(w) * h * 3);
  in.read(reinterpret_cast<char*>(rgb.data()), std::streamsize(rgb.size()));
  return in ? rgb : std::vector<unsigned char>();
}

e2e::Rgb At(const std::vector<unsigned char>& rgb, int width, int x, int y) {
  const unsigned char* p = &rgb[(size_t(y) * width + x) * 3];
  return {p[0], p[1], p[2]};
}

// The leftmost column of the picture on the window's middle row (its blue
// edge), or -1.
int PictureLeft(const std::vector<unsigned char>& rgb, int width, int height) {
  const int y = height / 2;
  for (int x = 0; x < width; ++x) {
    const e2e::Rgb c = At(rgb, width, x, y);
    if (c.b > 100 && c.b > c.r + 50) return x;
  }
  return -1;
}

// A kvfx frame of the coded picture, written by the project's own writer.
bool CodedKvfx(const fs::path& out, int n) {
  const e2e::FixtureLock fixture_lock(FixtureDir().string());
  std::error_code ec;
  if (fs::exists(out, ec)) return true;
  const fs::path png = FixtureDir() / (".src." + out.filename().string() + ".png");
  if (!CodedPng(png, n)) return false;
  const std::vector<unsigned char> rgb = OiioRgb(png);
  fs::remove(png, ec);
  if (rgb.empty()) return false;
  std::vector<float> rgba(size_t(kW) * kH * 4);
  for (size_t i = 0; i < size_t(kW) * kH; ++i) {
    for (int k = 0; k < 3; ++k) rgba[i * 4 + k] = rgb[i * 3 + k] / 255.0f;
    rgba[i * 4 + 3] = 1.0f;
  }
  KvfxFrameWriter writer;
  KvfxWriteOptions options;
  options.profile = "lossless";
  options.hasInputSpace = true;
  options.inputSpace = "sRGB";
  std::string error;
  if (!writer.Begin(kW, kH, options, error)) return false;
  if (!writer.AddLayer({"", rgba.data(), kW, kH}, error)) return false;
  return writer.Finish(out.string(), error);
}

struct Shown {
  int code = -1;
  e2e::Rgb background;
};

// Waits until the window shows frame code `code`; the blue background just
// inside the picture's left edge comes back with it.
::testing::AssertionResult ShowsCode(e2e::Player& p, int code, double seconds, Shown* shown = nullptr) {
  const auto t0 = Clock::now();
  int last = -1, w = 0, h = 0;
  std::vector<unsigned char> rgb;
  while (std::chrono::duration<double>(Clock::now() - t0).count() < seconds) {
    rgb.clear();
    if (p.ReadViewer(w, h, rgb) && w > 0 && h > 0) {
      last = e2e::FrameCodeOnScreen(rgb, w, h);
      if (last == code) {
        if (shown) {
          shown->code = last;
          const int left = PictureLeft(rgb, w, h);
          shown->background = At(rgb, w, std::min(w - 1, left + 4), h / 2);
        }
        return ::testing::AssertionSuccess();
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // What the window showed last, for the one who reads the failure.
  const fs::path shot = FixtureDir() / ("window_pid" + std::to_string(p.pid()) + ".ppm");
  if (w > 0 && h > 0 && rgb.size() >= size_t(w) * h * 3) {
    std::ofstream out(shot, std::ios::binary);
    out << "P6\n" << w << " " << h << "\n255\n";
    out.write(reinterpret_cast<const char*>(rgb.data()), std::streamsize(size_t(w) * h * 3));
  }
  return ::testing::AssertionFailure() << "the window shows code " << last << ", not " << code << " (window "
                                       << w << "x" << h << " kept in " << shot.string() << ")";
}

// The rows "status" reports, once it lists `rows` of them.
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

std::vector<std::string> RowPaths(const json& status) {
  std::vector<std::string> out;
  if (!status.contains("playlist") || !status["playlist"].is_array()) return out;
  for (const json& r : status["playlist"]) out.push_back(r.value("path", std::string()));
  return out;
}

struct Fixtures {
  fs::path dir;
  std::vector<fs::path> exr;  // frames 1, 2, 3, 5, 6 (4 is missing)
  std::vector<fs::path> dpx;  // frames 1001 to 1003
  fs::path png, kvfx, ga16;
  bool ok = false;
};

const Fixtures& Media() {
  static const Fixtures f = [] {
    Fixtures m;
    m.dir = FixtureDir();
    const e2e::FixtureLock fixture_lock(m.dir.string());
    bool ok = true;
    for (int n : {1, 2, 3, 5, 6}) {
      char name[32];
      std::snprintf(name, sizeof name, "shot.%04d.exr", n);
      m.exr.push_back(m.dir / name);
      ok = ok && CodedPicture(m.exr.back(), n, "-d half --attrib colorspace sRGB");
    }
    for (int n : {1001, 1002, 1003}) {
      m.dpx.push_back(m.dir / ("plate." + std::to_string(n) + ".dpx"));
      ok = ok && CodedPicture(m.dpx.back(), n, "-d uint16");
    }
    m.png = m.dir / "still.png";
    ok = ok && CodedPicture(m.png, 77, "");
    m.kvfx = m.dir / "frame.kvfx";
    ok = ok && CodedKvfx(m.kvfx, 300);
    m.ok = ok;
    return m;
  }();
  return f;
}

void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

struct LaunchCase {
  const char* name;
  std::function<std::string(const Fixtures&)> launch_file;  // what the command line names
  int code;                                                 // the code row `row` shows first
  fs::path compared;                                        // decoded by oiiotool
  std::vector<fs::path> rows;                               // the playlist's rows, in order
  int frames;                                               // track A's frame count
  int row;                                                  // the row on screen
};

class LaunchShows : public ::testing::TestWithParam<int> {};

std::vector<LaunchCase> LaunchCases() {
  const Fixtures& m = Media();
  std::vector<LaunchCase> cases;
  cases.push_back({"exr_sequence_with_gap", [](const Fixtures& f) { return f.exr.front().string(); }, 1, m.exr.front(),
                   {m.exr.front()}, 5, 0});
  cases.push_back({"dpx_sequence", [](const Fixtures& f) { return f.dpx.front().string(); }, 1001, m.dpx.front(),
                   {m.dpx.front()}, 3, 0});
  cases.push_back({"png_still", [](const Fixtures& f) { return f.png.string(); }, 77, m.png, {m.png}, 1, 0});
  cases.push_back({"kvfx_frame", [](const Fixtures& f) { return f.kvfx.string(); }, 300, m.png, {m.kvfx}, 1, 0});
  cases.push_back({"vpl_playlist",
                   [](const Fixtures& f) {
                     const fs::path vpl = f.dir / "review.vpl";
                     json doc = {{"playlist", json::array({{{"path", f.png.string()}}, {{"path", f.dpx.front().string()}}})},
                                 {"current_idx", 1}};
                     WriteText(vpl, doc.dump(2));
                     return vpl.string();
                   },
                   1001, m.dpx.front(), {m.png, m.dpx.front()}, 3, 1});
  cases.push_back({"otio_timeline",
                   [](const Fixtures& f) {
                     const fs::path otio = f.dir / "cut.otio";
                     auto clip = [](const fs::path& media, const char* name) {
                       return json{{"OTIO_SCHEMA", "Clip.2"},
                                   {"name", name},
                                   {"media_references",
                                    {{"DEFAULT_MEDIA",
                                      {{"OTIO_SCHEMA", "ExternalReference.1"}, {"target_url", "file://" + media.string()}}}}},
                                   {"active_media_reference_key", "DEFAULT_MEDIA"}};
                     };
                     json doc = {{"OTIO_SCHEMA", "Timeline.1"},
                                 {"name", "cut"},
                                 {"tracks",
                                  {{"OTIO_SCHEMA", "Stack.1"},
                                   {"children",
                                    json::array({{{"OTIO_SCHEMA", "Track.1"},
                                                  {"kind", "Video"},
                                                  {"children", json::array({clip(f.kvfx, "a"), clip(f.png, "b")})}}})}}}};
                     WriteText(otio, doc.dump(2));
                     return otio.string();
                   },
                   300, m.png, {m.kvfx, m.png}, 1, 0});
  cases.push_back({"edl",
                   [](const Fixtures& f) {
                     const fs::path edl = f.dir / "cut.edl";
                     WriteText(edl,
                               "TITLE: cut\nFCM: NON-DROP FRAME\n\n"
                               "001  AX       V     C        00:00:00:00 00:00:00:01 01:00:00:00 01:00:00:01\n"
                               "* FROM CLIP NAME: still.png\n\n"
                               "002  AX       V     C        00:00:00:00 00:00:00:01 01:00:00:01 01:00:00:02\n"
                               "* FROM CLIP NAME: frame.kvfx\n");
                     return edl.string();
                   },
                   77, m.png, {m.png, m.kvfx}, 1, 0});
  return cases;
}

TEST_P(LaunchShows, TheRightPictureRowsAndStatus) {
  const Fixtures& m = Media();
  ASSERT_TRUE(m.ok) << "fixtures could not be made with ffmpeg and oiiotool in " << m.dir;
  const LaunchCase c = LaunchCases()[size_t(GetParam())];
  SCOPED_TRACE(c.name);
  const std::string file = c.launch_file(m);
  e2e::Player p(Root(std::string("launch_") + c.name), {file});
  ASSERT_TRUE(p.Connect(20)) << p.Output();

  Shown shown;
  EXPECT_TRUE(ShowsCode(p, c.code, 20, &shown)) << p.Log();
  // The colour on screen is the colour oiiotool decodes from the same file.
  const std::vector<unsigned char> decoded = OiioRgb(c.compared);
  ASSERT_FALSE(decoded.empty());
  const e2e::Rgb want = At(decoded, kW, 4, kH / 2);
  EXPECT_TRUE(e2e::Near(shown.background, want, 10))
      << "window " << e2e::Text(shown.background) << ", oiiotool " << e2e::Text(want);

  const json s = StatusWithRows(p, c.rows.size(), 15);
  std::vector<std::string> want_rows;
  for (const fs::path& r : c.rows) want_rows.push_back(r.string());
  EXPECT_EQ(RowPaths(s), want_rows) << s.dump();
  ASSERT_TRUE(s.contains("playback"));
  EXPECT_EQ(s["playback"].value("currentPlaylistIdx", -2), c.row);
  EXPECT_EQ(s["playback"].value("out_point", -2), c.frames - 1);
}

INSTANTIATE_TEST_SUITE_P(Kinds, LaunchShows, ::testing::Range(0, 7), [](const ::testing::TestParamInfo<int>& i) {
  return std::string(LaunchCases()[size_t(i.param)].name);
});

// Every frame of the sequence with a gap plays in order: the missing number
// is skipped, not shown as a hole.
TEST(MediaOpenE2E, SequenceWithAGapSteps) {
  const Fixtures& m = Media();
  ASSERT_TRUE(m.ok);
  e2e::Player p(Root("gap_steps"), {m.exr.front().string()});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  ASSERT_TRUE(ShowsCode(p, 1, 20)) << p.Log();
  const int codes[] = {1, 2, 3, 5, 6};
  for (int frame = 4; frame >= 0; --frame) {
    EXPECT_EQ(p.Request({{"cmd", "seek"}, {"frame", frame}})["status"], "ok");
    EXPECT_TRUE(ShowsCode(p, codes[frame], 10)) << "frame " << frame;
  }
  // Played with the loop off, it runs through to its last frame and stops there.
  ASSERT_EQ(p.Request({{"cmd", "set-playlist-playback"}, {"loop_mode", 0}})["status"], "ok");
  EXPECT_EQ(p.Request({{"cmd", "play"}})["status"], "ok");
  EXPECT_TRUE(ShowsCode(p, 6, 20));
  const auto t0 = Clock::now();
  json playback;
  while (std::chrono::duration<double>(Clock::now() - t0).count() < 20) {
    playback = p.Request({{"cmd", "status"}})["playback"];
    if (playback.value("state", std::string()) == "paused") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(playback.value("state", std::string()), "paused") << playback.dump();
  EXPECT_EQ(playback.value("currentFrame", -1), 4);
}

// Over automation: "open" shows media, a malformed "load-playlist" leaves the
// playlist as it was and answers an error, a good one replaces it, and
// "playlist-remove" of an index that names no row answers an error.
TEST(MediaOpenE2E, OpenLoadPlaylistAndRemoveOverAutomation) {
  const Fixtures& m = Media();
  ASSERT_TRUE(m.ok);
  e2e::Player p(Root("automation_open"), {});
  ASSERT_TRUE(p.Connect(20)) << p.Output();

  json r = p.Request({{"cmd", "open"}, {"path", m.png.string()}});
  EXPECT_EQ(r["status"], "ok") << r.dump();
  EXPECT_EQ(r["playlist_idx"], 0);
  EXPECT_TRUE(ShowsCode(p, 77, 20)) << p.Log();
  r = p.Request({{"cmd", "load"}, {"path", (m.dir / "nothing_here.png").string()}});
  EXPECT_EQ(r["cmd"], "open");
  EXPECT_EQ(r["reason"], "file not found");
  r = p.Request({{"cmd", "playlist-add"}, {"path", m.dpx.front().string()}});
  EXPECT_EQ(r["index"], 1) << r.dump();

  struct Bad {
    const char* name;
    const char* text;
  };
  const Bad bad[] = {
      {"truncated.vpl", "{\"playlist\": [{\"path\": \"/x.png\"}"},
      {"not_json.vpl", "playlist: still.png\n"},
      {"no_rows.vpl", "{\"current_idx\": 0}"},
      {"broken.otio", "{\"OTIO_SCHEMA\": \"Timeline.1\", \"tracks\": ["},
      {"empty.edl", "TITLE: nothing\n"},
  };
  const std::vector<std::string> before = {m.png.string(), m.dpx.front().string()};
  ASSERT_EQ(RowPaths(StatusWithRows(p, 2, 15)), before);
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.name);
    const fs::path f = m.dir / b.name;
    WriteText(f, b.text);
    r = p.Request({{"cmd", "load-playlist"}, {"path", f.string()}});
    EXPECT_EQ(r["status"], "error") << r.dump();
    EXPECT_EQ(r["cmd"], "load-playlist");
    EXPECT_NE(r.value("reason", std::string()).find("the open playlist is left as it was"), std::string::npos)
        << r.dump();
    EXPECT_EQ(RowPaths(p.Request({{"cmd", "status"}})), before);
  }
  EXPECT_TRUE(ShowsCode(p, 77, 5));  // the picture stays too

  const fs::path good = m.dir / "automation.vpl";
  WriteText(good, json{{"playlist", json::array({{{"path", m.kvfx.string()}}})}, {"current_idx", 0}}.dump());
  r = p.Request({{"cmd", "load-playlist"}, {"path", good.string()}});
  EXPECT_EQ(r["status"], "ok") << r.dump();
  EXPECT_EQ(r["rows"], 1);
  EXPECT_TRUE(ShowsCode(p, 300, 20));
  EXPECT_EQ(RowPaths(StatusWithRows(p, 1, 15)), std::vector<std::string>{m.kvfx.string()});

  for (const json& index : {json(1), json(-1), json("0")}) {
    SCOPED_TRACE(index.dump());
    r = p.Request({{"cmd", "playlist-remove"}, {"index", index}});
    EXPECT_EQ(r["status"], "error") << r.dump();
  }
  EXPECT_EQ(p.Request({{"cmd", "playlist-move"}, {"from", 0}, {"to", 1}})["status"], "error");
  EXPECT_EQ(RowPaths(p.Request({{"cmd", "status"}})), std::vector<std::string>{m.kvfx.string()});
  EXPECT_EQ(p.Request({{"cmd", "playlist-remove"}, {"index", 0}})["status"], "ok");
}

// A render still writing frames: the frames that land while the sequence
// plays are shown, not left as empty placeholders.
TEST(MediaOpenE2E, AGrowingRenderShowsItsNewFrames) {
  const fs::path dir = fs::path(Root("growing_media"));
  fs::remove_all(dir);
  fs::create_directories(dir);
  auto frame = [&](int n) {
    char name[32];
    std::snprintf(name, sizeof name, "render.%04d.png", n);
    return dir / name;
  };
  for (int n = 1; n <= 3; ++n) ASSERT_TRUE(CodedPicture(frame(n), n, ""));
  e2e::Player p(Root("growing"), {frame(1).string()});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  ASSERT_TRUE(ShowsCode(p, 1, 20)) << p.Log();
  // Two more frames land, written aside and renamed in as a renderer does.
  for (int n = 4; n <= 5; ++n) ASSERT_TRUE(CodedPicture(frame(n), n, ""));
  const auto t0 = Clock::now();
  json s;
  while (std::chrono::duration<double>(Clock::now() - t0).count() < 20) {
    s = p.Request({{"cmd", "status"}});
    if (s["playback"].value("out_point", 0) == 4) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_EQ(s["playback"].value("out_point", 0), 4) << "the sequence did not grow: " << s["playback"].dump();
  for (int f : {3, 4}) {
    EXPECT_EQ(p.Request({{"cmd", "seek"}, {"frame", f}})["status"], "ok");
    EXPECT_TRUE(ShowsCode(p, f + 1, 10)) << "frame " << f;
  }
}

}  // namespace

namespace {

// The autosave file under a player's profile, or empty.
fs::path AutosaveUnder(const fs::path& home) {
  std::error_code ec;
  for (fs::recursive_directory_iterator it(home, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().filename() == "autosave.vpl") return it->path();
  return {};
}

std::vector<std::string> AutosaveRows(const fs::path& file) {
  std::vector<std::string> rows;
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  const json doc = json::parse(text.str(), nullptr, false);
  if (!doc.is_object() || !doc.contains("playlist") || !doc["playlist"].is_array()) return rows;
  for (const json& r : doc["playlist"]) rows.push_back(r.value("path", std::string()));
  return rows;
}

// The player killed while it writes its autosave comes back with the last
// autosaved playlist on the resume card, and "Reopen" brings its rows back.
TEST(MediaOpenE2E, KilledDuringAutosaveOffersTheLastAutosavedPlaylist) {
  const Fixtures& m = Media();
  ASSERT_TRUE(m.ok);
  const std::string home = Root("autosave_home");
  fs::remove_all(home);
  fs::create_directories(home);
  const std::vector<std::string> first = {m.png.string(), m.dpx.front().string()};
  fs::path autosave;
  {
    // Each autosave write is held 400 ms, so the kill lands while one is due.
    e2e::Player p(Root("autosave_run1"), home, {"VESTREL_TEST_PROBE_DELAY_MS=400"}, {m.png.string(), m.dpx.front().string()},
                  true);
    ASSERT_TRUE(p.Connect(20)) << p.Output();
    ASSERT_TRUE(ShowsCode(p, 77, 20)) << p.Log();
    const auto t0 = Clock::now();
    while (std::chrono::duration<double>(Clock::now() - t0).count() < 20) {
      autosave = AutosaveUnder(home);
      if (!autosave.empty() && AutosaveRows(autosave) == first) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(AutosaveRows(autosave), first) << "no autosave of the two rows under " << home;
    ASSERT_EQ(p.Request({{"cmd", "playlist-add"}, {"path", m.kvfx.string()}})["status"], "ok");
    p.Kill();
  }
  // Whatever the kill interrupted, the file on disk is a whole playlist.
  const std::vector<std::string> kept = AutosaveRows(autosave);
  ASSERT_GE(kept.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(kept.begin(), kept.begin() + 2), first);

  e2e::Player p(Root("autosave_run2"), home, {}, {}, true);
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  json card;
  const auto t0 = Clock::now();
  while (std::chrono::duration<double>(Clock::now() - t0).count() < 20) {
    card = p.Request({{"cmd", "status"}})["playback"].value("resume_card", json());
    if (card.is_object() && card["reopen_rect"].is_array()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(card.is_object() && card["up"] == true) << card.dump();
  EXPECT_EQ(card["title"], "Resume: still");
  EXPECT_EQ(card["detail"].get<std::string>().rfind(std::to_string(kept.size()) + " shots (still, plate.1001", 0), 0u)
      << card.dump();
  EXPECT_TRUE(RowPaths(p.Request({{"cmd", "status"}})).empty());

  // Enter takes the card's "Reopen".
  ASSERT_TRUE(p.PressKey(XK_Return));
  const json s = StatusWithRows(p, kept.size(), 20);
  EXPECT_EQ(RowPaths(s), kept);
  EXPECT_EQ(s["playback"]["resume_card"]["up"], false);
  EXPECT_TRUE(ShowsCode(p, 77, 20)) << p.Log();
  p.Request({{"cmd", "quit"}});
  EXPECT_EQ(p.WaitExit(30), 0);

  // A launch with a file replaces the playlist: the last one is kept aside
  // as the previous session first, not lost with the autosave.
  e2e::Player third(Root("autosave_run3"), home, {}, {m.kvfx.string()}, true);
  ASSERT_TRUE(third.Connect(20)) << third.Output();
  EXPECT_TRUE(ShowsCode(third, 300, 20));
  fs::path previous;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(home, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().filename() == "previous_session.vpl") previous = it->path();
  ASSERT_FALSE(previous.empty()) << third.Log();
  EXPECT_EQ(AutosaveRows(previous), kept);
}

}  // namespace

namespace {

// "drop" over automation takes the same road as files dropped on the window.
TEST(MediaOpenE2E, DropOverAutomation) {
  const Fixtures& m = Media();
  ASSERT_TRUE(m.ok);
  e2e::Player p(Root("automation_drop"), {});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  json r = p.Request({{"cmd", "drop"}});
  EXPECT_EQ(r["reason"], "missing 'paths'");
  r = p.Request({{"cmd", "drop"}, {"paths", {m.png.string()}}, {"at", "track_b"}});
  EXPECT_EQ(r["reason"], "'track_b' is not on screen");
  r = p.Request({{"cmd", "drop"}, {"paths", {(m.dir / "missing.png").string()}}});
  EXPECT_EQ(r["status"], "error");
  EXPECT_EQ(r["reason"], "This format is not supported in this build.");
  EXPECT_EQ(RowPaths(p.Request({{"cmd", "status"}})).size(), 0u);

  // Frames of one sequence and a still, dropped on the empty player: two rows.
  r = p.Request({{"cmd", "drop"}, {"paths", {m.exr[0].string(), m.exr[1].string(), m.png.string()}}, {"x", 10}, {"y", 20}});
  EXPECT_EQ(r["status"], "ok") << r.dump();
  EXPECT_EQ(r["target"], "default");
  EXPECT_EQ(r["x"], 10);
  const json s = StatusWithRows(p, 2, 15);
  EXPECT_EQ(RowPaths(s), (std::vector<std::string>{m.exr[0].string(), m.png.string()})) << s.dump();
  EXPECT_TRUE(ShowsCode(p, 1, 20));

  // Over rows, a drop asks; its default answer appends and the row on screen
  // stays as it is.
  r = p.Request({{"cmd", "drop"}, {"paths", {m.dpx.front().string()}}});
  EXPECT_EQ(r["status"], "ok") << r.dump();
  json three;
  const auto t0 = Clock::now();
  while (std::chrono::duration<double>(Clock::now() - t0).count() < 15) {
    p.PressKey(XK_Return);
    three = p.Request({{"cmd", "status"}});
    if (RowPaths(three).size() == 3) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(RowPaths(three), (std::vector<std::string>{m.exr[0].string(), m.png.string(), m.dpx.front().string()}))
      << three.dump();
  EXPECT_EQ(three["playback"].value("currentPlaylistIdx", -1), 0);
  EXPECT_TRUE(ShowsCode(p, 1, 10));
}

}  // namespace

namespace {

// A frame of a sequence already listed, handed over by a new launch, selects
// that row instead of adding one; a new file is added and shown.
TEST(MediaOpenE2E, HandedOverFramesSelectTheirSequencesRow) {
  const Fixtures& m = Media();
  ASSERT_TRUE(m.ok);
  const std::string home = Root("handoff_media_home");
  fs::remove_all(home);
  const e2e::ShortRuntimeDir run;
  ASSERT_FALSE(run.path().empty());
  // Handed-over files open paused here, so each shows its own first code
  // (by default they play at once).
  fs::create_directories(home + "/config/vestrel-review");
  std::ofstream(home + "/config/vestrel-review/session_config.json")
      << R"({"ui_level": "complete", "start_playback_on_open": false})" << "\n";
  const std::vector<std::string> env = {run.Env(),
                                        "VP_INSTANCE_NAME_SUFFIX=media" + std::to_string(::getpid())};
  e2e::Player first(Root("handoff_media_first"), home, env, {m.dpx.front().string()}, true);
  ASSERT_TRUE(first.Connect(30)) << first.Output();
  ASSERT_TRUE(ShowsCode(first, 1001, 20));
  {
    e2e::Player second(Root("handoff_media_second"), home, env, {m.png.string()}, false);
    EXPECT_EQ(second.WaitExit(30), 0) << second.Output();
  }
  EXPECT_TRUE(ShowsCode(first, 77, 20)) << first.Log() << first.Request({{"cmd", "status"}}).dump();
  {
    e2e::Player third(Root("handoff_media_third"), home, env, {m.dpx[2].string()}, false);
    EXPECT_EQ(third.WaitExit(30), 0) << third.Output();
  }
  EXPECT_TRUE(ShowsCode(first, 1001, 20));
  const json s = StatusWithRows(first, 2, 15);
  EXPECT_EQ(RowPaths(s), (std::vector<std::string>{m.dpx.front().string(), m.png.string()})) << s.dump();
  EXPECT_EQ(s["playback"].value("currentPlaylistIdx", -1), 0);
}

// By default a file handed over from the desktop plays at once.
TEST(MediaOpenE2E, AHandedOverFilePlaysAtOnceByDefault) {
  const Fixtures& m = Media();
  ASSERT_TRUE(m.ok);
  const std::string clip = e2e::FrameCodedClip("handoff_plays_336x192_96f.mp4", 336, 192, "24", 96);
  ASSERT_FALSE(clip.empty());
  const std::string home = Root("handoff_play_home");
  fs::remove_all(home);
  const e2e::ShortRuntimeDir run;
  ASSERT_FALSE(run.path().empty());
  // A profile that leaves the setting at its default (the harness's own
  // asks for a paused start).
  fs::create_directories(home + "/config/vestrel-review");
  std::ofstream(home + "/config/vestrel-review/session_config.json") << R"({"ui_level": "complete"})" << "\n";
  const std::vector<std::string> env = {run.Env(),
                                        "VP_INSTANCE_NAME_SUFFIX=play" + std::to_string(::getpid())};
  e2e::Player first(Root("handoff_play_first"), home, env, {m.png.string()}, true);
  ASSERT_TRUE(first.Connect(30)) << first.Output();
  ASSERT_TRUE(ShowsCode(first, 77, 20));
  {
    e2e::Player second(Root("handoff_play_second"), home, env, {clip}, false);
    EXPECT_EQ(second.WaitExit(30), 0) << second.Output();
  }
  const json s = first.RequestUntil(
      {{"cmd", "status"}},
      [](const json& st) {
        return st["playback"].value("currentPlaylistIdx", -1) == 1 && st["playback"].value("state", "") == "playing" &&
               st["playback"].value("currentFrame", -1) >= 3;
      },
      20);
  EXPECT_EQ(s["playback"].value("currentPlaylistIdx", -1), 1) << s["playback"].dump();
  EXPECT_EQ(s["playback"].value("state", ""), "playing") << s["playback"].dump() << "\n" << first.Log();
  EXPECT_GE(s["playback"].value("currentFrame", -1), 3) << s["playback"].dump();
  // The movie itself moves on screen, not only the playhead.
  int code = -1;
  const auto t0 = std::chrono::steady_clock::now();
  while (std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() < 20) {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    if (first.ReadViewer(w, h, rgb) && w > 0 && h > 0) code = e2e::FrameCodeOnScreen(rgb, w, h);
    if (code >= 3) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_GE(code, 3) << first.Log();
}

// A movie on the command line plays at start when the profile leaves the
// setting at its default, and stays paused on its first frame when the
// profile turns it off.
TEST(MediaOpenE2E, LaunchFilesPlayAtStartUnlessTheProfileSaysPaused) {
  const std::string clip = e2e::FrameCodedClip("launch_plays_336x192_96f.mp4", 336, 192, "24", 96);
  ASSERT_FALSE(clip.empty());
  struct Case {
    const char* name;
    const char* profile;
    bool plays;
  };
  const Case cases[] = {
      {"default", R"({"ui_level": "complete"})", true},
      {"on", R"({"ui_level": "complete", "start_playback_on_open": true})", true},
      {"off", R"({"ui_level": "complete", "start_playback_on_open": false})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string home = Root(std::string("launch_play_home_") + c.name);
    fs::remove_all(home);
    fs::create_directories(home + "/config/vestrel-review");
    std::ofstream(home + "/config/vestrel-review/session_config.json") << c.profile << "\n";
    e2e::Player p(Root(std::string("launch_play_run_") + c.name), home, {}, {clip}, true);
    ASSERT_TRUE(p.Connect(30)) << p.Output();
    if (c.plays) {
      const json s = p.RequestUntil(
          {{"cmd", "status"}},
          [](const json& st) {
            return st["playback"].value("state", "") == "playing" && st["playback"].value("currentFrame", 0) >= 3;
          },
          30);
      EXPECT_EQ(s["playback"].value("state", ""), "playing") << s["playback"].dump();
      EXPECT_GE(s["playback"].value("currentFrame", 0), 3) << s["playback"].dump();
      // The picture moves on too: a later frame's own code is on screen.
      int code = -1;
      const auto t0 = Clock::now();
      while (std::chrono::duration<double>(Clock::now() - t0).count() < 20) {
        int w = 0, h = 0;
        std::vector<unsigned char> rgb;
        if (p.ReadViewer(w, h, rgb) && w > 0 && h > 0) code = e2e::FrameCodeOnScreen(rgb, w, h);
        if (code >= 3) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      EXPECT_GE(code, 3);
      continue;
    }
    // Paused: the clip is up on frame 0, and it stays there while the
    // window keeps drawing.
    json s = p.RequestUntil({{"cmd", "status"}},
                            [](const json& st) { return st["playback"].value("out_point", -1) == 95; }, 30);
    ASSERT_EQ(s["playback"].value("out_point", -1), 95) << s["playback"].dump();
    EXPECT_TRUE(e2e::ShowsFrameCode(p, 0, 20));
    const long drawn = s["redraw"].value("frames", 0L);
    s = p.RequestUntil({{"cmd", "status"}},
                       [&](const json& st) { return st["redraw"].value("frames", 0L) >= drawn + 12; }, 30);
    EXPECT_GE(s["redraw"].value("frames", 0L), drawn + 12);
    EXPECT_NE(s["playback"].value("state", ""), "playing") << s["playback"].dump();
    EXPECT_EQ(s["playback"].value("currentFrame", -1), 0) << s["playback"].dump();
    EXPECT_TRUE(e2e::ShowsFrameCode(p, 0, 5));
  }
}

}  // namespace

namespace {

// Amber notice text somewhere in the window's top-left corner.
bool NoticeTextOnScreen(e2e::Player& p, double seconds) {
  const auto t0 = Clock::now();
  while (std::chrono::duration<double>(Clock::now() - t0).count() < seconds) {
    // The notice's card, where "status" says: its light text on the card.
    const json cards = p.Request({{"cmd", "status"}})["viewer_notices"].value("cards", json::array());
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    if (!cards.empty() && cards[0]["text_box"].is_object() && p.ReadWindow(w, h, rgb) && w > 100 && h > 100) {
      const json& t = cards[0]["text_box"];
      const int x0 = int(t["x"].get<double>()), y0 = int(t["y"].get<double>());
      const int x1 = std::min(w, int(x0 + t["w"].get<double>())), y1 = std::min(h, int(y0 + t["h"].get<double>()));
      int light = 0;
      for (int y = std::max(0, y0); y < y1; ++y)
        for (int x = std::max(0, x0); x < x1; ++x) {
          const e2e::Rgb c = At(rgb, w, x, y);
          if (c.r > 150 && c.g > 150 && c.b > 150) ++light;
        }
      if (light > 20) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// The first clip has no picture to hold: the viewer shows the switch
// background until its frame arrives. Opening the next row holds the
// picture on screen until the new clip shows; both say so once.
TEST(MediaOpenE2E, SwitchHoldsThePictureOrShowsTheBackground) {
  const Fixtures& m = Media();
  ASSERT_TRUE(m.ok);
  e2e::Player p(Root("switch_hold"), {m.png.string(), m.dpx.front().string()});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  ASSERT_TRUE(ShowsCode(p, 77, 20));
  auto held_lines = [&p] {
    std::vector<std::string> out;
    const std::string log = p.Log();
    for (size_t at = log.find("[Switch] picture held "); at != std::string::npos;
         at = log.find("[Switch] picture held ", at + 1))
      out.push_back(log.substr(at, log.find('\n', at) - at));
    return out;
  };
  auto counts = [](const std::string& line, long* held, long* background) {
    return std::sscanf(line.c_str(), "[Switch] picture held %*d ms over %ld presents, background on %ld presents", held,
                       background) == 2;
  };
  const auto t0 = Clock::now();
  while (held_lines().empty() && std::chrono::duration<double>(Clock::now() - t0).count() < 10)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::vector<std::string> lines = held_lines();
  ASSERT_EQ(lines.size(), 1u) << p.Log();
  long held = -1, background = -1;
  ASSERT_TRUE(counts(lines[0], &held, &background)) << lines[0];
  EXPECT_EQ(held, 0);
  EXPECT_GE(background, 1);

  ASSERT_EQ(p.Request({{"cmd", "playlist-play"}, {"index", 1}})["status"], "ok");
  ASSERT_TRUE(ShowsCode(p, 1001, 20));
  const auto t1 = Clock::now();
  while (held_lines().size() < 2 && std::chrono::duration<double>(Clock::now() - t1).count() < 10)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  lines = held_lines();
  ASSERT_EQ(lines.size(), 2u) << p.Log();
  ASSERT_TRUE(counts(lines[1], &held, &background)) << lines[1];
  EXPECT_GE(held, 1) << lines[1];
  EXPECT_EQ(background, 0) << lines[1];
}

// Playlist playback plays on into the next row: the switch at the end of a
// shot keeps playing instead of stopping on the next row's first frame.
TEST(MediaOpenE2E, PlaylistPlaybackPlaysOnIntoTheNextRow) {
  const std::string a = e2e::FrameCodedClip("rows_a_336x240_24f.mp4", kW, kH, "24", 24);
  const std::string b = e2e::FrameCodedClip("rows_b_336x240_72f.mp4", kW, kH, "24", 72);
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  e2e::Player p(Root("continuous_rows"), {a, b});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  ASSERT_TRUE(ShowsCode(p, 0, 20));
  ASSERT_EQ(p.Request({{"cmd", "set-playlist-playback"}, {"loop_mode", 0}, {"continuous", true}})["status"], "ok");
  ASSERT_EQ(p.Request({{"cmd", "play"}})["status"], "ok");
  json pb;
  bool on_next = false;
  const auto t0 = Clock::now();
  while (std::chrono::duration<double>(Clock::now() - t0).count() < 20) {
    pb = p.Request({{"cmd", "status"}})["playback"];
    if (pb.value("currentPlaylistIdx", -1) == 1 && pb.value("currentFrame", 0) >= 12) {
      on_next = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(on_next) << pb.dump();
  EXPECT_EQ(pb.value("state", ""), "playing") << pb.dump();
}

// Launch files that are not on disk are named on screen and in "status";
// the missing picture keeps its row, the missing playlist has nothing to add.
TEST(MediaOpenE2E, LaunchFilesNotOnDiskAreNamed) {
  const Fixtures& m = Media();
  ASSERT_TRUE(m.ok);
  const std::string gone = (m.dir / "gone" / "shot.0001.exr").string();
  const std::string gone_vpl = (m.dir / "gone" / "review.vpl").string();
  e2e::Player p(Root("launch_missing"), {gone, gone_vpl});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  const json s = StatusWithRows(p, 1, 15);
  EXPECT_EQ(RowPaths(s), std::vector<std::string>{gone}) << s.dump();
  json notices;
  const auto t0 = Clock::now();
  while (std::chrono::duration<double>(Clock::now() - t0).count() < 15) {
    notices = p.Request({{"cmd", "status"}}).value("viewer_notices", json());
    if (notices.is_object() && notices["notices"] == json::array({"media"})) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(notices.is_object()) << notices.dump();
  EXPECT_EQ(notices["notices"], json::array({"media"}));
  EXPECT_EQ(notices["count_text"], "1 notice");
  EXPECT_EQ(notices["skinned"], true);
  EXPECT_NE(p.Log().find("[Notice] File not found: " + gone + " (and 1 more)"), std::string::npos) << p.Log();
  EXPECT_TRUE(NoticeTextOnScreen(p, 10));
}

// Files that are there but hold nothing to show are named too: an empty one
// when it is added, one whose bytes no decoder reads when it is shown.
TEST(MediaOpenE2E, LaunchFilesThatCannotBeReadAreNamed) {
  const Fixtures& m = Media();
  ASSERT_TRUE(m.ok);
  const fs::path dir = m.dir / "unreadable";
  fs::create_directories(dir);
  { std::ofstream(dir / "noise.png", std::ios::binary) << std::string(200, '\x5a'); }
  { std::ofstream(dir / "empty.png", std::ios::binary); }
  e2e::Player p(Root("launch_unreadable"), {(dir / "noise.png").string(), (dir / "empty.png").string()});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  const std::vector<std::string> wanted = {
      "[Notice] This file is empty, there is nothing to show: empty.png",
      "[Notice] This file is not a picture or a movie Vestrel Review can read: noise.png"};
  const auto t0 = Clock::now();
  auto all_said = [&] {
    const std::string log = p.Log();
    for (const std::string& w : wanted)
      if (log.find(w) == std::string::npos) return false;
    return true;
  };
  while (!all_said() && std::chrono::duration<double>(Clock::now() - t0).count() < 15)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(all_said()) << p.Log();
  EXPECT_EQ(p.Request({{"cmd", "status"}})["viewer_notices"]["notices"], json::array({"media"}));
  EXPECT_TRUE(NoticeTextOnScreen(p, 10));
}

// After an update restart (its restore marker in the profile) the player
// quit with a playlist comes back with its rows, added one a pass under the
// "Restoring Session" card, and shows the row it was on.
TEST(MediaOpenE2E, UpdateRestartRestoresTheLastSessionRowByRow) {
  const Fixtures& m = Media();
  ASSERT_TRUE(m.ok);
  const std::string home = Root("restore_home");
  fs::remove_all(home);
  fs::create_directories(home);
  const std::vector<std::string> first = {m.png.string(), m.dpx.front().string(), m.kvfx.string(),
                                          m.exr.front().string()};
  fs::path autosave;
  {
    e2e::Player p(Root("restore_run1"), home, {}, first, true);
    ASSERT_TRUE(p.Connect(20)) << p.Output();
    ASSERT_TRUE(ShowsCode(p, 77, 20)) << p.Log();
    const auto t0 = Clock::now();
    while (std::chrono::duration<double>(Clock::now() - t0).count() < 20) {
      autosave = AutosaveUnder(home);
      if (!autosave.empty() && AutosaveRows(autosave) == first) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(AutosaveRows(autosave), first);
    p.Request({{"cmd", "quit"}});
    ASSERT_EQ(p.WaitExit(30), 0);
  }
  const fs::path updates = autosave.parent_path() / "updates";
  fs::create_directories(updates);
  {
    std::ofstream marker(updates / "restore_session.txt", std::ios::binary);
    marker << "restore_session=1 review_unsaved=0\n\n";
  }
  // Each add is held 500 ms, so the card stands long enough to be seen.
  e2e::Player p(Root("restore_run2"), home, {"VESTREL_TEST_PROBE_DELAY_MS=500"}, {}, true);
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  json seen;
  const auto t0 = Clock::now();
  while (std::chrono::duration<double>(Clock::now() - t0).count() < 20) {
    const json r = p.Request({{"cmd", "status"}})["playback"].value("session_restore", json());
    if (r.is_object() && r["restoring"] == true && r["rect"].is_array()) {
      seen = r;
      break;
    }
    if (r.is_object() && r["restoring"] == false && r["rows"] == first.size()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(seen.is_object()) << "the card was not seen while restoring\n" << p.Log();
  EXPECT_EQ(seen["rows"], first.size());
  EXPECT_LT(seen["fraction"].get<double>(), 1.0);
  EXPECT_EQ(seen["text"].get<std::string>().rfind("Restoring session", 0), 0u) << seen.dump();
  const json s = StatusWithRows(p, first.size(), 20);
  EXPECT_EQ(RowPaths(s), first);
  EXPECT_TRUE(ShowsCode(p, 77, 20)) << p.Log();
  const json done = p.Request({{"cmd", "status"}})["playback"]["session_restore"];
  EXPECT_EQ(done["restoring"], false);
  EXPECT_EQ(done["fraction"], 1.0);
  EXPECT_TRUE(done["rect"].is_null());
  EXPECT_EQ(p.Request({{"cmd", "status"}})["playback"]["resume_card"]["up"], false);
  EXPECT_FALSE(fs::exists(updates / "restore_session.txt"));
  EXPECT_NE(p.Log().find("[Update] reopened after the update"), std::string::npos);
  p.Request({{"cmd", "quit"}});
  EXPECT_EQ(p.WaitExit(30), 0);

  // The marker speaks for one start: the next one offers the card.
  e2e::Player again(Root("restore_run3"), home, {}, {}, true);
  ASSERT_TRUE(again.Connect(20)) << again.Output();
  json card;
  const auto t1 = Clock::now();
  while (std::chrono::duration<double>(Clock::now() - t1).count() < 15) {
    card = again.Request({{"cmd", "status"}})["playback"].value("resume_card", json());
    if (card.is_object() && card["up"] == true) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(card["up"], true) << card.dump();
  EXPECT_EQ(again.Request({{"cmd", "status"}})["playback"]["session_restore"]["restoring"], false);
}

}  // namespace
