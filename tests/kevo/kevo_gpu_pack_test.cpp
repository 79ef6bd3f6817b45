// The packed frame's validation and the packet-header walk that fills it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "kevo/gpu/kevo_gpu_frame.h"
#include "kevo/kevo_half.h"
#include "kevo/kevo_htj2k.h"

using namespace kevo;
using namespace kevo::gpu;

namespace {

// Encodes one square tile of repeatable samples. The value (i * 37) % 1000 visits 1000 different
// numbers before it repeats, since 37 and 1000 share no factor, which gives samples from 0 to
// 3.996. A failed encode is reported with EXPECT because a function that returns a value cannot
// use ASSERT.
std::vector<uint8_t> Chunk(uint32_t side, uint32_t channels, uint8_t levels) {
    std::vector<uint16_t> px(size_t(side) * side * channels);
    for (size_t i = 0; i < px.size(); ++i) px[i] = floatToHalf(float((i * 37) % 1000) / 250.f);
    KevoHtj2kConfig cfg;
    cfg.levels = levels;
    std::vector<uint8_t> out;
    EXPECT_EQ(compressTileHtj2k({reinterpret_cast<uint8_t*>(px.data()), px.size() * 2}, out, side, side,
                                uint16_t(channels), Half, cfg, nullptr),
              Success);
    return out;
}

// A valid packed frame of w x h made of copies of one chunk.
struct Packed {
    // Held as 64-bit words so that the header can be viewed in place. header() refers into this
    // storage, so an edit through it changes the packed bytes themselves.
    std::vector<uint64_t> storage;
    uint64_t bytes = 0;
    uint8_t* data() { return reinterpret_cast<uint8_t*>(storage.data()); }
    KevoGpuPackedHeader& header() { return *reinterpret_cast<KevoGpuPackedHeader*>(data()); }
};
// Places the same chunk once per tile, which gives a valid frame of any size from a single encode.
// For 150 x 70 with tile 64 that is 3 * 2 = 6 tiles.
Packed Pack(uint32_t w, uint32_t h, uint32_t tile) {
    const auto chunk = Chunk(tile, 3, 3);
    KevoGpuFrame f;
    f.width = w;
    f.height = h;
    f.tile = tile;
    f.planes = 3;
    std::vector<uint32_t> pos, len;
    const uint32_t n = ((w + tile - 1) / tile) * ((h + tile - 1) / tile);
    for (uint32_t i = 0; i < n; ++i) {
        pos.push_back(KevoGpuPlaceChunk(f, chunk.data(), chunk.size()));
        len.push_back(uint32_t(chunk.size()));
    }
    HtRefusal why = 0;
    EXPECT_EQ(KevoGpuParseSlots(f, pos, len, &why), 0) << int(why);
    Packed p;
    p.bytes = KevoGpuPackedBytes(f, 6);
    // The division rounds down and two words are added, so the storage is longer than the frame.
    // The exact length is kept in bytes, and that is what the tests pass on.
    p.storage.resize(p.bytes / 8 + 2);
    KevoGpuWritePacked(f, {0, 1.f, 2}, "x.kvfx", p.data());
    return p;
}

// Proves first that an untouched frame unpacks, then breaks one rule at a time. Without the first
// half, a reader that refused everything would pass.
TEST(KevoGpuPacked, UnpacksWhatWasWrittenAndRefusesEachBrokenRule) {
    Packed p = Pack(150, 70, 64);
    KevoGpuView v;
    KevoGpuPackedHeader h;
    std::string path = "old";
    ASSERT_TRUE(KevoGpuUnpack(p.data(), p.bytes, v, h, &path));
    EXPECT_EQ(path, "x.kvfx");
    EXPECT_EQ(v.tileCount, 6u);
    EXPECT_EQ(v.lutCount, 1u) << "tiles with equal parameters share one table";
    EXPECT_EQ(h.layer, 2u);
    EXPECT_EQ(h.totalBytes % 16, 0u);

    // Edits are plain function pointers, so the lambdas in the table cannot capture and must reach
    // everything through the frame they are given.
    struct Breakage {
        const char* name;
        void (*edit)(Packed&);
    } const cases[] = {
        {"wrong magic", [](Packed& q) { q.data()[0] = 'X'; }},
        {"tile count disagrees with the size", [](Packed& q) { q.header().tileCount = 5; }},
        {"scale 0", [](Packed& q) { q.header().scale = 0.f; }},
        {"negative scale", [](Packed& q) { q.header().scale = -0.5f; }},
        {"scale above 1", [](Packed& q) { q.header().scale = 1.01f; }},
        {"NaN scale", [](Packed& q) { q.header().scale = std::nanf(""); }},
        {"levels 0", [](Packed& q) { q.header().levels = 0; }},
        {"levels 17", [](Packed& q) { q.header().levels = 17; }},
        {"planes 2", [](Packed& q) { q.header().planes = 2; }},
        {"planes 5", [](Packed& q) { q.header().planes = 5; }},
        {"tile 63", [](Packed& q) { q.header().tile = 63; }},
        {"tile 1025", [](Packed& q) { q.header().tile = 1025; }},
        {"total beyond the buffer", [](Packed& q) { q.header().totalBytes = q.bytes + 16; }},
        {"misaligned jobs", [](Packed& q) { q.header().jobsOffset += 4; }},
        {"tile jobs one past the end",
         [](Packed& q) {
             // Entry 5 is the last of the six tiles. Its job range is stretched to end one past
             // the total: with 100 jobs and a first job of 90, the count becomes 11 and the range
             // ends at 101.
             auto* t = reinterpret_cast<KevoGpuTileEntry*>(q.data() + q.header().tilesOffset) + 5;
             t->jobCount = uint32_t(q.header().jobCount - t->firstJob + 1);
         }},
        {"table index equal to the count",
         [](Packed& q) { (reinterpret_cast<KevoGpuTileEntry*>(q.data() + q.header().tilesOffset))->lut = 1; }},
        {"job bytes one past the data",
         [](Packed& q) {
             // The first job's end becomes dataBytes + 1, the smallest overrun there is, so a
             // bounds check that is off by one shows up here.
             auto* j = reinterpret_cast<HtCodeblockJob*>(q.data() + q.header().jobsOffset);
             j->length = uint32_t(q.header().dataBytes - j->data_offset + 1);
         }},
    };
    for (const Breakage& b : cases) {
        // A fresh frame for each case, otherwise an earlier breakage could cause the refusal.
        Packed q = Pack(150, 70, 64);
        b.edit(q);
        EXPECT_FALSE(KevoGpuUnpack(q.data(), q.bytes, v, h, nullptr)) << b.name;
    }
    // The buffer is the good one from the start of the test, so the given length alone leads to
    // the refusal.
    EXPECT_FALSE(KevoGpuUnpack(p.data(), 127, v, h, nullptr)) << "127 bytes";
    EXPECT_FALSE(KevoGpuUnpack(p.data() + 8, p.bytes - 8, v, h, nullptr)) << "unaligned buffer";
    // One pixel past the tile size must open a second tile: 64 gives 127 / 64 = 1 and 65 gives 128
    // / 64 = 2.
    Packed one = Pack(64, 64, 64), two = Pack(65, 64, 64);
    ASSERT_TRUE(KevoGpuUnpack(one.data(), one.bytes, v, h, nullptr));
    EXPECT_EQ(v.tileCount, 1u);
    ASSERT_TRUE(KevoGpuUnpack(two.data(), two.bytes, v, h, nullptr));
    EXPECT_EQ(v.tileCount, 2u);
}

TEST(KevoGpuPacked, TableHoldsTheProcessorsValues) {
    HtTileParams p;
    p.step = 0.004f;
    p.epsilon = 0.002f;
    p.version = 1;
    auto lut = std::make_unique<HtReconLut>();
    KevoGpuBuildLut(p, *lut);
    EXPECT_EQ(lut->v[0], 0.f);
    EXPECT_FLOAT_EQ(lut->v[kLutEntries], 0.002f);
    // The expected value fits epsilon * (2^(index * step) - 1): 2242 * 0.004 = 8.968, 2^8.968 is
    // about 500.8, and 0.002 * 499.8 is about 1.0.
    EXPECT_NEAR(lut->v[2242], 1.0f, 0.002f);
    EXPECT_FLOAT_EQ(lut->v[2 * kLutEntries], 0.002f);
    EXPECT_FLOAT_EQ(lut->v[2 * kLutEntries + 1], 0.0005f);
}

TEST(KevoHtParse, CountsJobsAndRefusesWhatTheCardCannotDecode) {
    const auto chunk = Chunk(256, 3, 5);
    std::vector<HtCodeblockJob> jobs;
    HtTileParams params;
    ASSERT_EQ(KevoHtParseTile(chunk.data(), chunk.size(), 256, 256, 3, 0, 0, jobs, params), 0);
    // The count fits code-blocks of 64 x 64. For one channel the three 128-wide bands give 3 * 4 =
    // 12 blocks, the four smaller levels 3 each and the LL band 1, which makes 25, and three
    // channels make 75.
    EXPECT_EQ(jobs.size(), 75u);
    EXPECT_EQ(params.levels, 5u);
    for (const HtCodeblockJob& j : jobs) {
        // Widened to 64 bits so that a large offset plus length cannot wrap and slip under the
        // limit.
        EXPECT_LE(uint64_t(j.data_offset) + j.length, chunk.size());
        EXPECT_EQ(j.out_stride, 256u);
    }
    // Six halvings take a side of 128 down to 2, the smallest LL band tried here.
    const auto small = Chunk(128, 3, 6);
    jobs.clear();
    EXPECT_EQ(KevoHtParseTile(small.data(), small.size(), 128, 128, 3, 0, 0, jobs, params), 0) << "LL of side 2";

    // A length of 0 stands for the whole chunk, and a null edit leaves the bytes as they are. The
    // last field is the refusal code that the parser must return.
    struct Refusal {
        const char* name;
        size_t length;
        void (*edit)(std::vector<uint8_t>&);
        uint8_t code;
    } const cases[] = {
        {"119 bytes", 119, nullptr, 1},
        {"float data", 0, [](std::vector<uint8_t>& c) { c[6] = 2; }, 2},
        {"no YCoCg", 0, [](std::vector<uint8_t>& c) { c[9] = 0; }, 2},
        {"residual", 0, [](std::vector<uint8_t>& c) { c[26] |= 1; }, 2},
        {"no levels", 0, [](std::vector<uint8_t>& c) { c[8] = 0; }, 2},
        {"7 levels", 0, [](std::vector<uint8_t>& c) { c[8] = 7; }, 2},
        {"codestream past the chunk", 0, [](std::vector<uint8_t>& c) { c[25] = 0x7F; }, 7},
        {"cut inside the last packet", 0, [](std::vector<uint8_t>& c) {
             // Writes a 32-bit length at byte 22 that is 40 less than what follows the first 56
             // bytes, so the stream ends early while the chunk itself keeps its full size.
             const uint32_t n = uint32_t(c.size() - 56 - 40);
             std::memcpy(&c[22], &n, 4);
         }, 7},
    };
    for (const Refusal& r : cases) {
        std::vector<uint8_t> c = chunk;
        if (r.edit) r.edit(c);
        // Emptied before the call, so that the check below shows what the refused tile itself
        // added.
        jobs.clear();
        EXPECT_EQ(KevoHtParseTile(c.data(), r.length ? r.length : c.size(), 256, 256, 3, 0, 0, jobs, params), r.code)
            << r.name;
        EXPECT_TRUE(jobs.empty()) << r.name << ": a refused tile adds nothing";
    }
}

}  // namespace
