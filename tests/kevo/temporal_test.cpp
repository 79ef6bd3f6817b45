/*
 * Checks the prediction of a frame from the one before it, first through kevoPredictFrame alone
 * and then through written files. A KevoTemporalRef holds plain pointers to pixels, depths and
 * cameras, so these must outlive the calls that use it; the answer is the predicted pixels plus a
 * mask with one entry per pixel. The container test writes frame 1, predicts frame 2 from its
 * reconstruction and decodes with the same reference. Writer and reader must use identical
 * reference pixels, because the file holds only what differs from the prediction.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "kevo/kevo_reader.h"
#include "kevo/kevo_temporal.h"
#include "kevo/kevo_writer.h"
#include "kevo_test_util.h"

using namespace kevo;
using namespace kevotest;

namespace {
KevoSceneCamera Camera(float tz = 0.f) {
    KevoSceneCamera c;
    c.hasWorldToCamera = true;
    c.focal = 35.f;
    c.aperture = {36.f, 24.f};
    c.worldToCamera[14] = tz;
    return c;
}
}  // namespace

TEST(KevoTemporal, CopyPredictionWithoutDepthOrCamera) {
    const auto prev = AsBytes(GradientHalf(16, 8, 3, 1));
    KevoTemporalRef r;
    r.width = 16;
    r.height = 8;
    r.channels = 3;
    r.dataType = Half;
    r.previousPixels = prev.data();
    std::vector<uint8_t> out, mask;
    // False does not mean failure here: the output is filled with a copy and the mask marks each
    // pixel as predicted. Unusable references also return false but leave both vectors empty, so
    // callers have to look at the output to tell the two apart.
    EXPECT_FALSE(kevoPredictFrame(r, out, &mask));
    EXPECT_EQ(out, prev);
    EXPECT_EQ(kevoPredictedFraction(mask), 1.f);
    // Depths present but a camera without its matrix: still a copy.
    std::vector<float> depth(16 * 8, 5.f);
    KevoSceneCamera cam = Camera(), flat;
    r.previousDepth = r.currentDepth = depth.data();
    r.previousCamera = &cam;
    r.currentCamera = &flat;
    EXPECT_FALSE(kevoPredictFrame(r, out, &mask));
    EXPECT_EQ(out, prev);
    // Unusable references give nothing.
    for (auto patch : {+[](KevoTemporalRef& x) { x.dataType = UInt32; }, +[](KevoTemporalRef& x) { x.channels = 5; },
                       +[](KevoTemporalRef& x) { x.previousPixels = nullptr; }, +[](KevoTemporalRef& x) { x.width = 0; }}) {
        KevoTemporalRef bad = r;
        patch(bad);
        // Both vectors still hold the last good prediction when the first bad reference is tried,
        // so finding them empty shows that old results are cleared.
        EXPECT_FALSE(kevoPredictFrame(bad, out, &mask));
        EXPECT_TRUE(out.empty());
        EXPECT_TRUE(mask.empty());
    }
    // An empty mask gives 0 instead of a division by zero.
    EXPECT_EQ(kevoPredictedFraction({}), 0.f);
}

TEST(KevoTemporal, ReprojectionWithTheSameViewReproducesThePreviousFrame) {
    const uint32_t W = 32, H = 24;
    const auto prevF = GradientFloat(W, H, 1, 3, 0.f);
    const auto prev = AsBytes(prevF);
    std::vector<float> depth(W * H, 10.f);
    std::vector<float> cur = depth;
    // Zero, negative, infinite and NaN depths give no point in space to reproject, so these four
    // pixels must come back unpredicted and black.
    cur[0] = 0.f;
    cur[1] = -1.f;
    cur[2] = INFINITY;
    cur[3] = NAN;
    const KevoSceneCamera cam = Camera();
    KevoTemporalRef r;
    r.width = W;
    r.height = H;
    r.channels = 1;
    r.dataType = Float;
    r.previousPixels = prev.data();
    r.previousDepth = depth.data();
    r.currentDepth = cur.data();
    r.previousCamera = r.currentCamera = &cam;
    r.tolerance = 0.f;  // acts as 0.0001
    std::vector<uint8_t> out, mask;
    ASSERT_TRUE(kevoPredictFrame(r, out, &mask));
    std::vector<float> o(W * H);
    std::memcpy(o.data(), out.data(), out.size());
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(mask[i], 0) << i;
        EXPECT_EQ(o[i], 0.f) << i;
    }
    size_t predicted = 0;
    for (size_t i = 4; i < W * H; ++i)
        if (mask[i]) {
            ++predicted;
            ASSERT_NEAR(o[i], prevF[i], 1e-3f) << i;
        }
    // The loop above passes over unpredicted pixels, so an empty mask would satisfy it. This asks
    // for at least 692 of the 764 pixels with a usable depth.
    EXPECT_GT(predicted, W * H * 9 / 10);
    // A disocclusion (previous depth far from the reprojected one) and a camera moved behind the
    // points leave pixels unpredicted.
    std::vector<float> far(W * H, 50.f);
    r.previousDepth = far.data();
    ASSERT_TRUE(kevoPredictFrame(r, out, &mask));
    EXPECT_EQ(kevoPredictedFraction(mask), 0.f);
    r.previousDepth = depth.data();
    // The points lie at depth 10, so a shift of -20 puts them on the wrong side of the previous
    // camera.
    const KevoSceneCamera behind = Camera(-20.f);
    r.previousCamera = &behind;
    ASSERT_TRUE(kevoPredictFrame(r, out, &mask));
    EXPECT_EQ(kevoPredictedFraction(mask), 0.f);
}

TEST(KevoTemporal, PredictedFramesReconstructExactlyThroughTheContainer) {
    const uint32_t W = 256, H = 128;
    const auto dir = TempDir("pframes");
    const auto f1 = AsBytes(GradientHalf(W, H, 3, 21, 0.02f));
    KevoWriter w1(W, H, 64, 0);
    w1.compressionProfile = ProfileHtj2k;
    const uint32_t a = w1.addAov("beauty", 3, Half, Color, Raw);
    w1.setAovData(a, f1);
    ASSERT_EQ(w1.writeToFile((dir / "f1.kvfx").string()), Success);
    // What a decoder will show for frame 1, which can differ from f1 because of coding loss.
    // Predicting from f1 instead would give the reader a reference it cannot rebuild from the
    // file.
    const std::vector<uint8_t> recon1 = w1.reconstruction(a);
    ASSERT_EQ(recon1.size(), f1.size());

    // Frame 2: the reconstruction of frame 1 (so most tiles are static) with one changed corner.
    auto f2 = recon1;
    for (uint32_t y = 0; y < 40; ++y)
        for (uint32_t x = 0; x < 50; ++x) {
            // Only the first channel changes, as 2 of each pixel's 6 bytes are written. The 50 x
            // 40 area lies inside the first 64 x 64 tile, so the other seven keep their pixels.
            const uint16_t v = floatToHalf(3.f + float(x) * 0.01f);
            std::memcpy(&f2[(size_t(y) * W + x) * 6], &v, 2);
        }
    KevoWriter w2(W, H, 64, 0);
    w2.compressionProfile = ProfileHtj2k;
    const uint32_t b = w2.addAov("beauty", 3, Half, Color, Raw);
    w2.setAovData(b, f2);
    KevoTemporalRef ref;
    ref.width = W;
    ref.height = H;
    ref.channels = 3;
    ref.dataType = Half;
    ref.previousPixels = recon1.data();
    // Starts with the value that is not expected, so the check below proves that the call wrote
    // the mode.
    KevoTemporalMode mode = TemporalReprojected;
    ASSERT_EQ(w2.setTemporalReference(b, ref, &mode), Success);
    EXPECT_EQ(mode, TemporalCopy);
    KevoTemporalRef wrong = ref;
    wrong.width = W / 2;
    EXPECT_EQ(w2.setTemporalReference(b, wrong, nullptr), InvalidArgument);
    const std::string p2 = (dir / "f2.kvfx").string();
    ASSERT_EQ(w2.writeToFile(p2), Success);

    KevoReader r;
    ASSERT_EQ(r.open(p2), Success);
    EXPECT_EQ(*r.metadata.getInt32("temporal.mode"), 0);
    EXPECT_EQ(*r.metadata.getFloat("temporal.predicted"), 1.f);
    EXPECT_TRUE(r.isTemporalResidual(0));
    EXPECT_FALSE(r.reducesFromCodestream(0));
    size_t skipped = 0;
    for (const auto& c : r.chunks)
        if (c.flags == 3) {
            ++skipped;
            EXPECT_EQ(c.compressedSize, 0u);
        }
    // Seven tiles are unchanged, so the bound leaves room for one of them to be coded anyway.
    EXPECT_GE(skipped, 6u);  // 8 tiles, only the corner tile changed
    std::vector<uint8_t> out(f2.size());
    // Reading without a reference is refused with a code of its own, so residuals cannot be
    // mistaken for a picture.
    EXPECT_EQ(r.readAov(0u, out), ResidualFrame);
    ASSERT_EQ(r.readAovMip(0, 0, out, true, &ref), Success);
    EXPECT_EQ(out, w2.reconstruction(b));
    EXPECT_EQ(r.readAovMip(0, 0, out, true, &wrong), InvalidArgument);
    // Level 1 of a predicted frame: level 0 rebuilt with the reference, then halved.
    std::vector<uint8_t> l1(size_t(W / 2) * (H / 2) * 6);
    ASSERT_EQ(r.readAovMip(0, 1, l1, true, &ref), InvalidArgument);  // a one-level file has no level 1
    ASSERT_EQ(r.readAovRect(0, 0, 1, 0, 0, W / 2, H / 2, true, l1, true, &ref), Success);
    EXPECT_EQ(l1, kevoDownsample2x(w2.reconstruction(b), W, H, Half, 3, Color));
}
