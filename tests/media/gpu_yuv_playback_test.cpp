// The decode-thread side of the GPU YUV route: tagging frames with their
// route, the per-clip notes, the preferences line and the switch.
#include <gtest/gtest.h>

#include <cstring>

extern "C" {
#include <libavutil/pixfmt.h>
}

#include "media/gpu_yuv_planes.h"
#include "media/gpu_yuv_playback.h"
#include "media/memory_pool.h"
#include "media/ram_cache.h"

using namespace gpu_yuv;

namespace {

// Drives tagging, notes and the switch with hand-made frames, without a decoder or a graphics
// card. GpuYuvTagFrame gets a DecoderPlanes and the frame just decoded: it arms or disarms that
// decoder for later frames, tags the frame when its payload carries the decoder's nonce, and notes
// the clip's route with the reason. The outcome sits in process-wide globals, so the fixture
// resets them before and after a test, and Live sets the values of a route that is up.
class GpuYuvPlaybackTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    g_gpu_yuv.on.store(false);
    g_gpu_yuv.live.store(false);
    g_gpu_yuv.state.store(0);
    g_gpu_yuv.notice.store(false);
    g_gpu_yuv.SetReason("");
    g_gpu_yuv_chosen.store(false);
    std::lock_guard<std::mutex> g(g_gpu_yuv.notes_lock);
    g_gpu_yuv.notes.clear();
  }
  static void Live() {
    g_gpu_yuv.on.store(true);
    g_gpu_yuv.live.store(true);
    g_gpu_yuv.state.store(2);
  }
};

// A decoded frame holding a 16 x 8 4:2:0 payload written with `nonce`.
SharedFrame PlanesFrame(const std::string& path, int n, uint64_t nonce) {
  // gpu_tag is left alone here so that GpuYuvTagFrame has something to decide; tests that bypass
  // it set the tag themselves.
  YuvPlanesHeader h;
  h.nonce = nonce;
  h.width = 16;
  h.height = 8;
  h.pixel_format = AV_PIX_FMT_YUV420P;
  h.plane_count = 3;
  h.shift_x = h.shift_y = 1;
  uint64_t total = 0;
  EXPECT_TRUE(FillLayout(h, total));
  auto bytes = std::make_shared<PixelBuffer>(static_cast<size_t>(total), 128);
  std::memcpy(bytes->data(), &h, sizeof h);
  SharedFrame f = MakeFrame();
  f->id = FrameID(path, n);
  f->state = FrameData::kComplete;
  f->width = 16;
  f->height = 8;
  f->pixels = bytes;
  f->byte_count = total;
  f->from_movie = true;
  return f;
}

SharedFrame RgbFrame(const std::string& path, int n) {
  SharedFrame f = MakeFrame();
  f->id = FrameID(path, n);
  f->state = FrameData::kComplete;
  f->width = 16;
  f->height = 8;
  f->pixels = std::make_shared<PixelBuffer>(16 * 8 * 3, 7);
  f->byte_count = 16 * 8 * 3;
  f->has_alpha = false;
  return f;
}

// Copies the note out under notes_lock, so it must not be called with that lock held: a std::mutex
// cannot be taken twice by one thread. "(none)" marks a missing note, since the note of a planes
// clip exists with an empty reason.
std::pair<ClipRoute, std::string> NoteOf(const std::string& key) {
  std::lock_guard<std::mutex> g(g_gpu_yuv.notes_lock);
  auto it = g_gpu_yuv.notes.find(key);
  if (it == g_gpu_yuv.notes.end()) return {ClipRoute::kNone, "(none)"};
  return {it->second.route, it->second.why};
}

}  // namespace

TEST_F(GpuYuvPlaybackTest, RouteOffLeavesFramesAndNotesAlone) {
  DecoderPlanes planes;
  SharedFrame f = RgbFrame("/m/a.mov", 3);
  GpuYuvTagFrame(planes, *f);
  EXPECT_EQ(f->gpu_tag, GpuTag::kNone);
  EXPECT_FALSE(planes.armed);
  EXPECT_EQ(NoteOf("/m/a.mov").second, "(none)");
}

// One DecoderPlanes runs through the steps, and they depend on their order. The first frame was
// decoded before arming, so it is plain RGB; tagging it arms the decoder and sets the nonce that
// the second frame must carry.
TEST_F(GpuYuvPlaybackTest, FirstFrameArmsThenPlanesOfTheDecodersNonceAreTagged) {
  Live();
  DecoderPlanes planes;
  SharedFrame first = RgbFrame("/m/a.mov", 0);
  GpuYuvTagFrame(planes, *first);
  EXPECT_EQ(first->gpu_tag, GpuTag::kNone);
  EXPECT_TRUE(planes.armed);
  ASSERT_NE(planes.nonce, 0u);
  EXPECT_EQ(NoteOf("/m/a.mov"), std::make_pair(ClipRoute::kCpu, std::string("not armed yet")));

  // Reset does not clear frames_planes, so the count is taken relative to the value found here.
  const uint64_t before = g_gpu_yuv.frames_planes.load();
  SharedFrame second = PlanesFrame("/m/a.mov", 1, planes.nonce);
  planes.refusal = 0;
  GpuYuvTagFrame(planes, *second);
  EXPECT_EQ(second->gpu_tag, GpuTag::kYuvPlanes);
  EXPECT_EQ(second->gl_type, GlType::kUnsignedByte);
  EXPECT_FALSE(second->has_alpha);
  EXPECT_EQ(g_gpu_yuv.frames_planes.load(), before + 1);
  EXPECT_EQ(NoteOf("/m/a.mov"), std::make_pair(ClipRoute::kPlanes, std::string()));

  // A pooled buffer with another decoder's payload is not taken as planes.
  SharedFrame stale = PlanesFrame("/m/a.mov", 2, planes.nonce + 1);
  // Set by hand as the decoder would leave it; the number has to come out in the clip's note as
  // the text of RefusalText(3).
  planes.refusal = 3;
  GpuYuvTagFrame(planes, *stale);
  EXPECT_EQ(stale->gpu_tag, GpuTag::kNone);
  EXPECT_EQ(NoteOf("/m/a.mov"), std::make_pair(ClipRoute::kCpu, std::string("a reduced picture (proxy tier)")));

  // Route down: the decoder disarms at its next frame.
  g_gpu_yuv.live.store(false);
  // This payload carries the matching nonce although the route is down: the tag follows what the
  // bytes are, while disarming affects later frames.
  SharedFrame late = PlanesFrame("/m/a.mov", 3, planes.nonce);
  GpuYuvTagFrame(planes, *late);
  EXPECT_FALSE(planes.armed);
  EXPECT_EQ(late->gpu_tag, GpuTag::kYuvPlanes);  // still planes: converted on the processor when shown
  EXPECT_TRUE(g_gpu_yuv.notice.load());
}

// The 65th clip pushes one note out. Going by first insertion that would be /c/0, so its survival
// shows that a renewal counts as recent use.
TEST_F(GpuYuvPlaybackTest, NotesKeepTheSixtyFourLatestClips) {
  for (int i = 0; i < 64; ++i) g_gpu_yuv.NoteRoute("/c/" + std::to_string(i), ClipRoute::kPlanes, "");
  g_gpu_yuv.NoteRoute("/c/0", ClipRoute::kPlanes, "");  // renewed: clip 1 is now the oldest
  g_gpu_yuv.NoteRoute("/c/new", ClipRoute::kCpu, "x");
  std::lock_guard<std::mutex> g(g_gpu_yuv.notes_lock);
  EXPECT_EQ(g_gpu_yuv.notes.size(), 64u);
  EXPECT_TRUE(g_gpu_yuv.notes.count("/c/0"));
  EXPECT_FALSE(g_gpu_yuv.notes.count("/c/1"));
  EXPECT_TRUE(g_gpu_yuv.notes.count("/c/new"));
}

TEST_F(GpuYuvPlaybackTest, PreferencesLineFollowsTheState) {
  // Reset left both the switch and g_gpu_yuv_chosen false. After a choice by the user the off line
  // reads differently, as the next test shows.
  EXPECT_EQ(GpuYuvPrefsLine(),
            "Off by default (still being measured on more graphics cards): the processor converts movie frames to RGB.");
  g_gpu_yuv.on.store(true);
  g_gpu_yuv.state.store(1);
  EXPECT_EQ(GpuYuvPrefsLine(), "Starting...");
  g_gpu_yuv.state.store(2);
  EXPECT_EQ(GpuYuvPrefsLine(), "On: ready; no movie on screen.");
  g_gpu_yuv.state.store(3);
  g_gpu_yuv.SetReason("OpenGL 4.2 (4.3 needed)");
  EXPECT_EQ(GpuYuvPrefsLine(), "Unavailable on this graphics card: OpenGL 4.2 (4.3 needed)");
  g_gpu_yuv.state.store(4);
  // rfind with position 0 tests the start of the line and leaves the text after the colon open.
  EXPECT_EQ(GpuYuvPrefsLine().rfind("Off until the next start: ", 0), 0u);
  EXPECT_EQ(StateWord(4), std::string("disabled"));
  // A number without a state of its own reads as "off".
  EXPECT_EQ(StateWord(9), std::string("off"));
}

TEST_F(GpuYuvPlaybackTest, SwitchingOffDropsPlanesFramesAndClearsNotes) {
  MemoryPool pool;
  RAMCache cache(1 << 24, &pool);
  // SetGpuYuvUpload reaches the cache through this pointer. The cache is a local, so the pointer
  // is cleared before it goes; the checks in between are EXPECTs, because a failing ASSERT would
  // return before the clearing.
  g_ram_cache_ptr.store(&cache);
  for (int i = 0; i < 4; ++i) {
    // Frames 1 and 3 hold planes and 0 and 2 RGB, so two frames must be left after switching off.
    SharedFrame f = i % 2 ? PlanesFrame("/m/b.mov", i, 9) : RgbFrame("/m/b.mov", i);
    if (i % 2) f->gpu_tag = GpuTag::kYuvPlanes;
    cache.put(f->id, f);
  }
  SetGpuYuvUpload(true);
  EXPECT_TRUE(g_gpu_yuv_chosen.load());
  g_gpu_yuv.NoteRoute("/m/b.mov", ClipRoute::kPlanes, "");
  EXPECT_EQ(SetGpuYuvUpload(false), true);  // the value before
  EXPECT_EQ(NoteOf("/m/b.mov").second, "(none)");
  EXPECT_EQ(cache.get_cached_frames("/m/b.mov", 0).size(), 2u);
  EXPECT_TRUE(cache.get(FrameID("/m/b.mov", 0)));
  EXPECT_FALSE(cache.get(FrameID("/m/b.mov", 1)));
  EXPECT_EQ(GpuYuvPrefsLine(), "Off (your choice): the processor converts movie frames to RGB.");
  const auto route = GpuYuvRouteOfTrack(false);
  EXPECT_EQ(route.first, ClipRoute::kCpu);
  EXPECT_EQ(route.second, "the beta is off");
  g_ram_cache_ptr.store(nullptr);
}

#include "media/technical_check.h"

TEST_F(GpuYuvPlaybackTest, TechnicalCheckReadsPlanesFramesAsRgb) {
  MemoryPool pool;
  RAMCache cache(1 << 24, &pool);
  SharedFrame planes = PlanesFrame("/m/c.mov", 0, 11);
  // Y 128 and chroma 128 everywhere: a mid grey.
  std::memset(planes->pixels->data() + 64, 128, planes->pixels->size() - 128);
  planes->gpu_tag = GpuTag::kYuvPlanes;
  cache.put(planes->id, planes);
  const TcFrameRead r = TcReadFromCache(cache, "/m/c.mov", 0, 0);
  ASSERT_TRUE(r.pixels);
  EXPECT_EQ(r.width, 16);
  EXPECT_EQ(r.height, 8);
  EXPECT_EQ(r.channels, 3);
  EXPECT_EQ(r.type, 0);
  ASSERT_EQ(r.pixels->size(), 16u * 8 * 3);
  // Limited-range luma 128 with neutral chroma gives (128 - 16) * 255 / 219 = 130.4, hence 130;
  // reading the raw plane bytes would give 128.
  EXPECT_NEAR((*r.pixels)[0], 130, 1);
  // The cached frame keeps its planes.
  EXPECT_EQ(cache.get(planes->id)->gpu_tag, GpuTag::kYuvPlanes);
}
