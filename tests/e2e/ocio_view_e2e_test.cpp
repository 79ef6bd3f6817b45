// The OCIO configuration kept in the session configuration is in use from
// the start, and "set-ocio-view" changes the picture on screen exactly as
// OCIO's own ocioconvert turns the same EXR for each display and view.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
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

// Serves twice: as the fixture's file name in Config(), and as the exact text "status" must report
// under "ocio" "config", which is the bare name without its directory.
const char* const kStudio = "studio-config-v1.0.0_aces-v1.3_ocio-v2.1.ocio";

// Both tests share this directory, so each gives its home and run folders names of their own,
// while the patches file is common to the two.
fs::path Work() { return fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e" / "ocio_view"; }
std::string Config() { return (fs::path(VP_SOURCE_DIR) / "tests" / "fixtures" / "ocio" / kStudio).string(); }

// Four flat ACEScg patches side by side: mid grey, a warm red, a sky blue
// and a highlight above 1.
const float kPatches[4][3] = {{0.18f, 0.18f, 0.18f}, {0.8f, 0.2f, 0.05f}, {0.05f, 0.3f, 0.7f}, {1.5f, 1.0f, 0.5f}};

int Run(const std::string& command) { return std::system(command.c_str()); }

// Quotes one shell argument. Display and view names such as "sRGB - Display" hold spaces and would
// otherwise split into several arguments. The text must not hold a single quote itself, as nothing
// is escaped.
std::string Q(const std::string& s) { return "'" + s + "'"; }

// Builds the source picture once and returns its path. A file already there is reused as it is, so
// a change to kPatches shows only after the old file is removed.
std::string PatchesExr() {
  const fs::path out = Work() / "patches.exr";
  // Taken before the existence check and held until the return, so that checking and writing
  // happen under one lock.
  const e2e::FixtureLock fixture_lock(Work().string());
  if (fs::exists(out)) return out.string();
  fs::create_directories(Work());
  std::string cmd = "oiiotool";
  for (const auto& p : kPatches) {
    char part[128];
    // %g rounds to six significant digits, so 0.18f is written as 0.18 and not with the float's
    // trailing digits.
    std::snprintf(part, sizeof part, " --pattern constant:color=%g,%g,%g 80x80 3", p[0], p[1], p[2]);
    cmd += part;
  }
  // Four 80x80 tiles in one row give 320x80, the size OcioconvertPatches insists on. Half float
  // keeps the highlight's 1.5, which an integer format would clip.
  cmd += " --mosaic 4x1 -d half -o " + Q(out.string()) + " >/dev/null 2>&1";
  EXPECT_EQ(Run(cmd), 0) << cmd;
  return out.string();
}

// What ocioconvert makes of each patch for a display and view, as 8-bit codes.
std::vector<e2e::Rgb> OcioconvertPatches(const std::string& exr, const std::string& display, const std::string& view,
                                         const std::string& tag) {
  std::vector<e2e::Rgb> out;
  const std::string converted = (Work() / (tag + ".exr")).string();
  const std::string ppm = (Work() / (tag + ".ppm")).string();
  // The OCIO variable, set for the ocioconvert command alone, names the configuration. The view is
  // applied into an EXR first, and oiiotool then merely reduces that to 8 bits; && skips the
  // second step when the first fails.
  const std::string cmd = "OCIO=" + Q(Config()) + " ocioconvert --view " + Q(exr) + " ACEScg " + Q(converted) + " " +
                          Q(display) + " " + Q(view) + " >/dev/null 2>&1 && oiiotool " + Q(converted) +
                          " -d uint8 -o " + Q(ppm) + " >/dev/null 2>&1";
  if (Run(cmd) != 0) {
    ADD_FAILURE() << cmd;
    return out;
  }
  std::ifstream in(ppm, std::ios::binary);
  std::string magic;
  int w = 0, h = 0, max = 0;
  in >> magic >> w >> h >> max;
  // Drops the single whitespace byte that ends the PPM header. The >> reads leave it in the
  // stream, and without this every colour byte would be off by one.
  in.get();
  std::vector<unsigned char> px(size_t(w) * h * 3);
  in.read(reinterpret_cast<char*>(px.data()), std::streamsize(px.size()));
  // One check covers a missing file, a wrong header and too few pixel bytes, since each of them
  // leaves the stream failed or the sizes different. It must come before the fixed offsets below
  // are used.
  if (magic != "P6" || w != 320 || h != 80 || !in) {
    ADD_FAILURE() << "unreadable " << ppm;
    return out;
  }
  for (int c = 0; c < 4; ++c) {
    // The middle of patch c: row 40, column c * 80 + 40, three bytes a pixel. For c = 2 that is
    // column 200, so the offset is (40 * 320 + 200) * 3 = 39000.
    const unsigned char* q = &px[(size_t(40) * 320 + c * 80 + 40) * 3];
    out.push_back({q[0], q[1], q[2]});
  }
  return out;
}

// The four patches on screen, sampled at the middle of each quarter of the
// picture rectangle the viewport reports (panels sit beside the picture).
std::vector<e2e::Rgb> ScreenPatches(e2e::Player& p) {
  const nlohmann::json st = p.Request({{"cmd", "status"}});
  // value() throws on anything but an object, so each level is checked first and a partial reply
  // ends as an empty result, which the caller's polling simply tries again.
  const nlohmann::json vp = st.is_object() ? st.value("viewport", nlohmann::json()) : nlohmann::json();
  const nlohmann::json rect = vp.is_object() ? vp.value("picture_rect", nlohmann::json()) : nlohmann::json();
  if (!rect.is_array() || rect.size() != 4 || rect[2].get<double>() < 40) return {};
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  if (!p.ReadWindow(w, h, rgb) || w < 8 || h < 8) return {};
  std::vector<e2e::Rgb> out;
  // The rectangle is x, y, width, height. With x = 100 and width = 800 the samples fall at x =
  // 200, 400, 600 and 800, far from the patch borders where scaling could blend neighbours.
  const double y = rect[1].get<double>() + rect[3].get<double>() / 2;
  for (int c = 0; c < 4; ++c)
    out.push_back(p.WindowPixel(rgb, w, int(rect[0].get<double>() + rect[2].get<double>() * (c + 0.5) / 4), int(y)));
  return out;
}

// Two empty lists do not count as near, so a window that could not be read never passes for a
// match.
bool AllNear(const std::vector<e2e::Rgb>& a, const std::vector<e2e::Rgb>& b, int tolerance) {
  if (a.size() != b.size() || a.empty()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!e2e::Near(a[i], b[i], tolerance)) return false;
  return true;
}

std::string Text(const std::vector<e2e::Rgb>& v) {
  std::string s;
  for (const e2e::Rgb& c : v) s += e2e::Text(c) + " ";
  return s;
}

::testing::AssertionResult ScreenShows(e2e::Player& p, const std::vector<e2e::Rgb>& want, double seconds) {
  const auto t0 = Clock::now();
  std::vector<e2e::Rgb> seen;
  // Polls because the picture may reach the screen some time after the command is answered. The
  // last sample is kept for the failure text.
  while (std::chrono::duration<double>(Clock::now() - t0).count() < seconds) {
    seen = ScreenPatches(p);
    if (AllNear(seen, want, 2)) return ::testing::AssertionSuccess();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return ::testing::AssertionFailure() << "screen " << Text(seen) << "; ocioconvert " << Text(want);
}

TEST(OcioViewE2E, KeptConfigAndSetOcioViewMatchOcioconvert) {
  const std::string exr = PatchesExr();
  struct Pair {
    const char* display;
    const char* view;
  };
  // The second pair differs from the first in its display alone, the third in its view alone. The
  // first is also the one written to the session configuration below.
  const Pair pairs[] = {{"sRGB - Display", "ACES 1.0 - SDR Video"},
                        {"Rec.1886 Rec.709 - Display", "ACES 1.0 - SDR Video"},
                        {"sRGB - Display", "Un-tone-mapped"}};
  std::vector<std::vector<e2e::Rgb>> want;
  for (size_t i = 0; i < 3; ++i)
    want.push_back(OcioconvertPatches(exr, pairs[i].display, pairs[i].view, "want" + std::to_string(i)));
  // The helpers report failures without ending the test, so it is stopped here. An empty list
  // would otherwise pass the next assertion, as AllNear is false for it.
  ASSERT_FALSE(HasFailure());
  // The tone-mapped and the plain view must tell apart, or the test proves nothing.
  ASSERT_FALSE(AllNear(want[0], want[2], 2));

  const fs::path home = Work() / "home";
  // Removes what an earlier run left, so the settings read at start are exactly those written
  // below.
  fs::remove_all(home);
  fs::create_directories(home / "config" / "vestrel-review");
  {
    nlohmann::json cfg;
    cfg["start_playback_on_open"] = false;
    cfg["ocio_config"] = {{"source", "file"}, {"path", Config()}};
    cfg["ocio_view"] = {{"display", pairs[0].display}, {"view", pairs[0].view}};
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // player starts.
    std::ofstream(home / "config" / "vestrel-review" / "session_config.json") << cfg.dump();
  }
  e2e::Player p((Work() / "run").string(), home.string(), {}, {exr}, true);
  ASSERT_TRUE(p.Connect(30)) << p.Output();

  // The kept configuration loads at start and the kept view is the one shown.
  nlohmann::json st = p.RequestUntil(
      {{"cmd", "status"}}, [](const nlohmann::json& r) { return r.contains("ocio") && r["ocio"]["state"] == "loaded"; },
      30);
  ASSERT_EQ(st["ocio"]["state"], "loaded") << st.dump();
  EXPECT_EQ(st["ocio"]["config"], kStudio);
  EXPECT_EQ(st["ocio"]["display"], pairs[0].display);
  EXPECT_EQ(st["ocio"]["view"], pairs[0].view);
  EXPECT_EQ(st["ocio"]["error"], "");

  // The patches are ACEScg: the configuration's own space, found by its alias.
  nlohmann::json r = p.Request({{"cmd", "set-colorspace"}, {"value", "ACES - ACEScg"}});
  ASSERT_EQ(r["status"], "ok") << r.dump();
  // The reply gives the space's name in the configuration, not the alias that was sent. The choice
  // must precede the comparisons, because ocioconvert was told that its input is ACEScg.
  EXPECT_EQ(r["input_space_name"], "ACEScg");

  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(std::string(pairs[i].display) + " / " + pairs[i].view);
    r = p.Request({{"cmd", "set-ocio-view"}, {"display", pairs[i].display}, {"view", pairs[i].view}});
    ASSERT_EQ(r["status"], "ok") << r.dump();
    EXPECT_EQ(r["display"], pairs[i].display);
    EXPECT_EQ(r["view"], pairs[i].view);
    EXPECT_TRUE(ScreenShows(p, want[i], 20));
    st = p.RequestUntil(
        {{"cmd", "status"}}, [](const nlohmann::json& s) { return s["ocio"]["drawing"] == true; }, 10);
    EXPECT_EQ(st["ocio"]["drawing"], true) << st["ocio"].dump();
    EXPECT_EQ(st["ocio"]["view"], pairs[i].view);
  }

  // Refusals change nothing on screen.
  r = p.Request({{"cmd", "set-ocio-view"}, {"display", "sRGB - Display"}, {"view", "No Such View"}});
  EXPECT_EQ(r["status"], "error");
  EXPECT_EQ(r["reason"], "the OCIO config has no view \"No Such View\" of the display \"sRGB - Display\"");
  r = p.Request({{"cmd", "set-colorspace"}, {"value", "Not A Space"}});
  EXPECT_EQ(r["reason"],
            "unknown color space: neither a built-in input space nor a color space of the OCIO config in use");
  // The loop ended on the third pair, so its colours must still be showing after both refusals.
  EXPECT_TRUE(ScreenShows(p, want[2], 5));
}

// A kept configuration that is gone tells the user once, in the viewer and in
// "status", and the player goes on with its built-in colours.
TEST(OcioViewE2E, MissingKeptConfigIsANotice) {
  const std::string exr = PatchesExr();
  const fs::path home = Work() / "home_missing";
  fs::remove_all(home);
  fs::create_directories(home / "config" / "vestrel-review");
  // Nothing creates this folder or file, so loading has to fail.
  const std::string gone = (Work() / "gone" / "missing.ocio").string();
  std::ofstream(home / "config" / "vestrel-review" / "session_config.json")
      << nlohmann::json{{"start_playback_on_open", false}, {"ocio_config", {{"source", "file"}, {"path", gone}}}}.dump();
  e2e::Player p((Work() / "run_missing").string(), home.string(), {}, {exr}, true);
  ASSERT_TRUE(p.Connect(30)) << p.Output();
  nlohmann::json st = p.RequestUntil(
      {{"cmd", "status"}},
      [](const nlohmann::json& r) {
        // Waits for the error state and the notice together, so the assertions below do not run
        // between the two.
        return r.contains("ocio") && r["ocio"]["state"] == "error" && r.contains("viewer_notices") &&
               !r["viewer_notices"]["notices"].empty();
      },
      30);
  ASSERT_EQ(st["ocio"]["state"], "error") << st["ocio"].dump();
  EXPECT_NE(st["ocio"]["error"].get<std::string>(), "");
  EXPECT_EQ(st["ocio"]["config"], "");
  EXPECT_EQ(st["ocio"]["drawing"], false);
  // Compares the whole array, so a second notice or a repeated one fails the test too.
  EXPECT_EQ(st["viewer_notices"]["notices"], nlohmann::json::array({"media"})) << st["viewer_notices"].dump();
  const std::string log = p.Log();
  // The log line names the file without its folder, and the reason follows the colon; its wording
  // is left unchecked.
  EXPECT_NE(log.find("OCIO config not loaded: missing.ocio: "), std::string::npos) << log.substr(0, 4000);
  EXPECT_NE(log.find("-- built-in colors"), std::string::npos);
  // set-ocio-view has nothing to choose from.
  EXPECT_EQ(p.Request({{"cmd", "set-ocio-view"}, {"display", "sRGB - Display"}})["reason"], "no OCIO config in use");
}

}  // namespace
