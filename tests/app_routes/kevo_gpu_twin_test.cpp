// The processor twin of a card-packed kvfx frame: made off the calling thread, the same picture as
// the processor's decode of the file, kept once per key and replaced by the next key.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/routes/kevo_gpu_twin.h"
#include "kevo/gpu/kevo_gpu_frame.h"
#include "kevo/gpu/kevo_gpu_prepare.h"
#include "kevo/player/kvfx_frame_writer.h"
#include "kevo/player/kvfx_info.h"
#include "kevo/player/kvfx_still_hooks.h"
#include "media/kvfx_hooks.h"
#include "media/still_decode.h"

namespace {

namespace fs = std::filesystem;

constexpr int kW = 96, kH = 64;

std::string WriteKvfx(const std::string& leaf, float base) {
  const fs::path dir = fs::path(VP_BINARY_DIR) / "test_fixtures" / "kevo_gpu_twin";
  fs::create_directories(dir);
  const fs::path out = dir / leaf;
  std::vector<float> px(size_t(kW) * kH * 4);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      float* p = &px[(size_t(y) * kW + x) * 4];
      p[0] = base + float(x) / kW;
      p[1] = float(y) / kH;
      p[2] = float((x * 7 + y * 3) % 17) / 16.f;
      p[3] = 1.f;
    }
  KvfxFrameWriter writer;
  KvfxWriteOptions options;
  options.profile = "htj2k";
  options.tileSize = 64;
  std::string error;
  if (!writer.Begin(kW, kH, options, error) || !writer.AddLayer({"", px.data(), kW, kH}, error) ||
      !writer.Finish(out.string(), error))
    return {};
  return out.string();
}

// A "KVG1" frame of `path` as the decode threads pack it.
SharedFrame Packed(const std::string& path, float scale, int frame) {
  kevo::gpu::KevoGpuFrame f;
  if (kevo::gpu::KevoGpuPrepareFrame(path, 0, {}, f, nullptr,
                                     [](const kevo::KevoReader& r) { return KvfxVisibleAovIndices(r); }) != 0)
    return nullptr;
  const uint64_t bytes = kevo::gpu::KevoGpuPackedBytes(f, path.size());
  auto buf = std::make_shared<PixelBuffer>(size_t(bytes) + 16);
  // The packed layout wants 16-byte alignment; vectors of this size get it from the allocator.
  if ((reinterpret_cast<uintptr_t>(buf->data()) & 15) != 0) return nullptr;
  buf->resize(size_t(bytes));
  kevo::gpu::KevoGpuWritePacked(f, {0u, scale, 0u}, path, buf->data());
  SharedFrame out = MakeFrame();
  out->id = FrameID("twin/seq", frame, 0);
  out->state = FrameData::kComplete;
  out->gpu_tag = GpuTag::kKevoGpu;
  out->gl_type = GlType::kHalfFloat;
  out->width = scale < 1.f ? std::max(1, int(kW * scale)) : kW;
  out->height = scale < 1.f ? std::max(1, int(kH * scale)) : kH;
  out->scale = scale;
  out->pixels = buf;
  out->byte_count = bytes;
  return out;
}

// Asks until the twin is there (the decode runs on its own thread), bounded.
SharedFrame WaitForTwin(const SharedFrame& f) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < end) {
    if (SharedFrame t = KevoGpuCpuTwinOf(f.get())) return t;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return nullptr;
}

class KevoGpuTwin : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { SetKvfxHooks(KvfxStillHooks()); }
};

TEST_F(KevoGpuTwin, KeyNamesPathLayerScaleAndAlpha) {
  EXPECT_EQ(KevoGpuTwinKey("/a/b.kvfx", 2, 1.f, 0), "/a/b.kvfx|2|1.000000|0");
  EXPECT_EQ(KevoGpuTwinKey("/a/b.kvfx", 0, 0.5f, 1), "/a/b.kvfx|0|0.500000|1");
}

TEST_F(KevoGpuTwin, OtherFramesPassThroughAndStartNothing) {
  SharedFrame plain = MakeFrame();
  plain->state = FrameData::kComplete;
  plain->width = plain->height = 1;
  plain->pixels = std::make_shared<PixelBuffer>(4, 0);
  plain->byte_count = 4;
  const std::uint64_t made = g_kevo_gpu_twins_made.load();
  EXPECT_EQ(KevoGpuCpuTwinOf(plain.get()), nullptr);
  SharedFrame keep;
  EXPECT_EQ(KevoGpuReadableFrame(plain.get(), keep), plain.get());
  EXPECT_EQ(keep, nullptr);
  // A "KVG1" tag over bytes that are no packed frame has no twin either.
  plain->gpu_tag = GpuTag::kKevoGpu;
  EXPECT_EQ(KevoGpuCpuTwinOf(plain.get()), nullptr);
  EXPECT_EQ(KevoGpuReadableFrame(plain.get(), keep), nullptr);
  EXPECT_EQ(g_kevo_gpu_twins_made.load(), made);
}

TEST_F(KevoGpuTwin, TwinIsTheProcessorsPictureAndIsKeptUntilAnotherKey) {
  const std::string path = WriteKvfx("twin.kvfx", 0.2f);
  ASSERT_FALSE(path.empty());
  const SharedFrame full = Packed(path, 1.f, 5);
  ASSERT_NE(full, nullptr);
  const std::uint64_t made = g_kevo_gpu_twins_made.load();

  const SharedFrame twin = WaitForTwin(full);
  ASSERT_NE(twin, nullptr);
  std::vector<uint8_t> want;
  const DecodeResult r = DecodeImage(path, want, 0, 1.f, 16, false, false, nullptr);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(twin->gpu_tag, GpuTag::kNone);
  EXPECT_EQ(twin->id.path, "twin/seq");
  EXPECT_EQ(twin->id.frame, 5);
  EXPECT_EQ(twin->width, r.width);
  EXPECT_EQ(twin->height, r.height);
  EXPECT_EQ(twin->gl_type, GlType::kHalfFloat);
  ASSERT_TRUE(twin->pixels);
  EXPECT_EQ(*twin->pixels, want);
  // Asked again: the same twin, no second decode.
  EXPECT_EQ(KevoGpuCpuTwinOf(full.get()), twin);
  EXPECT_EQ(g_kevo_gpu_twins_made.load(), made + 1);

  // The same file at half size is another key: it is decoded at that size and replaces the first.
  const SharedFrame half = Packed(path, 0.5f, 5);
  ASSERT_NE(half, nullptr);
  const SharedFrame small = WaitForTwin(half);
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(small->width, kW / 2);
  EXPECT_EQ(small->height, kH / 2);
  EXPECT_FLOAT_EQ(small->scale, 0.5f);
  EXPECT_EQ(g_kevo_gpu_twins_made.load(), made + 2);
  EXPECT_EQ(KevoGpuCpuTwinOf(full.get()), nullptr) << "the first twin was replaced";
  const SharedFrame again = WaitForTwin(full);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(*again->pixels, want);
}

}  // namespace
