// The hardware video decode beta in the real player on a machine without a
// hardware decoder: switched on, it says why it cannot run, the processor
// decodes and the right frames reach the screen; switched off, the block
// says the beta is off.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string Root(const std::string& leaf) {
  return (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-gpu-video-decode" / leaf).string();
}

TEST(GpuVideoDecodeE2E, WithoutADeviceItSaysWhyAndTheProcessorDecodes) {
  const std::string clip = e2e::FrameCodedClip("gpu_video_decode_40f.mp4", 336, 240, "24", 40);
  ASSERT_FALSE(clip.empty());
  const std::string root = Root("no-device");
  e2e::Player p(root, root, {"VP_GPU_DECODE_API=vaapi"}, {clip}, true);
  ASSERT_TRUE(p.Connect(30)) << p.Output();
  ASSERT_EQ(p.Request({{"cmd", "pause"}}).value("status", ""), "ok");

  json r = p.Request({{"cmd", "set-gpu-video-decode"}});
  ASSERT_EQ(r.value("status", ""), "ok") << r.dump();
  json b = r["gpu_video_decode"];
  EXPECT_EQ(b["enabled"], false);
  EXPECT_EQ(b["setting"], "default");
  EXPECT_EQ(b["state"], "off");
  EXPECT_EQ(b["clip"], "cpu");
  EXPECT_EQ(b["clip_reason"], "the beta is off");
  EXPECT_EQ(b["summary"], "Off by default (still being measured on more graphics cards): the processor decodes movies.");
  EXPECT_EQ(p.Request({{"cmd", "set-gpu-video-decode"}, {"value", "yes"}}).value("status", ""), "error");

  r = p.Request({{"cmd", "set-gpu-video-decode"}, {"value", true}});
  ASSERT_EQ(r.value("status", ""), "ok");
  EXPECT_EQ(r["gpu_video_decode"]["setting"], "user");
  EXPECT_TRUE(r["gpu_video_decode"]["enabled"].get<bool>());
  // The device is tried on a thread of its own; the machine has none.
  const std::string why = "no hardware video decoder opened (vaapi)";
  r = p.RequestUntil({{"cmd", "status"}}, [](const json& s) {
    return s["gpu_video_decode"]["state"] == "unavailable" && s["gpu_video_decode"].contains("reason");
  }, 30);
  b = r["gpu_video_decode"];
  ASSERT_EQ(b["state"], "unavailable") << b.dump();
  EXPECT_EQ(b["reason"], why);
  EXPECT_EQ(b["api"], "none");
  EXPECT_EQ(b["summary"], "Unavailable on this machine: " + why);
  EXPECT_EQ(b["decoders_on_gpu"], 0);
  EXPECT_EQ(b["vram_room_source"], "fixed fallback");

  // The processor decodes: a step shows the right frame, noted for the clip.
  ASSERT_EQ(p.Request({{"cmd", "seek"}, {"frame", 7}}).value("status", ""), "ok");
  ASSERT_TRUE(e2e::ShowsFrameCode(p, 7, 30));
  ASSERT_EQ(p.Request({{"cmd", "seek"}, {"frame", 23}}).value("status", ""), "ok");
  ASSERT_TRUE(e2e::ShowsFrameCode(p, 23, 30));
  r = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return s["gpu_video_decode"]["clip"] == "cpu"; }, 30);
  b = r["gpu_video_decode"];
  EXPECT_EQ(b["clip"], "cpu") << b.dump();
  EXPECT_EQ(b["clip_reason"], "unavailable on this machine: " + why);
  EXPECT_EQ(b["clip_b"], "none");
  EXPECT_EQ(b["frames_gpu"], 0u);

  // Off: unavailable stays the state (a new try needs a new start), and the
  // clip reads as the processor's with the beta off.
  r = p.Request({{"cmd", "set-gpu-video-decode"}, {"value", false}});
  ASSERT_EQ(r.value("status", ""), "ok");
  b = r["gpu_video_decode"];
  EXPECT_FALSE(b["enabled"].get<bool>());
  EXPECT_EQ(b["state"], "unavailable");
  EXPECT_EQ(b["clip"], "cpu");
  EXPECT_EQ(b["clip_reason"], "the beta is off");
  EXPECT_EQ(b["summary"], "Off (your choice): the processor decodes movies.");
  ASSERT_EQ(p.Request({{"cmd", "seek"}, {"frame", 31}}).value("status", ""), "ok");
  EXPECT_TRUE(e2e::ShowsFrameCode(p, 31, 30));
  EXPECT_NE(p.Log().find("[GPU decode] no hardware video decoder opened (vaapi)"), std::string::npos);
}

// Asked for NVDEC on a machine with neither the NVIDIA driver nor a drawing
// budget the driver reports: the render tick keeps the decoders' room at the
// fixed 2 GiB, nothing is reserved, and playback goes on on the processor.
TEST(GpuVideoDecodeE2E, WithoutTheDriverTheRoomStaysTheFixedFallback) {
  const std::string clip = e2e::FrameCodedClip("gpu_video_decode_40f.mp4", 336, 240, "24", 40);
  ASSERT_FALSE(clip.empty());
  const std::string root = Root("room");
  e2e::Player p(root, root, {"VP_GPU_DECODE_API=nvdec"}, {clip}, true);
  ASSERT_TRUE(p.Connect(30)) << p.Output();
  ASSERT_EQ(p.Request({{"cmd", "pause"}}).value("status", ""), "ok");
  ASSERT_EQ(p.Request({{"cmd", "set-gpu-video-decode"}, {"value", true}}).value("status", ""), "ok");
  const std::string why = "no hardware video decoder opened (nvdec)";
  json r = p.RequestUntil({{"cmd", "status"}}, [](const json& s) {
    return s["gpu_video_decode"]["state"] == "unavailable";
  }, 30);
  ASSERT_EQ(r["gpu_video_decode"]["reason"], why) << r["gpu_video_decode"].dump();
  // Several drawn frames with the route on: each ran the room step.
  for (int frame : {4, 17}) {
    ASSERT_EQ(p.Request({{"cmd", "seek"}, {"frame", frame}}).value("status", ""), "ok");
    ASSERT_TRUE(e2e::ShowsFrameCode(p, frame, 30)) << frame;
  }
  r = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return s["gpu_video_decode"]["clip"] == "cpu"; }, 30);
  const json& b = r["gpu_video_decode"];
  EXPECT_EQ(b["vram_room_source"], "fixed fallback") << b.dump();
  EXPECT_EQ(b["vram_room_bytes"].get<std::uint64_t>(), std::uint64_t(2) << 30);
  EXPECT_EQ(b["vram_bytes"].get<std::uint64_t>(), 0u);
  EXPECT_EQ(b["decoders_on_gpu"], 0);
  EXPECT_EQ(b["clip_reason"], "unavailable on this machine: " + why);
  EXPECT_EQ(b["frames_gpu"], 0u);
}

}  // namespace

namespace {

// The RED report of a build without the RED SDK.
TEST(GpuVideoDecodeE2E, RedReportSaysWhyR3dDoesNotOpen) {
  e2e::Player p(Root("r3d"), {});
  ASSERT_TRUE(p.Connect(30)) << p.Output();
  const json s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) { return st.contains("r3d_gpu"); }, 20);
  ASSERT_TRUE(s.contains("r3d_gpu")) << s.dump();
  const json& r = s["r3d_gpu"];
  EXPECT_EQ(r.size(), 14u) << r.dump();
  EXPECT_EQ(r["reason"], "this build has no RED SDK: .r3d does not open");
  EXPECT_EQ(r["available"], false);
  EXPECT_EQ(r["tried"], false);
  EXPECT_EQ(r["devices"], json::array());
}

}  // namespace
