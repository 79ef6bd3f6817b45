// Movies through the GPU YUV route in the running player: an H.264 4:2:0, a
// 10-bit HEVC and a ProRes 4:2:2 clip, each shown through the route (the
// card converts the planes) and then, with the route switched off, through
// the processor; the two pictures agree within one code per channel and the
// "gpu_yuv" status block tells which route the clip took.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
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

// A clip whose every frame shows its number as twelve black or white boxes on
// flat blue (as the harness's coded movie), encoded with `codec_args`
// (losslessly where the codec can: the test compares colour conversions, so
// codec noise in flat areas would only blur it).
std::string CodedClip(const std::string& name, const std::string& codec_args) {
  const fs::path dir = fs::path(VP_BINARY_DIR) / "test_fixtures" / "e2e_gpu_yuv";
  fs::create_directories(dir);
  const fs::path out = dir / name;
  std::error_code ec;
  if (fs::exists(out, ec) && fs::file_size(out, ec) > 0) return out.string();
  const int cell = kW / 14;
  std::string boxes = "format=yuv444p";
  for (int i = 0; i < 12; ++i) {
    const std::string box = "drawbox=x=" + std::to_string(cell * (i + 1)) + ":y=" + std::to_string(kH * 2 / 5) +
                            ":w=" + std::to_string(cell - cell / 10) + ":h=" + std::to_string(kH / 5);
    boxes += "," + box + ":color=black:t=fill," + box + ":color=white:t=fill:enable='eq(mod(floor(n/" +
             std::to_string(1 << i) + "),2),1)'";
  }
  const fs::path tmp = dir / ("part-" + std::to_string(getpid()) + "-" + name);
  const std::string src = "color=c=0x2050a0:s=" + std::to_string(kW) + "x" + std::to_string(kH) + ":r=24";
  const std::string cmd = "ffmpeg -nostdin -v error -y -f lavfi -i " + Quote(src) + " -vf " + Quote(boxes) +
                          " -frames:v 24 " + codec_args + " " + Quote(tmp.string());
  if (std::system(cmd.c_str()) != 0) return {};
  fs::rename(tmp, out, ec);
  return ec ? std::string() : out.string();
}

json GpuYuv(e2e::Player& p) { return p.Request({{"cmd", "status"}})["gpu_yuv"]; }

std::uint64_t Count(const json& block, const char* key) {
  return block.is_object() && block.contains(key) ? block[key].get<std::uint64_t>() : 0;
}

struct Picture {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
};

bool ReadPicture(e2e::Player& p, Picture& out) { return p.ReadViewer(out.w, out.h, out.rgb) && out.w > 0; }

// The largest difference of a channel between two read-backs, over the
// pixels of flat areas: where both pictures are uniform over the pixel's
// neighbourhood of `r` pixels (two source pixels or more as the
// viewer magnifies). At a colour edge the two routes may place
// subsampled chroma differently (the card takes the nearest chroma column,
// the processor's scaler interpolates), which is not a colour difference;
// and clipped black hides the chroma noise of a compressed box in one of them.
int WorstFlatDifference(const Picture& a, const Picture& b, int r, int& flat_pixels, std::string& where) {
  flat_pixels = 0;
  if (a.w != b.w || a.h != b.h || a.rgb.size() != b.rgb.size()) return 1000;
  auto at = [&](const Picture& p, int x, int y, int c) { return int(p.rgb[(size_t(y) * p.w + x) * 3 + c]); };
  int worst = 0;
  for (int y = r; y + r < a.h; ++y) {
    for (int x = r; x + r < a.w; ++x) {
      bool flat = true;
      for (int dy = -r; dy <= r && flat; ++dy)
        for (int dx = -r; dx <= r && flat; ++dx)
          for (int c = 0; c < 3 && flat; ++c)
            flat = std::abs(at(b, x + dx, y + dy, c) - at(b, x, y, c)) <= 2 &&
                   std::abs(at(a, x + dx, y + dy, c) - at(a, x, y, c)) <= 2;
      if (!flat) continue;
      ++flat_pixels;
      for (int c = 0; c < 3; ++c) {
        const int d = std::abs(at(a, x, y, c) - at(b, x, y, c));
        if (d > worst) {
          worst = d;
          where = "(" + std::to_string(x) + ", " + std::to_string(y) + "): card " + std::to_string(at(a, x, y, 0)) +
                  " " + std::to_string(at(a, x, y, 1)) + " " + std::to_string(at(a, x, y, 2)) + ", processor " +
                  std::to_string(at(b, x, y, 0)) + " " + std::to_string(at(b, x, y, 1)) + " " +
                  std::to_string(at(b, x, y, 2));
        }
      }
    }
  }
  return worst;
}

struct ClipCase {
  const char* name;
  const char* file;
  const char* codec_args;
};

class GpuYuvRoute : public ::testing::TestWithParam<ClipCase> {};

}  // namespace

TEST_P(GpuYuvRoute, CardPictureEqualsTheProcessorsAndTheStatusTellsTheRoute) {
  const ClipCase& c = GetParam();
  const std::string clip = CodedClip(c.file, c.codec_args);
  ASSERT_FALSE(clip.empty()) << "ffmpeg could not make " << c.file;

  e2e::Player p(Root(std::string("gpu_yuv_") + c.name), {});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  json r = p.Request({{"cmd", "set-gpu-yuv"}});
  ASSERT_EQ(r["status"], "ok");
  EXPECT_EQ(r["gpu_yuv"]["enabled"], false);
  EXPECT_EQ(r["gpu_yuv"]["clip"], "cpu-rgb");
  EXPECT_EQ(r["gpu_yuv"]["clip_reason"], "the beta is off");
  EXPECT_EQ(r["gpu_yuv"]["summary"], "Off by default (still being measured on more graphics cards): the processor "
                                     "converts movie frames to RGB.");
  EXPECT_EQ(p.Request({{"cmd", "set-gpu-yuv"}, {"value", 1}})["status"], "error");

  // Switched on before the movie opens, so its frames are decoded as planes.
  r = p.Request({{"cmd", "set-gpu-yuv"}, {"value", true}});
  ASSERT_EQ(r["status"], "ok");
  EXPECT_EQ(r["gpu_yuv"]["setting"], "user");
  r = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return s["gpu_yuv"]["state"] == "ready"; }, 30);
  ASSERT_EQ(r["gpu_yuv"]["state"], "ready") << r["gpu_yuv"].dump();
  EXPECT_TRUE(r["gpu_yuv"]["converter_allocated"].get<bool>());

  ASSERT_EQ(p.Request({{"cmd", "open"}, {"path", clip}})["status"], "ok");
  ASSERT_TRUE(e2e::ShowsFrameCode(p, 0, 30)) << p.Output();
  // The first frame after arming comes as RGB; those after it as planes.
  const std::uint64_t gpu_before = Count(GpuYuv(p), "frames_gpu");
  ASSERT_EQ(p.Request({{"cmd", "seek"}, {"frame", 5}})["status"], "ok");
  ASSERT_TRUE(e2e::ShowsFrameCode(p, 5, 30));
  r = p.RequestUntil({{"cmd", "status"}},
                     [&](const json& s) {
                       return s["gpu_yuv"]["clip"] == "planes" && Count(s["gpu_yuv"], "frames_gpu") > gpu_before;
                     },
                     30);
  const json on = r["gpu_yuv"];
  ASSERT_EQ(on["clip"], "planes") << on.dump();
  EXPECT_GT(Count(on, "frames_planes"), 0u);
  EXPECT_GT(Count(on, "frames_gpu"), gpu_before);
  EXPECT_EQ(Count(on, "fallbacks"), 0u);
  EXPECT_EQ(on["summary"], "On: the graphics card converts the movie on screen to RGB.");
  EXPECT_FALSE(on.contains("clip_reason"));
  Picture card;
  ASSERT_TRUE(ReadPicture(p, card));
  ASSERT_EQ(e2e::FrameCodeOnScreen(card.rgb, card.w, card.h), 5);

  // Off: planes frames leave the RAM cache and come back as RGB.
  r = p.Request({{"cmd", "set-gpu-yuv"}, {"value", false}});
  ASSERT_EQ(r["status"], "ok");
  r = p.RequestUntil({{"cmd", "status"}},
                     [](const json& s) {
                       return s["gpu_yuv"]["state"] == "off" && !s["gpu_yuv"]["converter_allocated"].get<bool>();
                     },
                     30);
  const json off = r["gpu_yuv"];
  ASSERT_EQ(off["state"], "off") << off.dump();
  EXPECT_EQ(off["clip"], "cpu-rgb");
  EXPECT_EQ(off["clip_reason"], "the beta is off");
  EXPECT_EQ(off["summary"], "Off (your choice): the processor converts movie frames to RGB.");
  ASSERT_EQ(p.Request({{"cmd", "seek"}, {"frame", 6}})["status"], "ok");
  ASSERT_TRUE(e2e::ShowsFrameCode(p, 6, 30));
  // Frames decoded while the switch went off may still arrive as planes:
  // they are converted on the processor when shown and purged, so that they
  // come again as RGB. Frame 5 is shown until it comes as RGB.
  Picture cpu;
  bool plain = false;
  for (int attempt = 0; attempt < 5 && !plain; ++attempt) {
    const std::uint64_t late = Count(GpuYuv(p), "fallbacks");
    ASSERT_EQ(p.Request({{"cmd", "seek"}, {"frame", 12 + attempt}})["status"], "ok");
    ASSERT_TRUE(e2e::ShowsFrameCode(p, 12 + attempt, 30));
    const std::uint64_t before = Count(GpuYuv(p), "fallbacks");
    ASSERT_EQ(p.Request({{"cmd", "seek"}, {"frame", 5}})["status"], "ok");
    ASSERT_TRUE(e2e::ShowsFrameCode(p, 5, 30));
    ASSERT_TRUE(ReadPicture(p, cpu));
    plain = Count(GpuYuv(p), "fallbacks") == before;
    (void)late;
  }
  EXPECT_TRUE(plain) << "frame 5 kept coming as planes after the route was off";
  const json after = GpuYuv(p);
  EXPECT_EQ(Count(after, "frames_gpu"), Count(off, "frames_gpu"));
  EXPECT_EQ(after["state"], "off");
  int flat = 0;
  std::string where;
  const int radius = 2 * std::max(1, (card.w + kW - 1) / kW) + 1;
  EXPECT_LE(WorstFlatDifference(card, cpu, radius, flat, where), 1) << c.name << " at " << where;
  // Most of the picture is flat: blue ground and the insides of the boxes.
  EXPECT_GT(flat, card.w * card.h / 4) << c.name;
  if (HasFailure()) {
    e2e::SaveWindowPpm(p, Root(std::string("gpu_yuv_") + c.name) + "/window.ppm");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Clips, GpuYuvRoute,
    ::testing::Values(ClipCase{"h264_420", "h264_420_q0.mp4", "-c:v libx264 -preset veryfast -qp 0 -pix_fmt yuv420p -g 24"},
                      ClipCase{"hevc_10bit", "hevc_420_10_lossless.mp4",
                               "-c:v libx265 -preset ultrafast -x265-params log-level=error:lossless=1 "
                               "-pix_fmt yuv420p10le"},
                      ClipCase{"prores_422", "prores_422.mov", "-c:v prores_ks -profile:v 2 -pix_fmt yuv422p10le"}),
    [](const ::testing::TestParamInfo<ClipCase>& info) { return std::string(info.param.name); });

// The GPU ProRes route has no card decoder in this build: switched on, it
// ends "unavailable" and says why, and ProRes still plays on the processor.
TEST(GpuProResRouteE2E, EndsUnavailableAndTheProcessorPlays) {
  const std::string clip = CodedClip("prores_422.mov", "-c:v prores_ks -profile:v 2 -pix_fmt yuv422p10le");
  ASSERT_FALSE(clip.empty());
  e2e::Player p(Root("gpu_prores_route"), {clip});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  ASSERT_TRUE(e2e::ShowsFrameCode(p, 0, 30));
  json r = p.Request({{"cmd", "set-gpu-prores"}});
  ASSERT_EQ(r["status"], "ok");
  EXPECT_EQ(r["gpu_prores"]["enabled"], false);
  EXPECT_EQ(r["gpu_prores"]["clip"], "cpu");
  EXPECT_EQ(r["gpu_prores"]["clip_reason"], "the beta is off");
  EXPECT_FALSE(r["gpu_prores"].contains("device"));
  EXPECT_EQ(r["gpu_prores"]["vulkan_devices_created"], 0);
  ASSERT_EQ(p.Request({{"cmd", "set-gpu-prores"}, {"value", true}})["status"], "ok");
  r = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return s["gpu_prores"]["state"] == "unavailable"; }, 30);
  ASSERT_EQ(r["gpu_prores"]["state"], "unavailable") << r["gpu_prores"].dump();
  EXPECT_EQ(r["gpu_prores"]["reason"], "this build has no Vulkan support");
  EXPECT_EQ(r["gpu_prores"]["engine_allocated"], false);
  ASSERT_EQ(p.Request({{"cmd", "seek"}, {"frame", 7}})["status"], "ok");
  EXPECT_TRUE(e2e::ShowsFrameCode(p, 7, 30));
  EXPECT_NE(p.Log().find("[GPU ProRes] unavailable: this build has no Vulkan support"), std::string::npos);
}

namespace {

json SavedConfigOf(const std::string& home) {
  std::ifstream in(fs::path(home) / "config" / "vestrel-review" / "session_config.json", std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return json::parse(s.str(), nullptr, false);
}

}  // namespace

// The betas a user switched on come back on after a restart, counted as the
// user's choice; the ones left alone stay defaults.
TEST(GpuBetasE2E, SwitchedRoutesHoldAfterARestart) {
  const std::string home = Root("gpu_betas_home");
  fs::remove_all(home);
  fs::create_directories(home);
  {
    e2e::Player p(Root("gpu_betas_first"), home, {}, {}, true);
    ASSERT_TRUE(p.Connect(30)) << p.Output();
    json s = p.Request({{"cmd", "status"}});
    ASSERT_EQ(s["gpu_yuv"]["enabled"], false) << s["gpu_yuv"].dump();
    EXPECT_EQ(s["gpu_yuv"]["setting"], "default");
    ASSERT_EQ(p.Request({{"cmd", "set-gpu-yuv"}, {"value", true}})["status"], "ok");
    ASSERT_EQ(p.Request({{"cmd", "set-gpu-prores"}, {"value", true}})["status"], "ok");
    EXPECT_EQ(p.Request({{"cmd", "quit"}}).value("status", ""), "ok");
    EXPECT_EQ(p.WaitExit(30), 0) << p.Output();
  }
  const json saved = SavedConfigOf(home);
  ASSERT_TRUE(saved.is_object());
  EXPECT_EQ(saved.value("gpu_yuv_upload", false), true) << saved.dump();
  EXPECT_EQ(saved.value("gpu_yuv_upload_chosen", false), true);
  EXPECT_EQ(saved.value("gpu_video_decode_chosen", true), false);
  EXPECT_EQ(saved.value("gpu_prores_decode", false), true);
  {
    const std::string clip = CodedClip("h264_420_q0.mp4", "-c:v libx264 -preset veryfast -qp 0 -pix_fmt yuv420p -g 24");
    ASSERT_FALSE(clip.empty());
    e2e::Player p(Root("gpu_betas_second"), home, {}, {clip}, true);
    ASSERT_TRUE(p.Connect(30)) << p.Output();
    ASSERT_TRUE(e2e::ShowsFrameCode(p, 0, 30));
    const json s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
      return st["gpu_yuv"].value("clip", "") == "planes";
    }, 30);
    EXPECT_EQ(s["gpu_yuv"]["enabled"], true) << s["gpu_yuv"].dump();
    EXPECT_EQ(s["gpu_yuv"]["setting"], "user");
    EXPECT_EQ(s["gpu_yuv"]["clip"], "planes");
    EXPECT_EQ(s["gpu_prores"]["enabled"], true);
    EXPECT_EQ(s["gpu_video_decode"]["setting"], "default");
    EXPECT_EQ(p.Request({{"cmd", "quit"}}).value("status", ""), "ok");
    EXPECT_EQ(p.WaitExit(30), 0) << p.Output();
  }
}
