/*
 * Pins down the bytes of the .kvfx header, chunk record and metadata block, and the rules for
 * looking values up, all in memory. Stores are filled through the setters, serialized and read
 * back, while damaged blocks are assembled by hand because the setters would not produce them.
 * Expected offsets are written as plain numbers, so a change to the format shows up here even when
 * encoder and decoder still agree with each other. The last test reads typed colour and camera
 * records out of a store.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "kevo/kevo_format.h"
#include "kevo/kevo_metadata.h"

using namespace kevo;

// The texts are compared byte for byte, accents included, so this source must stay in the encoding
// the library's strings use.
TEST(KevoResultText, EveryCodeHasItsTextAndUnknownFallsBack) {
    EXPECT_EQ(kevoResultToString(Success), "Opération réussie (Success)");
    EXPECT_EQ(kevoResultToString(InvalidMagic), "Nombre magique invalide (attendu 'KVFX')");
    EXPECT_EQ(kevoResultToString(IoError), "Erreur d'entrée/sortie sur le fichier");
    EXPECT_EQ(kevoResultToString(BufferTooSmall), "Buffer de destination trop petit");
    // Codes 0 down to -11 are the known ones. A new code at -12 needs this bound and the next
    // check moved together.
    for (int code = 0; code >= -11; --code) EXPECT_NE(kevoResultToString(code), "Erreur inconnue") << code;
    EXPECT_EQ(kevoResultToString(-12), "Erreur inconnue");
    EXPECT_EQ(kevoResultToString(5), "Erreur inconnue");
}

// Single bytes are checked besides the round trip, because an encoder and decoder that misplaced a
// field in the same way would still agree.
TEST(KevoRecords, HeaderDescriptorAndChunkRoundTripAtTheirOffsets) {
    KevoHeader h;
    h.flags = 0x14;
    h.width = 1920;
    h.height = 1080;
    h.tileWidth = h.tileHeight = 256;
    h.aovCount = 2;
    h.mipCount = 3;
    h.aovTableOffset = 128;
    h.chunkTableOffset = 256;
    h.chunkCount = 77;
    // Needs more than 32 bits: stored little-endian from byte 64, the low word is 0x23456789 and
    // the high word, at byte 68, is 1.
    h.metadataOffset = 0x123456789ull;
    h.metadataSize = 99;
    uint8_t b[128];
    encodeHeader(h, b);
    EXPECT_EQ(std::memcmp(b, "KVFX", 4), 0);
    EXPECT_EQ(b[48], 77);
    EXPECT_EQ(b[68], 0x01);  // high word of the 64-bit metadata offset
    KevoHeader r = decodeHeader(b);
    EXPECT_EQ(r.width, 1920u);
    EXPECT_EQ(r.metadataOffset, 0x123456789ull);
    EXPECT_EQ(r.chunkCount, 77u);

    KevoChunkRecord c;
    c.aovId = 7;
    c.mip = 2;
    c.tileX = 3;
    c.tileY = 4;
    c.codec = Htj2k;
    c.flags = 3;
    c.prefixHint = 0xAABBCCDD;
    c.offset = 4096;
    // A compressed size of 0 is legal in a record; skipped tiles carry no payload.
    c.compressedSize = 0;
    c.uncompressedSize = 1234;
    uint8_t cb[32];
    encodeChunk(c, cb);
    EXPECT_EQ(cb[10], Htj2k);
    EXPECT_EQ(cb[11], 3);
    auto rc = decodeChunk(cb);
    EXPECT_EQ(rc.prefixHint, 0xAABBCCDDu);
    EXPECT_EQ(rc.offset, 4096u);
    EXPECT_EQ(rc.uncompressedSize, 1234u);
}

TEST(KevoMetadata, SettersReplaceInPlaceAndGettersCheckKind) {
    KevoMetadataStore s;
    s.setInt32("a", 1);
    // Setting a key again replaces its kind as well as its value, so the integer getter then finds
    // nothing, while getDouble also accepts a stored float and widens it.
    s.setFloat("a", 2.0f);
    EXPECT_EQ(s.entries().size(), 1u);
    EXPECT_FALSE(s.getInt32("a"));
    ASSERT_TRUE(s.getDouble("a"));
    EXPECT_EQ(*s.getDouble("a"), 2.0);

    KevoMetadataStore k;
    k.setString("b", "x");
    k.setInt32("a", 3);
    // Replacing "b" keeps its first position, so the keys come back as b, a and not a, b.
    k.setString("b", "y");
    auto keys = k.getKeys();
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0], "b");
    EXPECT_EQ(keys[1], "a");
    EXPECT_EQ(*k.getString("b"), "y");
    EXPECT_FALSE(k.getFloat("b"));
}

TEST(KevoMetadata, SerializedLayoutMatchesTheBlockFormat) {
    KevoMetadataStore s;
    s.setInt32("k", 5);
    std::vector<uint8_t> b;
    s.serialize(b);
    // A 16-byte header, one 16-byte entry, then "k" with its terminating zero. The value pool is
    // empty because a 32-bit integer sits in the entry itself.
    EXPECT_EQ(b.size(), 16u + 16u + 2u + 0u);
    EXPECT_EQ(b[0], 1);                 // n
    EXPECT_EQ(b[4], 2);                 // K
    EXPECT_EQ(b[8], 0);                 // V
    // Within an entry the key's hash is at +0, the key offset at +4, the kind at +8 and the value
    // or its pool offset at +12.
    EXPECT_EQ(detail::rd32(&b[16]), kevoFnv1a32("k"));
    EXPECT_EQ(detail::rd16(&b[24]), MetaInt32);
    EXPECT_EQ(detail::rd32(&b[28]), 5u);  // inline value

    KevoMetadataStore t;
    t.setString("s", "abc");
    // The vector still holds the first block; serialize replaces its contents rather than
    // appending, or byte 8 would still read 0.
    t.serialize(b);
    EXPECT_EQ(detail::rd32(&b[8]), 4u);  // "abc" + 0 in the value pool

    KevoMetadataStore empty;
    // A store without entries gives no bytes at all, not a header with zero counts, and
    // deserialize accepts an empty block in turn.
    empty.serialize(b);
    EXPECT_TRUE(b.empty());
}

TEST(KevoMetadata, EveryKindRoundTrips) {
    KevoMetadataStore s;
    float m[16];
    for (int i = 0; i < 16; ++i) m[i] = float(i) * 0.5f;
    float v4[4] = {1, 2, 3, 4};
    s.setInt32("i32", -7);
    // Does not fit in 32 bits, just as the double below is too large for a float, so a value
    // stored too narrowly would show.
    s.setInt64("i64", -(int64_t(1) << 40));
    s.setFloat("f", 1.25f);
    s.setDouble("d", 3.5e100);
    s.setString("s", "hello");
    s.setVec2("v2", 1, 2);
    s.setVec3("v3", 1, 2, 3);
    s.setVec4("v4", v4);
    s.setMat4x4("m", m);
    KevoBox3D box{{1, 2, 3}, {4, 5, 6}};
    s.setBox3D("box", box);
    KevoDistortionModel dm{0.1f, 0.2f, 0.3f, 0.4f, 0.5f};
    s.setDistortion("dist", dm);
    KevoSphericalHarmonics9 sh;
    for (int i = 0; i < 27; ++i) sh.coeffs[i] = float(i);
    s.setSphericalHarmonics("sh", sh);
    std::vector<uint8_t> b;
    s.serialize(b);
    KevoMetadataStore r;
    ASSERT_EQ(r.deserialize(b), Success);
    EXPECT_EQ(*r.getInt32("i32"), -7);
    EXPECT_EQ(*r.getInt64("i64"), -(int64_t(1) << 40));
    EXPECT_EQ(*r.getFloat("f"), 1.25f);
    EXPECT_EQ(*r.getDouble("d"), 3.5e100);
    EXPECT_EQ(*r.getString("s"), "hello");
    // From here the last element of each compound value is checked, which a copy cut short would
    // miss.
    EXPECT_EQ((*r.getVec2("v2"))[1], 2.f);
    EXPECT_EQ((*r.getVec3("v3"))[2], 3.f);
    EXPECT_EQ((*r.getVec4("v4"))[3], 4.f);
    EXPECT_EQ((*r.getMat4x4("m"))[15], 7.5f);
    EXPECT_EQ(r.getBox3D("box")->max[2], 6.f);
    EXPECT_EQ(r.getDistortion("dist")->p2, 0.5f);
    EXPECT_EQ(r.getSphericalHarmonics("sh")->coeffs[26], 26.f);
    std::vector<uint8_t> again;
    r.serialize(again);
    // Writing the read store again must give identical bytes, so entry order and pool layout
    // survive a round trip.
    EXPECT_EQ(again, b);
}

namespace {
// Builds a metadata block by hand: entries (key offset, type, field), pools as given.
std::vector<uint8_t> Block(std::vector<std::tuple<uint32_t, uint16_t, uint32_t>> ents, std::vector<uint8_t> keys,
                           std::vector<uint8_t> values, uint32_t n = UINT32_MAX) {
    // The zero fill leaves each entry's hash at 0. Lookups on such blocks still work, so the
    // reader does not depend on the stored hash.
    std::vector<uint8_t> b(16 + 16 * ents.size());
    // UINT32_MAX stands for the real number of entries; another value lets the header claim a
    // count the block does not hold.
    detail::wr32(&b[0], n == UINT32_MAX ? uint32_t(ents.size()) : n);
    detail::wr32(&b[4], uint32_t(keys.size()));
    detail::wr32(&b[8], uint32_t(values.size()));
    for (size_t i = 0; i < ents.size(); ++i) {
        detail::wr32(&b[16 + 16 * i + 4], std::get<0>(ents[i]));
        detail::wr16(&b[16 + 16 * i + 8], std::get<1>(ents[i]));
        detail::wr32(&b[16 + 16 * i + 12], std::get<2>(ents[i]));
    }
    b.insert(b.end(), keys.begin(), keys.end());
    b.insert(b.end(), values.begin(), values.end());
    return b;
}
}  // namespace

TEST(KevoMetadata, HostileBlocksStayInsideThePools) {
    // The entry count is what remains in the store after the call, and it is checked on failure
    // too: a key offset outside its pool gives CorruptHeader but keeps the entry read before it.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int result;
        size_t entries;
    };
    // Eight bytes without a zero: a string in it never ends, and a double at offset 4 would need
    // bytes 4 to 11.
    std::vector<uint8_t> pool8(8, 0x41);
    std::vector<Case> cases = {
        {"empty", {}, Success, 0},
        {"ten bytes", std::vector<uint8_t>(10, 0), CorruptHeader, 0},
        {"counts beyond the block", Block({}, {}, {}, 3), CorruptHeader, 0},
        {"huge counts do not wrap", [] {
             std::vector<uint8_t> b(16, 0);
             // Together these counts claim about 77 billion bytes for a block of 16, so the size
             // sum must be made in 64 bits.
             detail::wr32(&b[0], 0xFFFFFFFF);
             detail::wr32(&b[4], 0xFFFFFFFF);
             detail::wr32(&b[8], 0xFFFFFFFF);
             return b;
         }(), CorruptHeader, 0},
        {"key offset outside pool", Block({{0, MetaInt32, 1}, {5, MetaInt32, 1}}, {'a', 0}, {}), CorruptHeader, 1},
        {"key without terminator dropped", Block({{0, MetaInt32, 1}}, {'a', 'b'}, {}), Success, 0},
        {"double past value pool dropped", Block({{0, MetaDouble, 4}, {2, MetaInt32, 9}}, {'d', 0, 'i', 0}, pool8),
         Success, 1},
        {"string without terminator dropped", Block({{0, MetaString, 0}}, {'s', 0}, pool8), Success, 0},
        {"string offset past pool dropped", Block({{0, MetaString, 8}}, {'s', 0}, pool8), Success, 0},
        {"unknown kind kept empty", Block({{0, 77, 0}}, {'u', 0}, {}), Success, 1},
        {"offset near 2^32 dropped", Block({{0, MetaMat4x4, 0xFFFFFFF0u}}, {'m', 0}, pool8), Success, 0},
    };
    for (const auto& c : cases) {
        KevoMetadataStore s;
        EXPECT_EQ(s.deserialize(c.bytes), c.result) << c.what;
        EXPECT_EQ(s.entries().size(), c.entries) << c.what;
    }
}

TEST(KevoMetadata, DuplicateKeysAreKeptAndTheFirstWins) {
    // Both entries point at the same key. Setters replace in place, so duplicates can only come
    // from a block that was read.
    auto b = Block({{0, MetaInt32, 1}, {0, MetaInt32, 2}}, {'a', 0}, {});
    KevoMetadataStore s;
    ASSERT_EQ(s.deserialize(b), Success);
    EXPECT_EQ(s.entries().size(), 2u);
    EXPECT_EQ(*s.getInt32("a"), 1);
}

TEST(KevoMetadata, OcioAndCameraReaders) {
    KevoMetadataStore s;
    // A colorspace of the wrong kind counts as absent, and without it nothing is extracted. The
    // string set next replaces it under the same key.
    s.setInt32("ocio.colorspace", 3);
    EXPECT_FALSE(KevoOcioMetadata::extractFromStore(s));
    s.setString("ocio.colorspace", "ACEScg");
    s.setString("ocio.view", "Film");
    s.setInt32("ocio.config_hash", 42);
    auto o = KevoOcioMetadata::extractFromStore(s);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->colorspace, "ACEScg");
    EXPECT_EQ(o->view, "Film");
    EXPECT_EQ(o->display, "");
    EXPECT_EQ(o->configHash, 42);

    KevoMetadataStore f;
    // A frame number alone does not make a camera.
    f.setInt32("frame.number", 12);
    EXPECT_FALSE(KevoSceneCamera::read(f));
    f.setFloat("cam.focal", 50.f);
    f.setFloat("frame.time", 0.5f);
    auto c = KevoSceneCamera::read(f);
    ASSERT_TRUE(c);
    EXPECT_FALSE(c->hasWorldToCamera);
    // With no matrix stored, the flag stays false and worldToCamera holds the identity, so callers
    // must test the flag to tell it from a real one.
    EXPECT_EQ(c->worldToCamera[0], 1.f);
    EXPECT_EQ(c->worldToCamera[5], 1.f);
    EXPECT_EQ(c->worldToCamera[1], 0.f);
    EXPECT_EQ(c->pixelAspect, 1.f);
    EXPECT_EQ(c->units, "m");
    EXPECT_EQ(c->focal, 50.f);
    EXPECT_EQ(c->frameNumber, 12);
    EXPECT_EQ(c->frameTime, 0.5);
}
