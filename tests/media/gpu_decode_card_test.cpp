// The decoder's side of the hardware decode route with a stand-in device:
// which decoders get a slot on the card, what the card refused before, the
// stop after three failures in a row, and a film the card hands back being
// decoded again by the processor with the same pictures.
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/hwcontext.h>
}

#include <memory>
#include <vector>

#include "media/decoder_route_state.h"
#include "media/ffmpeg_decoder.h"
#include "media/gpu_decode_route.h"
#include "movie_fixtures.h"

using namespace gpu_decode;

namespace {

// An 8-bit or deeper 4:2:0 H.264 stream at full scale; with depth 8 and an even size of at most
// 8192 a side, the fixed rules admit it.
StreamFacts H264(int depth, int w, int h) {
  StreamFacts f;
  f.codec = 2;
  f.has_descriptor = f.plain_yuv = true;
  f.log2_chroma_w = f.log2_chroma_h = 1;
  f.depth = depth;
  f.width = f.out_width = w;
  f.height = f.out_height = h;
  return f;
}

// A device context that is only allocated, never opened: enough for the
// route's bookkeeping, and never handed to a codec that would use it.
class GpuDecodeCard : public ::testing::Test {
 protected:
  void SetUp() override {
    // The device type stays VAAPI even when a derived fixture names another interface in api_. The
    // engine keeps the reference, so it is not released here.
    AVBufferRef* dev = av_hwdevice_ctx_alloc(AV_HWDEVICE_TYPE_VAAPI);
    ASSERT_NE(dev, nullptr);
    Engine::The().AdoptDeviceForTest(dev, api_);
    ASSERT_TRUE(Engine::The().ready());
  }
  // The engine is one object for the whole process. Without the reset its counters, refusals and
  // stopped state would reach the next test.
  void TearDown() override { Engine::The().ResetForTest(); }
  // Asks for the card as a decoder does when it opens a film. A non-null result is a reference the
  // caller must release; null means that the film stays on the processor. The reason, where there
  // is one, is left in s.
  AVBufferRef* Open(DecoderGpu& s, const StreamFacts& f, const std::string& path, bool playback) {
    s.wanted = true;
    Api api = Api::None;
    return DeviceForOpen(s, &f, path, playback, &api);
  }
  // Read in SetUp, which runs after the constructors, so a derived fixture can choose the
  // interface in its own constructor.
  Api api_ = Api::Vaapi;
};

TEST_F(GpuDecodeCard, SlotsAreCountedAndGivenBack) {
  Engine& e = Engine::The();
  const StreamFacts hd = H264(8, 1920, 1080);
  // A slot belongs to its DecoderGpu and goes back when that object is destroyed, so the decoders
  // are kept alive here while the slots are counted.
  std::vector<std::unique_ptr<DecoderGpu>> other(4), play(5);
  int granted_other = 0, granted_play = 0;
  for (auto& d : other) {
    d = std::make_unique<DecoderGpu>();
    if (AVBufferRef* dev = Open(*d, hd, "/a.mp4", false)) {
      ++granted_other;
      // Releases only the device reference. The slot stays taken, or the counts further down would
      // not reach four.
      av_buffer_unref(&dev);
    }
  }
  EXPECT_EQ(granted_other, 3) << "a fourth decoder of any other kind stays on the processor";
  EXPECT_FALSE(other[3]->on_card);
  // The fourth decoder is turned away by the count of slots, not by lack of memory, and no_room
  // tells these two apart.
  EXPECT_FALSE(other[3]->no_room);
  for (auto& d : play) {
    d = std::make_unique<DecoderGpu>();
    if (AVBufferRef* dev = Open(*d, hd, "/b.mp4", true)) {
      ++granted_play;
      av_buffer_unref(&dev);
    }
  }
  // Three slots are already held by the other decoders, so only one of these five fits under the
  // total of four.
  EXPECT_EQ(granted_play, 1) << "playback decoders may go to four in all";
  EXPECT_EQ(e.open_on_card(), 4);
  EXPECT_EQ(e.reserved_bytes(), 4 * ReservationBytes(hd));
  EXPECT_TRUE(other[0]->on_card);
  EXPECT_EQ(other[0]->reserved, ReservationBytes(hd));
  // Destroying the decoders is all it takes to return both the slots and their reserved bytes.
  other.clear();
  play.clear();
  EXPECT_EQ(e.open_on_card(), 0);
  EXPECT_EQ(e.reserved_bytes(), 0u);

  // Films whose reservations do not fit the room together.
  DecoderGpu big1, big2;
  // 8192x8192 reserves 100,663,296 bytes a picture, 1.5 GiB for sixteen. The next film needs 0.75
  // GiB, and 2.25 GiB together is more than the fixed room of 2 GiB. Only one slot is in use by
  // then, so the refusal comes from memory and sets no_room.
  AVBufferRef* dev = Open(big1, H264(8, 8192, 8192), "/huge1.mp4", true);
  EXPECT_NE(dev, nullptr);
  av_buffer_unref(&dev);
  EXPECT_EQ(Open(big2, H264(8, 8192, 4096), "/huge2.mp4", true), nullptr);
  EXPECT_TRUE(big2.no_room);
  EXPECT_EQ(e.open_on_card(), 1);
}

TEST_F(GpuDecodeCard, VerdictsFailedFilesAndRefusalsKeepFilmsOnTheProcessor) {
  struct Case {
    StreamFacts facts;
    int verdict;
  };
  StreamFacts half = H264(8, 1920, 1080);
  half.out_width = 960;
  half.out_height = 540;
  const Case cases[] = {{H264(10, 1920, 1080), 5}, {half, 8}, {H264(8, 1920, 1080), 0}};
  for (const Case& c : cases) {
    // A new decoder for each case, so no slot or failed path carries over from the one before.
    DecoderGpu s;
    AVBufferRef* dev = Open(s, c.facts, "/v.mp4", true);
    EXPECT_EQ(s.verdict, c.verdict);
    EXPECT_EQ(dev != nullptr, c.verdict == 0);
    // av_buffer_unref does nothing when the reference is null, so the refused cases can pass
    // through here as well.
    av_buffer_unref(&dev);
  }
  // The file the card failed on stays on the processor until another opens.
  DecoderGpu s;
  s.path = s.failed_path = "/v.mp4";  // as ReopenFor leaves it
  // These facts were admitted just above, so only the matching path can refuse them. This memory
  // belongs to one decoder, and opening another path clears it.
  EXPECT_EQ(Open(s, H264(8, 1920, 1080), "/v.mp4", true), nullptr);
  AVBufferRef* dev = Open(s, H264(8, 1920, 1080), "/w.mp4", true);
  EXPECT_NE(dev, nullptr);
  EXPECT_TRUE(s.failed_path.empty());
  av_buffer_unref(&dev);
  // A film of a kind and size the card gave back.
  RecordGiveUp(H264(8, 1280, 720));
  DecoderGpu r;
  // A fresh decoder and a new path are refused all the same: a give-up is remembered by the engine
  // for the kind and size of picture, not for the file.
  EXPECT_EQ(Open(r, H264(8, 1280, 720), "/x.mp4", true), nullptr);
  EXPECT_EQ(r.verdict, 10);
  EXPECT_EQ(Engine::The().refusals_kept(), 1);
}

TEST_F(GpuDecodeCard, ThreeFailuresInARowStopTheRouteUntilTheNextStart) {
  Engine& e = Engine::The();
  EXPECT_FALSE(e.RecordCardFailure());
  EXPECT_FALSE(e.RecordCardFailure());
  // Sets the run back to zero, so the two failures before it do not count towards the three.
  // Without it the very next failure would stop the route.
  e.RecordGpuPicture();  // a picture in between ends the run
  EXPECT_FALSE(e.RecordCardFailure());
  EXPECT_FALSE(e.RecordCardFailure());
  EXPECT_EQ(e.state(), 2);
  // Only the call that completes the run of three returns true; at that moment the state goes from
  // 2, running, to 4, stopped.
  EXPECT_TRUE(e.RecordCardFailure());
  EXPECT_EQ(e.state(), 4);
  EXPECT_FALSE(e.ready());
  EXPECT_EQ(e.reason(), ThreeFailuresReason());
  // The total keeps all five failures, since a good picture ends the run but does not lower this
  // count.
  EXPECT_EQ(e.card_failures(), 5u);
  DecoderGpu s;
  EXPECT_EQ(Open(s, H264(8, 1920, 1080), "/v.mp4", true), nullptr);
  EXPECT_EQ(GpuDecodePrefsLine("", ""), "Off until the next start: " + ThreeFailuresReason());
}

// An interface whose pictures the library cannot deliver here: every frame
// comes back in processor memory, which is what a card giving up looks like.
class GpuDecodeCardGiveUp : public GpuDecodeCard {
 protected:
  // Set before SetUp hands the device over, so the engine believes it has D3D11VA while the device
  // is a VAAPI one.
  GpuDecodeCardGiveUp() { api_ = Api::D3d11va; }
};

TEST_F(GpuDecodeCardGiveUp, FilmHandedBackIsReopenedOnTheProcessorWithTheSamePictures) {
  const auto clip = moviefix::Clip("card_giveup_h264.mp4", "-f lavfi -i testsrc2=size=320x240:rate=24 -frames:v 12 "
                                                           "-c:v libx264 -preset ultrafast -g 6 -pix_fmt yuv420p");
  ASSERT_FALSE(clip.empty());
  // The reference decoder. It never asks for the card, so its pictures and frame numbers are what
  // the other one must match.
  FFmpegDecoder plain;
  ASSERT_TRUE(plain.Open(clip.string(), 1, 1.0f, false));
  EXPECT_FALSE(plain.planes.gpu.on_card);

  FFmpegDecoder card;
  // Both flags must be set before Open, because that is where the decoder asks for a slot.
  card.playback = true;
  card.planes.gpu.wanted = true;
  ASSERT_TRUE(card.Open(clip.string(), 1, 1.0f, false));
  EXPECT_TRUE(card.planes.gpu.on_card);
  EXPECT_EQ(Engine::The().open_on_card(), 1);

  std::vector<uint8_t> a, b;
  int w = 0, h = 0, na = 0, nb = 0;
  // Reading both films in step covers the change of route in the middle: a frame lost or repeated
  // while reopening would show up as a different number or different pixels from there on.
  for (int i = 0; i < 12; ++i) {
    ASSERT_TRUE(plain.ReadNextFrame(a, w, h, na)) << i;
    ASSERT_TRUE(card.ReadNextFrame(b, w, h, nb)) << i;
    EXPECT_EQ(na, nb);
    ASSERT_EQ(a.size(), b.size());
    EXPECT_TRUE(a == b) << "frame " << i;
  }
  EXPECT_FALSE(card.planes.gpu.on_card);
  EXPECT_EQ(card.planes.gpu.failed_path, clip.string());
  EXPECT_EQ(Engine::The().open_on_card(), 0);
  EXPECT_EQ(Engine::The().card_give_ups(), 1u);
  // The kind and size are now refused for other decoders too, while failed_path above holds back
  // only this decoder and this file.
  EXPECT_EQ(Engine::The().refusals_kept(), 1);
  EXPECT_EQ(Engine::The().card_failures(), 0u) << "a give-up is not a failure";
}

TEST_F(GpuDecodeCardGiveUp, FullRangeFlagFollowsTheDeclaredFormatAndAGiveUpIsNoCardFrame) {
  const struct {
    const char* name;
    const char* pix_fmt;
    // yuvj420p is FFmpeg's full-range form of yuv420p; size, depth and chroma layout are the same
    // in both clips.
    bool full_range;
  } cases[] = {{"card_range_limited.mp4", "yuv420p", false}, {"card_range_full.mp4", "yuvj420p", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto clip = moviefix::Clip(c.name, std::string("-f lavfi -i testsrc2=size=160x96:rate=24 -frames:v 4 "
                                                         "-c:v libx264 -preset ultrafast -pix_fmt ") +
                                                 c.pix_fmt);
    ASSERT_FALSE(clip.empty());
    FFmpegDecoder card;
    card.playback = true;
    card.planes.gpu.wanted = true;
    ASSERT_TRUE(card.Open(clip.string(), 1, 1.0f, false));
    ASSERT_TRUE(card.planes.gpu.on_card);
    EXPECT_EQ(card.planes.gpu.full_range, c.full_range);
    std::vector<uint8_t> px;
    // n starts at -1, so the 0 expected below must have been written by the read.
    int w = 0, h = 0, n = -1;
    ASSERT_TRUE(card.ReadNextFrame(px, w, h, n));
    EXPECT_EQ(n, 0);
    EXPECT_FALSE(card.planes.gpu.card_frames_seen) << "a picture handed back in processor memory";
    EXPECT_TRUE(card.planes.gpu.gave_up);
    EXPECT_FALSE(card.planes.gpu.size_mismatch);
    // The next read reopens the film on the processor.
    ASSERT_TRUE(card.ReadNextFrame(px, w, h, n));
    // Number 1 shows that the reopened film went on after the picture already delivered instead of
    // starting over.
    EXPECT_EQ(n, 1);
    EXPECT_FALSE(card.planes.gpu.on_card);
    EXPECT_FALSE(card.planes.gpu.full_range) << "the processor route has no card range to keep";
    // The give-up has left a refusal for this kind and size, and the next clip shares both.
    // Without the reset it would get verdict 10 and never reach the card. The reset also drops the
    // device, so a new one is handed over for the next pass.
    Engine::The().ResetForTest();
    AVBufferRef* dev = av_hwdevice_ctx_alloc(AV_HWDEVICE_TYPE_VAAPI);
    ASSERT_NE(dev, nullptr);
    Engine::The().AdoptDeviceForTest(dev, api_);
  }
}

TEST_F(GpuDecodeCardGiveUp, RouteTurnedOffMovesTheDecoderBackWithoutCountingAFailure) {
  const auto clip = moviefix::Clip("card_giveup_h264.mp4", "-f lavfi -i testsrc2=size=320x240:rate=24 -frames:v 12 "
                                                           "-c:v libx264 -preset ultrafast -g 6 -pix_fmt yuv420p");
  ASSERT_FALSE(clip.empty());
  FFmpegDecoder plain, card;
  ASSERT_TRUE(plain.Open(clip.string(), 1, 1.0f, false));
  card.playback = true;
  card.planes.gpu.wanted = true;
  ASSERT_TRUE(card.Open(clip.string(), 1, 1.0f, false));
  ASSERT_TRUE(card.planes.gpu.on_card);
  // Takes effect at the next read, which must still deliver frame 0. Unlike a give-up, this leaves
  // no failed path and adds nothing to the give-up count.
  card.planes.gpu.wanted = false;  // as the frame tagger does when the route goes off
  std::vector<uint8_t> a, b;
  int w = 0, h = 0, na = 0, nb = 0;
  ASSERT_TRUE(plain.ReadNextFrame(a, w, h, na));
  ASSERT_TRUE(card.ReadNextFrame(b, w, h, nb));
  EXPECT_EQ(na, nb);
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(card.planes.gpu.on_card);
  EXPECT_TRUE(card.planes.gpu.failed_path.empty()) << "the file may go back to the card later";
  EXPECT_EQ(Engine::The().open_on_card(), 0);
  EXPECT_EQ(Engine::The().card_give_ups(), 0u);
}

}  // namespace
