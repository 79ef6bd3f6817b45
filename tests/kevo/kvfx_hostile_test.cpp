// Files that claim more than they hold, reference loops, re-exported
// references and long layer names, through the player's kvfx glue.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>

#include "kevo/kevo_format.h"
#include "kevo/kevo_metadata.h"
#include "kevo/kevo_reader.h"
#include "kevo/kevo_writer.h"
#include "kevo/player/kvfx_bounds.h"
#include "kevo/player/kvfx_decode.h"
#include "kevo/player/kvfx_frame_writer.h"
#include "kevo/player/kvfx_info.h"
#include "kevo/player/kvfx_names.h"
#include "kevo/player/kvfx_reconstruct.h"
#include "kevo/player/kvfx_rgba.h"
#include "kevo_test_util.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KVFX_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KVFX_SANITIZED 1
#endif
#endif

using namespace kevo;
using namespace kevotest;

namespace {

// A file of one `channels`-float layer of W x H in tiles of T, with records for
// the first `records` tiles (row-major), all naming one payload. `skipped`
// records carry no payload (a P-frame's unchanged tiles); `reference` names
// the frame before it.
std::vector<uint8_t> ClaimFile(uint32_t W, uint32_t H, uint16_t T, uint16_t channels, uint32_t records,
                               const std::vector<uint8_t>& payload, bool skipped = false,
                               const std::string& reference = "") {
    KevoMetadataStore meta;
    if (!reference.empty()) meta.setString("temporal.reference", reference);
    std::vector<uint8_t> metaBytes;
    if (!reference.empty()) meta.serialize(metaBytes);
    KevoHeader h;
    h.width = W;
    h.height = H;
    h.tileWidth = h.tileHeight = T;
    h.aovCount = 1;
    h.mipCount = 1;
    h.aovTableOffset = kKevoHeaderSize;
    h.chunkTableOffset = kKevoHeaderSize + kKevoAovSize;
    h.chunkCount = records;
    const uint64_t tableEnd = h.chunkTableOffset + uint64_t(kKevoChunkSize) * records;
    h.flags = metaBytes.empty() ? 0 : kFlagMetadata;
    h.metadataOffset = metaBytes.empty() ? 0 : tableEnd;
    h.metadataSize = uint32_t(metaBytes.size());
    const uint64_t payloadAt = tableEnd + metaBytes.size();
    std::vector<uint8_t> out(size_t(payloadAt + payload.size()));
    encodeHeader(h, out.data());
    KevoAovDescriptor d;
    std::memcpy(d.name, "beauty", 6);
    d.channels = channels;
    d.dataType = Float;
    d.codec = skipped ? Htj2k : ZstdPlanar;
    encodeAov(d, out.data() + h.aovTableOffset);
    const uint32_t across = (W + T - 1) / T;
    for (uint32_t i = 0; i < records; ++i) {
        KevoChunkRecord c;
        c.tileX = uint16_t(i % across);
        c.tileY = uint16_t(i / across);
        c.codec = d.codec;
        c.flags = skipped ? kChunkSkipped : 0;
        c.offset = skipped ? kKevoHeaderSize : payloadAt;
        c.compressedSize = skipped ? 0 : uint32_t(payload.size());
        c.uncompressedSize = uint32_t(T) * T * channels * 4;
        encodeChunk(c, out.data() + h.chunkTableOffset + 32 * i);
    }
    // An empty vector's data() may be null, which memcpy must never be given.
    if (!metaBytes.empty()) std::memcpy(out.data() + tableEnd, metaBytes.data(), metaBytes.size());
    if (!payload.empty()) std::memcpy(out.data() + payloadAt, payload.data(), payload.size());
    return out;
}

#ifndef KVFX_SANITIZED
uint64_t VmBytes() {
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmSize:", 0) == 0) return std::strtoull(line.c_str() + 7, nullptr, 10) * 1024;
    return 0;
}
#endif

std::string LogFor(const std::string& path, const std::string& call) {
    return (TempDir("capped-logs") / (std::filesystem::path(path).filename().string() + "." + call + ".log")).string();
}

// Runs one call on `path` in a fresh copy of this test program whose memory is
// capped, so a regression that allocates what the file claims fails at once
// instead of passing slowly. Returns the child's exit status.
int RunCapped(const std::string& call, const std::string& path, const std::string& expect) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("VP_KVFX_CAPPED_CALL", call.c_str(), 1);
        ::setenv("VP_KVFX_CAPPED_PATH", path.c_str(), 1);
        ::setenv("VP_KVFX_CAPPED_EXPECT", expect.c_str(), 1);
#ifdef KVFX_SANITIZED
        // Sanitizers reserve their shadow memory up front, so the cap is on each allocation.
        for (const char* var : {"ASAN_OPTIONS", "TSAN_OPTIONS"}) {
            const char* old = std::getenv(var);
            const std::string v = std::string(old ? old : "") + ":max_allocation_size_mb=512:allocator_may_return_null=0";
            ::setenv(var, v.c_str(), 1);
        }
#endif
        const std::string log = LogFor(path, call);
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
        }
        ::execl("/proc/self/exe", "kvfx_tests", "--gtest_filter=KvfxCapped.DISABLED_Child",
                "--gtest_also_run_disabled_tests", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (code != 0) {
        std::ifstream in(LogFor(path, call));
        std::cerr << in.rdbuf();
    }
    return code;
}

bool CallGlue(const std::string& call, const std::string& path, std::string& err) {
    if (call == "reconstruct") return bool(KvfxReconstruct(path, "beauty", err));
    if (call == "memory") {
        const auto bytes = ReadFile(path);
        std::vector<float> rgba;
        int w = 0, h = 0;
        return DecodeKvfxMemory(bytes.data(), bytes.size(), rgba, w, h, err);
    }
    std::vector<uint8_t> pixels;
    int w = 0, h = 0;
    unsigned gl = 0, fmt = 0;
    std::vector<std::string> names;
    std::map<std::string, std::string> meta;
    bool alpha = false;
    float rem = 1.f;
    return DecodeKvfx(path, pixels, 0, 1.f, 32, true, w, h, gl, names, meta, alpha, rem, err, false, &fmt);
}

}  // namespace

// The body of the capped child: refused with the expected sentence, within the cap.
TEST(KvfxCapped, DISABLED_Child) {
    const char* call = std::getenv("VP_KVFX_CAPPED_CALL");
    const char* path = std::getenv("VP_KVFX_CAPPED_PATH");
    const char* expect = std::getenv("VP_KVFX_CAPPED_EXPECT");
    ASSERT_TRUE(call && path && expect) << "run only by RunCapped";
#ifndef KVFX_SANITIZED
    // Room for the worker pool's stacks and a frame of a few megabytes; far
    // below the gigabytes these files claim.
    const rlim_t cap = rlim_t(VmBytes() + (uint64_t(768) << 20));
    struct rlimit lim{cap, cap};
    ASSERT_EQ(::setrlimit(RLIMIT_AS, &lim), 0);
#endif
    std::string err;
    if (std::string(call) == "replay") {
        // Whatever the outcome, never a buffer the cap refuses.
        for (const char* c : {"decode", "memory", "reconstruct"}) {
            err.clear();
            (void)CallGlue(c, path, err);
            EXPECT_NE(err, "implausible size") << c << " " << path;
        }
        return;
    }
    EXPECT_FALSE(CallGlue(call, path, err));
    EXPECT_NE(err.find(expect), std::string::npos) << call << " " << path << ": " << err;
}

TEST(KvfxHostile, ClaimsLoopsAndCyclesAreRefusedWithinAMemoryCap) {
    const auto dir = TempDir("hostile");
    const uint32_t N = 8192;
    const uint16_t T = 512;
    const uint32_t tiles = (N / T) * (N / T);
    const auto garbage = RandomBytes(64, 7);
    struct Case {
        std::string file;
        std::vector<uint8_t> bytes;
        std::vector<std::string> calls;
        std::string expect;
    };
    std::vector<Case> cases = {
        // One record for a 8192 x 8192 four-channel float layer (1 GiB): the table cannot back it.
        {"one-record.kvfx", ClaimFile(N, N, T, 4, 1, garbage), {"decode", "memory", "reconstruct"},
         "is incomplete: the file holds 1 of its 256 tiles"},
        // Every record present, all naming one 64-byte payload that does not decode.
        {"shared-garbage.kvfx", ClaimFile(N, N, T, 4, tiles, garbage), {"decode", "memory", "reconstruct"},
         "out of proportion to the file's"},
        // A P-frame of skipped tiles naming itself, and two naming each other.
        {"self.kvfx", ClaimFile(N, N, T, 4, tiles, {}, true, "self.kvfx"), {"decode", "reconstruct"},
         ": temporal reference loop"},
        {"ping.kvfx", ClaimFile(N, N, T, 4, tiles, {}, true, "pong.kvfx"), {"decode", "reconstruct"},
         ": temporal reference loop"},
        {"pong.kvfx", ClaimFile(N, N, T, 4, tiles, {}, true, "ping.kvfx"), {"decode", "reconstruct"},
         ": temporal reference loop"},
        // The 8.5 KB file of a 1-channel 8192 x 8192 layer.
        {"mono.kvfx", ClaimFile(N, N, T, 1, tiles, garbage), {"decode", "memory", "reconstruct"},
         "out of proportion to the file's"},
    };
    for (const Case& c : cases) WriteFile(dir / c.file, c.bytes);
    for (const Case& c : cases) {
        EXPECT_LT(c.bytes.size(), 12000u) << c.file;
        for (const std::string& call : c.calls)
            EXPECT_EQ(RunCapped(call, (dir / c.file).string(), c.expect), 0) << c.file << " through " << call;
    }
    // The in-memory decode cannot follow a reference at all.
    std::string err;
    const auto self = ReadFile(dir / "self.kvfx");
    std::vector<float> rgba;
    int w = 0, h = 0;
    EXPECT_FALSE(DecodeKvfxMemory(self.data(), self.size(), rgba, w, h, err));
    EXPECT_EQ(err, "a predicted frame: it needs the frame before it");
}

TEST(KvfxHostile, ATinyFileOfAConstantPictureStillDecodes) {
    // 3072 x 3072 floats of one value: every tile is stored once, so the file is
    // a few kilobytes for 36 MiB of picture, and its tiles are tried and pass.
    const auto dir = TempDir("constant");
    const uint32_t N = 3072;
    KevoWriter wr(N, N, 512, 0);
    std::vector<float> px(size_t(N) * N, 0.25f);
    wr.setAovData(wr.addAov("beauty", 1, Float, Color, Raw), AsBytes(px));
    const std::string p = (dir / "constant.kvfx").string();
    ASSERT_EQ(wr.writeToFile(p), Success);
    const auto size = std::filesystem::file_size(p);
    EXPECT_LT(size * kvfxdetail::kClaimPerFileByte, uint64_t(N) * N * 4) << "the file must be out of proportion";
    kvfxdetail::ClearReconstructCache();
    std::string err;
    auto rec = KvfxReconstruct(p, "beauty", err);
    ASSERT_TRUE(rec) << err;
    EXPECT_EQ(rec->pixels, AsBytes(px));
    // The same frame with its one payload damaged is refused before the picture is allocated.
    KevoReader r;
    ASSERT_EQ(r.open(p), Success);
    auto bytes = ReadFile(p);
    const auto& c = r.chunks.front();
    for (uint32_t k = 0; k < c.compressedSize; ++k) bytes[size_t(c.offset + k)] ^= 0x5A;
    WriteFile(dir / "damaged.kvfx", bytes);
    EXPECT_EQ(RunCapped("reconstruct", (dir / "damaged.kvfx").string(), "and its tiles do not decode"), 0);
    std::vector<float> rgba;
    int w = 0, h = 0;
    EXPECT_FALSE(DecodeKvfxMemory(bytes.data(), bytes.size(), rgba, w, h, err));
    EXPECT_NE(err.find("and its tiles do not decode"), std::string::npos) << err;
}

TEST(KvfxHostile, AReExportedReferenceOfEqualSizeAndTimeIsNotServedStale) {
    const auto dir = TempDir("reexport");
    kvfxdetail::ClearReconstructCache();
    const uint32_t W = 32, H = 16;
    auto writeI = [&](uint32_t seed) {
        KevoWriter wr(W, H, 16, 0);
        wr.compressionProfile = ProfileRaw;  // the same size whatever the content
        const auto px = AsBytes(GradientHalf(W, H, 3, seed, 0.2f));
        wr.setAovData(wr.addAov("beauty", 3, Half, Color, Raw), px);
        EXPECT_EQ(wr.writeToFile((dir / "a.kvfx").string()), Success);
        return px;
    };
    const auto a0 = writeI(1);
    KevoWriter pw(W, H, 16, 0);
    pw.compressionProfile = ProfileHtj2k;
    const uint32_t id = pw.addAov("beauty", 3, Half, Color, Raw);
    auto close = a0;  // one sample off the reference: its tiles are predicted from it
    close[6] ^= 0x01;
    pw.setAovData(id, close);
    KevoTemporalRef ref;
    ref.width = W;
    ref.height = H;
    ref.channels = 3;
    ref.dataType = Half;
    ref.previousPixels = a0.data();
    ASSERT_EQ(pw.setTemporalReference(id, ref, nullptr), Success);
    pw.metadata.setString("temporal.reference", "a.kvfx");
    const std::string b = (dir / "b.kvfx").string();
    ASSERT_EQ(pw.writeToFile(b), Success);
    {
        KevoReader pr;
        ASSERT_EQ(pr.open(b), Success);
        ASSERT_TRUE(pr.isTemporalResidual(id));
    }
    std::string err;
    auto first = KvfxReconstruct(b, "beauty", err);
    ASSERT_TRUE(first) << err;
    EXPECT_EQ(first->pixels, pw.reconstruction(id));
    auto firstA = KvfxReconstruct((dir / "a.kvfx").string(), "beauty", err);
    ASSERT_TRUE(firstA) << err;

    // Re-export the reference with other content; a coarse clock (or a copy
    // that keeps times) gives it the very size and time of the old one.
    struct stat old{};
    ASSERT_EQ(::stat((dir / "a.kvfx").c_str(), &old), 0);
    const auto a1 = writeI(99);
    ASSERT_NE(a1, a0);
    struct timespec times[2] = {old.st_atim, old.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "a.kvfx").c_str(), times, 0), 0);
    ASSERT_EQ(std::filesystem::file_size(dir / "a.kvfx"), uint64_t(old.st_size));

    auto newA = KvfxReconstruct((dir / "a.kvfx").string(), "beauty", err);
    ASSERT_TRUE(newA) << err;
    EXPECT_EQ(newA->pixels, a1);
    auto again = KvfxReconstruct(b, "beauty", err);
    ASSERT_TRUE(again) << err;
    KevoReader r;
    ASSERT_EQ(r.open(b), Success);
    std::vector<uint8_t> want(first->pixels.size());
    ref.previousPixels = a1.data();
    ASSERT_EQ(r.readAovMip(id, 0, want, true, &ref), Success);
    EXPECT_EQ(again->pixels, want);
    EXPECT_NE(again->pixels, first->pixels);
}

TEST(KvfxHostile, CompanionsOfNamesOfEveryLengthAreFound) {
    const auto dir = TempDir("companions");
    const int W = 32, H = 16;
    auto decodeCompanion = [&](const std::string& p, std::string& aov, std::vector<std::string>& names) {
        std::vector<uint8_t> pixels;
        int ww = 0, hh = 0;
        unsigned gl = 0, fmt = 0;
        std::map<std::string, std::string> meta;
        bool alpha = false;
        float rem = 1.f;
        std::string err;
        g_kvfx_bc6h_vram_pref = true;
        const bool ok = DecodeKvfx(p, pixels, 0, 1.f, 16, true, ww, hh, gl, names, meta, alpha, rem, err, true, &fmt);
        g_kvfx_bc6h_vram_pref = false;
        aov = meta["kevo:aov"];
        return ok && fmt == kGlBptcUnsignedFloat && meta["kevo:vram"] == "BC6H companion (1 byte/px)";
    };
    for (const size_t len : {1, 26, 27, 31, 32, 200}) {
        const std::string layer = std::string(len, 'l');
        KvfxFrameWriter w;
        KvfxWriteOptions o;
        o.profile = "lossless";
        o.bc6hCompanion = true;
        std::string err;
        ASSERT_TRUE(w.Begin(W, H, o, err));
        std::vector<float> pic(size_t(W) * H * 4);
        for (size_t i = 0; i < pic.size(); ++i) pic[i] = (i % 4 == 3) ? 1.f : float(i % 97) / 50.f;
        ASSERT_TRUE(w.AddLayer({layer, pic.data(), W, H}, err));
        const std::string p = (dir / ("n" + std::to_string(len) + ".kvfx")).string();
        ASSERT_TRUE(w.Finish(p, err)) << err;
        std::string aov;
        std::vector<std::string> names;
        EXPECT_TRUE(decodeCompanion(p, aov, names)) << len << " characters";
        EXPECT_EQ(aov, layer.substr(0, 31)) << len << " characters";
    }
    // A file written before: a 28-character layer whose companion name was cut to 31 bytes.
    const std::string layer(28, 'o');
    const std::string cut = (layer + ".bc6h").substr(0, 31);
    KevoWriter kw(W, H, 16, 0);
    const auto rgb = AsBytes(GradientHalf(W, H, 3, 4));
    kw.setAovData(kw.addAov(layer, 3, Half, Color, Raw), rgb);
    kw.setAovData(kw.addAov(cut, 3, Half, Color, Bc6h), rgb);
    kw.setAovData(kw.addAov("other", 3, Half, Color, Raw), rgb);
    const std::string p = (dir / "before.kvfx").string();
    ASSERT_EQ(kw.writeToFile(p), Success);
    std::string aov;
    std::vector<std::string> names;
    EXPECT_TRUE(decodeCompanion(p, aov, names));
    EXPECT_EQ(aov, layer);
    EXPECT_EQ(names, (std::vector<std::string>{layer, "other"})) << "the cut companion is no layer of its own";
}

// The fuzzer's seeds for the glue (frames from the writer, and the hostile
// claims above) go through the glue within the same cap.
TEST(KvfxHostile, FuzzSeedsOfTheGlueStayWithinTheCap) {
    const auto dir = std::filesystem::path(VP_SOURCE_DIR) / "fuzz" / "corpus" / "fuzz_kvfx_glue";
    size_t seeds = 0, hostile = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        ++seeds;
        hostile += e.path().filename().string().rfind("hostile-", 0) == 0;
        EXPECT_EQ(RunCapped("replay", e.path().string(), ""), 0) << e.path();
    }
    EXPECT_GE(seeds, 8u);
    EXPECT_GE(hostile, 4u);
}
