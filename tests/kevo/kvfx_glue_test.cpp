/*
 * Drives the kvfx conversion, camera, noise, writing, reconstruction and decoding code on small
 * seeded pictures. Frames go to a per-process folder, through WriteFrame or KvfxFrameWriter, and
 * are read back and compared with the reconstruction the writer reported. A P-frame names its
 * reference file in metadata, so chains are written oldest first and each step's reconstruction
 * feeds the next. The reconstruction cache and the BC6H preference outlive a single test, so tests
 * that depend on the cache clear it first and those that turn the preference on turn it off again.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <cmath>
#include <random>

#include "kevo/kevo_reader.h"
#include "kevo/kevo_writer.h"
#include "kevo/player/kvfx_camera.h"
#include "kevo/player/kvfx_decode.h"
#include "kevo/player/kvfx_info.h"
#include "kevo/player/kvfx_names.h"
#include "kevo/player/kvfx_noise.h"
#include "kevo/player/kvfx_reconstruct.h"
#include "kevo/player/kvfx_rgba.h"
#include "kevo_test_util.h"

using namespace kevo;
using namespace kevotest;

// Pins the sample rules with small hand-made pixels. Two channels fill red and green, blue becomes
// 0 and alpha 1, and the alpha flag stays false because the source had none.
TEST(KvfxRgba, ChannelMappingAndSampleRules) {
    std::vector<uint16_t> two = {floatToHalf(0.25f), floatToHalf(0.5f)};
    std::vector<float> out(4);
    unsigned gl;
    bool alpha;
    std::string err;
    ASSERT_TRUE(KvfxAovToRgbaInto(reinterpret_cast<uint8_t*>(two.data()), 1, 2, Half, 32, true,
                                  reinterpret_cast<uint8_t*>(out.data()), gl, alpha, err, 0));
    EXPECT_EQ(out, (std::vector<float>{0.25f, 0.5f, 0.f, 1.f}));
    EXPECT_EQ(gl, kGlFloat);
    EXPECT_FALSE(alpha);
    // Two pixels that cover the special values. At 8 bits NaN and infinity become 0, 1.5 is cut to
    // 255 and -0.2 to 0. Both alphas, 0.5 and 0.25, come out as 255 because keep alpha is off.
    std::vector<float> f4 = {NAN, INFINITY, 1.5f, 0.5f, -0.2f, 0.f, 1.f, 0.25f};
    std::vector<uint8_t> b8(8);
    ASSERT_TRUE(KvfxAovToRgbaInto(reinterpret_cast<uint8_t*>(f4.data()), 2, 4, Float, 8, false, b8.data(), gl, alpha,
                                  err, 0));
    EXPECT_EQ(b8, (std::vector<uint8_t>{0, 0, 255, 255, 0, 0, 255, 255}));
    EXPECT_TRUE(alpha);  // four channels, even with keep alpha off
    std::vector<uint16_t> h4(8);
    ASSERT_TRUE(KvfxAovToRgbaInto(reinterpret_cast<uint8_t*>(f4.data()), 2, 4, Float, 16, true,
                                  reinterpret_cast<uint8_t*>(h4.data()), gl, alpha, err, 0));
    // At 16 bits the range is not cut to 1, so 1.5 survives, and with keep alpha on the 0.5 stays
    // as it was.
    EXPECT_EQ(h4[2], floatToHalf(1.5f));
    EXPECT_EQ(h4[3], floatToHalf(0.5f));
    // 0x7C00 is +infinity as a half. The single channel is spread over red, green and blue, where
    // infinity turns into 0, and 0x3C00 is the opaque alpha of 1.0.
    std::vector<uint16_t> hinf = {0x7C00};
    std::vector<uint16_t> hout(4);
    KvfxAovToRgbaInto(reinterpret_cast<uint8_t*>(hinf.data()), 1, 1, Half, 16, true,
                      reinterpret_cast<uint8_t*>(hout.data()), gl, alpha, err, 0);
    EXPECT_EQ(hout, (std::vector<uint16_t>{0, 0, 0, 0x3C00}));
    // Id 0 must be opaque black. The two pixels with id 1 must get the same colour, with no
    // component below 0.25, so an object never looks like the empty background.
    std::vector<uint32_t> ids = {0, 1, 1};
    std::vector<float> idc(12);
    KvfxAovToRgbaInto(reinterpret_cast<uint8_t*>(ids.data()), 3, 1, UInt32, 32, true,
                      reinterpret_cast<uint8_t*>(idc.data()), gl, alpha, err, 0);
    EXPECT_EQ(std::vector<float>(idc.begin(), idc.begin() + 4), (std::vector<float>{0, 0, 0, 1}));
    for (int k = 0; k < 3; ++k) {
        EXPECT_GE(idc[4 + k], 0.25f);
        EXPECT_LE(idc[4 + k], 1.f);
        EXPECT_EQ(idc[4 + k], idc[8 + k]);
    }
}

// Runs 5 types, 4 channel counts, 3 widths and both alpha settings, 120 combinations, and asks for
// identical bytes. The random input also brings NaN, infinities, negatives and huge integers,
// where a shortcut would most easily differ from the plain path.
TEST(KvfxRgba, FastPathEqualsTheReferenceForEveryTypeAndWidth) {
    for (uint16_t t : {Half, Float, UInt32, UNorm16, Int32})
        for (uint16_t c : {1, 2, 3, 4})
            for (int bits : {8, 16, 32})
                for (bool keep : {false, true}) {
                    const size_t n = 20000;  // more than one range
                    auto src = RandomBytes(n * c * kevoBytesPerSample(t), t * 7 + c);
                    std::vector<uint8_t> fast(n * size_t(KvfxRgbaPixelBytes(bits))), ref;
                    unsigned g1, g2;
                    bool a1, a2;
                    std::string e;
                    ASSERT_TRUE(KvfxAovToRgbaInto(src.data(), n, c, t, bits, keep, fast.data(), g1, a1, e, 0));
                    ASSERT_TRUE(KvfxAovToRgbaReference(src.data(), n, c, t, bits, keep, ref, g2, a2, e));
                    ASSERT_EQ(fast, ref) << t << " " << c << " " << bits << " " << keep;
                    EXPECT_EQ(g1, g2);
                    EXPECT_EQ(a1, a2);
                }
    std::vector<uint8_t> d;
    unsigned g;
    bool a;
    std::string e;
    // An unknown type must be refused before anything is read, which is why a null source with no
    // pixels will do here.
    EXPECT_FALSE(KvfxAovToRgbaReference(nullptr, 0, 1, 9, 8, false, d, g, a, e));
    EXPECT_EQ(e, "unsupported AOV data type");
}

TEST(KvfxRgba, RangesAndTierReduction) {
    // The expected number of calls is the pixel count over 16384, rounded up: 100000 / 16384 is
    // about 6.1, so 7 ranges, and 0 pixels cause no call. The sum of the range lengths must equal
    // the count.
    for (auto [count, ranges] : {std::pair<uint64_t, int>{16384, 1}, {16385, 2}, {0, 0}, {100000, 7}}) {
        std::atomic<int> calls{0};
        std::atomic<uint64_t> covered{0};
        // Ranges may run on several threads, so the vector needs the mutex while the two counters
        // are atomic.
        std::vector<uint64_t> sizes;
        std::mutex m;
        KvfxForPixelRanges(count, 0, [&](uint64_t a, uint64_t b) {
            calls++;
            covered += b - a;
            std::lock_guard<std::mutex> lk(m);
            sizes.push_back(b - a);
        });
        EXPECT_EQ(calls.load(), ranges) << count;
        EXPECT_EQ(covered.load(), count);
        if (count == 16385) {
            std::sort(sizes.begin(), sizes.end());
            // The pixels are shared out evenly; a split into 16384 and 1 would leave one worker
            // with almost nothing to do.
            EXPECT_EQ(sizes, (std::vector<uint64_t>{8192, 8193}));
        }
    }
    std::atomic<int> capped{0};
    // The second argument limits the ranges, so 100000 pixels that would make 7 calls make a
    // single one.
    KvfxForPixelRanges(100000, 1, [&](uint64_t, uint64_t) { capped++; });
    EXPECT_EQ(capped.load(), 1);
    // An odd size at half scale rounds down, 3 to 1, and leaves one pixel of four bytes.
    std::vector<uint8_t> px(3 * 3 * 4, 200), out;
    int w = 0, h = 0;
    ASSERT_TRUE(KvfxReduceTierOnThePool(px.data(), 3, 3, kGlUnsignedByte, 0.5f, out, w, h));
    EXPECT_EQ(w, 1);
    EXPECT_EQ(h, 1);
    EXPECT_EQ(out.size(), 4u);
    // A scale of 1 leaves nothing to reduce. The call must then return false without touching the
    // outputs, and the 7 shows that.
    w = h = 7;
    EXPECT_FALSE(KvfxReduceTierOnThePool(px.data(), 3, 3, kGlUnsignedByte, 1.f, out, w, h));
    EXPECT_EQ(w, 7);
}

TEST(KvfxNoise, EstimatorKneeAndFadeTexts) {
    std::vector<float> flat(64 * 64 * 4, 0.5f);
    EXPECT_EQ(KvfxEstimateNoise(flat.data(), 64, 64), 0.f);
    EXPECT_EQ(KvfxKneeForSigma(0.f), 0.002f);
    // A side of 7 is too short for an estimate, and the answer is 0, not an error.
    EXPECT_EQ(KvfxEstimateNoise(flat.data(), 7, 100), 0.f);
    std::mt19937 rng(3);
    std::normal_distribution<float> g(0.f, 0.01f);
    // One draw is shared by the three colours, so the noise is grey with a known sigma of 0.01.
    // The generator runs on between calls, so the pictures differ from one another.
    auto noisy = [&](int w, int h) {
        std::vector<float> v(size_t(w) * h * 4);
        for (size_t i = 0; i < v.size(); i += 4) {
            const float y = 0.5f + g(rng);
            v[i] = v[i + 1] = v[i + 2] = y;
            v[i + 3] = 1;
        }
        return v;
    };
    // The counts in the notes fit one sample per two pixels inside a one-pixel border: (16 - 2) /
    // 2 = 7 and 7 * 7 = 49, (18 - 2) / 2 = 8 and 8 * 8 = 64. Too few samples give 0, and 64 are
    // enough.
    EXPECT_EQ(KvfxEstimateNoise(noisy(16, 16).data(), 16, 16), 0.f);  // 49 samples
    EXPECT_GT(KvfxEstimateNoise(noisy(18, 18).data(), 18, 18), 0.f);  // 64 samples
    const float sigma = KvfxEstimateNoise(noisy(256, 256).data(), 256, 256);
    EXPECT_NEAR(sigma, 0.01f, 0.0015f);
    // The three values fit 42 * sigma held between 0.002 and 0.5: 0.001 gives 0.042, 0.02 would
    // give 0.84 and is cut to 0.5, and 0.00001 would give 0.00042 and is raised to 0.002.
    EXPECT_NEAR(KvfxKneeForSigma(0.001f), 0.042f, 1e-6f);
    EXPECT_EQ(KvfxKneeForSigma(0.02f), 0.5f);
    EXPECT_EQ(KvfxKneeForSigma(0.00001f), 0.002f);
    struct Case {
        const char* text;
        bool ok;
        float lo, hi;
    };
    for (Case c : {Case{"  On ", true, 0, 0.5f}, Case{"0.1,0.4", true, 0.1f, 0.4f}, Case{"OFF", true, 0, 0},
                   Case{"none", true, 0, 0}, Case{"default", true, 0, 0.5f}, Case{"0.1;0.4", false, 9, 9},
                   Case{"1,2,3", false, 9, 9}, Case{"a,1", false, 9, 9}, Case{"1,", false, 9, 9},
                   Case{"1e3,inf", false, 9, 9}}) {
        // Both start at 9, a value no accepted text yields, so the rejected cases also prove that
        // a failed parse leaves the caller's limits alone.
        float lo = 9, hi = 9;
        EXPECT_EQ(ParseNoiseFloorFade(c.text, lo, hi), c.ok) << c.text;
        EXPECT_FLOAT_EQ(lo, c.lo) << c.text;
        EXPECT_FLOAT_EQ(hi, c.hi) << c.text;
    }
    EXPECT_EQ(NoiseFloorFadeName(0.f, 0.5f), "0,0.5");
    // A range that is empty or runs backwards does not fade anything, so its name is "off".
    EXPECT_EQ(NoiseFloorFadeName(0.5f, 0.5f), "off");
    EXPECT_EQ(NoiseFloorFadeName(0.6f, 0.2f), "off");
}

TEST(KvfxCamera, AttributeNamesAndParsing) {
    std::vector<float> v;
    // Brackets and commas count as separators, so the nested form gives a flat list of 16 numbers.
    // A slash does not, and neither it nor an empty text is accepted.
    EXPECT_TRUE(KvfxParseFloats("[[1,0,0,0],[0,1,0,0],[0,0,1,0],[0,0,5,1]]", v));
    EXPECT_EQ(v.size(), 16u);
    EXPECT_FALSE(KvfxParseFloats("28/10", v));
    EXPECT_FALSE(KvfxParseFloats("", v));
    KevoSceneCamera c;
    EXPECT_TRUE(KvfxSceneCameraFromMetadata({{"worldToCamera", "[[1,0,0,0],[0,1,0,0],[0,0,1,0],[0,0,5,1]]"}}, c));
    EXPECT_TRUE(c.hasWorldToCamera);
    // Index 14 is the third number of the last row, so the matrix is kept row by row with the
    // translation at the end.
    EXPECT_EQ(c.worldToCamera[14], 5.f);
    KevoSceneCamera d;
    // Twelve numbers do not make a 4 x 4 matrix. The field is left out and its flag stays false.
    EXPECT_FALSE(KvfxSceneCameraFromMetadata({{"worldToCamera", "1 2 3 4 5 6 7 8 9 10 11 12"}}, d));
    EXPECT_FALSE(d.hasWorldToCamera);
    KevoSceneCamera e;
    // A near distance that is already set wins over the metadata, so "near" = 1 must not replace
    // 0.5. The other entries cover a ratio written as two numbers (28 / 10 = 2.8), an empty value
    // that yields to the next name, and an aperture with its width alone.
    e.nearFar = {0.5f, 50.f};
    EXPECT_TRUE(KvfxSceneCameraFromMetadata({{"FNumber", "28, 10"}, {"near", "1"}, {"focal", ""}, {"focalLength", "50"},
                                             {"aperture", "36"}},
                                            e));
    EXPECT_FLOAT_EQ(e.fNumber, 2.8f);
    EXPECT_EQ(e.nearFar[0], 0.5f);
    EXPECT_EQ(e.focal, 50.f);
    EXPECT_EQ(e.aperture[0], 36.f);
    EXPECT_EQ(e.aperture[1], 0.f);
    KevoSceneCamera f;
    f.fNumber = 4;
    // False does not mean that nothing was read: the unreadable f-number leaves the old 4, yet the
    // window width still lands in the aperture.
    EXPECT_FALSE(KvfxSceneCameraFromMetadata({{"FNumber", "28/10"}, {"screenWindowWidth", "2"}}, f));
    EXPECT_EQ(f.fNumber, 4.f);
    EXPECT_EQ(f.aperture[0], 2.f);
    EXPECT_EQ(KvfxSemanticFor("Z"), Depth);
    // The whole name part must match; a first letter z is not enough to make a layer depth.
    EXPECT_EQ(KvfxSemanticFor("zoom"), Color);
    EXPECT_EQ(KvfxSemanticFor("crypto_object"), Id);
    EXPECT_EQ(KvfxSemanticFor("N.normal"), Normal);
    EXPECT_TRUE(KvfxIsDataLayerName("z"));
    EXPECT_FALSE(KvfxIsDataLayerName("zoom"));
}

namespace {
// Writes a one-layer frame: an I-frame when prev is null, otherwise a P-frame predicted from the
// pixels in prev. The reference name only goes into the metadata while the pixels come from
// memory, so tests can name files that are missing, forbidden or not yet written.
std::string WriteFrame(const std::filesystem::path& dir, const std::string& name, const std::vector<uint8_t>& px,
                       uint32_t w, uint32_t h, const std::vector<uint8_t>* prev, const std::string& refName,
                       std::vector<uint8_t>* reconOut) {
    KevoWriter wr(w, h, 16, 0);
    wr.compressionProfile = ProfileHtj2k;
    const uint32_t id = wr.addAov("beauty", 3, Half, Color, Raw);
    wr.setAovData(id, px);
    if (prev) {
        KevoTemporalRef ref;
        ref.width = w;
        ref.height = h;
        ref.channels = 3;
        ref.dataType = Half;
        ref.previousPixels = prev->data();
        EXPECT_EQ(wr.setTemporalReference(id, ref, nullptr), Success);
        wr.metadata.setString("temporal.reference", refName);
    }
    const std::string p = (dir / name).string();
    EXPECT_EQ(wr.writeToFile(p), Success);
    if (reconOut) *reconOut = wr.reconstruction(id);
    return p;
}
}  // namespace

// Builds f0 to f3, rebuilds the newest from disk, and then tries references that must be refused.
TEST(KvfxReconstruct, ChainsRebuildExactlyAndRefusePathsInReferences) {
    const auto dir = TempDir("chain");
    kvfxdetail::ClearReconstructCache();
    const uint32_t W = 32, H = 16;
    std::vector<uint8_t> recon;
    auto px = AsBytes(GradientHalf(W, H, 3, 1));
    WriteFrame(dir, "f0.kvfx", px, W, H, nullptr, "", &recon);
    std::string last;
    for (int i = 1; i <= 3; ++i) {
        auto next = recon;
        // A pixel takes 6 bytes, so frame i changes the lowest bit of the first channel in pixel
        // i, for example byte 12 in frame 2. One such step is the smallest change a half can hold.
        next[size_t(i) * 6] ^= 0x01;
        std::vector<uint8_t> r2;
        last = WriteFrame(dir, "f" + std::to_string(i) + ".kvfx", next, W, H, &recon, "f" + std::to_string(i - 1) + ".kvfx",
                          &r2);
        // The next frame is predicted from what a decoder will see, not from the source, so errors
        // cannot build up along the chain.
        recon = r2;
    }
    std::string err;
    auto rec = KvfxReconstruct(last, "beauty", err);
    ASSERT_TRUE(rec) << err;
    EXPECT_EQ(rec->pixels, recon);
    // Rebuilding f3 has to pass through f2, f1 and f0, and all four results are kept.
    EXPECT_EQ(kvfxdetail::ReconstructCacheSize(), 4u);
    // Reference names that are not bare file names are refused without opening anything.
    for (const char* bad : {"../f0.kvfx", "/etc/passwd", "sub/f0.kvfx", "a\\b.kvfx", "c:f0.kvfx", ".", "..", ""}) {
        const std::string p = WriteFrame(dir, "bad.kvfx", recon, W, H, &recon, bad, nullptr);
        // The same path is rewritten for each name, so the cache is emptied to make sure that the
        // new file is the one judged.
        kvfxdetail::ClearReconstructCache();
        EXPECT_FALSE(KvfxReconstruct(p, "beauty", err)) << bad;
        EXPECT_EQ(err, p + ": P-frame without a reference name") << bad;
    }
    const std::string orphan = WriteFrame(dir, "orphan.kvfx", recon, W, H, &recon, "missing.kvfx", nullptr);
    EXPECT_FALSE(KvfxReconstruct(orphan, "beauty", err));
    // The message names the reference that could not be opened, not the frame that asked for it.
    EXPECT_EQ(err, (dir / "missing.kvfx").string() + ": " + std::string(kevoResultToString(IoError)));
    EXPECT_FALSE(KvfxReconstruct(last, "nope", err));
    EXPECT_EQ(err, last + ": no pass 'nope'");
}

// A cached result depends on the reference files as well as on the frame. Here b.kvfx stays as it
// is and just its reference changes, so checking b alone would return old pixels.
TEST(KvfxReconstruct, ReExportedReferencesAreNotServedStale) {
    const auto dir = TempDir("stale");
    kvfxdetail::ClearReconstructCache();
    const uint32_t W = 32, H = 16;
    std::vector<uint8_t> r0, r1;
    WriteFrame(dir, "a.kvfx", AsBytes(GradientHalf(W, H, 3, 1)), W, H, nullptr, "", &r0);
    const std::string p1 = WriteFrame(dir, "b.kvfx", r0, W, H, &r0, "a.kvfx", &r1);
    std::string err;
    auto first = KvfxReconstruct(p1, "beauty", err);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->pixels, r1);
    // Compares the handles and not the pixels: the same object must come back.
    EXPECT_EQ(KvfxReconstruct(p1, "beauty", err), first);  // served from the cache
    // Re-export the I-frame under the same name with other content (and a newer time).
    std::vector<uint8_t> n0;
    WriteFrame(dir, "a.kvfx", AsBytes(GradientHalf(W, H, 3, 99, 0.3f)), W, H, nullptr, "", &n0);
    struct timespec ts[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
    // Moves the modification time five seconds ahead, so that it differs even when both exports
    // fall into one tick of the file clock.
    ts[1].tv_sec = time(nullptr) + 5;
    ts[1].tv_nsec = 0;
    ::utimensat(AT_FDCWD, (dir / "a.kvfx").c_str(), ts, 0);
    auto again = KvfxReconstruct(p1, "beauty", err);
    ASSERT_TRUE(again) << err;
    // A new object proves that the frame was built again and not merely found equal.
    EXPECT_NE(again, first);
    EXPECT_EQ(again->pixels, n0);  // frame b is all skipped tiles: it is now a copy of the new a
}

// Frame p66 has 66 references behind it and must be refused, while p64 has 64 and must still be
// rebuilt. The frames repeat the same pixels, so one reconstruction serves as the reference for
// the whole chain.
TEST(KvfxReconstruct, ChainLongerThan64IsRefused) {
    const auto dir = TempDir("long");
    kvfxdetail::ClearReconstructCache();
    const uint32_t W = 8, H = 8;
    std::vector<uint8_t> recon;
    WriteFrame(dir, "p0.kvfx", AsBytes(GradientHalf(W, H, 3, 1)), W, H, nullptr, "", &recon);
    std::string last;
    for (int i = 1; i <= 66; ++i)
        last = WriteFrame(dir, "p" + std::to_string(i) + ".kvfx", recon, W, H, &recon, "p" + std::to_string(i - 1) + ".kvfx",
                          nullptr);
    std::string err;
    EXPECT_FALSE(KvfxReconstruct(last, "beauty", err));
    EXPECT_EQ(err, "temporal reference chain too long");
    EXPECT_TRUE(KvfxReconstruct((dir / "p64.kvfx").string(), "beauty", err)) << err;
}

// A frame that leads back to itself would be followed for ever, so the walk must notice a file it
// has already met. Three shapes are tried: a self-reference, a pair and a symbolic link.
TEST(KvfxReconstruct, ReferenceLoopsAreRefused) {
    const auto dir = TempDir("loop");
    kvfxdetail::ClearReconstructCache();
    const uint32_t W = 8, H = 8;
    std::vector<uint8_t> recon;
    WriteFrame(dir, "i.kvfx", AsBytes(GradientHalf(W, H, 3, 1)), W, H, nullptr, "", &recon);
    // A frame naming itself, and two frames naming each other.
    const std::string self = WriteFrame(dir, "self.kvfx", recon, W, H, &recon, "self.kvfx", nullptr);
    // Here b.kvfx does not exist yet. That works because the writer stores the name without
    // opening the file.
    const std::string a = WriteFrame(dir, "a.kvfx", recon, W, H, &recon, "b.kvfx", nullptr);
    const std::string b = WriteFrame(dir, "b.kvfx", recon, W, H, &recon, "a.kvfx", nullptr);
    // A link to a frame of the chain is the same file under another name.
    std::filesystem::remove(dir / "c-link.kvfx");  // left by an earlier repeat
    // The link is made before its target, which a symbolic link permits. The names c.kvfx and
    // c-link.kvfx differ, so comparing names alone would not find this loop.
    std::filesystem::create_symlink("c.kvfx", dir / "c-link.kvfx");
    const std::string c = WriteFrame(dir, "c.kvfx", recon, W, H, &recon, "c-link.kvfx", nullptr);
    for (const std::string& p : {self, a, b, c}) {
        std::string err;
        EXPECT_FALSE(KvfxReconstruct(p, "beauty", err)) << p;
        // Looks for a part of the message, because the path in front of it depends on where the
        // walk stopped.
        EXPECT_NE(err.find(": temporal reference loop"), std::string::npos) << err;
    }
    EXPECT_EQ(kvfxdetail::ReconstructCacheSize(), 0u);  // nothing of a loop is kept
}

TEST(KvfxInfo, FactsEquivalenceComplaintsAndMemoryDecode) {
    const auto dir = TempDir("info");
    KevoWriter w(40, 20, 16, 0);
    w.mipLevels = 2;
    const auto px = AsBytes(GradientHalf(40, 20, 3, 2));
    w.setAovData(w.addAov("beauty", 3, Half, Color, Raw), px);
    // Stores the same pixels under a second name, so that the equivalence lists below have a pair
    // to find.
    w.setAovData(w.addAov("copy", 3, Half, Color, Raw), px);
    w.setAovData(w.addAov("mono", 1, Half, Color, Raw), AsBytes(GradientHalf(40, 20, 1, 2)));
    w.metadata.setString("ocio.colorspace", "ACEScg");
    w.metadata.setFloat("frame.rate", 24.f);
    const std::string p = (dir / "i.kvfx").string();
    ASSERT_EQ(w.writeToFile(p), Success);
    KvfxInfo info;
    info.colorSpace = "keep";
    ASSERT_TRUE(ReadKvfxInfo(p, info));
    EXPECT_EQ(info.width, 40u);
    EXPECT_EQ(info.mipLevels, 2);
    EXPECT_EQ(info.layerNames, (std::vector<std::string>{"beauty", "copy", "mono"}));
    EXPECT_EQ(info.colorSpace, "ACEScg");
    KvfxInfo untouched;
    EXPECT_FALSE(ReadKvfxInfo((dir / "none.kvfx").string(), untouched));
    const auto eq = KvfxEquivalenceFor(p);
    ASSERT_EQ(eq.levels, 2);
    // An entry gives the index of the first layer with the same content: copy points to 0, and
    // mono, which has no twin, to itself at 2. There is one list per mip level.
    for (const auto& l : eq.lists) EXPECT_EQ(l, (std::vector<int32_t>{0, 0, 2}));
    EXPECT_EQ(KvfxEquivalenceFor((dir / "none.kvfx").string()).levels, 0);
    static int repeat = 0;  // a key of its own on each repeat of the test
    const std::string once = "k-once-" + std::to_string(repeat++);
    EXPECT_TRUE(KvfxComplainOnce(once));
    EXPECT_FALSE(KvfxComplainOnce(once));
    // The record of reported keys is limited. After 4097 others the first key has been dropped and
    // counts as new again.
    for (int i = 0; i < 4097; ++i) KvfxComplainOnce("other-" + std::to_string(i));
    EXPECT_TRUE(KvfxComplainOnce(once));

    const auto bytes = ReadFile(p);
    std::vector<float> rgba;
    int ww = 0, hh = 0;
    float fps = 0;
    std::string err;
    ASSERT_TRUE(DecodeKvfxMemory(bytes.data(), bytes.size(), rgba, ww, hh, err, &fps)) << err;
    EXPECT_EQ(ww, 40);
    EXPECT_EQ(hh, 20);
    EXPECT_EQ(fps, 24.f);
    ASSERT_EQ(rgba.size(), 40u * 20u * 4u);
    uint16_t h0;
    std::memcpy(&h0, px.data(), 2);
    // The picture is stored without loss, so the first sample must match exactly, and a
    // three-channel layer gets an alpha of 1.
    EXPECT_EQ(rgba[0], halfToFloat(h0));
    EXPECT_EQ(rgba[3], 1.f);
    std::vector<uint8_t> recon;
    const std::string pf = WriteFrame(dir, "pf.kvfx", AsBytes(GradientHalf(32, 16, 3, 1)), 32, 16, nullptr, "", &recon);
    const std::string pp = WriteFrame(dir, "pp.kvfx", recon, 32, 16, &recon, "pf.kvfx", nullptr);
    const auto pbytes = ReadFile(pp);
    // Bytes in memory come without a folder, so the reference named in the frame cannot be looked
    // up and the frame is refused.
    EXPECT_FALSE(DecodeKvfxMemory(pbytes.data(), pbytes.size(), rgba, ww, hh, err));
    EXPECT_EQ(err, "a predicted frame: it needs the frame before it");
    EXPECT_FALSE(DecodeKvfxMemory(pbytes.data(), 100, rgba, ww, hh, err));
    // A header claiming 65536 x 65536 pixels names the size, not the type.
    auto huge = bytes;
    // Bytes 16 and 20 hold the 32-bit width and height. The product of 65536 and 65536 is 2^32,
    // which would wrap to 0 in 32-bit arithmetic and look like a harmless size.
    for (int at : {16, 20}) {
        const uint32_t v = 65536;
        std::memcpy(huge.data() + at, &v, 4);
    }
    EXPECT_FALSE(DecodeKvfxMemory(huge.data(), huge.size(), rgba, ww, hh, err));
    EXPECT_EQ(err, "implausible size");
}

TEST(KvfxDecode, ScalesLayersMetadataAndCompanions) {
    const auto dir = TempDir("decode");
    using kvfxdetail::PlanScale;
    EXPECT_EQ(PlanScale(0.5f, 3).X, 1u);
    EXPECT_EQ(PlanScale(0.5f, 3).remaining, 1.f);
    EXPECT_EQ(PlanScale(0.5001f, 3).X, 1u);
    // With three levels stored, 0.3 lies between a half and a quarter. The half-size level is
    // taken, and 0.3 / 0.5 = 0.6 is left for the caller to scale.
    EXPECT_NEAR(PlanScale(0.3f, 3).remaining, 0.6f, 1e-6f);
    EXPECT_EQ(PlanScale(0.25f, 1).T, 2u);
    EXPECT_EQ(PlanScale(1.f, 3).U, 0u);

    const uint32_t W = 64, H = 32;
    KevoWriter w(W, H, 16, 0);
    // The stored levels are 64 x 32, 32 x 16 and 16 x 8; the sizes expected below come from these.
    w.mipLevels = 3;
    const auto beauty = AsBytes(GradientHalf(W, H, 3, 4));
    w.setAovData(w.addAov("beauty", 3, Half, Color, Raw), beauty);
    w.setAovData(w.addAov("beauty.bc6h", 3, Half, Color, Bc6h), beauty);
    w.setAovData(w.addAov("depth", 1, Float, Depth, Raw), AsBytes(GradientFloat(W, H, 1, 4)));
    w.metadata.setString("src.Make", "Camera");
    w.metadata.setInt32("frame.number", 7);
    const std::string p = (dir / "d.kvfx").string();
    ASSERT_EQ(w.writeToFile(p), Success);

    std::vector<uint8_t> pixels;
    int ww, hh;
    unsigned gl, fmt = 99;
    std::vector<std::string> names;
    std::map<std::string, std::string> meta;
    bool alpha;
    float rem;
    std::string err;
    // Layer index 7 does not exist and falls back to beauty. The format starts at 99 so that the 0
    // for plain pixels is seen to be written.
    ASSERT_TRUE(DecodeKvfx(p, pixels, 7, 0.5f, 32, false, ww, hh, gl, names, meta, alpha, rem, err, false, &fmt));
    EXPECT_EQ(fmt, 0u);
    EXPECT_EQ(ww, 32);
    EXPECT_EQ(hh, 16);
    EXPECT_EQ(rem, 1.f);
    EXPECT_EQ(gl, kGlFloat);
    // The companion is hidden from the layer names, although the count in the metadata still
    // includes it and says 3.
    EXPECT_EQ(names, (std::vector<std::string>{"beauty", "depth"}));
    EXPECT_EQ(meta["kevo:aov"], "beauty");
    EXPECT_EQ(meta["kevo:aovs"], "3");
    // Source entries lose their "src." prefix, while the file's own entries gain "kevo:" in front.
    EXPECT_EQ(meta["Make"], "Camera");
    EXPECT_EQ(meta["kevo:frame.number"], "7");
    ASSERT_EQ(pixels.size(), 32u * 16u * 16u);
    // Level 1 of the stored mips, exactly.
    KevoReader r;
    ASSERT_EQ(r.open(p), Success);
    // Level 1 is 32 x 16 with three halves, so 6 bytes per pixel.
    std::vector<uint8_t> l1(32 * 16 * 6);
    ASSERT_EQ(r.readAovMip(0, 1, l1, true), Success);
    float got;
    uint16_t want;
    std::memcpy(&got, pixels.data(), 4);
    std::memcpy(&want, l1.data(), 2);
    EXPECT_EQ(got, halfToFloat(want));
    // Depth (data route) beyond the stored levels is read from the smallest stored level ...
    ASSERT_TRUE(DecodeKvfx(p, pixels, 1, 0.125f, 8, false, ww, hh, gl, names, meta, alpha, rem, err, false));
    // The smallest stored level is a quarter, 64 / 4 = 16 wide. The request was for an eighth, so
    // a factor of 0.125 / 0.25 = 0.5 remains.
    EXPECT_EQ(ww, 16);
    EXPECT_NEAR(rem, 0.5f, 1e-6f);
    // ... and in a one-level file it is decoded and filtered down by two levels.
    KevoWriter one(W, H, 16, 0);
    one.setAovData(one.addAov("depth", 1, Float, Depth, Raw), AsBytes(GradientFloat(W, H, 1, 4)));
    const std::string p1 = (dir / "one.kvfx").string();
    ASSERT_EQ(one.writeToFile(p1), Success);
    std::map<std::string, std::string> m1;
    ASSERT_TRUE(DecodeKvfx(p1, pixels, 0, 0.25f, 8, false, ww, hh, gl, names, m1, alpha, rem, err, false));
    // Two halvings take 64 x 32 to 16 x 8, which meets the request in full and leaves a remaining
    // factor of 1.
    EXPECT_EQ(ww, 16);
    EXPECT_EQ(hh, 8);
    EXPECT_EQ(rem, 1.f);
    EXPECT_EQ(m1["kevo:reduction"], "2 levels by decoding and filtering");
    // A file with a single layer offers no choice, so the list of names is empty.
    EXPECT_TRUE(names.empty());
    // With the BC6H route open, a full-size request returns the companion's blocks.
    g_kvfx_bc6h_vram_pref = true;
    std::map<std::string, std::string> m2;
    ASSERT_TRUE(DecodeKvfx(p, pixels, 0, 1.f, 16, true, ww, hh, gl, names, m2, alpha, rem, err, true, &fmt));
    g_kvfx_bc6h_vram_pref = false;
    EXPECT_EQ(fmt, kGlBptcUnsignedFloat);
    EXPECT_EQ(gl, kGlHalfFloat);
    // A BC6H block covers 4 x 4 pixels in 16 bytes: 16 * 8 blocks make 2048 bytes, one per pixel
    // of the 64 x 32 frame.
    EXPECT_EQ(pixels.size(), size_t(W / 4) * (H / 4) * 16);
    EXPECT_EQ(m2.size(), 3u);
    EXPECT_EQ(m2["kevo:vram"], "BC6H companion (1 byte/px)");
    EXPECT_FALSE(DecodeKvfx((dir / "missing.kvfx").string(), pixels, 0, 1.f, 8, true, ww, hh, gl, names, m2, alpha,
                            rem, err, false));
    EXPECT_EQ(err, std::string(kevoResultToString(IoError)));
}

#include "kevo/kevo_temporal.h"
#include "kevo/player/kvfx_frame_writer.h"

namespace {
// Makes seeded RGBA pixels between 0 and 2 with one alpha throughout. In grey mode the second and
// third colour copy the first, so the channels are equal bit for bit and the writer may store just
// one.
std::vector<float> Rgba(int w, int h, float alpha, bool grey, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(0.f, 2.f);
    std::vector<float> v(size_t(w) * h * 4);
    for (size_t i = 0; i < v.size(); i += 4) {
        v[i] = u(rng);
        v[i + 1] = grey ? v[i] : u(rng);
        v[i + 2] = grey ? v[i] : u(rng);
        v[i + 3] = alpha;
    }
    return v;
}
}  // namespace

// The tile and level counts asked for are wishes that Begin adjusts. HTJ2K raises 128 to 512 for a
// 1920 x 1080 frame and keeps it at 300 x 200, where 2 of the 3 levels remain. Tiles of 24 and 100
// drop to the powers of two 16 and 64. Refused cases stop at the error text, since a failed Begin
// has no sizes to compare.
TEST(KvfxFrameWriter, BeginRulesForProfilesTilesAndLevels) {
    struct Case {
        const char* profile;
        int w, h, tile, mips;
        bool ok;
        int wantTile, wantLevels;
    };
    for (Case c : {Case{"HTJ2K", 1920, 1080, 128, 3, true, 512, 3}, Case{"ht", 300, 200, 128, 3, true, 128, 2},
                   Case{"ultra", 100, 80, 24, 3, true, 16, 1}, Case{"wavelet", 100, 80, 100, 3, true, 64, 1},
                   Case{"", 100, 80, 128, 3, true, 64, 1}, Case{"jpeg", 64, 64, 128, 3, false, 0, 0},
                   Case{"raw", 0, 10, 128, 3, false, 0, 0}}) {
        KvfxFrameWriter w;
        KvfxWriteOptions o;
        o.profile = c.profile;
        o.tileSize = c.tile;
        o.mipLevels = c.mips;
        std::string err;
        EXPECT_EQ(w.Begin(c.w, c.h, o, err), c.ok) << c.profile;
        if (!c.ok) {
            EXPECT_EQ(err, c.w == 0 ? "empty frame" : "kvfx profile: htj2k, wavelet, lossless or raw");
            continue;
        }
        EXPECT_EQ(w.tileSide(), c.wantTile) << c.profile << " " << c.w;
        EXPECT_EQ(w.levels(), c.wantLevels) << c.profile << " " << c.w;
    }
    KvfxFrameWriter none;
    std::string err;
    EXPECT_FALSE(none.AddLayer({}, err));
    EXPECT_EQ(err, "Begin() first");
    EXPECT_FALSE(none.Finish("/tmp/x.kvfx", err));
    EXPECT_EQ(err, "nothing to write");
}

// A layer name keeps 31 bytes and the suffix takes 5, so 26 is the longest name that fits
// unchanged. An empty companion in the table means that just the length and the suffix are
// checked.
TEST(KvfxFrameWriter, CompanionOfALongLayerNameIsFoundAgain) {
    struct Case {
        std::string layer, companion;
    } cases[] = {
        {"beauty", "beauty.bc6h"},
        {std::string(26, 'a'), std::string(26, 'a') + ".bc6h"},
        {std::string(27, 'a'), ""},
        {"lighting_key_light_specular_01", ""},
    };
    for (const Case& c : cases) {
        const std::string got = KvfxCompanionName(c.layer);
        EXPECT_LE(got.size(), 31u) << c.layer;
        EXPECT_EQ(got.substr(got.size() - 5), ".bc6h") << c.layer;
        if (!c.companion.empty()) {
          EXPECT_EQ(got, c.companion);
        }
    }
    // Long names that share their first bytes keep companions of their own;
    // bytes past the 31 a layer name keeps do not count.
    const std::string a = "lighting_key_light_specular_01", b = "lighting_key_light_specular_02";
    // These names have 30 characters and differ in the last one. Cutting both to 26 would give
    // them the same companion, so the shortened name has to depend on the whole layer name.
    EXPECT_NE(KvfxCompanionName(a), KvfxCompanionName(b));
    // Both names have 32 characters and differ in the last, which the file does not keep, so they
    // are the same layer and need the same companion.
    EXPECT_EQ(KvfxCompanionName(std::string(31, 'x') + "1"), KvfxCompanionName(std::string(31, 'x') + "2"));

    // Written and decoded through the BC6H route.
    const auto dir = TempDir("fw-long");
    const int W = 32, H = 16;
    for (const std::string& layer : {a, std::string(40, 'n')}) {
        KvfxFrameWriter w;
        KvfxWriteOptions o;
        o.profile = "lossless";
        o.bc6hCompanion = true;
        std::string err;
        ASSERT_TRUE(w.Begin(W, H, o, err));
        auto pic = Rgba(W, H, 1.f, false, 5);
        ASSERT_TRUE(w.AddLayer({layer, pic.data(), W, H}, err));
        const std::string p = (dir / (std::to_string(layer.size()) + ".kvfx")).string();
        ASSERT_TRUE(w.Finish(p, err)) << err;
        std::vector<uint8_t> pixels;
        int ww, hh;
        unsigned gl, fmt = 0;
        std::vector<std::string> names;
        std::map<std::string, std::string> meta;
        bool alpha;
        float rem;
        g_kvfx_bc6h_vram_pref = true;
        // The result is held until the preference is off again, because ASSERT_TRUE leaves the
        // test at once and a failure would otherwise keep the flag on for later tests.
        const bool ok = DecodeKvfx(p, pixels, 0, 1.f, 16, true, ww, hh, gl, names, meta, alpha, rem, err, true, &fmt);
        g_kvfx_bc6h_vram_pref = false;
        ASSERT_TRUE(ok) << err;
        EXPECT_EQ(fmt, kGlBptcUnsignedFloat) << layer;
        EXPECT_EQ(meta["kevo:vram"], "BC6H companion (1 byte/px)") << layer;
        EXPECT_EQ(names, std::vector<std::string>{}) << "the companion is not a layer of its own";
    }
}

TEST(KvfxFrameWriter, StorageDecisionsSourceMetadataAndCompanion) {
    const auto dir = TempDir("fw");
    const int W = 64, H = 48;
    KvfxFrameWriter w;
    KvfxWriteOptions o;
    o.profile = "lossless";
    o.bc6hCompanion = true;
    o.hasInputSpace = true;
    o.inputSpace = "ACEScg";
    std::string err;
    ASSERT_TRUE(w.Begin(W, H, o, err));
    // The entries cover what is kept and what is filtered out: Make passes, while Error, the
    // colour space tag and the 600-character value must not reach the file. The matrix has no
    // rotation and a translation of 2, 3, 4, which puts the camera at -2, -3, -4.
    w.SetSource({{"Make", "Cam"}, {"Error", "x"}, {"oiio:ColorSpace", "y"}, {"long", std::string(600, 'a')},
                 {"worldToCamera", "1 0 0 0 0 1 0 0 0 0 1 0 2 3 4 1"}},
                7, 24.0, 3);
    auto grey = Rgba(W, H, 1.f, true, 1);
    auto alpha = Rgba(W, H, 1.f, false, 2);
    // A single pixel that is not opaque is enough to make the writer keep all four channels.
    alpha[3] = 0.5f;
    std::vector<float> depthPass(size_t(W) * H * 4, 1.f);
    // Halves between 512 and 1024 are 0.5 apart, so 1000.25 falls between two of them. One such
    // sample moves the whole layer to float.
    depthPass[0] = 1000.25f;
    std::vector<float> mask(size_t(W) * H * 4, 0.f);
    mask[4] = 1.f;
    auto hot = Rgba(W, H, 1.f, false, 3);
    // The largest finite half is 65504, so 70000 cannot be held.
    hot[0] = 70000.f;
    hot[1] = NAN;
    // A layer that is one row short is refused, and the writer must remain usable for the layers
    // that follow.
    EXPECT_FALSE(w.AddLayer({"beauty", grey.data(), W, H - 1}, err));
    EXPECT_EQ(err, "layer 'beauty' does not match the frame size");
    // An empty name becomes "beauty", the layer that also receives the companion.
    ASSERT_TRUE(w.AddLayer({"", grey.data(), W, H}, err));
    ASSERT_TRUE(w.AddLayer({"alpha", alpha.data(), W, H}, err));
    ASSERT_TRUE(w.AddLayer({"depth", depthPass.data(), W, H}, err));
    ASSERT_TRUE(w.AddLayer({"mask", mask.data(), W, H}, err));
    ASSERT_TRUE(w.AddLayer({"hot", hot.data(), W, H}, err));
    // The test does not make the "sub" folder itself; Finish has to create it.
    const std::string p = (dir / "sub" / "frame.kvfx").string();
    ASSERT_TRUE(w.Finish(p, err)) << err;
    KevoReader r;
    ASSERT_EQ(r.open(p), Success);
    // The companion sits right behind beauty, which moves alpha, depth, mask and hot to the
    // indices 2 to 5.
    ASSERT_EQ(r.aovs.size(), 6u);  // five layers and one companion
    EXPECT_EQ(r.aovs[0].nameView(), "beauty");
    EXPECT_EQ(r.aovs[0].channels, 1);
    EXPECT_EQ(r.aovs[1].nameView(), "beauty.bc6h");
    EXPECT_TRUE(r.isBc6h(r.aovs[1].id));
    EXPECT_EQ(r.aovs[2].channels, 4);
    EXPECT_EQ(r.aovs[3].dataType, Float);  // 1000.25 is not a half
    EXPECT_EQ(r.aovs[3].codec, ZstdPlanar);
    EXPECT_EQ(r.aovs[3].semantic, Depth);
    EXPECT_EQ(r.aovs[4].dataType, Half);
    EXPECT_EQ(r.aovs[4].semantic, Mask);
    // Counts the layers that were added, without the companion.
    EXPECT_EQ(*r.metadata.getInt32("kevo.layer_count"), 5);
    EXPECT_EQ(*r.metadata.getString("src.Make"), "Cam");
    EXPECT_FALSE(r.metadata.getString("src.Error"));
    EXPECT_FALSE(r.metadata.getString("src.oiio:ColorSpace"));
    EXPECT_FALSE(r.metadata.getString("src.long"));
    EXPECT_EQ(*r.metadata.getString("vestrel.input_space"), "ACEScg");
    EXPECT_EQ(*r.metadata.getString("ocio.colorspace"), "scene-linear");
    EXPECT_EQ(*r.metadata.getInt32("frame.source_index"), 3);
    EXPECT_DOUBLE_EQ(*r.metadata.getDouble("frame.time"), 3.0 / 24.0);
    ASSERT_TRUE(r.temporalBlock);
    float focal, sensorH, pos[3];
    // Camera values are copied out of the raw block at fixed byte offsets: three position floats
    // at 192, the focal length after them at 204 and the sensor height at 212. The source gave no
    // lens data, so 35 and 24 are the values filled in by default.
    std::memcpy(&focal, r.temporalBlock->data() + 204, 4);
    std::memcpy(&sensorH, r.temporalBlock->data() + 212, 4);
    std::memcpy(pos, r.temporalBlock->data() + 192, 12);
    EXPECT_EQ(focal, 35.f);
    EXPECT_EQ(sensorH, 24.f);
    EXPECT_EQ(pos[0], -2.f);
    // A value beyond the half range becomes +infinity; NaN becomes 0.
    std::vector<uint8_t> hotBack(size_t(W) * H * 6);
    ASSERT_EQ(r.readAov(r.aovs[5].id, hotBack), Success);
    uint16_t h0, h1;
    std::memcpy(&h0, hotBack.data(), 2);
    std::memcpy(&h1, hotBack.data() + 2, 2);
    EXPECT_EQ(h0, 0x7C00);
    EXPECT_EQ(h1, 0);
    // The still decode publishes the temporal block's camera.
    std::vector<uint8_t> pixels;
    int ww, hh;
    unsigned gl;
    std::vector<std::string> names;
    std::map<std::string, std::string> meta;
    bool a;
    float rem;
    ASSERT_TRUE(DecodeKvfx(p, pixels, 0, 1.f, 8, true, ww, hh, gl, names, meta, a, rem, err, false));
    EXPECT_EQ(meta["kevo:camera.focal_length"], "35.000000");
    EXPECT_EQ(meta["kevo:camera.sensor"], "36.000000 x 24.000000");
    EXPECT_EQ(meta["kevo:camera.f_stop"], "2.800000");
    EXPECT_EQ(meta["kevo:camera.focus_distance"], "5.000000");
    EXPECT_EQ(meta["Make"], "Cam");
}

// Carries the writer's own output from frame to frame, the way an export loop would, and then
// rebuilds the last frame from disk. The order matters: Begin, then the previous frame, then the
// layers, then Finish.
TEST(KvfxFrameWriter, HtPFramesChainThroughTheWriterAndReconstructExactly) {
    const auto dir = TempDir("fwp");
    kvfxdetail::ClearReconstructCache();
    const int W = 64, H = 64;
    auto pic = Rgba(W, H, 1.f, false, 5);
    KvfxTemporalPrev prev;
    std::vector<std::map<std::string, KvfxReconLayer>> recons;
    for (int i = 0; i < 3; ++i) {
        KvfxFrameWriter w;
        KvfxWriteOptions o;
        o.profile = "htj2k";
        o.noiseFloor = 0.f;
        std::string err;
        ASSERT_TRUE(w.Begin(W, H, o, err));
        if (i > 0) w.previous = &prev;
        // Frame i changes one red sample, that of pixel i, so the frames differ but stay easy to
        // predict.
        pic[size_t(i) * 4] += 0.5f;
        ASSERT_TRUE(w.AddLayer({"beauty", pic.data(), W, H}, err));
        const std::string name = "f" + std::to_string(i) + ".kvfx";
        ASSERT_TRUE(w.Finish((dir / name).string(), err)) << err;
        EXPECT_EQ(w.pLayerCount(), i > 0 ? 1 : 0);
        ASSERT_EQ(w.reconstructions().count("beauty"), 1u);
        prev.referenceName = name;
        prev.width = W;
        prev.height = H;
        // Copied, because the writer that owns the reconstruction ends with this pass of the loop.
        prev.reconstructions = w.reconstructions();
        prev.gopIndex = i;
        recons.push_back(w.reconstructions());
    }
    KevoReader r;
    ASSERT_EQ(r.open((dir / "f2.kvfx").string()), Success);
    EXPECT_EQ(*r.metadata.getString("temporal.reference"), "f1.kvfx");
    EXPECT_EQ(*r.metadata.getInt32("temporal.gop_index"), 2);
    std::string err;
    auto rec = KvfxReconstruct((dir / "f2.kvfx").string(), "beauty", err);
    ASSERT_TRUE(rec) << err;
    EXPECT_EQ(rec->pixels, recons[2]["beauty"].pixels);
    std::vector<uint8_t> pixels;
    int ww, hh;
    unsigned gl;
    std::vector<std::string> names;
    std::map<std::string, std::string> meta;
    bool a;
    float rem;
    ASSERT_TRUE(DecodeKvfx((dir / "f2.kvfx").string(), pixels, 0, 1.f, 16, true, ww, hh, gl, names, meta, a, rem, err,
                           false))
        << err;
    EXPECT_EQ(meta["kevo:temporal"], "P-frame (copy)");
    std::vector<uint16_t> h(4);
    // A 16-bit decode delivers four halves per pixel, so the first 8 bytes are pixel 0 and its red
    // must equal the rebuilt sample bit for bit.
    std::memcpy(h.data(), pixels.data(), 8);
    uint16_t want;
    std::memcpy(&want, rec->pixels.data(), 2);
    EXPECT_EQ(h[0], want);
}

// Long P-frame chains read back exactly as the writer rebuilt them: frames
// that equal their prediction (every tile skipped), frames where only some
// tiles change, with a still and with a moving camera (reprojected).
TEST(KvfxFrameWriter, LongChainsReadBackAsTheWriterRebuiltThem) {
    const int W = 256, H = 128;
    for (const bool moving : {false, true}) {
        SCOPED_TRACE(moving ? "moving camera" : "still camera");
        const auto dir = TempDir(moving ? "chain-moving" : "chain-still");
        kvfxdetail::ClearReconstructCache();
        auto pic = Rgba(W, H, 1.f, false, 11);
        KvfxTemporalPrev prev;
        std::vector<std::vector<uint8_t>> written;
        std::vector<float> depthPass;
        int pFrames = 0;
        for (int i = 0; i < 12; ++i) {
            KvfxFrameWriter w;
            KvfxWriteOptions o;
            o.profile = "htj2k";
            o.noiseFloor = 0.f;
            std::string err;
            ASSERT_TRUE(w.Begin(W, H, o, err));
            if (moving) {
                // The camera slides sideways by 0.0137 a frame, so the pixels of the previous
                // frame have to be moved before they can serve as a prediction.
                const std::string tx = std::to_string(0.0137 * i);
                w.SetSource({{"worldToCamera", "1 0 0 0 0 1 0 0 0 0 1 0 " + tx + " 0 -5 1"}}, 1001 + i, 24.0, i);
                depthPass.assign(size_t(W) * H * 4, 1.f);
                for (size_t k = 0; k < size_t(W) * H; ++k)
                    for (int ch = 0; ch < 3; ++ch) depthPass[k * 4 + size_t(ch)] = 4.f + float(k % size_t(W)) / float(W);
                // Set before the layer is added, together with the camera, because the prediction
                // below and the written frame must rest on the same depth. The ramp runs from 4 on
                // the left to just under 5 on the right, so near and far columns shift by
                // different amounts.
                w.depth = KvfxDepthFromLayer(depthPass.data(), W, H);
            }
            if (i > 0) w.previous = &prev;
            if (i >= 3 && i <= 5) {
                // Frames 3 to 5 are exactly what the previous frame predicts, so
                // every tile is skipped.
                KevoTemporalRef ref;
                ref.width = W;
                ref.height = H;
                ref.channels = 3;
                ref.dataType = Half;
                // Points into prev, which must therefore stay unchanged until the prediction is
                // made; prev is updated at the end of the loop.
                ref.previousPixels = prev.reconstructions.at("beauty").pixels.data();
                ref.tolerance = 0.02f;
                if (moving) {
                    ref.previousDepth = prev.depth.data();
                    ref.currentDepth = w.depth.data();
                    ref.previousCamera = &prev.camera;
                    ref.currentCamera = &w.camera();
                }
                std::vector<uint8_t> predicted;
                kevoPredictFrame(ref, predicted, nullptr);
                ASSERT_EQ(predicted.size(), size_t(W) * H * 6);
                for (size_t k = 0; k < size_t(W) * H; ++k)
                    for (int ch = 0; ch < 3; ++ch) {
                        uint16_t hv;
                        std::memcpy(&hv, predicted.data() + (k * 3 + size_t(ch)) * 2, 2);
                        // Every half fits into a float exactly, so turning it back into a half in
                        // the writer gives the predicted bits again.
                        pic[k * 4 + size_t(ch)] = halfToFloat(hv);
                    }
            } else {
                // The others change one tile's corner.
                for (int k = 0; k < 16; ++k) pic[(size_t(i % 2) * 128 + size_t(k)) * 4] += 0.25f;
            }
            ASSERT_TRUE(w.AddLayer({"beauty", pic.data(), W, H}, err));
            if (moving) {
              ASSERT_TRUE(w.AddLayer({"depth", depthPass.data(), W, H}, err));
            }
            const std::string name = "c" + std::to_string(i) + ".kvfx";
            ASSERT_TRUE(w.Finish((dir / name).string(), err)) << err;
            pFrames += w.pLayerCount();
            prev.referenceName = name;
            prev.width = W;
            prev.height = H;
            prev.reconstructions = w.reconstructions();
            prev.depth = w.depth;
            prev.camera = w.camera();
            prev.hasCamera = w.hasCamera();
            prev.gopIndex = i;
            written.push_back(w.reconstructions().at("beauty").pixels);
        }
        // Frame 0 has nothing to refer to and the other 11 are P-frames. The moving run expects
        // the same number although it writes a depth layer too, so that layer must not be counted.
        EXPECT_EQ(pFrames, 11);
        if (moving) {
            std::vector<uint8_t> pixels;
            int ww, hh;
            unsigned gl;
            std::vector<std::string> names;
            std::map<std::string, std::string> meta;
            bool a;
            float rem;
            std::string err;
            // Frame 4 is one of those that equal their prediction. Even with its tiles skipped,
            // the decode must report the reprojection and not a plain copy.
            ASSERT_TRUE(DecodeKvfx((dir / "c4.kvfx").string(), pixels, 0, 1.f, 16, true, ww, hh, gl, names, meta, a,
                                   rem, err, false))
                << err;
            EXPECT_EQ(meta["kevo:temporal"], "P-frame (reprojected)");
        }
        for (int i = 0; i < 12; ++i) {
            // Emptied for each frame, so that every rebuild starts at c0 and reads the whole
            // chain; frame 11 passes through 12 files.
            kvfxdetail::ClearReconstructCache();
            std::string err;
            auto rec = KvfxReconstruct((dir / ("c" + std::to_string(i) + ".kvfx")).string(), "beauty", err);
            ASSERT_TRUE(rec) << err;
            size_t differ = 0;
            // Steps by two bytes and counts a sample once when either half of it differs, so the
            // number in a failure is in samples.
            for (size_t b = 0; b + 1 < rec->pixels.size(); b += 2)
                differ += rec->pixels[b] != written[size_t(i)][b] || rec->pixels[b + 1] != written[size_t(i)][b + 1];
            EXPECT_EQ(differ, 0u) << "frame " << i;
        }
    }
}

// A new colour tag must not erase what the source said: the old ColorSpace moves to
// "src.ColorSpace", while an earlier input space name is replaced. Empty tags add nothing at all.
TEST(KvfxGlue, ColourTagAndSpawnedBandWorker) {
    std::map<std::string, std::string> m = {{"ColorSpace", "sRGB"}, {"kevo:input_space_name", "old"}};
    kvfxdetail::KevoTagIntoMetadata(m, "ACEScg", "ACES - ACEScg");
    EXPECT_EQ(m["src.ColorSpace"], "sRGB");
    EXPECT_EQ(m.count("ColorSpace"), 0u);
    EXPECT_EQ(m["colorspace"], "ACEScg");
    EXPECT_EQ(m["kevo:input_space_name"], "ACES - ACEScg");
    std::map<std::string, std::string> n;
    kvfxdetail::KevoTagIntoMetadata(n, "", "");
    EXPECT_TRUE(n.empty());
    // Thread 1 of 3 runs bands 1, 4, 7; a throwing band is kept once and the others still run.
    std::vector<uint64_t> ran;
    std::exception_ptr first;
    std::mutex mu;
    // Called directly on the test's own thread, so the list of bands needs no lock. Band 4 throws
    // after it is recorded, and band 7 must still follow it.
    KvfxSpawnedBandWorker(1, 3, 9, [&](uint64_t b) {
        ran.push_back(b);
        if (b == 4) throw std::runtime_error("band 4");
    }, first, mu);
    EXPECT_EQ(ran, (std::vector<uint64_t>{1, 4, 7}));
    ASSERT_TRUE(first);
    EXPECT_THROW(std::rethrow_exception(first), std::runtime_error);
}
