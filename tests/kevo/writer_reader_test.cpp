/*
 * Writes layers of pixels to a file with KevoWriter, opens that file with KevoReader and compares
 * what comes back with the bytes that went in. The order of calls matters: addAov gives a layer
 * id, setAovData attaches pixels to it, writeToFile stores them, and a reader then opens the
 * result. Expected smaller levels come from kevoDownsample2x applied to the level above. Other
 * cases check codec choice, file layout, error codes and what a failed write leaves behind. A test
 * reads back files it wrote itself, not another test's output.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "kevo/kevo_codec.h"
#include "kevo/kevo_reader.h"
#include "kevo/kevo_writer.h"
#include "kevo_test_util.h"

using namespace kevo;
using namespace kevotest;

namespace {

// Two calls with the same name must give the same path while a test runs: the reader test writes
// Path("other.kvfx") and calls Path again to open it.
std::string Path(const std::string& name) { return (TempDir("wr") / name).string(); }

struct Layer {
    const char* name;
    uint16_t channels;
    KevoDataType type;
    KevoSemantic semantic;
    KevoCodecId codec;
    std::vector<uint8_t> bytes;
};

// The same arguments must give the same bytes, since tests call this again to rebuild the expected
// pixels. Half and Float get gradients from the fixtures; the other types get seeded random bytes.
// The size_t cast makes the whole size product 64-bit on 64-bit platforms.
std::vector<uint8_t> LayerBytes(uint32_t w, uint32_t h, uint16_t c, KevoDataType t, uint32_t seed) {
    if (t == Half) return AsBytes(GradientHalf(w, h, c, seed));
    if (t == Float) return AsBytes(GradientFloat(w, h, c, seed));
    auto b = RandomBytes(size_t(w) * h * c * kevoBytesPerSample(t), seed);
    return b;
}

}  // namespace

TEST(KevoWriter, LosslessProfilesRoundTripEveryTypeAtEveryLevel) {
    // Odd sizes leave partial tiles at every level; 1x1 checks the smallest case.
    struct Size {
        uint32_t w, h;
        uint16_t tile;
        uint16_t mips;
    };
    // 37 x 23 with tiles of 16 has 3 x 2 tiles, then 2 x 1 at 18 x 11 and one at 9 x 5. The 1 x 1
    // image asks for four levels although it cannot shrink, so each of them must hold the same
    // single pixel.
    for (Size sz : {Size{37, 23, 16, 3}, Size{1, 1, 4, 4}, Size{130, 67, 64, 2}})
        for (uint8_t profile : {ProfileLossless, ProfileLosslessFast, ProfileRaw})
            for (KevoDataType t : {Half, Float, UInt32, UNorm16, Int32})
                for (uint16_t c : {1, 3, 4}) {
                    KevoWriter w(sz.w, sz.h, sz.tile, 0);
                    w.compressionProfile = profile;
                    w.mipLevels = sz.mips;
                    const auto px = LayerBytes(sz.w, sz.h, c, t, sz.w * 31 + c);
                    // Raw is the codec asked for here, but the profile has the last word, so the
                    // same call exercises a different codec from one profile to the next.
                    const uint32_t id = w.addAov("layer", c, t, Color, Raw);
                    ASSERT_EQ(w.setAovData(id, px), Success);
                    const std::string p = Path("lossless.kvfx");
                    ASSERT_EQ(w.writeToFile(p), Success);
                    KevoReader r;
                    ASSERT_EQ(r.open(p), Success);
                    std::vector<uint8_t> level = px;
                    uint32_t lw = sz.w, lh = sz.h;
                    // Each expected level is made from the one before it, not from level 0, so a
                    // rounding difference at one level would carry into the next comparison.
                    for (uint32_t m = 0; m < sz.mips; ++m) {
                        std::vector<uint8_t> out(size_t(r.getAovMipRequiredBufferSize(r.aovs[0], m)));
                        ASSERT_EQ(r.readAovMip(0, m, out, true), Success);
                        ASSERT_EQ(out, level) << int(profile) << " type " << t << " c " << c << " mip " << m;
                        // This has to run before lw and lh change, because it takes the size of
                        // the level being halved.
                        level = kevoDownsample2x(level, lw, lh, t, c, Color);
                        // Halving rounds down and stops at 1: 37 gives 18, then 9. Without the
                        // guard a side of 1 would become 0 and the next level would be empty.
                        lw = lw < 4 ? 1 : lw / 2;
                        lh = lh < 4 ? 1 : lh / 2;
                    }
                }
}

TEST(KevoWriter, CodecChoiceFollowsTheProfile) {
    KevoWriter w(64, 64, 32, 0);
    const uint32_t beauty = w.addAov("beauty", 3, Half, Color, Raw);
    const uint32_t id = w.addAov("id", 1, UInt32, Id, Raw);
    const uint32_t u16 = w.addAov("u16", 1, UNorm16, Color, Raw);
    const uint32_t mask = w.addAov("mask", 1, Half, Mask, Raw);
    const uint32_t asked = w.addAov("asked", 3, Half, Color, Htj2k);
    // No profile has been set yet, so these are the codecs of the default one. They match the
    // ProfileLossless row of the table below.
    EXPECT_EQ(w.descriptor(beauty).codec, ZstdPlanar);
    EXPECT_EQ(w.descriptor(id).codec, ZstdShuffle);
    EXPECT_EQ(w.descriptor(u16).codec, Raw);
    struct Case {
        uint8_t profile;
        uint8_t beauty, id, u16, mask, asked;
        uint64_t align;
    };
    // The id layer keeps ZstdShuffle under the wavelet and HTJ2K profiles, since a lossy codec
    // could turn one id into another. An explicit Htj2k request survives every row except
    // ProfileRaw, which overrides all five layers.
    for (Case c : {Case{ProfileLossless, ZstdPlanar, ZstdShuffle, Raw, ZstdPlanar, Htj2k, 4096},
                   Case{ProfileLosslessFast, ZstdPlanar, ZstdShuffle, ZstdPlanar, ZstdPlanar, Htj2k, 64},
                   Case{ProfileRaw, Raw, Raw, Raw, Raw, Raw, 4096},
                   Case{ProfileWavelet, Wavelet, ZstdShuffle, ZstdPlanar, ZstdPlanar, Htj2k, 64},
                   Case{ProfileHtj2k, Htj2k, ZstdShuffle, ZstdPlanar, ZstdPlanar, Htj2k, 64}}) {
        // The layers are not added again: effectiveCodec works from the profile set at the time of
        // the call, so one writer serves all the rows.
        w.compressionProfile = c.profile;
        EXPECT_EQ(w.effectiveCodec(beauty), c.beauty) << int(c.profile);
        EXPECT_EQ(w.effectiveCodec(id), c.id) << int(c.profile);
        EXPECT_EQ(w.effectiveCodec(u16), c.u16) << int(c.profile);
        EXPECT_EQ(w.effectiveCodec(mask), c.mask) << int(c.profile);
        EXPECT_EQ(w.effectiveCodec(asked), c.asked) << int(c.profile);
        EXPECT_EQ(w.payloadAlignment(), c.align) << int(c.profile);
    }
    // The writer still has the table's last profile, whose own alignment is 64. A value of 100,
    // which is not a power of two, gives 64, while 256 is taken as it is.
    w.alignment = 100;
    EXPECT_EQ(w.payloadAlignment(), 64u);
    w.alignment = 256;
    EXPECT_EQ(w.payloadAlignment(), 256u);
    KevoWriter n(4, 4, 4, 0);
    // A name of 40 characters is cut to its first 31, so lookups by name have to use the cut form.
    n.addAov(std::string(40, 'x'), 1, Half, Color, Raw);
    EXPECT_EQ(n.descriptor(0).nameView(), std::string(31, 'x'));
}

TEST(KevoWriter, LayoutChunkCountsDedupAndAlignment) {
    KevoWriter w(1000, 1000, 256, 0);
    w.mipLevels = 3;
    const auto px = LayerBytes(1000, 1000, 1, Half, 3);
    w.setAovData(w.addAov("a", 1, Half, Color, Raw), px);
    w.setAovData(w.addAov("b", 1, Half, Color, Raw), px);        // same pixels, same codec
    // The seed is the same as for the first two layers, but with two channels the bytes differ, so
    // this layer shares no payload with them.
    w.setAovData(w.addAov("c", 2, Half, Color, Raw), LayerBytes(1000, 1000, 2, Half, 3));
    const std::string p = Path("dedup.kvfx");
    ASSERT_EQ(w.writeToFile(p), Success);
    KevoReader r;
    ASSERT_EQ(r.open(p), Success);
    // At 1000 pixels a side there are 4 x 4 tiles, at 500 there are 2 x 2 and at 250 there is one.
    // Sharing payloads does not reduce the count: the duplicate layer keeps its own 21 entries.
    EXPECT_EQ(r.chunkCount, 3u * 21u);  // 16 + 4 + 1 tiles per layer
    EXPECT_EQ(r.fileSize % 4096, 0u);
    for (uint32_t m = 0; m < 3; ++m) {
        const auto& la = *r.chunkList(0, m);
        const auto& lb = *r.chunkList(1, m);
        ASSERT_EQ(la.size(), lb.size());
        for (size_t k = 0; k < la.size(); ++k) {
            // Equal offsets show that both layers' entries point at one stored payload. This
            // relies on the two chunk lists naming tiles in the same order.
            EXPECT_EQ(r.chunks[la[k]].offset, r.chunks[lb[k]].offset);
            EXPECT_EQ(r.chunks[la[k]].offset % 4096, 0u);
        }
        // A duplicate answers with the earlier layer that has the same payloads, and a layer
        // without a twin answers with its own index.
        EXPECT_EQ(r.equivalentAov(1, m), 0u);
        EXPECT_EQ(r.equivalentAov(2, m), 2u);
    }
    // An unknown layer gives 0, which is also the index of a real layer. findEquivalentAov can
    // return an empty result instead, as it does here for level 3 of a file whose levels are 0 to
    // 2.
    EXPECT_EQ(r.equivalentAov(99, 0), 0u);
    EXPECT_FALSE(r.findEquivalentAov(1, 3));
    EXPECT_EQ(*r.metadata.getInt32("kevo.compression_profile"), 0);
    EXPECT_EQ(*r.metadata.getInt32("kevo.mip_levels"), 3);
    EXPECT_EQ(r.flags, kFlagMetadata | kFlagMips);

    // The same first layer alone in a file gives the base size against which the three-layer file
    // is measured.
    KevoWriter one(1000, 1000, 256, 0);
    one.mipLevels = 3;
    one.setAovData(one.addAov("a", 1, Half, Color, Raw), px);
    const std::string p1 = Path("single.kvfx");
    ASSERT_EQ(one.writeToFile(p1), Success);
    KevoReader r1;
    ASSERT_EQ(r1.open(p1), Success);
    // The duplicate layer costs only its table entries (the 2-channel layer has its own payloads).
    uint64_t cPayload = 0;
    // Each payload is rounded up to the 4096-byte alignment it takes in the file: 5000 bytes
    // become (5000 + 4095) / 4096 * 4096 = 8192.
    for (uint32_t m = 0; m < 3; ++m)
        for (uint32_t ci : *r.chunkList(2, m)) cPayload += (r.chunks[ci].compressedSize + 4095) / 4096 * 4096;
    // The bound has no term for the second layer's pixels, so storing them twice would break it. 2
    // * 21 * 32 = 1344 bytes allow for the chunk entries of the two extra layers.
    EXPECT_LE(r.fileSize, r1.fileSize + cPayload + 4096 + 2 * 21 * 32 + 128);
}

TEST(KevoWriter, ArgumentErrorsAndDownsample) {
    KevoWriter w(8, 8, 4, 0);
    EXPECT_EQ(w.writeToFile(Path("none.kvfx")), InvalidArgument);  // no layer
    const uint32_t a = w.addAov("a", 1, Float, Color, Raw);
    EXPECT_EQ(w.writeToFile(Path("none.kvfx")), InvalidArgument);  // no pixels
    // The id is looked up before the size counts: empty data for an unknown layer gives
    // AovNotFound, not InvalidArgument.
    EXPECT_EQ(w.setAovData(5, {}), AovNotFound);
    // An 8 x 8 layer with one float channel needs 256 bytes; this has 255.
    std::vector<uint8_t> shortData(8 * 8 * 4 - 1);
    EXPECT_EQ(w.setAovData(a, shortData), InvalidArgument);
    KevoTemporalRef ref;
    EXPECT_EQ(w.setTemporalReference(7, ref, nullptr), AovNotFound);
    EXPECT_EQ(w.setTemporalReference(a, ref, nullptr), InvalidArgument);  // not the HTJ2K profile
    // The tile size of 6 is not a power of two. The pixels are the right 256 bytes, so the refusal
    // by writeToFile comes from the tile and not from missing data.
    KevoWriter badTile(8, 8, 6, 0);
    badTile.setAovData(badTile.addAov("a", 1, Float, Color, Raw), std::vector<uint8_t>(256));
    EXPECT_EQ(badTile.writeToFile(Path("t6.kvfx")), InvalidArgument);
    EXPECT_TRUE(w.reconstruction(9).empty());

    // One output pixel comes from the top left 2 x 2 block: (1 + 2 + 3 + 4) / 4 = 2.5. The 100s
    // fill the odd last column and row, and any of them in the average would show at once.
    std::vector<float> f = {1, 2, 100, 3, 4, 100, 100, 100, 100};
    auto d = kevoDownsample2x(AsBytes(f), 3, 3, Float, 1, Color);
    ASSERT_EQ(d.size(), 4u);
    float v;
    std::memcpy(&v, d.data(), 4);
    EXPECT_EQ(v, 2.5f);
    std::vector<float> one = {7};
    d = kevoDownsample2x(AsBytes(one), 1, 1, Float, 1, Color);
    std::memcpy(&v, d.data(), 4);
    EXPECT_EQ(v, 7.f);
    // With Id semantics the top left value, 5, is kept. The average of 6.5 would be no object's
    // id.
    std::vector<uint32_t> ids = {5, 6, 7, 8};
    d = kevoDownsample2x(AsBytes(ids), 2, 2, UInt32, 1, Id);
    EXPECT_EQ(d, AsBytes(std::vector<uint32_t>{5}));
    EXPECT_TRUE(kevoDownsample2x(AsBytes(ids), 2, 2, 9, 1, Color).empty());
}

// Looks at the names directly in the folder, not in subfolders, and counts links as well as files.
std::vector<std::string> TempLeftovers(const std::filesystem::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        const std::string n = e.path().filename().string();
        // The length test comes first because n.size() - 4 would wrap round for a shorter name and
        // make compare throw.
        if (n.size() > 4 && n.compare(n.size() - 4, 4, ".tmp") == 0) out.push_back(n);
    }
    return out;
}

TEST(KevoWriter, WritesThroughATemporaryFileAndKeepsAGoodFileOnFailure) {
    const auto dir = TempDir("atomic");
    const std::string target = (dir / "frame.kvfx").string();
    KevoWriter w(16, 16, 8, 0);
    w.setAovData(w.addAov("a", 1, Float, Color, Raw), LayerBytes(16, 16, 1, Float, 1));
    ASSERT_EQ(w.writeToFile(target), Success);
    EXPECT_TRUE(TempLeftovers(dir).empty());
    // Kept to show later that the second write really replaced the contents, since both writes
    // return Success.
    const auto good = ReadFile(target);
    // A link planted where a fixed temporary name would be is never written through.
    const auto victim = dir / "victim.txt";
    { std::ofstream(victim) << "keep me"; }
    std::filesystem::create_symlink(victim, target + ".tmp");
    KevoWriter w2(16, 16, 8, 0);
    w2.setAovData(w2.addAov("b", 1, Float, Color, Raw), LayerBytes(16, 16, 1, Float, 2));
    ASSERT_EQ(w2.writeToFile(target), Success);
    EXPECT_EQ(ReadFile(victim), std::vector<uint8_t>({'k', 'e', 'e', 'p', ' ', 'm', 'e'}));
    EXPECT_NE(ReadFile(target), good);
    {
        // The target is the new frame, whole.
        KevoReader r;
        ASSERT_EQ(r.open(target), Success);
        std::vector<uint8_t> back(16 * 16 * 4);
        ASSERT_EQ(r.readAovMip("b", 0, back, true), Success);
        EXPECT_EQ(back, LayerBytes(16, 16, 1, Float, 2));
    }
    // The planted link ends in .tmp itself and would be counted, so it goes before the check that
    // the second write left nothing.
    std::filesystem::remove(target + ".tmp");
    EXPECT_TRUE(TempLeftovers(dir).empty());
    // Links planted on every name this process could pick: the write refuses
    // rather than follow one, and both files stay as they were.
    const auto now = ReadFile(target);
    const auto planted = dir / "planted";
    std::filesystem::create_directories(planted);
    const std::string inner = (planted / "frame.kvfx").string();
    // The good file has to be in place before the links are planted, because afterwards no write
    // to this name can succeed.
    ASSERT_EQ(w.writeToFile(inner), Success);
    const auto inner_good = ReadFile(inner);
    // These names must follow the writer's own pattern of target, process id and running number.
    // If that pattern changes, or the writer tries numbers above 4000, it finds a free name and
    // the IoError expected below does not come.
    for (int n = 1; n <= 4000; ++n)
        std::filesystem::create_symlink(victim, inner + "." + std::to_string(::getpid()) + "-" + std::to_string(n) + ".tmp");
    EXPECT_EQ(w2.writeToFile(inner), IoError);
    EXPECT_EQ(ReadFile(inner), inner_good);
    EXPECT_EQ(ReadFile(victim), std::vector<uint8_t>({'k', 'e', 'e', 'p', ' ', 'm', 'e'}));
    EXPECT_EQ(ReadFile(target), now);
    // A target in a missing folder fails without leaving anything behind.
    EXPECT_EQ(w2.writeToFile((dir / "missing" / "x.kvfx").string()), IoError);
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
    // A file where the folder is expected fails too, even for root.
    EXPECT_EQ(w2.writeToFile((victim / "x.kvfx").string()), IoError);
}

TEST(KevoReader, RegionsStoredOrderAndReducedReads) {
    const uint32_t W = 100, H = 70;
    KevoWriter w(W, H, 32, 0);
    w.mipLevels = 2;
    const auto px = LayerBytes(W, H, 2, Half, 9);
    w.setAovData(w.addAov("z", 2, Half, Color, Raw), px);
    w.setAovData(w.addAov("raw", 1, UNorm16, Color, Raw), LayerBytes(W, H, 1, UNorm16, 4));
    const std::string p = Path("regions.kvfx");
    ASSERT_EQ(w.writeToFile(p), Success);
    KevoReader r;
    ASSERT_EQ(r.open(p), Success);
    // Two half channels of 2 bytes each.
    const size_t pb = 4;
    std::vector<uint8_t> out(10 * 20 * pb);
    // Columns 30 to 39 cross the tile edge at 32, so each row is joined from two tiles.
    ASSERT_EQ(r.readAovRegion(0, 0, 30, 40, 10, 20, out), Success);
    // Rows of the region are packed without gaps, while the source keeps its full width: row 0 is
    // compared with pixel 40 * 100 + 30 = 4030, byte 16120.
    for (uint32_t y = 0; y < 20; ++y)
        ASSERT_EQ(std::memcmp(&out[y * 10 * pb], &px[((40 + y) * W + 30) * pb], 10 * pb), 0) << y;
    // An empty width, a right edge at 101 of 100 and level 2 of a two-level file are all refused,
    // not clipped.
    EXPECT_EQ(r.readAovRegion(0, 0, 30, 40, 0, 20, out), InvalidArgument);
    EXPECT_EQ(r.readAovRegion(0, 0, 91, 0, 10, 1, out), InvalidArgument);
    EXPECT_EQ(r.readAovRegion(0, 2, 0, 0, 1, 1, out), InvalidArgument);
    std::vector<uint8_t> small(10 * 20 * pb - 1);
    EXPECT_EQ(r.readAovRegion(0, 0, 0, 0, 10, 20, small), BufferTooSmall);
    EXPECT_EQ(r.readAovRegion("nope", 0, 0, 0, 1, 1, out), AovNotFound);
    std::vector<uint8_t> whole(W * H * pb);
    ASSERT_EQ(r.readAovRegion(0, 0, 0, 0, W, H, whole), Success);
    EXPECT_EQ(whole, px);
    // Stored order of a raw layer: each tile's Morton bytes at its index.
    std::vector<uint8_t> stored(size_t(32 * 32 * 2) * 4 * 3);
    ASSERT_EQ(r.readAovMip(1, 0, stored, false), Success);
    const auto& list = *r.chunkList(1, 0);
    // UNorm16 stays Raw in the default profile, so the bytes on disk can be compared directly
    // without decoding.
    for (uint32_t ci : list) {
        const auto& c = r.chunks[ci];
        std::vector<uint8_t> payload(c.compressedSize);
        ASSERT_TRUE(r.readAt(c.offset, payload.data(), payload.size()));
        // Slots go row by row: the tile in column 1 of row 2 has index 2 * 4 + 1 = 9 and starts at
        // byte 18432.
        EXPECT_EQ(std::memcmp(&stored[size_t(32 * 32 * 2) * (c.tileY * 4 + c.tileX)], payload.data(), payload.size()), 0);
    }
    EXPECT_EQ(r.readAovRect(1, 0, 0, 0, 0, 4, 4, false, stored, false, nullptr), InvalidArgument);
    // Reduced reads decode level 0 and halve it, even when a level is stored.
    std::vector<uint8_t> red(size_t(50 * 35) * pb);
    ASSERT_EQ(r.readAovReduced(0, 1, red), Success);
    EXPECT_EQ(red, kevoDownsample2x(px, W, H, Half, 2, Color));
    // 100 halves to 50, 25, 12, 6, 3 and 1, which is six steps, and 70 also reaches 1 in six. A
    // seventh is refused.
    EXPECT_EQ(r.getMaxReduction(0), 6);
    EXPECT_EQ(r.readAovReduced(0, 7, red), InvalidArgument);
    EXPECT_EQ(r.readAovReduced(0, 1, std::span<uint8_t>(red.data(), red.size() - 1)), BufferTooSmall);
    EXPECT_EQ(r.readAovReduced(5, 1, red), AovNotFound);
}

TEST(KevoReader, MemoryOpensMovesAndLookups) {
    KevoWriter w(20, 10, 8, 0);
    w.setAovData(w.addAov("same", 1, Half, Color, Raw), LayerBytes(20, 10, 1, Half, 1));
    w.setAovData(w.addAov("same", 1, Half, Color, Raw), LayerBytes(20, 10, 1, Half, 2));
    // This entry makes the reader take the frame for a residual, so the reads below are refused
    // with ResidualFrame although the pixels are complete.
    w.metadata.setString("temporal.type", "P");
    const std::string p = Path("mem.kvfx");
    ASSERT_EQ(w.writeToFile(p), Success);
    const auto bytes = ReadFile(p);
    KevoReader r;
    EXPECT_EQ(r.openMemory(nullptr, 10), IoError);
    EXPECT_EQ(r.openMemory(bytes.data(), 0), IoError);
    ASSERT_EQ(r.openMemory(bytes.data(), bytes.size()), Success);
    EXPECT_EQ(r.path, "memory");
    // Two layers share the name, and the lookup gives the first one added.
    EXPECT_EQ(r.findAovByName("same")->id, 0u);
    EXPECT_FALSE(r.findAovByName(""));
    EXPECT_FALSE(r.findAovById(3));
    EXPECT_TRUE(r.isDisguisedResidual());
    std::vector<uint8_t> out(400);
    EXPECT_EQ(r.readAov(0u, out), ResidualFrame);
    // Everything goes to the new reader, and the old one must be left closed with no layers
    // instead of half open.
    KevoReader moved(std::move(r));
    EXPECT_FALSE(r.isOpen);
    EXPECT_TRUE(r.aovs.empty());
    EXPECT_TRUE(moved.isOpen);
    KevoReader other;
    ASSERT_EQ(other.open(p), Success);
    // The target already has a file open. Its path and residual state must be replaced by those of
    // the moved reader.
    other = std::move(moved);
    EXPECT_EQ(other.path, "memory");
    EXPECT_EQ(other.readAov(1u, out), ResidualFrame);
    EXPECT_EQ(KevoReader().open((TempDir("wr") / "does-not-exist.kvfx").string()), IoError);
    EXPECT_EQ(KevoReader().open(""), IoError);
    // A reader reopened on another file forgets the first one.
    KevoWriter w2(4, 4, 4, 0);
    w2.setAovData(w2.addAov("x", 1, Float, Color, Raw), std::vector<uint8_t>(64, 1));
    ASSERT_EQ(w2.writeToFile(Path("other.kvfx")), Success);
    // The reader still holds a residual frame with two layers, so a count of 1 and a cleared
    // residual state show that open resets both.
    ASSERT_EQ(other.open(Path("other.kvfx")), Success);
    EXPECT_EQ(other.aovs.size(), 1u);
    EXPECT_FALSE(other.isDisguisedResidual());
}

#include "kevo_exr_fixtures.h"

// Real pictures (EXR files from oiiotool) in every data type through every lossless profile.
TEST(KevoWriter, LosslessRoundTripOfRealPicturesInEveryType) {
    for (const char* pattern : {"rings", "noise", "checker"}) {
        const Picture pic = ExrPicture(pattern, 200, 120);
        if (pic.half.empty()) GTEST_SKIP() << "oiiotool not available";
        // Counts samples, not pixels: all channels are included.
        const size_t n = pic.half.size();
        for (KevoDataType t : {Half, Float, UInt32, UNorm16, Int32}) {
            std::vector<uint8_t> bytes(n * kevoBytesPerSample(t));
            for (size_t i = 0; i < n; ++i) {
                const float f = halfToFloat(pic.half[i]);
                switch (t) {
                case Half: std::memcpy(&bytes[i * 2], &pic.half[i], 2); break;
                case Float: std::memcpy(&bytes[i * 4], &f, 4); break;
                case UNorm16: {
                    // Scales 0 to 8 onto the 16-bit range and caps what lies above: 1.0 becomes
                    // 8191 and 8.0 becomes 65535.
                    const uint16_t u = uint16_t(std::min(65535.f, f / 8.f * 65535.f));
                    std::memcpy(&bytes[i * 2], &u, 2);
                    break;
                }
                // UInt32 and Int32 share this case: 0.5 is stored as 500, which keeps about three
                // decimals of the picture.
                default: {
                    const uint32_t u = uint32_t(f * 1000.f);
                    std::memcpy(&bytes[i * 4], &u, 4);
                    break;
                }
                }
            }
            for (uint8_t profile : {ProfileLossless, ProfileLosslessFast, ProfileRaw}) {
                KevoWriter w(pic.width, pic.height, 64, 0);
                w.compressionProfile = profile;
                w.mipLevels = 2;
                w.setAovData(w.addAov(pattern, uint16_t(pic.channels), t, Color, Raw), bytes);
                const std::string p = Path("real.kvfx");
                ASSERT_EQ(w.writeToFile(p), Success);
                KevoReader r;
                ASSERT_EQ(r.open(p), Success);
                std::vector<uint8_t> out(bytes.size());
                ASSERT_EQ(r.readAov(0u, out), Success);
                ASSERT_EQ(out, bytes) << pattern << " type " << t << " profile " << int(profile);
                std::vector<uint8_t> l1(static_cast<size_t>(r.getAovMipRequiredBufferSize(r.aovs[0], 1)));
                ASSERT_EQ(r.readAovMip(0, 1, l1, true), Success);
                // Level 1 must equal one halving of the original bytes, which holds only if the
                // writer built it from unaltered pixels.
                EXPECT_EQ(l1, kevoDownsample2x(bytes, pic.width, pic.height, t, uint16_t(pic.channels), Color));
            }
        }
    }
}
