// The kevo GPU decode route in the running player: a .kvfx sequence coded with HTJ2K plays through
// the graphics card, the window shows what the processor route shows, and the switch going off
// hands the picture back to the processor.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kevo/player/kvfx_frame_writer.h"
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
  const fs::path dir = fs::path(VP_BINARY_DIR) / "test_fixtures" / "e2e_kevo_gpu";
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

json Route(e2e::Player& p) { return p.Request({{"cmd", "status"}})["gpu_decode"]; }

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
  ASSERT_EQ(p.Request({{"cmd", "open"}, {"path", first}})["status"], "ok");
  ASSERT_TRUE(e2e::ShowsFrameCode(p, 0, 30)) << p.Output();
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
