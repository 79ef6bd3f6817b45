// BC6H encoding of one 4K HDR frame: kevo's encoder against Mesa's, reached through the GL driver
// (an RGB half-float upload into a BPTC unsigned-float texture, read back compressed). Both block
// grids are decoded with kevo's decoder, which equals the driver's, and scored against the source.
//   bench_kevo_bc6h [--only kevo|one|mesa|thorough|frame|context] [--pairs N] [--size WxH]
// --only runs one side once, for whole-process timing of each side from outside ("one": kevo's
// encoder on the calling thread alone; "frame" and "context": only the test frame, and the frame
// with the GL context, the common parts to take off kevo's and the driver's timings).
#include <GLFW/glfw3.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "../paired_figures.h"
#include "bench_common.h"
#include "kevo/kevo_bc6h.h"
#include "kevo/kevo_pool.h"

using namespace kevo;
using namespace kevobench;

namespace {

constexpr GLenum kBptcUnsignedFloat = 0x8E8F;
constexpr GLenum kHalfFloat = 0x140B;

// Gradients, grain, highlights far above 1.0, flat patches and hard edges, so the mode choice matters.
std::vector<uint16_t> HdrFrame(uint32_t w, uint32_t h) {
    std::mt19937 rng(26);
    std::normal_distribution<float> grain(0.f, 1.f);
    std::vector<uint16_t> px(size_t(w) * h * 3);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const float fx = float(x) / float(w), fy = float(y) / float(h);
            float rgb[3];
            const int band = int(fx * 4);
            if (fy < 0.25f) {
                // Smooth ramps, a different slope per channel, reaching 8.0.
                for (int c = 0; c < 3; ++c) rgb[c] = 8.f * std::pow(fx, 1.f + 0.5f * c) * (0.3f + 0.7f * fy * 4);
            } else if (fy < 0.5f) {
                // Flat patches with hard-edged stripes and discs between them.
                const bool stripe = (x / 37) % 3 == 0;
                const float d = std::hypot(std::fmod(fx * 16, 1.f) - 0.5f, std::fmod(fy * 16, 1.f) - 0.5f);
                const float base[4][3] = {{0.18f, 0.18f, 0.18f}, {0.9f, 0.2f, 0.05f}, {0.02f, 0.3f, 1.2f}, {4.f, 3.5f, 2.f}};
                for (int c = 0; c < 3; ++c) rgb[c] = stripe ? base[(band + 1) % 4][c] : base[band][c];
                if (d < 0.2f)
                    for (int c = 0; c < 3; ++c) rgb[c] = 20.f + 10.f * c;
            } else if (fy < 0.75f) {
                // Grain of varying strength on a coloured ramp.
                for (int c = 0; c < 3; ++c)
                    rgb[c] = (0.1f + fx * (0.5f + 0.4f * c)) * (1.f + (0.02f + 0.2f * fx) * grain(rng));
            } else {
                // Specular highlights (up to 1000) on a dim noisy ground, and near-black.
                const float sx = std::fmod(fx * 48, 1.f) - 0.5f, sy = std::fmod(fy * 27, 1.f) - 0.5f;
                const float spot = std::exp(-(sx * sx + sy * sy) * 200.f);
                for (int c = 0; c < 3; ++c) rgb[c] = 0.004f * (c + 1) * (1.f + 0.3f * grain(rng)) + 1000.f * spot * (1.f - 0.2f * c);
            }
            for (int c = 0; c < 3; ++c) px[(size_t(y) * w + x) * 3 + c] = floatToHalf(std::max(rgb[c], 0.f));
        }
    return px;
}

struct Score {
    double psnrLinear = 0;  // on float values, the peak being the frame's largest
    double psnrCode = 0;    // on half-float bit patterns, an even share of error per stop
};

Score Measure(const std::vector<uint16_t>& src, const std::vector<KevoBC6HBlock>& blocks, uint32_t w, uint32_t h) {
    std::vector<uint16_t> back(src.size());
    decompressBC6HToImage(blocks, w, h, 3, back.data());
    double seL = 0, seC = 0, peak = 0;
    for (size_t i = 0; i < src.size(); ++i) {
        const double a = halfToFloat(src[i]), b = halfToFloat(back[i]);
        peak = std::max(peak, a);
        seL += (a - b) * (a - b);
        const double d = double(src[i]) - double(back[i]);
        seC += d * d;
    }
    const double n = double(src.size());
    Score s;
    s.psnrLinear = 10 * std::log10(peak * peak / std::max(seL / n, 1e-30));
    s.psnrCode = 10 * std::log10(double(0x7BFF) * 0x7BFF / std::max(seC / n, 1e-30));
    return s;
}

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

struct Run {
    double seconds = 0, cpu = 0;
    bool ok = false;
    std::vector<KevoBC6HBlock> blocks;
};

Run Kevo(const std::vector<uint16_t>& px, uint32_t w, uint32_t h, bool thorough) {
    Run r;
    const double c0 = CpuSeconds(), t0 = Now();
    compressImageToBC6H(px.data(), w, h, 3, r.blocks, thorough ? KevoBC6HSearch::Thorough : KevoBC6HSearch::Fast);
    r.seconds = Now() - t0;
    r.cpu = CpuSeconds() - c0;
    r.ok = !r.blocks.empty();
    return r;
}

// The same encoder on the calling thread alone, block by block as the tile codec runs it.
Run KevoOneThread(const std::vector<uint16_t>& px, uint32_t w, uint32_t h) {
    Run r;
    const uint32_t bx = w / 4, by = h / 4;
    r.blocks.resize(size_t(bx) * by);
    const double c0 = CpuSeconds(), t0 = Now();
    for (uint32_t y = 0; y < by; ++y)
        for (uint32_t x = 0; x < bx; ++x)
            encodeBC6HBlock(px.data() + (size_t(4 * y) * w + 4 * x) * 3, 3, uint64_t(w) * 3, r.blocks[size_t(y) * bx + x]);
    r.seconds = Now() - t0;
    r.cpu = CpuSeconds() - c0;
    r.ok = true;
    return r;
}

struct Gl {
    GLFWwindow* window = nullptr;
    void (*getCompressed)(GLenum, GLint, void*) = nullptr;
    bool Open() {
        if (glfwInit() != GLFW_TRUE) return false;
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        window = glfwCreateWindow(64, 64, "bench_kevo_bc6h", nullptr, nullptr);
        if (!window) return false;
        glfwMakeContextCurrent(window);
        getCompressed = reinterpret_cast<void (*)(GLenum, GLint, void*)>(glfwGetProcAddress("glGetCompressedTexImage"));
        return getCompressed != nullptr;
    }
    ~Gl() {
        if (window) glfwDestroyWindow(window);
        glfwTerminate();
    }
};

// The driver compresses inside the upload; the read-back only copies its blocks out.
Run Mesa(const Gl& gl, const std::vector<uint16_t>& px, uint32_t w, uint32_t h) {
    Run r;
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    const double c0 = CpuSeconds(), t0 = Now();
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(kBptcUnsignedFloat), GLsizei(w), GLsizei(h), 0, GL_RGB, kHalfFloat, px.data());
    r.blocks.resize(size_t((w + 3) / 4) * ((h + 3) / 4));
    gl.getCompressed(GL_TEXTURE_2D, 0, r.blocks.data());
    glFinish();
    r.seconds = Now() - t0;
    r.cpu = CpuSeconds() - c0;
    GLint internal = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internal);
    r.ok = glGetError() == GL_NO_ERROR && GLenum(internal) == kBptcUnsignedFloat;
    glDeleteTextures(1, &tex);
    return r;
}

void PrintRun(const char* name, const Run& r, const Score& s) {
    std::printf("  %-22s %7.3f s wall, %7.2f s processor (%.1f cores busy), PSNR %.2f dB linear, %.2f dB half-code\n",
                name, r.seconds, r.cpu, r.seconds > 0 ? r.cpu / r.seconds : 0.0, s.psnrLinear, s.psnrCode);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    std::string only;
    int pairs = 3;
    uint32_t w = 3840, h = 2160;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--only") only = argv[i + 1];
        else if (a == "--pairs") pairs = std::max(1, std::atoi(argv[i + 1]));
        else if (a == "--size" && std::sscanf(argv[i + 1], "%ux%u", &w, &h) == 2 && w && h && w % 4 == 0 &&
                 h % 4 == 0) {
        } else {
            std::fprintf(stderr, "usage: bench_kevo_bc6h [--only kevo|one|mesa|thorough|frame|context] [--pairs N] [--size WxH, multiples of 4]\n");
            return 2;
        }
    }
    if (!only.empty() && only != "kevo" && only != "one" && only != "mesa" && only != "thorough" && only != "frame" &&
        only != "context") {
        std::fprintf(stderr, "bench_kevo_bc6h: --only takes kevo, one, mesa, thorough, frame or context\n");
        return 2;
    }
    const auto px = HdrFrame(w, h);
    // The frame alone: what every whole-process run spends before encoding, to take off outside timings.
    if (only == "frame") return px.empty() ? 1 : 0;
    Gl gl;
    const bool haveGl = (only.empty() || only == "mesa" || only == "context") && gl.Open();
    // The frame and the GL context: the common part of the driver's whole-process runs.
    if (only == "context") return haveGl ? 0 : 1;
    if (!only.empty()) {
        Run r;
        if (only == "mesa") {
            if (!haveGl) {
                std::fprintf(stderr, "bench_kevo_bc6h: no OpenGL context with BPTC read-back (run under a display)\n");
                return 1;
            }
            r = Mesa(gl, px, w, h);
        } else if (only == "one") {
            r = KevoOneThread(px, w, h);
        } else {
            r = Kevo(px, w, h, only == "thorough");
        }
        PrintRun(only.c_str(), r, Measure(px, r.blocks, w, h));
        kevoPoolShutdown();
        return r.ok ? 0 : 1;
    }
    std::printf("bench_kevo_bc6h: %ux%u HDR RGB half frame to BC6H unsigned float, load %.1f\n", w, h,
                benchpairs::LoadAverage());
    std::printf("  kevo: its worker pool, %llu threads and the caller; Mesa: %s, its own threads\n",
                (unsigned long long)kevoPoolThreads(),
                haveGl ? reinterpret_cast<const char*>(glGetString(GL_RENDERER)) : "no GL context");
    benchpairs::Pairs speed, work, oneCore;
    Score kevoScore, oneScore, mesaScore;
    // Each pair runs the three in turn, the order rotating, so a drift in load hits all of them.
    for (int p = 0; p < pairs; ++p) {
        Run a, one, b;
        for (int k = 0; k < 3; ++k) {
            const int which = (p + k) % 3;
            if (which == 0) a = Kevo(px, w, h, false);
            if (which == 1) one = KevoOneThread(px, w, h);
            if (which == 2 && haveGl) b = Mesa(gl, px, w, h);
        }
        kevoScore = Measure(px, a.blocks, w, h);
        oneScore = Measure(px, one.blocks, w, h);
        PrintRun("kevo, all threads", a, kevoScore);
        PrintRun("kevo, one thread", one, oneScore);
        if (haveGl && b.ok) {
            mesaScore = Measure(px, b.blocks, w, h);
            PrintRun("Mesa (GL driver)", b, mesaScore);
            speed.Add(1.0 / a.seconds, 1.0 / b.seconds);
            work.Add(1.0 / std::max(a.cpu, 1e-6), 1.0 / std::max(b.cpu, 1e-6));
            oneCore.Add(1.0 / std::max(one.cpu, 1e-6), 1.0 / std::max(b.cpu, 1e-6));
        }
    }
    const std::string frame = "BC6H " + std::to_string(w) + "x" + std::to_string(h) + " encode";
    const std::string threads = std::to_string(kevoPoolThreads()) + " threads and the caller";
    // The goal is the work per core: frames per processor second, one
    // thread on each side. The all-threads figures are printed without one
    // (a wall-clock lead bought with more cores is not a faster encoder).
    benchpairs::PrintFigure(frame + ", frames per processor second (kevo one thread, Mesa one thread)", "fps",
                            oneCore, 1.0, "Mesa through the GL driver");
    benchpairs::PrintFigure(frame + ", frames per second, wall clock (kevo " + threads + ", Mesa one thread)", "fps",
                            speed, std::nullopt, "Mesa through the GL driver");
    benchpairs::PrintFigure(frame + ", frames per processor second (kevo " + threads + ", Mesa one thread)", "fps",
                            work, std::nullopt, "Mesa through the GL driver");
    if (!speed.ours.empty()) {
        const bool met = kevoScore.psnrLinear >= mesaScore.psnrLinear && kevoScore.psnrCode >= mesaScore.psnrCode &&
                         oneScore.psnrLinear >= mesaScore.psnrLinear && oneScore.psnrCode >= mesaScore.psnrCode;
        std::printf("BC6H PSNR kevo %.2f dB linear, %.2f dB half-code; Mesa %.2f dB linear, %.2f dB half-code; "
                    "kevo - Mesa: %+.2f dB linear, %+.2f dB half-code, load %.1f, goal >= 0: %s\n",
                    kevoScore.psnrLinear, kevoScore.psnrCode, mesaScore.psnrLinear, mesaScore.psnrCode,
                    kevoScore.psnrLinear - mesaScore.psnrLinear, kevoScore.psnrCode - mesaScore.psnrCode,
                    benchpairs::LoadAverage(), met ? "met" : "missed");
    }
    kevoPoolShutdown();
    return 0;
}
