/*
 * Checks the recycling allocator for EXR memory, first by direct ExrAllocate and ExrFree calls and
 * then by reading real EXR files through OpenImageIO. The cache is one state shared by the whole
 * process, so the direct tests empty it before they begin and judge the running counters by
 * difference. Now takes its snapshot under the cache's mutex, while UsableSize and Holds rely on
 * the 16-byte header in front of a block. The last test makes its files with oiiotool and compares
 * OpenImageIO's two EXR readers, switching a process-wide attribute and putting it back before the
 * results are judged.
 */
#include "media/exr_block_cache.h"

#include <gtest/gtest.h>

#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "sequence_fixtures.h"

namespace {

using namespace seqfixtures;

constexpr uint64_t kMiB = 1024 * 1024;

struct Counters {
  uint64_t reused, allocated, idle_bytes;
  size_t idle;
};
// All four values are copied under one lock, so they belong to the same moment. The mutex is not
// recursive: calling this while already holding it would deadlock.
Counters Now() {
  ExrBlockCacheState& c = ExrBlockCache();
  std::lock_guard<std::mutex> lock(c.mutex);
  return {c.reused, c.allocated, c.idle_bytes, c.idle.size()};
}
// The block's size sits in the first 8 bytes of the header, 16 bytes before the pointer handed
// out, so p must come from ExrAllocate and still be allocated.
uint64_t UsableSize(void* p) {
  uint64_t n = 0;
  std::memcpy(&n, static_cast<char*>(p) - 16, sizeof n);
  return n;
}
// The idle list stores header addresses, hence the step back by 16. The address is compared but
// not read through, so asking about a block that was already given back is fine.
bool Holds(void* p) {
  ExrBlockCacheState& c = ExrBlockCache();
  std::lock_guard<std::mutex> lock(c.mutex);
  void* header = static_cast<char*>(p) - 16;
  return std::find(c.idle.begin(), c.idle.end(), header) != c.idle.end();
}

TEST(ExrBlockCache, KeepsOnlyMidSizedBlocksWithinItsCap) {
  EmptyExrBlockCache();
  ExrFree(nullptr);
  ExrFree(ExrAllocate(100 * 1024));
  ExrFree(ExrAllocate(200 * kMiB));
  EXPECT_EQ(Now().idle, 0u) << "100 KiB and 200 MiB blocks go straight back";

  std::vector<void*> blocks;
  // Five blocks make 150 MiB. They are freed in the order they were allocated, so the fifth free
  // pushes out blocks[0] and 4 x 30 = 120 MiB stay.
  for (int i = 0; i < 5; ++i) blocks.push_back(ExrAllocate(30 * kMiB));
  for (void* b : blocks) ExrFree(b);
  Counters c = Now();
  EXPECT_EQ(c.idle, 4u);
  EXPECT_EQ(c.idle_bytes, 120 * kMiB);
  EXPECT_FALSE(Holds(blocks[0])) << "the oldest goes first";
  for (int i = 1; i < 5; ++i) EXPECT_TRUE(Holds(blocks[i]));

  EmptyExrBlockCache();
  c = Now();
  EXPECT_EQ(c.idle, 0u);
  EXPECT_EQ(c.idle_bytes, 0u);
}

TEST(ExrBlockCache, ReusesWithinOneAndAHalfTimesTheRequest) {
  EmptyExrBlockCache();
  // 12 MiB is 1.2 times the 10 MiB asked for later and is reused; the 16 MiB block further down is
  // 1.6 times and is passed over.
  void* twelve = ExrAllocate(12 * kMiB);
  ExrFree(twelve);
  Counters before = Now();
  void* ten = ExrAllocate(10 * kMiB);
  EXPECT_EQ(ten, twelve);
  EXPECT_EQ(Now().reused, before.reused + 1);
  EXPECT_EQ(UsableSize(ten), 12 * kMiB) << "the block keeps its own size";
  ExrFree(ten);
  EXPECT_EQ(Now().idle_bytes, 12 * kMiB) << "freed again, the whole block is counted";

  EmptyExrBlockCache();
  void* sixteen = ExrAllocate(16 * kMiB);
  ExrFree(sixteen);
  before = Now();
  void* fresh = ExrAllocate(10 * kMiB);
  EXPECT_EQ(Now().allocated, before.allocated + 1);
  EXPECT_EQ(Now().reused, before.reused);
  ExrFree(fresh);
  EmptyExrBlockCache();
  EXPECT_GE(Now().allocated, before.allocated + 1) << "emptying keeps the counters";
}

// Reads every pixel of an EXR as floats through OpenImageIO.
std::vector<float> ReadAll(const std::string& path) {
  auto in = OIIO::ImageInput::open(path);
  if (!in) return {};
  const OIIO::ImageSpec& spec = in->spec();
  std::vector<float> px(static_cast<size_t>(spec.width) * spec.height * spec.nchannels);
  // A failed read ends as an empty vector, just like a failed open, so callers have one thing to
  // test.
  if (!in->read_image(0, 0, 0, spec.nchannels, OIIO::TypeDesc::FLOAT, px.data())) px.clear();
  return px;
}

// Why OpenImageIO's EXR reads stay on the C++ library: only the core library
// allocates through the recycling routines, and this stack's core reader
// cannot read DWA-compressed files. Should a later library read them, this
// test says so and the reader switch can be turned on.
TEST(ExrBlockCache, OnlyTheCoreReaderAllocatesThroughTheCacheAndItFailsOnDwa) {
  fs::path dir = FreshDir("exr_core");
  // 2048 wide RGBA half: each 16-row zip chunk needs 256 KiB to inflate.
  std::vector<std::string> zip;
  for (int f = 1; f <= 3; ++f) {
    fs::path p = dir / Name("c.%04d.exr", f);
    ASSERT_TRUE(seqfixtures::Run("oiiotool --pattern fill:top=0,0,0,1:bottom=1,0.5,0.25,1 2048x64 4 -d half "
                                 "--compression zip -o '" + p.string() + "' >/dev/null 2>&1"));
    zip.push_back(p.string());
  }
  std::vector<std::string> dwa;
  for (const char* c : {"dwaa", "dwab"}) {
    fs::path p = dir / (std::string("d_") + c + ".exr");
    ASSERT_TRUE(seqfixtures::Run("oiiotool --pattern fill:top=0,0,0:bottom=1,1,1 256x128 3 -d half --compression " +
                                 std::string(c) + " -o '" + p.string() + "' >/dev/null 2>&1"));
    dwa.push_back(p.string());
  }
  InstallExrMemoryRoutines();
  int core = -1;
  ASSERT_TRUE(OIIO::getattribute("openexr:core", core));
  EXPECT_EQ(core, 0) << "OpenImageIO stays on the C++ reader";

  // A request may be met by a new block or by a kept one, so the sum of both counters is what must
  // stand still during the C++ reads.
  Counters before = Now();
  std::vector<float> cpp_pixels = ReadAll(zip[0]);
  ASSERT_FALSE(cpp_pixels.empty());
  std::vector<std::vector<float>> cpp_dwa;
  for (const std::string& d : dwa) {
    cpp_dwa.push_back(ReadAll(d));
    EXPECT_FALSE(cpp_dwa.back().empty()) << d;
  }
  Counters after = Now();
  EXPECT_EQ(after.allocated + after.reused, before.allocated + before.reused)
      << "the C++ library never allocates through the core routines";

  OIIO::attribute("openexr:core", 1);
  before = Now();
  std::vector<float> core_pixels = ReadAll(zip[0]);
  for (size_t i = 1; i < zip.size(); ++i) ReadAll(zip[i]);
  // Taken before the DWA reads, so the counter checks below speak of the zip files alone.
  after = Now();
  std::vector<std::vector<float>> core_dwa;
  for (const std::string& d : dwa) core_dwa.push_back(ReadAll(d));
  // Nothing between the two attribute calls can leave the test early, so later reads in this
  // process get the C++ reader again.
  OIIO::attribute("openexr:core", 0);

  EXPECT_EQ(core_pixels, cpp_pixels);
  EXPECT_GT(after.allocated, before.allocated);
  EXPECT_GT(after.reused, before.reused) << "later frames reuse the blocks of earlier ones";
  for (size_t i = 0; i < dwa.size(); ++i)
    EXPECT_NE(core_dwa[i], cpp_dwa[i]) << dwa[i] << ": the core reader now reads DWA; the switch can go on";
}

}  // namespace
