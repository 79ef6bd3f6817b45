// The memory, decoding and cache commands: their clamps and tier rule, the
// "ram-info" items and breakdown over a real RAM cache, and the replies and
// refusals through the request pump.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/ipc/ipc_memory_commands.h"
#include "app/status/status_ram_fit.h"
#include "app/automation_test_support.h"
#include "media/memory_ceiling.h"
#include "media/movie_thread_a.h"
#include "media/memory_ledger.h"
#include "media/ram_cache.h"
#include "media/ram_fit.h"

using nlohmann::json;

namespace {

// Builds a complete frame of the given size without decoding anything. One pixel per row at 4
// bytes each gives the height, so 400 bytes make a 1 x 100 frame. Sizes are multiples of 4, or the
// height would round down and no longer match byte_count.
SharedFrame Frame(const std::string& clip, int f, std::uint64_t bytes, int layer = 0, bool placeholder = false) {
  SharedFrame fr = MakeFrame();
  fr->id = FrameID(clip, f, layer);
  fr->width = 1;
  fr->height = int(bytes / 4);
  fr->byte_count = bytes;
  fr->pixels = std::make_shared<PixelBuffer>(bytes, std::uint8_t(f));
  fr->state = FrameData::kComplete;
  fr->placeholder = placeholder;
  return fr;
}

// The key comes from the frame's own id, so the cache key and the frame cannot disagree on clip,
// number or layer.
void Put(RAMCache& c, const SharedFrame& f) { c.put(f->id, f); }

// The lower bound wins over the upper one: with 0 GB available, a request for 3 still gives 1. The
// VRAM ring differs in that 0 is a valid result there, and its upper bound is a fixed 256.
TEST(MemoryCommandRules, ClampsAndNearestTier) {
  const struct {
    std::int64_t value;
    std::int32_t available;
    std::int32_t want;
  } ram[] = {{0, 16, 1}, {-4, 16, 1}, {8, 16, 8}, {16, 16, 16}, {10000, 16, 16}, {3, 0, 1}};
  for (const auto& k : ram) EXPECT_EQ(IpcRamLimitGb(k.value, k.available), k.want) << k.value;
  const struct {
    std::int64_t value;
    std::int32_t want;
  } vram[] = {{-5, 0}, {0, 0}, {12, 12}, {256, 256}, {1000, 256}};
  for (const auto& k : vram) EXPECT_EQ(IpcVramRingLimitGb(k.value), k.want) << k.value;
  // The cases fit tier scales of 1, 0.5, 0.25 and 0.125. The midpoints 0.75, 0.375 and 0.1875 are
  // exact in binary, so they are true ties, and each must go to the larger scale: 0.375 gives tier
  // 1, not 2.
  const struct {
    double scale;
    int tier;
  } tiers[] = {{1.0, 0}, {0.8, 0}, {0.75, 0}, {0.6, 1}, {0.375, 1}, {0.3, 2}, {0.2, 2},
               {0.1875, 2}, {0.15, 3}, {0.01, 3}, {2.0, 0}};
  for (const auto& k : tiers) EXPECT_EQ(NearestProxyTier(k.scale), k.tier) << k.scale;
}

TEST(MemoryCommandRules, SwitchesAndTheFitProposal) {
  // A boolean "value" is taken as it is. Everything else, be it a missing member, a number, a
  // string or a request that is not an object, flips the current state, so {"value":1} with the
  // switch off turns it on.
  const struct {
    const char* request;
    bool current, wanted;
  } cases[] = {{R"({"value":true})", false, true},  {R"({"value":false})", false, false},
               {R"({"value":true})", true, true},   {R"({})", true, false},
               {R"({"value":1})", false, true},     {R"({"value":"no"})", true, false},
               {R"([true])", false, true}};
  for (const auto& k : cases) EXPECT_EQ(IpcWantedSwitch(json::parse(k.request), k.current), k.wanted) << k.request;
  bool apply = false;
  // 0.3 is nearer to 0.25 than to 0.5, hence tier 2, the same answer as in the tier table above.
  EXPECT_EQ(RamFitApplyReply(0.3f, apply), R"({"status":"ok","cmd":"ram-fit-apply","tier":2})");
  EXPECT_TRUE(apply);
  EXPECT_EQ(RamFitApplyReply(0.0f, apply),
            R"({"status":"error","cmd":"ram-fit-apply","reason":"nothing to apply: the fit has no suggestion",)"
            R"("message":"nothing to apply: the fit has no suggestion"})");
  // The flag was still true from the first call, so this shows that a refusal writes false and
  // does not merely leave the flag alone.
  EXPECT_FALSE(apply);
  // Position 1 is just after the opening brace: a negative scale is refused too, with the status
  // as the first member.
  EXPECT_EQ(RamFitApplyReply(-1.0f, apply).find("\"status\":\"error\""), 1u);
}

TEST(MemoryCommandRules, PixelTypeWords) {
  // A known tag decides the word before the GL type is looked at, which is why the first case is
  // not "float". With tag 0 the GL type decides, and a type without a word of its own falls back
  // to "u8", as the last case shows.
  const struct {
    std::uint32_t tag, gl;
    const char* word;
  } cases[] = {{GpuTag::kKevoGpu, GlType::kFloat, "gpu-packed"},
               {GpuTag::kYuvPlanes, GlType::kUnsignedByte, "yuv-planes"},
               {GpuTag::kProResPacket, GlType::kUnsignedByte, "prores-packet"},
               {GpuTag::FourCC('X', 'Y', 'Z', '1'), GlType::kUnsignedByte, "bc6h"},
               {0, GlType::kUnsignedShort, "u16"},
               {0, GlType::kFloat, "float"},
               {0, GlType::kHalfFloat, "half"},
               {0, GlType::kUnsignedByte, "u8"},
               {0, GlType::kCompressedBc6hUfloat, "u8"}};
  for (const auto& k : cases) EXPECT_STREQ(RamInfoPixelType(k.tag, k.gl), k.word) << k.tag << " " << k.gl;
}

TEST(MemoryCommandRules, ItemsAndBreakdownRoles) {
  // The 1 GiB ceiling is far above the 2504 bytes put in below, so nothing is evicted and the sums
  // can be checked exactly.
  RAMCache cache(1ull << 30, nullptr);
  // Rows 0 and 2 hold the same movie; row 1 is a layered sequence on screen
  // with layer 2 active; one clip in the cache is no row at all.
  for (int f : {3, 1, 2}) Put(cache, Frame("/m/a.mov", f, 400));
  for (int f : {0, 1}) Put(cache, Frame("/s/shot.####.exr", f, 100, 2));
  Put(cache, Frame("/s/shot.####.exr", 0, 100, 0));
  // A 4 byte placeholder in layer 0. Its odd size makes it visible in each sum that includes it.
  Put(cache, Frame("/s/shot.####.exr", 5, 4, 0, true));
  Put(cache, Frame("/elsewhere/b.mov", 0, 1000));

  RamInfoInputs in;
  in.rows = {{"/m/a.mov", 4, "no fill thread"}, {"/s/shot.####.exr", 6, "complete at this proxy scale"},
             {"\\m\\a.mov", 4, "no fill thread"}};
  in.on_screen_row = 1;
  in.screen_layer = 2;
  in.frames = true;
  json r = json::object();
  RamInfoItemsAndBreakdown(r, cache, in);

  ASSERT_EQ(r["items"].size(), 3u);
  const json& a0 = r["items"][0];
  const json& a2 = r["items"][2];
  EXPECT_EQ(a0["cached_frames"], 3);
  // The frames went in as 3, 1, 2, so this also checks that the numbers come out in ascending
  // order.
  EXPECT_EQ(a0["cached_frame_numbers"], json::array({1, 2, 3}));
  EXPECT_EQ(a2["cached_frames"], 3);  // the same clip under backslashes
  EXPECT_EQ(a2["cached_frame_numbers"], json::array({1, 2, 3}));
  EXPECT_EQ(a0["cached_bytes"].get<double>(), 1200.0);
  EXPECT_EQ(a2["cached_bytes"].get<double>(), 0.0);  // bytes go to the first row of the clip
  const json& s = r["items"][1];
  EXPECT_EQ(s["cached_frames"], 2);  // layer 0 only
  EXPECT_EQ(s["placeholder_frames"], 1);
  EXPECT_EQ(s["fill_state"], "complete at this proxy scale");
  EXPECT_EQ(s["other_layer_frames"], 2);  // layer 0 is the other layer while 2 is shown
  // Both layers and the placeholder count: 2 x 100 for layer 2, 100 for layer 0 and 4 for the
  // placeholder.
  EXPECT_EQ(s["cached_bytes"].get<double>(), 304.0);

  std::map<std::string, json> by_role;
  double total = 0;
  for (const json& b : r["breakdown"]) {
    total += b["bytes"].get<double>();
    // Clip and layer alone would not be unique, since layer 0 of the sequence has both a real
    // frame and a placeholder. The "p" suffix keeps one entry from overwriting the other in the
    // map.
    const std::string key = b["clip_id"].get<std::string>() + "#" + std::to_string(b["layer"].get<int>()) +
                            (b["placeholder"].get<bool>() ? "p" : "");
    by_role[key] = b;
  }
  EXPECT_EQ(by_role["/m/a.mov#0"]["role"], "playlist_item");
  // Rows 0 and 2 both name this clip; the entry points at the first of them, the row that also
  // carries the bytes.
  EXPECT_EQ(by_role["/m/a.mov#0"]["item_index"], 0);
  EXPECT_EQ(by_role["/m/a.mov#0"]["frames"], 3);
  EXPECT_EQ(by_role["/s/shot.####.exr#2"]["role"], "on_screen");
  EXPECT_EQ(by_role["/s/shot.####.exr#0"]["role"], "other_layer");
  EXPECT_EQ(by_role["/elsewhere/b.mov#0"]["role"], "unlisted");
  EXPECT_EQ(by_role["/elsewhere/b.mov#0"]["item_index"], -1);
  EXPECT_EQ(by_role["/m/a.mov#0"]["pixel_type"], "u8");
  EXPECT_EQ(r["unlisted_bytes"].get<double>(), 1000.0);
  // Frame 0 of layer 0 with 100 bytes plus the placeholder with 4, so placeholders are part of the
  // other layer's bytes.
  EXPECT_EQ(r["other_layer_bytes"].get<double>(), 104.0);
  EXPECT_EQ(r["cache_bytes_counted"].get<double>(), total);
  // Each cached byte appears in exactly one breakdown entry, or this sum would miss the cache's
  // own count. Comparing doubles is exact for whole numbers this small.
  EXPECT_EQ(total, double(cache.used_bytes()));

  // Without "frames" the frame numbers are left out.
  in.frames = false;
  // A fresh object, so no member of the first reply can linger and hide the result.
  json plain = json::object();
  RamInfoItemsAndBreakdown(plain, cache, in);
  EXPECT_FALSE(plain["items"][0].contains("cached_frame_numbers"));
}

TEST(MemoryCommandRules, ClipFramesAndLayers) {
  RAMCache cache(1ull << 30, nullptr);
  Put(cache, Frame("C:/clips/a.mov", 0, 40));
  Put(cache, Frame("C:/clips/a.mov", 1, 40));
  // The frames were stored under forward slashes and are found under backslashes, while the reply
  // repeats the clip id as it was asked.
  json r = CacheClipFramesJson(cache, "C:\\clips\\a.mov");
  EXPECT_EQ(r["frame_count"], 2);
  EXPECT_EQ(r["clip_id"], "C:\\clips\\a.mov");
  EXPECT_EQ(r["ram_current_bytes"], 80);
  EXPECT_EQ(r["ram_max_bytes"], cache.get_max_bytes());
  EXPECT_EQ(CacheClipFramesJson(cache, "/not/cached.mov")["frame_count"], 0);
  EXPECT_EQ(LayerInfoJson(5, {"rgba", "depth"}, 1, true).dump(),
            R"({"active_layer_idx":1,"cmd":"layer-info","has_layers_flag":true,"layer_count":2,)"
            R"("layers":["rgba","depth"],"status":"ok","track":5})");
}

// Runs the registered handlers against a cache and loop state owned by the test. The limits and
// the decode switch are process-wide globals, so they are saved before each test and put back
// after it.
class MemoryCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    automation_test::CaptureLog();
    saved_limit_ = g_ram_limit_gb.load();
    saved_available_ = g_available_ram_gb.load();
    saved_hw_ = g_hardware_decode_enabled.load();
    // Pins the upper clamp, so that the replies do not depend on the memory of the machine running
    // the test.
    g_available_ram_gb.store(12);
    services_.loop = &state_;
    services_.cache = &cache_;
    services_.save_session_config = [this](std::int32_t frame) { saved_at_.push_back(frame); };
    RegisterMemoryCommands(handlers_, services_);
  }
  void TearDown() override {
    g_ram_limit_gb.store(saved_limit_);
    g_available_ram_gb.store(saved_available_);
    g_hardware_decode_enabled.store(saved_hw_);
    automation_test::StopCapturingLog();
  }
  // One full round trip on the calling thread: queue the line, run the pump once, collect the
  // replies. EXPECT does not stop the test, so an empty result is handled before back(), which is
  // undefined on an empty vector.
  std::string Ask(const std::string& line) {
    server_.SubmitConsoleRequest(line);
    ServeIpcRequests(server_, handlers_);
    const auto replies = server_.TakeConsoleReplies();
    EXPECT_EQ(replies.size(), 1u) << line;
    return replies.empty() ? std::string() : replies.back();
  }

  IPCServer server_;
  IpcCommandHandlers handlers_;
  LoopState state_;
  RAMCache cache_{1ull << 30, nullptr};
  MemoryCommandServices services_;
  // The frame passed to each session save, in call order.
  std::vector<std::int32_t> saved_at_;
  std::int32_t saved_limit_ = 0, saved_available_ = 0;
  bool saved_hw_ = false;
};

TEST_F(MemoryCommands, RamLimitRepliesAndRefusals) {
  // Fractions are cut, not rounded (6.9 gives 6), and true counts as the number 1. The replies are
  // compared as text, so member order matters: successes start with the status, while the refusal
  // has its members in alphabetical order.
  const struct {
    const char* request;
    const char* reply;
  } cases[] = {
      {R"({"cmd":"set-ram-limit-gb","value":0})", R"({"status":"ok","cmd":"set-ram-limit-gb","value":1})"},
      {R"({"cmd":"set-ram-limit-gb","value":6.9})", R"({"status":"ok","cmd":"set-ram-limit-gb","value":6})"},
      {R"({"cmd":"set-ram-limit-gb","value":10000})", R"({"status":"ok","cmd":"set-ram-limit-gb","value":12})"},
      {R"({"cmd":"set-ram-limit-gb","value":true})", R"({"status":"ok","cmd":"set-ram-limit-gb","value":1})"},
      {R"({"cmd":"set-ram-limit-gb"})",
       R"x({"cmd":"set-ram-limit-gb","reason":"set-ram-limit-gb: a required field is missing, nothing was done )x"
       R"x((see api/README.md)","status":"error"})x"},
  };
  for (const auto& k : cases) EXPECT_EQ(Ask(k.request), k.reply);
  // A value that neither the cases above nor the refused "4" would leave behind, so the check for
  // no change cannot pass by chance.
  g_ram_limit_gb.store(5);
  const json wrong = json::parse(Ask(R"({"cmd":"set-ram-limit-gb","value":"4"})"));
  EXPECT_EQ(wrong["status"], "error");
  EXPECT_EQ(wrong["reason"].get<std::string>().rfind("set-ram-limit-gb failed: ", 0), 0u);
  EXPECT_EQ(g_ram_limit_gb.load(), 5);  // nothing changed
  // The ceiling reached the cache.
  Ask(R"({"cmd":"set-ram-limit-gb","value":2})");
  EXPECT_EQ(g_ram_limit_gb.load(), 2);
  // Compared with the computed allowance instead of 2 GB, so the test does not fix how the limit
  // is turned into bytes.
  EXPECT_EQ(cache_.get_max_bytes(), g_cache_allowance_bytes.load());
}

TEST_F(MemoryCommands, HardwareDecodeVramRingAndReadOuts) {
  EXPECT_EQ(Ask(R"({"cmd":"set-hardware-decode","value":false})"),
            R"({"status":"ok","cmd":"set-hardware-decode","value":false})");
  EXPECT_FALSE(g_hardware_decode_enabled.load());
  state_.playhead = 17;
  EXPECT_EQ(Ask(R"({"cmd":"set-hardware-decode","value":true})"),
            R"({"status":"ok","cmd":"set-hardware-decode","value":true})");
  EXPECT_TRUE(g_hardware_decode_enabled.load());
  // Each accepted switch saved the session once, at the playhead of that moment: 0 before it was
  // moved, then 17.
  EXPECT_EQ(saved_at_, (std::vector<std::int32_t>{0, 17}));
  // Unlike the toggling commands, this one refuses a number in place of a boolean.
  EXPECT_EQ(json::parse(Ask(R"({"cmd":"set-hardware-decode","value":1})"))["status"], "error");

  const json ring = json::parse(Ask(R"({"cmd":"set-vram-ring-limit-gb","value":1000})"));
  EXPECT_EQ(ring["value"], 256);
  EXPECT_TRUE(ring["vram_ring_budget_bytes"].is_number_unsigned());

  Put(cache_, Frame("/m/x.mov", 0, 64));
  const json info = json::parse(Ask(R"({"cmd":"ram-info"})"));
  EXPECT_EQ(info["status"], "ok");
  EXPECT_EQ(info["cache_bytes"].get<double>(), 64.0);
  EXPECT_EQ(info["breakdown"].size(), 1u);
  EXPECT_EQ(info["track_b"], json::parse(R"({"present":false})"));
  EXPECT_TRUE(info["memory"].is_object());
  EXPECT_EQ(json::parse(Ask(R"({"cmd":"ram-info","frames":"yes"})"))["status"], "error");

  const json layers = json::parse(Ask(R"({"cmd":"layer-info","track":1})"));
  EXPECT_EQ(layers["track"], 1);
  EXPECT_EQ(json::parse(Ask(R"({"cmd":"cache-clip-frames","clip_id":"/m/x.mov"})"))["frame_count"], 1);
  // A missing clip id is answered as an empty one, not refused.
  EXPECT_EQ(json::parse(Ask(R"({"cmd":"cache-clip-frames"})"))["clip_id"], "");
}

TEST_F(MemoryCommands, PrecacheFullQualityAndTheFitProposal) {
  // The starting state is a global that may be either value, so the expectations below are
  // relative to it and it is restored at the end.
  const bool start = g_precache_whole_playlist;
  const std::string first = Ask(R"({"cmd":"precache-playlist"})");
  EXPECT_EQ(json::parse(first)["value"], !start);
  EXPECT_EQ(g_precache_whole_playlist, !start);
  EXPECT_EQ(Ask(R"({"cmd":"precache-playlist","value":"on"})"),  // not a boolean: toggles
            std::string(R"({"status":"ok","cmd":"precache-playlist","value":)") + (start ? "true" : "false") + "}");
  EXPECT_EQ(g_precache_whole_playlist, start);
  EXPECT_EQ(json::parse(Ask(R"({"cmd":"precache-playlist","value":true})"))["value"], true);
  EXPECT_EQ(json::parse(Ask(R"({"cmd":"precache-playlist","value":true})"))["value"], true);  // no change
  g_precache_whole_playlist = start;

  // No clip on screen: false, and nothing is forced.
  EXPECT_EQ(Ask(R"({"cmd":"full-quality","value":true})"), R"({"status":"ok","cmd":"full-quality","value":false})");

  g_ram_fit_apply_requested.store(false);
  {
    // The lock ends with this block, before the request is sent. The handlers run on this same
    // thread, and a std::mutex locked twice by one thread can deadlock.
    std::lock_guard<std::mutex> lock(g_ram_fit_mut);
    g_ram_fit.suggested_fixed_scale = 0.0f;
  }
  EXPECT_EQ(json::parse(Ask(R"({"cmd":"ram-fit-apply"})"))["status"], "error");
  EXPECT_FALSE(g_ram_fit_apply_requested.load());
  {
    std::lock_guard<std::mutex> lock(g_ram_fit_mut);
    g_ram_fit.suggested_fixed_scale = 0.125f;
  }
  EXPECT_EQ(Ask(R"({"cmd":"ram-fit-apply"})"), R"({"status":"ok","cmd":"ram-fit-apply","tier":3})");
  EXPECT_TRUE(g_ram_fit_apply_requested.load());
  g_ram_fit_apply_requested.store(false);
  // No request follows, so this lock may last until the test ends. Clearing the suggestion and the
  // request flag keeps them from reaching later tests.
  std::lock_guard<std::mutex> lock(g_ram_fit_mut);
  g_ram_fit.suggested_fixed_scale = 0.0f;
}

}  // namespace
