// The kevo GPU decode route in the running player: a .kvfx sequence coded with HTJ2K plays through
// the graphics card, the window shows what the processor route shows, and the switch going off
// hands the picture back to the processor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kevo/player/kvfx_frame_writer.h"
#include "menu_e2e_helpers.h"
#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr int kW = 336;  // 14 whole cells: the code reader samples by fourteenths
constexpr int kH = 240;
constexpr int kFrames = 40;

std::string Root(const std::string& leaf) {
  return (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e" / leaf).string();
}

// Frame n: flat blue with its number as twelve black or white boxes (bit 0 on the left), above a
// band of colour ramps that differ per frame, so wavelet detail reaches every code-block size.
std::vector<float> CodedFrame(int n) {
  std::vector<float> px(size_t(kW) * kH * 4);
  const int cell = kW / 14;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      float r = 0x20 / 255.f, g = 0x50 / 255.f, b = 0xa0 / 255.f;
      if (y < kH / 4) {
        r = float(x) / kW;
        g = float((x * 7 + y * 13 + n * 29) % 97) / 96.f;
        b = 0.3f + 0.6f * float(y) / (kH / 4);
      }
      const int i = x / cell - 1;
      if (i >= 0 && i < 12 && x % cell < cell - cell / 10 && y >= kH * 2 / 5 && y < kH * 2 / 5 + kH / 5) {
        const float v = (n >> i) & 1 ? 1.f : 0.f;
        r = g = b = v;
      }
      float* p = &px[(size_t(y) * kW + x) * 4];
      p[0] = r;
      p[1] = g;
      p[2] = b;
      p[3] = 1.f;
    }
  return px;
}

std::string Sequence() {
  // The frames hold display codes and say so (sRGB): an untagged kvfx is read
  // as scene-linear.
  const fs::path dir = fs::path(VP_BINARY_DIR) / "test_fixtures" / "e2e_kevo_gpu_srgb";
  const e2e::FixtureLock fixture_lock(dir.string());
  fs::create_directories(dir);
  for (int n = 0; n < kFrames; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "kg.%04d.kvfx", n);
    const fs::path out = dir / name;
    std::error_code ec;
    if (fs::exists(out, ec) && fs::file_size(out, ec) > 0) continue;
    const std::vector<float> px = CodedFrame(n);
    KvfxFrameWriter writer;
    KvfxWriteOptions options;
    options.profile = "htj2k";
    options.tileSize = 128;
    options.hasInputSpace = true;
    options.inputSpace = "sRGB";
    std::string error;
    const fs::path part = dir / (".part." + std::string(name));
    if (!writer.Begin(kW, kH, options, error) || !writer.AddLayer({"", px.data(), kW, kH}, error) ||
        !writer.Finish(part.string(), error))
      return {};
    fs::rename(part, out, ec);
    if (ec) return {};
  }
  return (dir / "kg.0000.kvfx").string();
}

std::uint64_t Count(const json& block, const char* key) {
  return block.is_object() && block.contains(key) ? block[key].get<std::uint64_t>() : 0;
}

struct Picture {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
};

void SavePpm(const Picture& p, const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << p.w << " " << p.h << "\n255\n";
  out.write(reinterpret_cast<const char*>(p.rgb.data()), std::streamsize(p.rgb.size()));
}

// The largest channel difference below the viewer's top band, whose decode-time line differs
// between two decodes by its nature.
int WorstDifference(const Picture& a, const Picture& b) {
  if (a.w != b.w || a.h != b.h || a.rgb.size() != b.rgb.size()) return 1000;
  int worst = 0;
  for (size_t i = size_t(a.w) * 3 * 24; i < a.rgb.size(); ++i)
    worst = std::max(worst, std::abs(int(a.rgb[i]) - int(b.rgb[i])));
  return worst;
}

}  // namespace

TEST(KevoGpuRoute, SequencePlaysThroughTheCardAndLooksAsTheProcessorsPicture) {
  const std::string first = Sequence();
  ASSERT_FALSE(first.empty()) << "the kvfx writer could not make the sequence";

  e2e::Player p(Root("kevo_gpu_route"), {});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  json r = p.Request({{"cmd", "set-gpu-decode"}});
  ASSERT_EQ(r["status"], "ok") << r.dump();
  EXPECT_EQ(r["gpu_decode"]["enabled"], false);
  EXPECT_EQ(r["gpu_decode"]["state"], "off");
  EXPECT_EQ(r["gpu_decode"]["summary"],
            "Off by default (still being measured on more graphics cards): the processor decodes .kvfx frames.");
  EXPECT_EQ(p.Request({{"cmd", "set-gpu-decode"}, {"value", 1}})["status"], "error");

  r = p.Request({{"cmd", "set-gpu-decode"}, {"value", true}});
  ASSERT_EQ(r["status"], "ok");
  EXPECT_EQ(r["gpu_decode"]["setting"], "user");
  r = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return s["gpu_decode"]["state"] == "ready"; }, 30);
  ASSERT_EQ(r["gpu_decode"]["state"], "ready") << r["gpu_decode"].dump();
  EXPECT_TRUE(r["gpu_decode"]["decoder_allocated"].get<bool>());

  // The clip's first decodes go to the processor (the first one records the clip's facts); the
  // frames after them are packed for the card.
  ASSERT_EQ(p.Request({{"cmd", "open"}, {"path", first}})["status"], "ok");
  ASSERT_TRUE(e2e::ShowsFrameCode(p, 0, 30)) << p.Output();
  ASSERT_EQ(p.Request({{"cmd", "seek"}, {"frame", 36}})["status"], "ok");
  ASSERT_TRUE(e2e::ShowsFrameCode(p, 36, 30));
  r = p.RequestUntil({{"cmd", "status"}},
                     [](const json& s) { return s["gpu_decode"]["clip"] == "gpu" && Count(s["gpu_decode"], "frames_gpu") > 0; },
                     30);
  const json on = r["gpu_decode"];
  ASSERT_EQ(on["clip"], "gpu") << on.dump();
  EXPECT_GT(Count(on, "frames_prepared"), 0u);
  EXPECT_EQ(Count(on, "fallbacks"), 0u);
  EXPECT_EQ(Count(on, "failed_codeblocks"), 0u);
  EXPECT_GT(Count(on, "vram_bytes"), 0u);
  EXPECT_EQ(on["summary"], "On: the graphics card decoded the picture on screen.");
  Picture card;
  ASSERT_TRUE(p.ReadViewer(card.w, card.h, card.rgb) && card.w > 0);
  ASSERT_EQ(e2e::FrameCodeOnScreen(card.rgb, card.w, card.h), 36);

  // Off: the processor decodes the same frames again and the window does not change.
  r = p.Request({{"cmd", "set-gpu-decode"}, {"value", false}});
  ASSERT_EQ(r["status"], "ok");
  r = p.RequestUntil({{"cmd", "status"}},
                     [](const json& s) {
                       return s["gpu_decode"]["state"] == "off" && !s["gpu_decode"]["decoder_allocated"].get<bool>();
                     },
                     30);
  ASSERT_EQ(r["gpu_decode"]["state"], "off") << r["gpu_decode"].dump();
  EXPECT_EQ(r["gpu_decode"]["summary"], "Off (your choice): the processor decodes .kvfx frames.");
  ASSERT_EQ(p.Request({{"cmd", "seek"}, {"frame", 6}})["status"], "ok");
  ASSERT_TRUE(e2e::ShowsFrameCode(p, 6, 30));
  // Opened again, the clip resumes where it was left.
  ASSERT_EQ(p.Request({{"cmd", "open"}, {"path", first}})["status"], "ok");
  ASSERT_TRUE(e2e::ShowsFrameCode(p, 6, 30)) << p.Output();
  ASSERT_EQ(p.Request({{"cmd", "seek"}, {"frame", 36}})["status"], "ok");
  ASSERT_TRUE(e2e::ShowsFrameCode(p, 36, 30));
  r = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return s["gpu_decode"]["clip"] == "cpu"; }, 30);
  EXPECT_EQ(r["gpu_decode"]["clip"], "cpu") << r["gpu_decode"].dump();
  Picture cpu;
  ASSERT_TRUE(p.ReadViewer(cpu.w, cpu.h, cpu.rgb) && cpu.w > 0);
  const int worst = WorstDifference(card, cpu);
  EXPECT_LE(worst, 1) << "the card's picture and the processor's differ (both kept beside the test's root)";
  if (worst > 1) {
    SavePpm(card, Root("kevo_gpu_route") + "/card.ppm");
    SavePpm(cpu, Root("kevo_gpu_route") + "/processor.ppm");
  }
  p.Request({{"cmd", "quit"}});
}

namespace {

// Opens the Color menu, clicks `item` in it and waits for the menu to close.
::testing::AssertionResult ClickColorMenuItem(e2e::Player& p, const std::string& item) {
  if (auto clicked = e2e::ClickMenuItem(p, "Color", item); !clicked) return clicked;
  json s =
      p.RequestUntil({{"cmd", "status"}}, [](const json& st) { return st["main_menu"].value("open", "") != "Color"; }, 10);
  if (s["main_menu"].value("open", "") == "Color") return ::testing::AssertionFailure() << "the menu stayed open";
  return ::testing::AssertionSuccess();
}

// What the processor-side readers report for the frame on screen: the pixel under the pointer
// (Scopes window's readout), the Curves window's histogram.
struct Readings {
  json pixel;
  json histogram;
};

// Waits for both readings of frame `code` at the pointer (x, y); the two routes must agree on it.
::testing::AssertionResult ReadAt(e2e::Player& p, int x, int y, int column, Readings& out) {
  if (!p.MovePointer(x, y)) return ::testing::AssertionFailure() << "pointer move failed";
  // Copies, not const references: a status of a busy frame may lack a block,
  // and a const lookup of a missing key aborts.
  json s = p.RequestUntil(
      {{"cmd", "status"}},
      [&](json st) {
        json px = st["scopes"]["readout"]["image_pixel"];
        // Both readers on frame 36 (the viewer may show a neighbour while it waits for it).
        return st["viewport"].value("frame_a", -1) == 36 && st["color_panel"]["curves"]["histogram_frame"] == 36 &&
               px.value("valid", false) && px["column"] == column &&
               st["color_panel"]["curves"]["histogram"].is_array() &&
               st["color_panel"]["curves"].value("histogram_samples", 0) > 0;
      },
      30);
  out.pixel = s["scopes"]["readout"]["image_pixel"];
  out.histogram = s["color_panel"]["curves"]["histogram"];
  if (!out.pixel.value("valid", false) || out.pixel["column"] != column ||
      !out.histogram.is_array()) {
    e2e::SaveWindowPpm(p, Root("kevo_gpu_readers") + "/no_readings.ppm");
    return ::testing::AssertionFailure() << "no readings at " << x << "," << y << ": " << s["scopes"]["readout"].dump() << " "
                                         << s["color_panel"]["curves"].dump() << " " << s["gpu_decode"].dump();
  }
  return ::testing::AssertionSuccess();
}

// Paused on frame 36, whatever the clicks on the menus reached meanwhile.
::testing::AssertionResult PausedOn36(e2e::Player& p) {
  if (p.Request({{"cmd", "pause"}})["status"] != "ok") return ::testing::AssertionFailure() << "pause refused";
  json r = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return s["playback"]["state"] == "paused"; }, 20);
  if (r["playback"]["state"] != "paused") return ::testing::AssertionFailure() << r["playback"].dump();
  if (p.Request({{"cmd", "seek"}, {"frame", 36}})["status"] != "ok") return ::testing::AssertionFailure() << "seek refused";
  r = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return s["viewport"].value("frame_a", -1) == 36; }, 30);
  if (r["viewport"].value("frame_a", -1) != 36) return ::testing::AssertionFailure() << r["viewport"].dump();
  return ::testing::AssertionSuccess();
}

}  // namespace

// The readers that work on the processor (pixel readout, curves histogram) see the same values
// for a frame the card decoded as for the processor's own decode, and frames the ring decoded
// reach the screen by a copy.
TEST(KevoGpuRoute, ReadersOfPackedFramesSeeTheProcessorsValuesAndTheRingCopiesThem) {
  const std::string first = Sequence();
  ASSERT_FALSE(first.empty()) << "the kvfx writer could not make the sequence";

  e2e::Player p(Root("kevo_gpu_readers"), {});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  ASSERT_EQ(p.Request({{"cmd", "set-gpu-decode"}, {"value", true}})["status"], "ok");
  json r = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return s["gpu_decode"]["state"] == "ready"; }, 30);
  ASSERT_EQ(r["gpu_decode"]["state"], "ready") << r["gpu_decode"].dump();
  ASSERT_EQ(p.Request({{"cmd", "open"}, {"path", first}})["status"], "ok");
  ASSERT_TRUE(e2e::ShowsFrameCode(p, 0, 30)) << p.Output();
  ASSERT_EQ(p.Request({{"cmd", "seek"}, {"frame", 36}})["status"], "ok");
  ASSERT_TRUE(e2e::ShowsFrameCode(p, 36, 30));
  r = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return s["gpu_decode"]["clip"] == "gpu"; }, 30);
  ASSERT_EQ(r["gpu_decode"]["clip"], "gpu") << r["gpu_decode"].dump();

  // The card's frames went into the VRAM ring; a frame the ring holds is shown by a copy.
  r = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return Count(s["gpu_decode"], "ring_frames") > 1; }, 30);
  ASSERT_GT(Count(r["gpu_decode"], "ring_frames"), 1u) << r["gpu_decode"].dump();
  const std::uint64_t copies = Count(r["gpu_decode"], "ring_copies");
  ASSERT_EQ(p.Request({{"cmd", "seek"}, {"frame", 37}})["status"], "ok");
  ASSERT_TRUE(e2e::ShowsFrameCode(p, 37, 30));
  r = p.RequestUntil({{"cmd", "status"}},
                     [&](const json& s) { return Count(s["gpu_decode"], "ring_copies") > copies; }, 30);
  EXPECT_GT(Count(r["gpu_decode"], "ring_copies"), copies) << r["gpu_decode"].dump();
  EXPECT_EQ(Count(r["gpu_decode"], "fallbacks"), 0u);
  ASSERT_EQ(p.Request({{"cmd", "seek"}, {"frame", 36}})["status"], "ok");
  ASSERT_TRUE(e2e::ShowsFrameCode(p, 36, 30));

  // The readers: the Scopes window reads the pixel under the pointer, the Curves window measures.
  ASSERT_EQ(p.Request({{"cmd", "scopes"}, {"open", true}, {"kind", "histogram"}}).value("status", ""), "ok");
  ASSERT_TRUE(ClickColorMenuItem(p, "Curves..."));
  r = p.RequestUntil({{"cmd", "status"}},
                     [](const json& s) { return s["viewport"]["picture_rect"].is_array() &&
                                                s["color_panel"]["curves"].value("window_open", false); },
                     20);
  ASSERT_TRUE(r["viewport"]["picture_rect"].is_array()) << r["viewport"].dump();
  const json pr = r["viewport"]["picture_rect"];
  // The centre of one pixel on the ramps at the top right, away from the Curves window (top left)
  // and the Scopes window (middle), so a rounding of the pointer position stays on it.
  const int column = 319, row = 28;
  const double u = (column + 0.5) / kW, v = (row + 0.5) / kH;
  const int x = int(std::lround(pr[0].get<double>() + u * pr[2].get<double>()));
  const int y = int(std::lround(pr[1].get<double>() + v * pr[3].get<double>()));
  ASSERT_TRUE(PausedOn36(p));
  Readings card;
  ASSERT_TRUE(ReadAt(p, x, y, column, card));
  r = p.Request({{"cmd", "status"}});
  ASSERT_EQ(r["gpu_decode"]["clip"], "gpu") << "the readings must be of the card's frame";
  EXPECT_GT(Count(r["gpu_decode"], "cpu_twins"), 0u) << r["gpu_decode"].dump();
  // The readout is of frame 36's pixel (the coding loses a little).
  const std::vector<float> want = CodedFrame(36);
  const int col = card.pixel["column"].get<int>();
  const float* w = &want[(size_t(row) * kW + size_t(col)) * 4];
  for (int k = 0; k < 3; ++k)
    EXPECT_NEAR(card.pixel["rgb"][k].get<double>(), w[k], 0.03) << "channel " << k << " " << card.pixel.dump() << " at "
                                                                << x << "," << y << " in " << pr.dump();

  // The processor's route: the same frame, the same pointer, the same values. The windows close
  // meanwhile, so that the frame code in the viewer can be read.
  ASSERT_EQ(p.Request({{"cmd", "scopes"}, {"open", false}}).value("status", ""), "ok");
  ASSERT_TRUE(ClickColorMenuItem(p, "Curves..."));
  r = p.RequestUntil({{"cmd", "status"}},
                     [](const json& s) { return !s["color_panel"]["curves"].value("window_open", true); }, 20);
  ASSERT_FALSE(r["color_panel"]["curves"].value("window_open", true));
  // Paused for the seeks below, whatever the clicks on the menu reached.
  ASSERT_TRUE(PausedOn36(p));
  ASSERT_EQ(p.Request({{"cmd", "set-gpu-decode"}, {"value", false}})["status"], "ok");
  r = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return s["gpu_decode"]["state"] == "off"; }, 30);
  ASSERT_EQ(p.Request({{"cmd", "seek"}, {"frame", 6}})["status"], "ok");
  if (!e2e::ShowsFrameCode(p, 6, 30)) {
    e2e::SaveWindowPpm(p, Root("kevo_gpu_readers") + "/no_frame_6.ppm");
    FAIL() << "frame 6 not shown: " << p.Request({{"cmd", "status"}})["gpu_decode"].dump();
  }
  ASSERT_EQ(p.Request({{"cmd", "seek"}, {"frame", 36}})["status"], "ok");
  ASSERT_TRUE(e2e::ShowsFrameCode(p, 36, 30));
  r = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return s["gpu_decode"]["clip"] == "cpu"; }, 30);
  ASSERT_EQ(r["gpu_decode"]["clip"], "cpu") << r["gpu_decode"].dump();
  ASSERT_EQ(p.Request({{"cmd", "scopes"}, {"open", true}, {"kind", "histogram"}}).value("status", ""), "ok");
  ASSERT_TRUE(ClickColorMenuItem(p, "Curves..."));
  // The viewer may have moved the picture meanwhile: the same pixel's place is asked again.
  r = p.RequestUntil({{"cmd", "status"}},
                     [](const json& s) { return s["viewport"]["picture_rect"].is_array() &&
                                                s["color_panel"]["curves"].value("window_open", false); },
                     20);
  ASSERT_TRUE(r["viewport"]["picture_rect"].is_array()) << r["viewport"].dump();
  const json pr2 = r["viewport"]["picture_rect"];
  const int x2 = int(std::lround(pr2[0].get<double>() + u * pr2[2].get<double>()));
  const int y2 = int(std::lround(pr2[1].get<double>() + v * pr2[3].get<double>()));
  ASSERT_TRUE(PausedOn36(p));
  Readings cpu;
  ASSERT_TRUE(ReadAt(p, x2, y2, column, cpu));
  ASSERT_EQ(cpu.pixel["column"], card.pixel["column"]);
  for (int k = 0; k < 3; ++k)
    EXPECT_FLOAT_EQ(cpu.pixel["rgb"][k].get<float>(), card.pixel["rgb"][k].get<float>())
        << "channel " << k << ": processor " << cpu.pixel.dump() << ", card " << card.pixel.dump();
  EXPECT_EQ(cpu.histogram, card.histogram);
  p.Request({{"cmd", "quit"}});
}
