// Our BC6H decoder against the GPU's: Mesa decodes BPTC float textures, so a texture made of
// our blocks must read back exactly as our decoder decodes them.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <vector>

#include "bc6h_block_kinds.h"
#include "kevo/kevo_bc6h.h"
#include "hidden_gl_context.h"
#include "kevo_test_util.h"

using namespace kevo;

namespace {

constexpr GLenum kBptcUnsignedFloat = 0x8E8F;
constexpr GLenum kHalfFloat = 0x140B;

class GlContext : public HiddenGlContextTest {
protected:
    static void SetUpTestSuite() {
        glfwSetErrorCallback([](int code, const char* text) { std::fprintf(stderr, "GLFW %d: %s\n", code, text); });
        HiddenGlContextTest::SetUpTestSuite();
    }

    // Uploads bx*by blocks as one texture and reads the texels back as RGB halves.
    static std::vector<uint16_t> GpuDecode(const std::vector<KevoBC6HBlock>& blocks, uint32_t bx, uint32_t by) {
        using CompressedTexImage2D = void (*)(GLenum, GLint, GLenum, GLsizei, GLsizei, GLint, GLsizei, const void*);
        auto compressed = reinterpret_cast<CompressedTexImage2D>(glfwGetProcAddress("glCompressedTexImage2D"));
        EXPECT_NE(compressed, nullptr);
        GLuint tex = 0;
        glGenTextures(1, &tex);
        glBindTexture(GL_TEXTURE_2D, tex);
        compressed(GL_TEXTURE_2D, 0, kBptcUnsignedFloat, GLsizei(bx * 4), GLsizei(by * 4), 0,
                   GLsizei(blocks.size() * 16), blocks.data());
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        std::vector<uint16_t> px(size_t(bx) * by * 16 * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, kHalfFloat, px.data());
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        glDeleteTextures(1, &tex);
        return px;
    }

    // The driver's own encoder: an RGB half-float upload into a BPTC unsigned-float texture, read
    // back compressed.
    static std::vector<KevoBC6HBlock> DriverEncode(const std::vector<uint16_t>& px, uint32_t w, uint32_t h) {
        using GetCompressed = void (*)(GLenum, GLint, void*);
        auto get = reinterpret_cast<GetCompressed>(glfwGetProcAddress("glGetCompressedTexImage"));
        EXPECT_NE(get, nullptr);
        std::vector<KevoBC6HBlock> blocks(size_t(w / 4) * (h / 4));
        if (!get) return blocks;
        GLuint tex = 0;
        glGenTextures(1, &tex);
        glBindTexture(GL_TEXTURE_2D, tex);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GLint(kBptcUnsignedFloat), GLsizei(w), GLsizei(h), 0, GL_RGB, kHalfFloat,
                     px.data());
        get(GL_TEXTURE_2D, 0, blocks.data());
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        glDeleteTextures(1, &tex);
        return blocks;
    }

    static void ExpectSameAsOurs(const std::vector<KevoBC6HBlock>& blocks, uint32_t bx, uint32_t by) {
        const auto gpu = GpuDecode(blocks, bx, by);
        size_t mismatches = 0;
        for (uint32_t b = 0; b < bx * by; ++b) {
            uint16_t ours[16][3];
            bc6h::decodeUF16Halves(ours, blocks[b].bytes);
            const uint32_t x0 = (b % bx) * 4, y0 = (b / bx) * 4;
            for (int i = 0; i < 16; ++i)
                for (int c = 0; c < 3; ++c) {
                    const size_t at = ((size_t(y0) + i / 4) * bx * 4 + x0 + i % 4) * 3 + c;
                    if (gpu[at] != ours[i][c] && ++mismatches <= 5)
                        ADD_FAILURE() << "block " << b << " (mode " << bc6h::blockMode(blocks[b].bytes) << ") pixel "
                                      << i << " channel " << c << ": gpu " << gpu[at] << " ours " << ours[i][c];
                }
        }
        EXPECT_EQ(mismatches, 0u);
    }

};

}  // namespace

TEST_F(GlContext, RandomBlocksOfEveryModeDecodeLikeTheGpu) {
    // Every mode value (including the reserved ones) with random endpoints, partitions and indices.
    const uint8_t modes[] = {0, 1, 2, 6, 10, 14, 18, 22, 26, 30, 3, 7, 11, 15, 19, 23, 27, 31};
    std::mt19937 rng(1234);
    const uint32_t bx = 64, by = 36;
    std::vector<KevoBC6HBlock> blocks(bx * by);
    for (size_t i = 0; i < blocks.size(); ++i) {
        for (auto& byte : blocks[i].bytes) byte = uint8_t(rng());
        const uint8_t m = modes[i % sizeof modes];
        if (m < 2)
            blocks[i].bytes[0] = uint8_t((blocks[i].bytes[0] & ~3) | m);
        else
            blocks[i].bytes[0] = uint8_t((blocks[i].bytes[0] & ~31) | m);
    }
    ExpectSameAsOurs(blocks, bx, by);
}

TEST_F(GlContext, EncodedPicturesDecodeLikeTheGpu) {
    const uint32_t W = 256, H = 128;
    std::vector<uint16_t> px = kevotest::GradientHalf(W, H, 3, 7, 0.05f);
    // Bright highlights and a hard edge exercise the wide-range and two-region modes.
    for (uint32_t y = 40; y < 90; ++y)
        for (uint32_t x = 100; x < 180; ++x)
            for (int c = 0; c < 3; ++c) px[(y * W + x) * 3 + c] = floatToHalf(c == 0 ? 900.f : 0.003f * float(x - 99));
    std::vector<KevoBC6HBlock> blocks;
    compressImageToBC6H(px.data(), W, H, 3, blocks);
    ASSERT_EQ(blocks.size(), size_t(W / 4) * (H / 4));
    int seen[15] = {};
    for (const auto& b : blocks) seen[bc6h::blockMode(b.bytes)]++;
    int distinct = 0;
    for (int m = 1; m <= 14; ++m) distinct += seen[m] > 0;
    EXPECT_GE(distinct, 3);
    ExpectSameAsOurs(blocks, W / 4, H / 4);
}

// The default search against the driver's encoder on every block kind, by both scores the
// benchmark uses: a fast path that drops a region, a shape or a mode falls below the driver here.
TEST_F(GlContext, DefaultSearchCodesEveryKindAtLeastAsWellAsTheDriver) {
    const uint32_t W = 64, H = 64;
    for (const char* kind : {"flat", "gradient", "edge", "signed", "bright", "shape"}) {
        const auto px = kevotest::BlockKindPicture(kind, W, H);
        std::vector<KevoBC6HBlock> ours;
        compressImageToBC6H(px.data(), W, H, 3, ours);
        const auto driver = DriverEncode(px, W, H);
        const double oc = kevotest::HalfCodePsnr(px, ours, W, H), dc = kevotest::HalfCodePsnr(px, driver, W, H);
        const double ol = kevotest::LinearPsnr(px, ours, W, H), dl = kevotest::LinearPsnr(px, driver, W, H);
        std::printf("[bc6h] %-8s half-code %.2f dB (driver %.2f), linear %.2f dB (driver %.2f)\n", kind, oc, dc, ol,
                    dl);
        EXPECT_GE(oc, dc) << kind;
        EXPECT_GE(ol, dl) << kind;
    }
}
