// The hardware decode route's room on the card and the NVIDIA driver
// questions on a machine without the driver: the libraries do not open, so
// limits and card memory stay unknown and the room comes from the drawing
// card's budget or the fixed 2 GiB; the ring budget and the memory ledger
// count the decoders' reservation where it lives.
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/hwcontext.h>
}

#include <dlfcn.h>

#include <memory>
#include <string>

#include "media/gpu_decode_nvdec.h"
#include "media/gpu_decode_route.h"
#include "media/gpu_yuv_playback.h"
#include "media/memory_ceiling.h"

using namespace gpu_decode;

namespace {

constexpr std::uint64_t kGiB = std::uint64_t(1) << 30;
constexpr std::uint64_t kMiB = std::uint64_t(1) << 20;

// One library that opens is enough for true, so the check of the real entry points below runs only
// where neither is found.
bool DriverLibrariesHere() {
  for (const char* name : {"libnvcuvid.so.1", "libcuda.so.1"}) {
    if (void* h = dlopen(name, RTLD_NOW | RTLD_LOCAL)) {
      dlclose(h);
      return true;
    }
  }
  return false;
}

TEST(GpuDecodeNvdec, EntryPointsAreAllOrNone) {
  // Neither library: nothing taken.
  nvdec::Entry none = nvdec::LoadEntry("libvp-absent-nvcuvid.so.1", "libvp-absent-cuda.so.1");
  EXPECT_FALSE(none.present);
  EXPECT_EQ(none.get_decoder_caps, nullptr);
  EXPECT_EQ(none.mem_get_info, nullptr);
  // Libraries that open but lack the driver's names: nothing taken either,
  // not even the ones a half-found pair would give.
  nvdec::Entry wrong = nvdec::LoadEntry("libc.so.6", "libc.so.6");
  // The C library opens without trouble, so this shows that opening is not enough: the names must
  // be found as well.
  EXPECT_FALSE(wrong.present);
  EXPECT_EQ(wrong.get_decoder_caps, nullptr);
  EXPECT_EQ(wrong.ctx_push_current, nullptr);
  // Here only the second library opens. A pointer left set in such a half-filled entry could be
  // called without its partners.
  nvdec::Entry half = nvdec::LoadEntry("libvp-absent-nvcuvid.so.1", "libc.so.6");
  EXPECT_FALSE(half.present);
  EXPECT_EQ(half.ctx_pop_current, nullptr);

  // Without entry points every question answers unknown, whatever context.
  int fake_ctx = 0;
  // The context only has to be non-null. With no entry points there is nothing that could be
  // called with it, so its address is never used as a real CUDA context.
  const Caps c = nvdec::QueryCaps(none, &fake_ctx, StreamKind{2, 1, 8});
  EXPECT_FALSE(c.known);
  EXPECT_FALSE(c.supported);
  // 7 is a marker: a failed query must leave the caller's values as they were, not set them to
  // zero.
  std::uint64_t free_bytes = 7, total_bytes = 7;
  EXPECT_FALSE(nvdec::QueryMemory(none, &fake_ctx, &free_bytes, &total_bytes));
  EXPECT_EQ(free_bytes, 7u) << "nothing written on failure";

  if (!DriverLibrariesHere()) {
    EXPECT_FALSE(nvdec::TheEntry().present) << "this machine has no NVIDIA driver libraries";
  }
}

TEST(GpuDecodeNvdec, CodecNumbersAndContexts) {
  // Maps the route's codec numbers, 1 for MJPEG, 2 for H.264 and 3 for HEVC, to the driver's own.
  // A code on either side of that range gives -1.
  const struct {
    std::uint8_t codec;
    int number;
  } table[] = {{1, 5}, {2, 4}, {3, 8}, {0, -1}, {4, -1}};
  for (const auto& t : table) EXPECT_EQ(nvdec::CodecNumber(t.codec), t.number) << int(t.codec);
  EXPECT_EQ(nvdec::CudaContextOf(nullptr), nullptr);
  // What a device context's hwctx points to depends on its type, so the type must be checked
  // before a CUDA context is read out of it.
  AVBufferRef* vaapi = av_hwdevice_ctx_alloc(AV_HWDEVICE_TYPE_VAAPI);
  ASSERT_NE(vaapi, nullptr);
  EXPECT_EQ(nvdec::CudaContextOf(vaapi), nullptr) << "only a CUDA device has a CUDA context";
  av_buffer_unref(&vaapi);
}

TEST(GpuDecodeDownload, RefusesFramesNotOnTheCardAndLeavesThemAlone) {
  EXPECT_FALSE(DownloadInPlace(nullptr));
  AVFrame* f = av_frame_alloc();
  ASSERT_NE(f, nullptr);
  // Format and size must be set before av_frame_get_buffer, which works out the planes from them.
  f->format = AV_PIX_FMT_YUV420P;
  f->width = 32;
  f->height = 16;
  ASSERT_GE(av_frame_get_buffer(f, 0), 0);
  // This pixel and the pts below are markers. They must survive the refusal, so that a caller can
  // go on using the frame it passed in.
  f->data[0][0] = 123;
  f->pts = 41;
  int err = 0;
  EXPECT_FALSE(DownloadInPlace(f, &err));
  EXPECT_EQ(err, AVERROR(EINVAL));
  EXPECT_EQ(f->format, AV_PIX_FMT_YUV420P);
  EXPECT_EQ(f->data[0][0], 123);
  EXPECT_EQ(f->pts, 41);
  av_frame_free(&f);
}

// One row of the room table: the facts given to RoomTick and the answer expected. A room_source of
// 0 means that the room came from the drawing card's budget, 2 that it is the fixed one.
struct RoomCase {
  const char* name;
  Api api;
  bool shares_ram;
  std::uint64_t budget, usage, ring;
  const char* source;
  bool take_slot;  // a decoder reserving 256 MiB is on the card
  std::uint64_t room;
  int room_source;
};

// An engine with an allocated, never opened device of the given type.
class GpuDecodeRoom : public ::testing::Test {
 protected:
  void Adopt(AVHWDeviceType type, Api api) {
    // Clears what an earlier row of a table left behind, since tests call this once for each row.
    Engine::The().ResetForTest();
    AVBufferRef* dev = av_hwdevice_ctx_alloc(type);
    ASSERT_NE(dev, nullptr);
    Engine::The().AdoptDeviceForTest(dev, api);
  }
  void TearDown() override {
    // The slot goes first, so its bytes return to the engine before the engine's own counts are
    // cleared. The shared-memory flag is global and has to be put back by hand.
    slot_.reset();
    Engine::The().ResetForTest();
    g_gpu_shares_ram = false;
  }
  // Holding this pointer is holding the slot; letting go of it gives the reserved bytes back.
  std::shared_ptr<void> slot_;
};

TEST_F(GpuDecodeRoom, RoomFollowsTheBudgetOrFallsBackWithoutTheCardsAnswer) {
  const std::uint64_t r = 256 * kMiB;
  // The room is half of what others leave free, where others means the usage without the ring and
  // the decoders. 8 GiB with 1 GiB used, 512 MiB of it by the ring, leaves 7.5 GiB and a room of
  // 3.75 GiB. A decoder's 256 MiB is added to both budget and usage, giving 3.875 GiB, except with
  // the DXGI budget, which counts it already. Usage above the budget gives 0 and must not wrap
  // around in the unsigned subtraction.
  const RoomCase cases[] = {
      {"no budget: fixed", Api::Vaapi, false, 0, 0, 0, "fixed fallback", false, 2 * kGiB, 2},
      {"no budget, a decoder on: fixed", Api::Vaapi, false, 0, 0, 0, "fixed fallback", true, 2 * kGiB, 2},
      {"others use part of it", Api::Vaapi, false, 8 * kGiB, 1 * kGiB, 512 * kMiB, "NVIDIA available memory", false,
       (8 * kGiB - 512 * kMiB) / 2, 0},
      {"the decoders' bytes join budget and usage", Api::Vaapi, false, 8 * kGiB, 1 * kGiB, 512 * kMiB,
       "NVIDIA available memory", true, (8 * kGiB + r - 512 * kMiB) / 2, 0},
      {"only the ring in use: half", Api::Vaapi, false, 4 * kGiB, 512 * kMiB, 512 * kMiB, "AMD free texture memory",
       false, 2 * kGiB, 0},
      {"others use it all: none", Api::Vaapi, false, 1 * kGiB, 3 * kGiB, 0, "AMD free texture memory", false, 0, 0},
      {"a budget that counts the decoders", Api::Vaapi, false, 8 * kGiB, 1 * kGiB + r, 0, "DXGI process budget",
       true, (8 * kGiB - 1 * kGiB) / 2, 0},
      {"NVDEC on shared memory asks the card, which cannot answer", Api::Nvdec, true, 8 * kGiB, 1 * kGiB, 0,
       "NVIDIA available memory", false, 2 * kGiB, 2},
      {"NVDEC on its own memory goes by the budget", Api::Nvdec, false, 8 * kGiB, 0, 0, "NVIDIA available memory",
       false, 4 * kGiB, 0},
  };
  for (const RoomCase& c : cases) {
    SCOPED_TRACE(c.name);
    Adopt(c.api == Api::Nvdec ? AV_HWDEVICE_TYPE_CUDA : AV_HWDEVICE_TYPE_VAAPI, c.api);
    g_gpu_shares_ram = c.shares_ram;
    if (c.take_slot) {
      bool no_room = false;
      // Taken before RoomTick, because the tick has to see these 256 MiB as reserved when it works
      // out the room.
      slot_ = Engine::The().TakeSlot(true, r, &no_room);
      ASSERT_TRUE(slot_);
    }
    RoomFacts f;
    f.budget = c.budget;
    f.usage = c.usage;
    f.ring = c.ring;
    f.budget_source = c.source;
    f.shares_ram = c.shares_ram;
    Engine::The().RoomTick(f);
    EXPECT_EQ(Engine::The().room_bytes(), c.room);
    EXPECT_EQ(Engine::The().room_source(), c.room_source);
    // Released before the next row resets the engine and adopts another device.
    slot_.reset();
  }
}

TEST_F(GpuDecodeRoom, BudgetLostFallsBackAndARoomOfNothingRefusesSlots) {
  Adopt(AV_HWDEVICE_TYPE_VAAPI, Api::Vaapi);
  Engine& e = Engine::The();
  RoomFacts f;
  // Others use 3 GiB of a 1 GiB budget, so the room is 0 and even a 64 MiB request is refused.
  // That zero is a measured answer, not the same as a budget that cannot be read.
  f.budget = 1 * kGiB;
  f.usage = 3 * kGiB;
  f.budget_source = "AMD free texture memory";
  e.RoomTick(f);
  ASSERT_EQ(e.room_bytes(), 0u);
  bool no_room = false;
  EXPECT_FALSE(e.TakeSlot(true, 64 * kMiB, &no_room));
  EXPECT_TRUE(no_room);
  // The budget can no longer be read: the fixed room comes back.
  e.RoomTick(RoomFacts{});
  EXPECT_EQ(e.room_bytes(), 2 * kGiB);
  EXPECT_EQ(e.room_source(), 2);
  slot_ = e.TakeSlot(true, 64 * kMiB, &no_room);
  EXPECT_TRUE(slot_);
}

TEST_F(GpuDecodeRoom, NvdecWithoutTheDriverKeepsLimitsUnknownAndAsksOncePerKind) {
  Adopt(AV_HWDEVICE_TYPE_CUDA, Api::Nvdec);
  Engine& e = Engine::The();
  // The kinds differ in codec and depth, so each needs a question of its own. The answers are kept
  // by kind, not by film.
  const StreamKind h264{2, 1, 8}, hevc10{3, 1, 10};
  EXPECT_FALSE(e.CapsFor(Api::Nvdec, h264).known);
  EXPECT_FALSE(e.CapsFor(Api::Nvdec, h264).known);
  EXPECT_EQ(e.caps_queries(), 1u) << "an unknown answer is kept too";
  EXPECT_FALSE(e.CapsFor(Api::Nvdec, hevc10).known);
  EXPECT_EQ(e.caps_queries(), 2u);
  // The card cannot be asked without the driver, so both calls return false and the room stays the
  // fixed one.
  EXPECT_FALSE(e.RefreshRoomFromCard(true));
  EXPECT_FALSE(e.RefreshRoomFromCard(false)) << "asked again within 2 s: the last answer";
  EXPECT_EQ(e.room_source(), 2);

  // Unknown limits leave the rules to decide.
  StreamFacts f;
  f.codec = 2;
  f.has_descriptor = f.plain_yuv = true;
  f.log2_chroma_w = f.log2_chroma_h = 1;
  f.depth = 8;
  f.width = f.out_width = 1920;
  f.height = f.out_height = 1080;
  // Uses the H.264 answer already kept, so it adds no question.
  EXPECT_EQ(e.Admit(f), 0);
  // 4:4:4 would be a new kind and raise the count to 3 if the card were asked. The count stays at
  // 2 because the chroma rule refuses the film first.
  f.log2_chroma_w = f.log2_chroma_h = 0;
  EXPECT_EQ(e.Admit(f), 4) << "4:4:4 H.264 on NVDEC";
  EXPECT_EQ(e.caps_queries(), 2u) << "a refused film needs no question";
}

TEST_F(GpuDecodeRoom, RingBudgetShareAndLedgerCountTheReservationWhereItLives) {
  const std::uint64_t r = 128 * kMiB;
  // The ring's share is the reservation when the budget is not measured and the decoders use the
  // same memory as the ring; a measured budget gives 0. The ledger counts it only when the drawing
  // card shares RAM. NVDEC on such a machine decodes in the NVIDIA card's own memory, so both are
  // 0 there.
  const struct {
    Api api;
    bool shares_ram;
    bool measured;
    std::uint64_t ring_share, ledger;
  } table[] = {
      {Api::Vaapi, false, false, r, 0},  {Api::Vaapi, false, true, 0, 0}, {Api::Vaapi, true, false, r, r},
      {Api::Vaapi, true, true, 0, r},    {Api::Nvdec, false, false, r, 0}, {Api::Nvdec, true, false, 0, 0},
      {Api::D3d11va, true, false, r, r},
  };
  for (const auto& t : table) {
    SCOPED_TRACE(std::string(ApiName(t.api)) + (t.shares_ram ? " shared" : " own") +
                 (t.measured ? " measured" : " fixed"));
    Adopt(t.api == Api::Nvdec ? AV_HWDEVICE_TYPE_CUDA : AV_HWDEVICE_TYPE_VAAPI, t.api);
    g_gpu_shares_ram = t.shares_ram;
    bool no_room = false;
    slot_ = Engine::The().TakeSlot(true, r, &no_room);
    ASSERT_TRUE(slot_);
    EXPECT_EQ(GpuDecodeRingBudgetShare(t.measured), t.ring_share);
    EXPECT_EQ(GpuDecodeRamLedgerBytes(), t.ledger);
    slot_.reset();
    EXPECT_EQ(GpuDecodeRingBudgetShare(false), 0u) << "the slot gave its bytes back";
  }
}

TEST_F(GpuDecodeRoom, RenderTickRefreshesTheRingBudgetOnlyWhenASlotChanged) {
  Adopt(AV_HWDEVICE_TYPE_VAAPI, Api::Vaapi);
  g_gpu_yuv.live = true;  // the converter stays ready through the tick
  Engine& e = Engine::The();
  int refreshes = 0;
  RoomFacts facts;
  facts.budget = 6 * kGiB;
  const auto refresh = [&] { ++refreshes; };
  const auto read = [&] { return facts; };
  // No slot has changed yet, so the ring budget is left alone, but the room is still worked out:
  // half of 6 GiB.
  GpuDecodeRenderTick(refresh, read);
  EXPECT_EQ(refreshes, 0);
  EXPECT_EQ(e.room_bytes(), 3 * kGiB);
  bool no_room = false;
  slot_ = e.TakeSlot(true, 64 * kMiB, &no_room);
  ASSERT_TRUE(slot_);
  // The taken slot is noticed here and refreshes the ring budget once. The 64 MiB is added to the
  // budget, so the room becomes 6208 MiB / 2 = 3104 MiB.
  GpuDecodeRenderTick(refresh, read);
  EXPECT_EQ(refreshes, 1);
  EXPECT_EQ(e.room_bytes(), (6 * kGiB + 64 * kMiB) / 2) << "the room counts the reservation again";
  // Nothing has changed since the tick before, so the count must stay at 1; otherwise the ring
  // budget would be worked out again on every frame.
  GpuDecodeRenderTick(refresh, read);
  EXPECT_EQ(refreshes, 1);
  slot_.reset();
  GpuDecodeRenderTick(refresh, read);
  EXPECT_EQ(refreshes, 2) << "giving a slot back changes the ring's budget too";
  EXPECT_TRUE(e.ready());
  // This flag is global and TearDown does not touch it, so the test puts it back itself.
  g_gpu_yuv.live = false;
}

}  // namespace
