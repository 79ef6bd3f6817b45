// The VRAM frame ring and its budget with real textures under Mesa; the
// driver's memory queries and out-of-memory answers are faked where needed.
#include "gl_test_context.h"

#include "app/core/log.h"
#include "media/frame_data.h"
#include "render/gl_ext.h"
#include "render/vram_budget.h"
#include "render/vram_ring.h"
#include "render/persistent_pbo.h"
#include "render/vram_ring_neighbours.h"
#include "media/gpu_decode_route.h"
#include "media/ram_cache.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/hwcontext.h>
}

#include <algorithm>
#include <vector>

namespace {

// Fixture for tests that share one GL context. The ring, its budget and its hooks are globals, so
// whatever a test changes stays for the next one unless SetUp or the test itself puts it back.
class VRamRing : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ctx_ = SharedGlContext(); }
  static void TearDownTestSuite() {
    // The ring's textures belong to the GL context, so the ring is emptied while the context is
    // still at hand.
    ClearVRamRing();
    ctx_ = nullptr;
  }
  // Resets the ring, its clip, hooks and failure count. The budget is not reset here, so each test
  // that uploads into the ring sets its own.
  void SetUp() override {
    ASSERT_TRUE(ctx_ && ctx_->ok()) << "no GL context: run under scripts/with-display.sh";
    ClearVRamRing();
    g_vram_ring_clip_id.clear();
    g_vram_ring_yield = VRamRingYield{};
    g_vram_ring_env = VRamRingEnv{};
    g_gpu_shares_ram = false;
    g_vram_ring_failed_uploads = 0;
  }
  // Borrowed from SharedGlContext; clearing the pointer does not destroy the context.
  static GlTestContext* ctx_;
};
GlTestContext* VRamRing::ctx_ = nullptr;

std::vector<uint8_t> g_pixels(16 * 8 * 4, 128);

// Builds a ready 16 x 8 RGBA frame that borrows g_pixels instead of copying it. Every frame has
// the same content, so tests tell entries apart by frame number and texture name, not by pixels.
RingFrame Frame(const std::string& clip, int n, float scale = 1.0f) {
  RingFrame f;
  f.clip = clip;
  f.frame = n;
  f.ready = true;
  f.width = 16;
  f.height = 8;
  f.gl_type = GL_UNSIGNED_BYTE;
  f.pixels = g_pixels.data();
  f.byte_count = g_pixels.size();
  f.scale = scale;
  return f;
}

// 16 x 8 pixels of 4 bytes make 512 bytes; budgets below are multiples of this, so they read as a
// number of frames.
constexpr uint64_t kK = 16 * 8 * 4;  // one frame's cost

TEST_F(VRamRing, CostsByRoute) {
  RingFrame f = Frame("a", 0);
  EXPECT_EQ(VRamRingBytesOf(f), kK);
  f.gl_type = GL_FLOAT;
  // Four channels of 4 bytes are 16 bytes a pixel, 2048 for the frame; half floats below take
  // 1024.
  EXPECT_EQ(VRamRingBytesOf(f), kK * 4);
  f.gl_type = GL_HALF_FLOAT;
  EXPECT_EQ(VRamRingBytesOf(f), kK * 2);
  f.route_tag = kRouteYuv;
  EXPECT_EQ(VRamRingBytesOf(f), 0u);  // route off
  g_vram_ring_env.yuv_route_on = true;
  // gl_type is still GL_HALF_FLOAT, yet the cost is 512 and not 1024: on this route the type does
  // not count.
  EXPECT_EQ(VRamRingBytesOf(f), kK);
  f.route_tag = 0x8E8F;  // a compressed format: its byte count
  f.byte_count = 77;
  EXPECT_EQ(VRamRingBytesOf(f), 77u);
  f = Frame("a", 0);
  f.width = 0;
  EXPECT_EQ(VRamRingBytesOf(f), 0u);
}

TEST_F(VRamRing, FullLoopEvictsFarthestAndWraps) {
  g_vram_ring_budget_bytes = kK * 5;
  RingClipFacts paused;
  // 5 frames fit; a loop of 5 fits so the ring is full mode.
  for (int n = 0; n < 5; ++n) MaybeUploadToVRamRing(Frame("clip", n), "clip", 0, 5, paused);
  EXPECT_EQ(g_vram_ring_a.size(), 5u);
  EXPECT_EQ(g_vram_ring_bytes_used, 5 * kK);
  EXPECT_FALSE(g_vram_ring_neighbours_only);
  GLuint t = VRamRingTextureFor("clip", 3);
  ASSERT_NE(t, 0u);
  std::vector<uint8_t> back;
  int w = 0, h = 0;
  ASSERT_TRUE(ReadTextureRGBA8(t, w, h, back));
  EXPECT_EQ(back, g_pixels);
  // The same frame again changes nothing.
  MaybeUploadToVRamRing(Frame("clip", 3), "clip", 0, 5, paused);
  // An unchanged texture name shows that the entry was kept and not replaced by a new upload.
  EXPECT_EQ(VRamRingTextureFor("clip", 3), t);
  // The budget shrinks: the entry farthest from the playhead goes first.
  // With 5 frames and the playhead at 1, frame 4 is at distance 2 (wrap)
  // and frame 3 at distance 2 as well; frame 0 and 2 are neighbours.
  g_vram_ring_budget_bytes = kK * 4;
  // Five frames hold 2560 bytes and the budget is now 2048. To leave 512 free, use must fall to
  // 1536, which is three frames, so two entries go.
  ASSERT_TRUE(MakeRoomInVRamRing(kK, 1, 5, g_vram_ring_budget_bytes));
  EXPECT_EQ(g_vram_ring_a.size(), 3u);
  EXPECT_TRUE(g_vram_ring_a.count(0) && g_vram_ring_a.count(1) && g_vram_ring_a.count(2));
}

TEST_F(VRamRing, LoopTooLongPausedNeighboursPlayingRefused) {
  g_vram_ring_budget_bytes = kK * 20;  // 20 frames fit; the loop is 240
  RingClipFacts paused;
  // A loop of 240 frames cannot fit in 20, so only frames within 4 of the playhead stay, although
  // the budget would hold more. The other 12 of the 21 offered frames leave no entry.
  for (int n = 90; n <= 110; ++n) MaybeUploadToVRamRing(Frame("long", n), "long", 100, 240, paused);
  EXPECT_TRUE(g_vram_ring_neighbours_only);
  EXPECT_EQ(g_vram_ring_a.size(), 9u);  // 96..104
  for (auto& [n, e] : g_vram_ring_a) EXPECT_LE(std::abs(n - 100), 4);
  RingClipFacts playing;
  playing.playing = true;
  // The same clip while playing: a ring that cannot hold the loop is emptied, the nine neighbours
  // included.
  MaybeUploadToVRamRing(Frame("long", 50), "long", 100, 240, playing);
  EXPECT_TRUE(g_vram_ring_a.empty());
  EXPECT_FALSE(g_vram_ring_refused);  // own memory: refused only while playing
  EXPECT_EQ(g_vram_ring_bytes_used, 0u);
  // With memory shared with the GPU, a loop that is too long is refused even while paused, where
  // own memory would have kept the neighbours.
  g_gpu_shares_ram = true;
  MaybeUploadToVRamRing(Frame("long2", 1), "long2", 1, 240, paused);
  EXPECT_TRUE(g_vram_ring_refused);
  EXPECT_TRUE(g_vram_ring_a.empty());
}

TEST_F(VRamRing, ParkingAndRestoring) {
  g_vram_ring_budget_bytes = kK * 6;
  double clock = 10;
  // A hand-driven clock, captured by reference, so that assigning to clock moves the ring's time.
  g_vram_ring_env.now = [&] { return clock; };
  RingClipFacts paused;
  for (int n = 0; n < 3; ++n) MaybeUploadToVRamRing(Frame("x", n), "x", 0, 0, paused);
  GLuint x1 = VRamRingTextureFor("x", 1);
  clock = 11;
  // Uploading for another clip is enough to park x; no explicit switch is needed.
  for (int n = 0; n < 3; ++n) MaybeUploadToVRamRing(Frame("y", n), "y", 0, 0, paused);
  EXPECT_EQ(g_vram_rings_parked.count("x"), 1u);
  // Parked entries still count: 3 of x and 3 of y fill the budget of 6 exactly.
  EXPECT_EQ(g_vram_ring_bytes_used, 6 * kK);
  SwitchVRamRingToClip("x");
  EXPECT_EQ(VRamRingTextureFor("x", 1), x1);  // restored, no upload
  EXPECT_EQ(g_vram_rings_parked.count("y"), 1u);
  // x needs room: y's parked entries go first.
  MaybeUploadToVRamRing(Frame("x", 3), "x", 0, 0, paused);
  // x grows to 4 and y shrinks to 2, so the total stays at 6 and none of the shown clip's own
  // frames is lost.
  EXPECT_EQ(g_vram_ring_a.size(), 4u);
  EXPECT_EQ(g_vram_rings_parked["y"].entries.size(), 2u);
  EXPECT_EQ(g_vram_ring_bytes_used, 6 * kK);
}

TEST_F(VRamRing, ShownTierAndRefusedUploads) {
  g_vram_ring_budget_bytes = kK * 10;
  float shown = 0.5f;
  uint64_t changes = 1;
  // Stands in for the lookup of the scale on show; it writes the scale to s and returns true to
  // say that it has an answer.
  g_vram_ring_env.shown_scale = [&](const std::string&, float& s) {
    s = shown;
    return true;
  };
  g_vram_ring_env.ram_cache_changes = [&] { return changes; };
  RingClipFacts paused;
  MaybeUploadToVRamRing(Frame("t", 0, 1.0f), "t", 0, 0, paused);  // other tier: not uploaded
  EXPECT_TRUE(g_vram_ring_a.empty());
  MaybeUploadToVRamRing(Frame("t", 0, 0.5f), "t", 0, 0, paused);
  EXPECT_EQ(g_vram_ring_a.size(), 1u);
  shown = 1.0f;
  // The scale on show and the cache's change count both move before the switch, which then drops
  // the entry uploaded at 0.5 because 1.0 is wanted.
  ++changes;
  SwitchVRamRingToClip("t");
  EXPECT_TRUE(g_vram_ring_a.empty());
  g_vram_ring_env.shown_scale = nullptr;

  // A compressed frame without the entry point: no entry, no texture.
  auto real = glCompressedTexImage2D_ext;
  // The entry point is a global function pointer, so it is put back straight after the one call
  // that needs it missing.
  glCompressedTexImage2D_ext = nullptr;
  RingFrame c = Frame("t", 5);
  c.route_tag = 0x8E8C;  // BC7
  MaybeUploadToVRamRing(c, "t", 5, 0, paused);
  glCompressedTexImage2D_ext = real;
  EXPECT_EQ(VRamRingTextureFor("t", 5), 0u);
  EXPECT_EQ(g_vram_ring_bytes_used, 0u);

  // The driver answers out of memory: dropped and counted.
  auto real_error = glGetError_ptr;
  // This fake never reports GL_NO_ERROR, so it is in place for a single upload only.
  glGetError_ptr = []() -> GLenum { return GL_OUT_OF_MEMORY; };
  MaybeUploadToVRamRing(Frame("t", 6), "t", 6, 0, paused);
  glGetError_ptr = real_error;
  // Exactly 1: the compressed frame that was turned away above is not counted as a failed upload.
  EXPECT_EQ(g_vram_ring_failed_uploads.load(), 1u);
  EXPECT_EQ(VRamRingTextureFor("t", 6), 0u);

  // A route upload that fails leaves nothing.
  g_vram_ring_env.kevo_route_on = true;
  // Returning false reports a failed route upload; the ring must then not hand out the texture
  // made for it.
  g_vram_ring_env.kevo_ring_upload = [](const RingFrame&, GLuint) { return false; };
  RingFrame k = Frame("t", 7);
  k.route_tag = kRouteKevo;
  MaybeUploadToVRamRing(k, "t", 7, 0, paused);
  EXPECT_EQ(VRamRingTextureFor("t", 7), 0u);
}

TEST_F(VRamRing, FromFrameData) {
  FrameData fd;
  fd.id = FrameID("/shots/a.mov", 12, 0);
  fd.state = FrameData::kComplete;
  fd.width = 16;
  fd.height = 8;
  fd.pixels = std::make_shared<PixelBuffer>(g_pixels);
  fd.byte_count = g_pixels.size();
  RingFrame r = RingFrameOf(fd);
  EXPECT_TRUE(r.ready);
  EXPECT_EQ(r.frame, 12);
  EXPECT_EQ(r.clip, "/shots/a.mov");
  g_vram_ring_budget_bytes = kK * 4;
  MaybeUploadToVRamRing(r, "/shots/a.mov", 12, 0, RingClipFacts{});
  EXPECT_NE(VRamRingTextureFor("/shots/a.mov", 12), 0u);
  fd.placeholder = true;
  EXPECT_TRUE(RingFrameOf(fd).placeholder);
  // The same frame through the pixel-buffer upload.
  PersistentPBO pbo;
  TrackTexture tex;
  // fd is still marked as a placeholder at this point, and its pixels are uploaded all the same.
  ASSERT_TRUE(UploadFrameToTexture(&pbo, PlainFrameOf(fd), tex));
  int w = 0, h = 0;
  std::vector<uint8_t> back;
  ASSERT_TRUE(ReadTextureRGBA8(tex.texture, w, h, back));
  EXPECT_EQ(back, g_pixels);
  // This texture belongs to the test, not to the ring, so ClearVRamRing would not delete it.
  glDeleteTextures_ext(1, &tex.texture);
}

// Fakes of the driver's memory queries.
GLint g_nvx_kib = 0;
GLint g_ati_kib = 0;
// Answers in KiB, as the drivers do, and leaves out untouched for any other query. A value of 0
// makes the budget code pass on to its next source.
void FakeGetIntegerv(GLenum e, GLint* out) {
  if (e == 0x9049) *out = g_nvx_kib;
  if (e == 0x87FC) out[0] = g_ati_kib;
}

TEST_F(VRamRing, BudgetSources) {
  auto real = glGetIntegerv_ext;
  glGetIntegerv_ext = FakeGetIntegerv;
  g_vram_budget_inputs = VRamBudgetInputs{};
  ClearVRamRing();
  g_nvx_kib = 12 << 20;  // 12 GiB free
  // Only the counter is set, no texture is made. The ring's own 2 GiB are added to the 12 GiB
  // free, since they are its to reuse: 14 GiB, of which 85 percent is about 11.9.
  g_vram_ring_bytes_used = 2ull << 30;
  RefreshVRamRingBudget();
  EXPECT_EQ(g_vram_ring_budget_source, "NVIDIA available memory");
  EXPECT_EQ(g_vram_process_budget_bytes, 14ull << 30);
  EXPECT_EQ(g_vram_ring_budget_bytes.load(), uint64_t(0.85 * double(14ull << 30)));
  g_vram_ring_manual_gb = 4;
  RefreshVRamRingBudget();
  EXPECT_EQ(g_vram_ring_budget_bytes.load(), 4ull << 30);
  // A manual size above the automatic one is cut to it: 20 GiB becomes about 11.9, while the 4 GiB
  // above were taken as they are.
  g_vram_ring_manual_gb = 20;
  RefreshVRamRingBudget();
  EXPECT_EQ(g_vram_ring_budget_bytes.load(), g_vram_ring_auto_bytes);
  g_vram_ring_manual_gb = 0;
  g_nvx_kib = 0;
  g_ati_kib = 1 << 20;
  RefreshVRamRingBudget();
  EXPECT_EQ(g_vram_ring_budget_source, "AMD free texture memory");
  // 1 GiB free plus 2 GiB in use gives 3, and 85 percent of that is 2.55 GiB, well over the 256
  // MiB lower bound.
  EXPECT_EQ(g_vram_ring_budget_bytes.load(), std::max<uint64_t>(uint64_t(0.85 * double((1ull << 30) + (2ull << 30))), 268435456ull));
  g_ati_kib = 0;
  g_vram_ring_bytes_used = 0;
  g_vram_budget_inputs.kevo_route_bytes = [] { return uint64_t(100) << 20; };
  g_vram_budget_inputs.yuv_route_bytes = [] { return uint64_t(10) << 20; };
  RefreshVRamRingBudget();
  EXPECT_EQ(g_vram_ring_budget_source, "fixed fallback");
  // The fallback is 1536 MiB; the routes' 100 + 10 MiB come off it, leaving 1426 MiB.
  EXPECT_EQ(g_vram_ring_budget_bytes.load(), 1610612736ull - (110ull << 20));
  // A GPU sharing RAM: 32 GiB of RAM, a 16 GiB ceiling.
  g_gpu_shares_ram = true;
  g_vram_budget_inputs.yuv_route_bytes = nullptr;
  g_vram_budget_inputs.total_ram_bytes = [] { return uint64_t(32) << 30; };
  g_vram_budget_inputs.ram_ceiling_bytes = [] { return uint64_t(16) << 30; };
  g_nvx_kib = 64 << 20;
  RefreshVRamRingBudget();
  // The 64 GiB the driver reports do not raise this budget. Only the 100 MiB route is still
  // installed, so 2048 - 100 = 1948 MiB remain.
  EXPECT_EQ(g_vram_ring_budget_bytes.load(), (2ull << 30) - (100ull << 20));
  glGetIntegerv_ext = real;
  g_gpu_shares_ram = false;
  g_vram_budget_inputs = VRamBudgetInputs{};
  // Mesa answers neither query: the fixed fallback.
  RefreshVRamRingBudget();
  EXPECT_EQ(g_vram_ring_budget_source, "fixed fallback");
  EXPECT_EQ(g_vram_ring_budget_bytes.load(), 1610612736ull);
}

// The hardware decoders' reservation is left free by a fixed budget; a
// measured one already sees it in the driver's free memory.
TEST_F(VRamRing, BudgetLeavesTheDecodeRoutesReservation) {
  g_vram_budget_inputs = VRamBudgetInputs{};
  ClearVRamRing();
  g_vram_ring_bytes_used = 0;
  // Allocating a device context without initialising it opens no hardware, so the test runs on
  // machines without VAAPI.
  AVBufferRef* dev = av_hwdevice_ctx_alloc(AV_HWDEVICE_TYPE_VAAPI);
  ASSERT_NE(dev, nullptr);
  gpu_decode::Engine::The().AdoptDeviceForTest(dev, gpu_decode::Api::Vaapi);
  bool no_room = false;
  // The reservation lasts as long as this pointer, so slot must stay alive through the budget
  // checks.
  std::shared_ptr<void> slot = gpu_decode::Engine::The().TakeSlot(true, 64ull << 20, &no_room);
  ASSERT_TRUE(slot);
  RefreshVRamRingBudget();
  EXPECT_EQ(g_vram_ring_budget_source, "fixed fallback");
  EXPECT_EQ(g_vram_ring_budget_bytes.load(), 1610612736ull - (64ull << 20));
  auto real = glGetIntegerv_ext;
  glGetIntegerv_ext = FakeGetIntegerv;
  g_nvx_kib = 4 << 20;
  RefreshVRamRingBudget();
  // 85 percent of 4 GiB with no 64 MiB taken off; subtracting them here would count the
  // reservation twice.
  EXPECT_EQ(g_vram_ring_budget_bytes.load(), uint64_t(0.85 * double(4ull << 30)));
  g_nvx_kib = 0;
  glGetIntegerv_ext = real;
  // Letting go of the slot gives the 64 MiB back, and the next refresh returns to the full
  // fallback.
  slot.reset();
  RefreshVRamRingBudget();
  EXPECT_EQ(g_vram_ring_budget_bytes.load(), 1610612736ull);
  gpu_decode::Engine::The().ResetForTest();
}

}  // namespace

#include "render/grading_shader.h"
#include "render/view_lut.h"

#include <fstream>

namespace {

TEST_F(VRamRing, ViewLutInstallAndRefusal) {
  std::vector<std::string> notices;
  g_view_lut_notice = [&](const std::string& t) { notices.push_back(t); };
  ASSERT_TRUE(InstallCubeLutFile(std::string(VP_FIXTURES) + "/lut/iridas_3d.cube"));
  GLuint first = gdata.lut3d_texture;
  EXPECT_NE(first, 0u);
  EXPECT_TRUE(gdata.lut3d_on);
  EXPECT_EQ(g_lut_name, "iridas_3d.cube");
  EXPECT_FLOAT_EQ(gdata.lut3d_domain_min[1], 1.0f);
  EXPECT_EQ(g_view_lut.size, 2);
  // A refused file leaves the loaded LUT and says why.
  std::string bad = std::string(VP_BINARY_DIR) + "/tests/huge.cube";
  // The temporary stream closes at the end of this statement, so the file is complete before it is
  // loaded.
  std::ofstream(bad) << "LUT_3D_SIZE 4096\n";
  EXPECT_FALSE(InstallCubeLutFile(bad));
  EXPECT_FALSE(InstallCubeLutFile(std::string(VP_BINARY_DIR) + "/tests/missing.cube"));
  EXPECT_EQ(gdata.lut3d_texture, first);
  EXPECT_EQ(g_lut_name, "iridas_3d.cube");
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_NE(notices[0].find("huge.cube was not loaded: the LUT size 4096 is not between 2 and 129"),
            std::string::npos)
      << notices[0];
  EXPECT_NE(notices[1].find("cannot be opened"), std::string::npos);
  // The hook refers to the local notices vector and must not outlive it.
  g_view_lut_notice = nullptr;
}

}  // namespace

#include <stb/stb_image_write.h>

#include <filesystem>

namespace {

TEST_F(VRamRing, IconLoadingWithHoverFallbackAndInvert) {
  // Resources are found beside the program: the test binary's folder.
  const std::string dir = std::string(VP_BINARY_DIR) + "/tests/icons";
  std::filesystem::create_directories(dir);
  // 3 x 1: opaque white, transparent, opaque blue.
  const uint8_t px[12] = {255, 255, 255, 255, 9, 9, 9, 0, 0, 0, 255, 255};
  // The last argument is the row stride: 3 pixels of 4 bytes. A return of 0 means that nothing was
  // written.
  ASSERT_NE(stbi_write_png((dir + "/vp_test_icon.png").c_str(), 3, 1, 4, px, 12), 0);
  IconTexture plain = LoadTextureFromPath("icons/vp_test_icon.png", false);
  ASSERT_NE(plain.texture, 0u);
  EXPECT_EQ(plain.width, 3);
  int w = 0, h = 0;
  std::vector<uint8_t> back;
  ASSERT_TRUE(ReadTextureRGBA8(plain.texture, w, h, back));
  // Red is the mean of white's 255 and blue's 0, rounded down to 127; blue stays 255 and alpha 0.
  // Filtering at the icon's edge then does not pull in the hidden colour 9.
  EXPECT_EQ(back[4], 127);  // the transparent pixel takes its neighbours' mean
  EXPECT_EQ(back[6], 255);
  EXPECT_EQ(back[7], 0);
  // No __over file was written, so the plain icon is loaded and inverted: white's 255 becomes 0,
  // while alpha is left alone.
  IconTexture hover = LoadTextureFromPath("icons/vp_test_icon__over.png", true);
  ASSERT_NE(hover.texture, 0u);  // falls back to the plain icon
  ASSERT_TRUE(ReadTextureRGBA8(hover.texture, w, h, back));
  EXPECT_EQ(back[0], 0);   // inverted white
  EXPECT_EQ(back[3], 255); // alpha kept
  IconTexture none = LoadTextureFromPath("icons/vp_no_such_icon.png", false);
  EXPECT_EQ(none.texture, 0u);
  EXPECT_EQ(none.width, 0);
  for (GLuint t : {plain.texture, hover.texture}) glDeleteTextures_ext(1, &t);
}

}  // namespace

#include "render/lut_dialog.h"

namespace {

TEST_F(VRamRing, LutDialogRequestLoadsTheChosenFile) {
  std::vector<std::string> titles;
  std::vector<std::string> answer = {std::string(VP_FIXTURES) + "/lut/iridas_3d.cube"};
  // Answers at once, before the call returns, and captures answer by reference, so clearing it
  // later turns the next dialog into a cancelled one.
  g_native_open_dialog = [&](const NativeOpenDialog& d, std::function<void(const std::vector<std::string>&)> done) {
    titles.push_back(d.title);
    done(answer);
    return true;
  };
  // Another test may have loaded the same file, so the name is cleared to prove that it comes from
  // this load.
  g_lut_name.clear();
  LoadCubeLutIfAsked();
  EXPECT_TRUE(titles.empty());  // nothing asked
  g_trigger_load_lut = true;
  LoadCubeLutIfAsked();
  // The request is used up by one call, so the dialog does not open again on the next.
  EXPECT_FALSE(g_trigger_load_lut);
  ASSERT_EQ(titles.size(), 1u);
  EXPECT_EQ(titles[0], "Load LUT");
  EXPECT_EQ(g_lut_name, "iridas_3d.cube");
  answer.clear();  // cancelled: the LUT stays
  g_trigger_load_lut = true;
  LoadCubeLutIfAsked();
  EXPECT_EQ(g_lut_name, "iridas_3d.cube");
  g_native_open_dialog = nullptr;
}

// Resting on frame 10: each call uploads one frame the RAM cache holds,
// outward with the +1 side first; frames not in the cache are passed over,
// a refused clip gets nothing and the yield on a GPU sharing RAM stops it.
TEST_F(VRamRing, PreUploadFillsOutwardFromTheCache) {
  g_vram_ring_budget_bytes = kK * 50;
  RAMCache cache(1 << 26, nullptr);
  for (int n : {8, 9, 11, 12, 14}) {
    auto f = std::make_shared<FrameData>();
    f->id = FrameID("clip", n, 0);
    f->state = FrameData::kComplete;
    f->width = 16;
    f->height = 8;
    f->byte_count = kK;
    f->pixels = std::make_shared<PixelBuffer>(g_pixels);
    cache.put(f->id, f);
  }
  SwitchVRamRingToClip("clip");
  RingClipFacts paused;
  paused.is_movie = true;
  paused.movie_total_frames = 100;
  std::vector<int> order;
  // Five frames are cached; the sixth call finds nothing more to upload and must add nothing.
  for (int i = 0; i < 6; ++i) {
    const std::size_t before = g_vram_ring_a.size();
    PreUploadNeighboursToVRamRing(&cache, "clip", 10, 100, 1.0f, paused);
    for (const auto& [n, e] : g_vram_ring_a)
      if (g_vram_ring_a.size() > before && std::find(order.begin(), order.end(), n) == order.end()) order.push_back(n);
  }
  // By distance from 10: +1, -1, +2, -2, then 13 and 7 are not cached, so the fifth call passes
  // over them and reaches 14 at +4.
  EXPECT_EQ(order, (std::vector<int>{11, 9, 12, 8, 14}));
  for (int n : order) EXPECT_NE(VRamRingTextureFor("clip", n), 0u) << n;

  // Another playhead starts the search again (the distance is kept otherwise).
  ClearVRamRing();
  SwitchVRamRingToClip("clip");
  g_vram_ring_refused = true;
  PreUploadNeighboursToVRamRing(&cache, "clip", 11, 100, 1.0f, paused);
  EXPECT_TRUE(g_vram_ring_a.empty());
  g_vram_ring_refused = false;
  g_gpu_shares_ram = true;
  // The yield is tested together with shared memory; both are undone before the upload that is
  // expected to work.
  g_vram_ring_yield.active = true;
  PreUploadNeighboursToVRamRing(&cache, "clip", 11, 100, 1.0f, paused);
  EXPECT_TRUE(g_vram_ring_a.empty());
  g_vram_ring_yield.active = false;
  g_gpu_shares_ram = false;
  PreUploadNeighboursToVRamRing(&cache, "clip", 11, 100, 1.0f, paused);
  // The two calls that uploaded nothing did not use up the nearest place: 12, at +1 from playhead
  // 11, still comes first and is the only entry.
  EXPECT_NE(VRamRingTextureFor("clip", 12), 0u);
  EXPECT_EQ(g_vram_ring_a.size(), 1u);
}

}  // namespace
