/*
 * Gives the reader intact and damaged files and checks its result codes, its output bytes and the
 * memory around its outputs. Many tests start from SmallFile, which writes a valid file and
 * returns its bytes, to be patched at known offsets, cut short or hit by random bit flips.
 * ReadAllGuarded turns such bytes into a ReadBack, so two readings can be compared as plain
 * values. The remaining tests cover stored fuzz inputs, the trace line, reduction limits and
 * private decoding.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <algorithm>
#include <random>
#include <string>
#include <span>

#include "kevo/kevo_reader.h"
#include "kevo/kevo_writer.h"
#include "kevo_test_util.h"

using namespace kevo;
using namespace kevotest;

namespace {

// A small valid file: two layers (one HTJ2K, one lossless), metadata and a temporal block.
std::vector<uint8_t> SmallFile(uint8_t profile = ProfileLossless) {
    // With tiles of 8, 24 x 20 pixels make a 3 x 3 grid whose last row is only 4 pixels high, so
    // partial tiles are covered too. Level 1 is 12 x 10 and needs 2 x 2 tiles.
    KevoWriter w(24, 20, 8, 0);
    w.compressionProfile = profile;
    w.mipLevels = 2;
    w.setAovData(w.addAov("beauty", 3, Half, Color, Raw), AsBytes(GradientHalf(24, 20, 3, 1)));
    w.setAovData(w.addAov("id", 1, UInt32, Id, Raw), RandomBytes(24 * 20 * 4, 2));
    w.metadata.setString("note", "hello");
    std::array<uint8_t, 256> tb{};
    tb[0] = 42;
    w.temporalBlock = tb;
    const std::string p = (TempDir("bounds") / "small.kvfx").string();
    EXPECT_EQ(w.writeToFile(p), Success);
    return ReadFile(p);
}

int OpenBytes(const std::vector<uint8_t>& b) {
    KevoReader r;
    return r.openMemory(b.data(), b.size());
}

// Opening and then reading every layer at every level must never touch memory outside the file.
void OpenAndReadAll(const std::vector<uint8_t>& b) {
    KevoReader r;
    if (r.openMemory(b.data(), b.size()) != Success) return;
    for (const auto& d : r.aovs)
        for (uint32_t m = 0; m < r.mipCount; ++m) {
            const uint64_t need = r.getAovMipRequiredBufferSize(d, m);
            // A damaged header can claim huge dimensions, so levels above 64 MiB are passed over
            // instead of being allocated.
            if (need > (64u << 20)) continue;
            std::vector<uint8_t> out(static_cast<size_t>(need));
            (void)r.readAovMip(d.id, m, out, true);
            (void)r.readAovMip(d.id, m, out, false);
            (void)r.readAovReduced(d.id, 1, out);
            std::vector<uint8_t> blocks(static_cast<size_t>(r.getAovMipBlocksSize(m)));
            (void)r.readAovMipBlocks(d.id, m, blocks);
        }
    (void)r.getMaxReduction(0);
}

// Everything a reader gives for a file: the open result, then per layer and
// level the result and bytes of each read. Outputs sit between guard bytes,
// so a write past the asked size shows even without a sanitizer.
struct ReadBack {
    int open = Success;
    // Read results come first, one for each entry of outputs, and the reduction limits follow
    // after all reads. This order keeps results[i] and outputs[i] paired, which the comparison
    // depends on.
    std::vector<int> results;
    std::vector<std::vector<uint8_t>> outputs;
    std::string fault;  // a result outside the library's codes or a guard overwritten
    // Same results, and the same bytes from every read that succeeded (a
    // failed read leaves its output unspecified).
    bool operator==(const ReadBack& o) const {
        // Equal sizes are settled before the loop, so o.outputs can be indexed with this object's
        // count. fault takes no part in equality, so tests look at it on its own.
        if (open != o.open || results != o.results || outputs.size() != o.outputs.size()) return false;
        for (size_t i = 0; i < outputs.size(); ++i) {
            if (results[i] == Success && outputs[i] != o.outputs[i]) return false;
        }
        return true;
    }
};

constexpr size_t kGuard = 64;
constexpr uint8_t kGuardByte = 0xA5;

ReadBack ReadAllGuarded(const std::vector<uint8_t>& b) {
    ReadBack out;
    KevoReader r;
    out.open = r.openMemory(b.data(), b.size());
    if (out.open != Success) return out;
    // Performs one read into the middle of a larger buffer and records what came of it. For a size
    // of 100 the buffer has 228 bytes and the read sees bytes 64 to 163; the 64 on each side must
    // still hold the fill value afterwards.
    auto run = [&](const char* what, uint64_t size, const std::function<int(std::span<uint8_t>)>& read) {
        // An oversized read adds to neither list, so results and outputs stay aligned.
        if (size > (64u << 20)) return;
        std::vector<uint8_t> buf(size_t(size) + 2 * kGuard, kGuardByte);
        const int res = read(std::span<uint8_t>(buf.data() + kGuard, size_t(size)));
        // The library's codes run from ResidualFrame up to Success, so a value outside that range
        // cannot be one of them.
        if (res > Success || res < ResidualFrame) out.fault += std::string(what) + " gave code " + std::to_string(res) + "; ";
        for (size_t i = 0; i < kGuard; ++i) {
            if (buf[i] != kGuardByte || buf[kGuard + size_t(size) + i] != kGuardByte) {
                out.fault += std::string(what) + " wrote outside its output; ";
                // One report per read is enough, however many guard bytes changed.
                break;
            }
        }
        out.results.push_back(res);
        out.outputs.emplace_back(buf.begin() + long(kGuard), buf.begin() + long(kGuard + size));
    };
    for (const auto& d : r.aovs)
        for (uint32_t m = 0; m < r.mipCount; ++m) {
            const uint64_t need = r.getAovMipRequiredBufferSize(d, m);
            run("raster read", need, [&](std::span<uint8_t> o) { return r.readAovMip(d.id, m, o, true); });
            run("tiled read", need, [&](std::span<uint8_t> o) { return r.readAovMip(d.id, m, o, false); });
            run("reduced read", r.getAovMipRequiredBufferSize(d, 1),
                [&](std::span<uint8_t> o) { return r.readAovReduced(d.id, 1, o); });
            run("block read", r.getAovMipBlocksSize(m), [&](std::span<uint8_t> o) { return r.readAovMipBlocks(d.id, m, o); });
        }
    // These have no output bytes, so they must come after the last read; placed between reads they
    // would shift the pairing of results with outputs.
    for (const auto& d : r.aovs) out.results.push_back(r.getMaxReduction(d.id));
    return out;
}

}  // namespace

TEST(KevoReaderBounds, EveryOpenRuleHasItsCode) {
    const auto good = SmallFile();
    ASSERT_EQ(OpenBytes(good), Success);
    // The table offsets come from a real open, so the patches below follow the tables to wherever
    // the writer put them.
    KevoReader probe;
    ASSERT_EQ(probe.openMemory(good.data(), good.size()), Success);
    const uint64_t chunk0 = probe.chunkTableOffset;
    const uint64_t aov0 = probe.aovTableOffset;
    const uint64_t fileLen = good.size();
    using Patch = std::function<void(std::vector<uint8_t>&)>;
    struct Case {
        const char* what;
        Patch patch;
        int result;
    };
    // Each helper returns a patch that holds copies of at and v. Capturing by reference would
    // leave it pointing at parameters that are gone by the time the patch runs.
    auto w16 = [](size_t at, uint16_t v) { return [=](std::vector<uint8_t>& b) { detail::wr16(&b[at], v); }; };
    auto w32 = [](size_t at, uint32_t v) { return [=](std::vector<uint8_t>& b) { detail::wr32(&b[at], v); }; };
    auto w64 = [](size_t at, uint64_t v) { return [=](std::vector<uint8_t>& b) { detail::wr64(&b[at], v); }; };
    // Turns a field offset within a chunk record into a file offset in the first record. Records
    // are 32 bytes apart.
    auto c = [&](size_t field) { return size_t(chunk0) + field; };
    // The wrap cases aim at sums that overflow. An offset of ~0ull - 20 is 2^64 - 21, and adding
    // two layer records of 64 bytes gives 107, which lies inside the file, so a check that adds
    // before comparing would accept it. The grid cases use the first index outside: 24 / 8 gives
    // columns 0 to 2, so 3 is refused. The duplicate id case writes the first layer's id, 0, at
    // offset 32 of the second record.
    const std::vector<Case> cases = {
        {"magic", w32(0, 0x12345678), InvalidMagic},
        {"version 2", w16(4, 2), UnsupportedVersion},
        {"header size", w32(8, 64), CorruptHeader},
        {"width 0", w32(16, 0), CorruptHeader},
        {"width 65537", w32(16, 65537), CorruptHeader},
        {"tile 8192", [&](auto& b) { detail::wr16(&b[24], 8192); detail::wr16(&b[26], 8192); }, CorruptHeader},
        {"tile 3", [&](auto& b) { detail::wr16(&b[24], 3); detail::wr16(&b[26], 3); }, CorruptHeader},
        {"tile 48", [&](auto& b) { detail::wr16(&b[24], 48); detail::wr16(&b[26], 48); }, CorruptHeader},
        {"tile not square", w16(26, 16), CorruptHeader},
        {"no layers", w16(28, 0), CorruptHeader},
        {"4097 layers", w16(28, 4097), CorruptHeader},
        {"17 mips", w16(30, 17), CorruptHeader},
        {"no chunks", w32(48, 0), CorruptHeader},
        {"chunks beyond file/32", w32(48, uint32_t(fileLen / 32 + 1)), CorruptHeader},
        {"layer table below 128", w64(32, 64), CorruptHeader},
        {"layer table past end", w64(32, fileLen - 10), CorruptHeader},
        {"layer table wraps", w64(32, ~0ull - 20), CorruptHeader},
        {"chunk table wraps", w64(40, ~0ull - 20), CorruptHeader},
        {"temporal past end", w64(56, fileLen - 100), CorruptHeader},
        {"temporal wraps", w64(56, ~0ull - 100), CorruptHeader},
        {"metadata wraps", w64(64, ~0ull - 2), CorruptHeader},
        {"metadata size past end", w32(72, uint32_t(fileLen)), CorruptHeader},
        {"zero channels", w16(aov0 + 36, 0), CorruptHeader},
        {"five channels", w16(aov0 + 36, 5), CorruptHeader},
        {"data type 6", w16(aov0 + 38, 6), CorruptHeader},
        {"duplicate id", w32(aov0 + 64 + 32, 0), CorruptHeader},
        {"unknown layer id", w32(c(0), 99), CorruptHeader},
        {"mip beyond count", w16(c(4), 2), CorruptHeader},
        {"codec 6", [&](auto& b) { b[c(10)] = 6; }, CorruptHeader},
        {"tile x outside grid", w16(c(6), 3), CorruptHeader},
        {"tile y outside grid", w16(c(8), 3), CorruptHeader},
        {"offset below 128", w64(c(16), 100), CorruptHeader},
        {"offset wraps with size", w64(c(16), ~0ull - 4), CorruptHeader},
        {"offset plus size past end", w64(c(16), fileLen - 1), CorruptHeader},
        {"uncompressed size", w32(c(28), 1), CorruptHeader},
        {"flagged non-HTJ2K chunk", [&](auto& b) { b[c(11)] = 1; }, CorruptHeader},
        {"skipped non-HTJ2K chunk", [&](auto& b) { b[c(11)] = 3; detail::wr32(&b[c(24)], 0); }, CorruptHeader},
        {"empty chunk without skip flag", w32(c(24), 0), CorruptHeader},
    };
    for (const auto& cs : cases) {
        // Each case patches a new copy, so damage from one cannot cause the result of the next.
        auto b = good;
        cs.patch(b);
        EXPECT_EQ(OpenBytes(b), cs.result) << cs.what;
    }
    // One byte short of 128, the lowest offset a table may have. The bytes are zero and hold no
    // valid magic, so getting CorruptHeader shows that the length is checked before the magic.
    std::vector<uint8_t> tiny(127, 0);
    EXPECT_EQ(OpenBytes(tiny), CorruptHeader);
}

TEST(KevoReaderBounds, SkippedTilesAreOnlyValidAsLevelZeroHtj2k) {
    const auto good = SmallFile(ProfileHtj2k);
    KevoReader r;
    ASSERT_EQ(r.openMemory(good.data(), good.size()), Success);
    ASSERT_EQ(r.chunks[0].codec, Htj2k);
    auto b = good;
    const size_t c0 = size_t(r.chunkTableOffset);
    // Flag value 3 together with a compressed size of 0 describes a tile that was skipped and has
    // no payload. Either half alone is refused: the test above shows that an empty chunk without
    // the flag does not open.
    b[c0 + 11] = 3;
    detail::wr32(&b[c0 + 24], 0);
    EXPECT_EQ(OpenBytes(b), Success);
    // The same record claimed by the raw codec is refused.
    b[c0 + 10] = Raw;
    EXPECT_EQ(OpenBytes(b), CorruptHeader);
    // Two records sharing one payload are fine.
    auto s = good;
    // Copies 12 bytes, the 8-byte offset at 16 and the 4-byte compressed size at 24, from record 0
    // to record 1, 32 bytes further on. The uncompressed size at 28 stays as it was, since it has
    // to match record 1's own tile.
    std::memcpy(&s[c0 + 32 + 16], &s[c0 + 16], 12);
    s[c0 + 32 + 12] = s[c0 + 12];
    EXPECT_EQ(OpenBytes(s), Success);
}

TEST(KevoReaderBounds, TruncatedAtEveryLengthNeverReadsOutside) {
    for (uint8_t profile : {ProfileLossless, ProfileHtj2k}) {
        const auto good = SmallFile(profile);
        KevoReader whole;
        ASSERT_EQ(whole.openMemory(good.data(), good.size()), Success);
        uint64_t lastPayloadEnd = 0;
        // Separates cuts that must be refused from cuts that lose only trailing bytes. The maximum
        // over all chunks is used, so the test does not depend on payloads lying in table order.
        for (const auto& c : whole.chunks) lastPayloadEnd = std::max(lastPayloadEnd, c.offset + c.compressedSize);
        const ReadBack full = ReadAllGuarded(good);
        ASSERT_TRUE(full.fault.empty()) << full.fault;
        for (size_t n = 0; n < good.size(); ++n) {
            // An exact-size heap block: under make asan any read past the end stops the test.
            std::vector<uint8_t> cut(good.begin(), good.begin() + long(n));
            // An empty input has a code of its own, so it is kept apart from the two rules below.
            if (n == 0) {
                EXPECT_EQ(OpenBytes(cut), IoError);
                continue;
            }
            // The cut file is opened and read in full even when a refusal is expected, so a cut
            // that is wrongly accepted also has its reads checked for stray writes.
            const ReadBack got = ReadAllGuarded(cut);
            EXPECT_TRUE(got.fault.empty()) << "cut at " << n << ": " << got.fault;
            if (n < lastPayloadEnd) {
                // A cut into the tables or payloads is refused as damaged.
                EXPECT_TRUE(got.open == CorruptHeader || got.open == IoError) << "cut at " << n << ": " << got.open;
            } else {
                // Only zero padding is gone: every read gives the whole file's bytes.
                EXPECT_TRUE(got == full) << "cut at " << n;
            }
        }
    }
}

TEST(KevoReaderBounds, FlippedBytesGiveResultsNotCrashes) {
    size_t opened = 0, refused = 0;
    for (uint8_t profile : {ProfileLossless, ProfileHtj2k, ProfileWavelet}) {
        const auto good = SmallFile(profile);
        const ReadBack clean = ReadAllGuarded(good);
        ASSERT_EQ(clean.open, Success);
        ASSERT_TRUE(clean.fault.empty()) << clean.fault;
        // A fixed seed per profile repeats the same damage in each run, so a failing round number
        // is enough to reproduce it.
        std::mt19937 rng(profile);
        for (int round = 0; round < 400; ++round) {
            // Kept on the heap at its exact size, so under make asan a read
            // outside the damaged file stops the test.
            auto b = std::vector<uint8_t>(good);
            // One to four single-bit flips. Two can hit the same bit and cancel out, so a round
            // may leave the file intact, which the checks below allow.
            const int flips = 1 + int(rng() % 4);
            for (int k = 0; k < flips; ++k) b[rng() % b.size()] ^= uint8_t(1u << (rng() % 8));
            const ReadBack once = ReadAllGuarded(b);
            EXPECT_TRUE(once.fault.empty()) << "round " << round << ": " << once.fault;
            EXPECT_LE(once.open, Success);
            EXPECT_GE(once.open, ResidualFrame);
            // The same damaged bytes read the same way twice: nothing depends
            // on memory the reader never wrote.
            EXPECT_TRUE(ReadAllGuarded(b) == once) << "round " << round;
            (once.open == Success ? opened : refused) += 1;
        }
    }
    // Both sides of the checks were reached.
    EXPECT_GT(opened, 0u);
    EXPECT_GT(refused, 0u);
}

TEST(KevoReaderBounds, MetadataAndTemporalBlockLoad) {
    const auto good = SmallFile();
    KevoReader r;
    ASSERT_EQ(r.openMemory(good.data(), good.size()), Success);
    ASSERT_TRUE(r.temporalBlock);
    EXPECT_EQ((*r.temporalBlock)[0], 42);
    EXPECT_EQ(*r.metadata.getString("note"), "hello");
    // A damaged metadata block leaves what was read and the open still succeeds.
    auto b = good;
    // The damage covers the first four bytes of the block, so no entry is loaded before it and the
    // store stays empty. Metadata is treated as optional: the layers can still be read without it.
    detail::wr32(&b[size_t(r.metadataOffset)], 0xFFFFFFFF);
    KevoReader d;
    EXPECT_EQ(d.openMemory(b.data(), b.size()), Success);
    EXPECT_TRUE(d.metadata.empty());
}

// Inputs the fuzzer keeps (seeds and the crashers it found) must open and read without harm.
TEST(KevoReaderBounds, FuzzCorpusAndCrashersReadCleanly) {
    const auto dir = std::filesystem::path(VP_SOURCE_DIR) / "fuzz" / "corpus" / "fuzz_kevo_reader";
    size_t files = 0, crashers = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        const auto bytes = ReadFile(e.path());
        OpenAndReadAll(bytes);
        ++files;
        // rfind with position 0 can only match at the start of the name, so this adds 1 for names
        // that begin with the prefix and 0 for others.
        crashers += e.path().filename().string().rfind("crash-", 0) == 0;
    }
    // Without minimum counts, an empty folder would let the test pass with nothing read.
    EXPECT_GE(files, 4u);
    EXPECT_GE(crashers, 1u);
    const auto meta = std::filesystem::path(VP_SOURCE_DIR) / "fuzz" / "corpus" / "fuzz_kevo_metadata";
    for (const auto& e : std::filesystem::directory_iterator(meta)) {
        KevoMetadataStore s;
        const auto bytes = ReadFile(e.path());
        (void)s.deserialize(bytes);
        // The input may be damaged or load only in part, so it is not compared with the output.
        // Whatever did load must serialize to bytes that parse without error and serialize to the
        // same bytes again.
        std::vector<uint8_t> once, twice;
        s.serialize(once);
        KevoMetadataStore t;
        EXPECT_EQ(t.deserialize(once), Success);
        t.serialize(twice);
        EXPECT_EQ(once, twice) << e.path();
    }
}

// Damaged code-blocks that made OpenJPH abort (assert) or overrun a buffer now fail as damaged chunks.
TEST(KevoReaderBounds, OpenJphAssertionsBecomeDecodeFailures) {
  for (const char* name : {"crash-openjph-mel-assert.kvfx", "crash-openjph-precinct-overflow.kvfx"}) {
    const auto bytes =
        ReadFile(std::filesystem::path(VP_SOURCE_DIR) / "fuzz" / "corpus" / "fuzz_kevo_reader" / name);
    KevoReader r;
    // The damage sits in the compressed code-blocks and the tables are valid, so opening succeeds
    // and only decoding can report it.
    ASSERT_EQ(r.openMemory(bytes.data(), bytes.size()), Success);
    bool sawDamage = false;
    for (const auto& d : r.aovs) {
        std::vector<uint8_t> out(static_cast<size_t>(r.getAovRequiredBufferSize(d)));
        const int res = r.readAovMip(d.id, 0, out, true);
        // One damaged layer is enough; the others may decode normally.
        sawDamage = sawDamage || res == DecompressionError;
    }
    EXPECT_TRUE(sawDamage) << name;
  }
}

TEST(KevoReaderTrace, AnEmptyKevoTraceTurnsTheReadLineOn) {
    // In this style the child starts the test program anew and runs this test up to the exit
    // check. KEVO_TRACE is therefore set before that process reads anything, and the parent's
    // environment stays unchanged.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string p = (TempDir("trace") / "t.kvfx").string();
    {
        KevoWriter w(64, 64, 32, 0);
        w.compressionProfile = ProfileHtj2k;
        w.mipLevels = 3;
        w.setAovData(w.addAov("beauty", 3, Half, Color, Raw), AsBytes(GradientHalf(64, 64, 3, 1)));
        ASSERT_EQ(w.writeToFile(p), Success);
    }
    // Level 2 of a 64 x 64 image is 16 x 16 pixels of three halves, hence 6 bytes each. It would
    // fit in one tile of 32, yet the line must report 4 chunks: the level is decoded from the 2 x
    // 2 tiles of level 0 with two resolutions skipped. Exit codes 2 and 3 tell a failed open from
    // a failed read.
    EXPECT_EXIT(
        {
            setenv("KEVO_TRACE", "", 1);
            KevoReader r;
            if (r.open(p) != Success) std::exit(2);
            std::vector<uint8_t> out(16 * 16 * 6);
            std::exit(r.readAovMip(0, 2, out, true) == Success ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "\\[kevo\\] mip 2 \\(skip 2\\): 4 chunks, [0-9.]+ MB read of [0-9.]+, read");
}

TEST(KevoReaderTables, MaxReductionRules) {
    struct Case {
        uint32_t w, h;
        uint8_t want;
    };
    // The shorter side sets the limit, as the number of times it can be halved before reaching 1:
    // 1080 >> 10 is 1, so 10, and 64 gives 6. A side of 1 allows no reduction, even with 100 on
    // the other.
    for (Case c : {Case{1920, 1080, 10}, Case{1, 100, 0}, Case{64, 64, 6}}) {
        KevoWriter w(c.w, c.h, 64, 0);
        w.setAovData(w.addAov("x", 1, Half, Color, Raw), std::vector<uint8_t>(size_t(c.w) * c.h * 2));
        const std::string p = (TempDir("maxred") / "m.kvfx").string();
        ASSERT_EQ(w.writeToFile(p), Success);
        KevoReader r;
        ASSERT_EQ(r.open(p), Success);
        EXPECT_EQ(r.getMaxReduction(0), c.want) << c.w << "x" << c.h;
        // A layer id that is not in the file gives 0, the same answer as for no reduction at all.
        EXPECT_EQ(r.getMaxReduction(9), 0);
    }
    // With no file open, these queries still return neutral values, so callers can ask before
    // opening.
    KevoReader closed;
    EXPECT_EQ(closed.getMaxReduction(0), 0);
    EXPECT_FALSE(closed.isTemporalResidual(0));
    EXPECT_EQ(closed.equivalentAov(0, 0), 0u);
}

#include "kevo/kevo_scratch.h"

// A private decode (on the calling thread, scratch wiped afterwards) gives the same pixels.
TEST(KevoReaderPrivate, PrivateDecodesMatchPoolDecodes) {
    for (uint8_t profile : {ProfileLossless, ProfileHtj2k, ProfileWavelet}) {
        const auto good = SmallFile(profile);
        KevoReader r;
        ASSERT_EQ(r.openMemory(good.data(), good.size()), Success);
        for (const auto& d : r.aovs) {
            // a is declared first, so its size is already known when b is built from it.
            std::vector<uint8_t> a(static_cast<size_t>(r.getAovRequiredBufferSize(d))), b(a.size());
            ASSERT_EQ(r.readAov(d.id, a), Success);
            {
                // Private decoding lasts as long as this object lives. The inner braces end it
                // before the check that it is off again; without them the flag would still be set
                // there.
                KevoPrivateDecodeScope scope;
                EXPECT_TRUE(detail::privateDecode());
                ASSERT_EQ(r.readAov(d.id, b), Success);
            }
            EXPECT_FALSE(detail::privateDecode());
            EXPECT_EQ(a, b) << int(profile);
        }
    }
    std::vector<uint8_t> v = {1, 2, 3};
    // Wiping clears the contents but keeps the length, so three zeros remain instead of an empty
    // vector.
    detail::wipe(v);
    EXPECT_EQ(v, std::vector<uint8_t>(3, 0));
}
