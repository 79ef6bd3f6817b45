/*
 * Decodes one kevo frame on the GPU with OpenGL 4.3 compute shaders. Create loads the entry
 * points, builds four programs and fills the fixed tables; Decode then uploads the frame's data,
 * jobs, tiles and lookup tables and runs entropy decode, inverse wavelet and reconstruction over
 * batches of tiles into a half-float texture. For a scale between 0 and 1 the full frame goes to
 * the scratch target first and a last pass shrinks it into the caller's. Buffers and textures are
 * kept between frames and replaced when they no longer fit. The calls need the GL context current,
 * and failures leave a sentence in message.
 */
#include "kevo/gpu/kevo_gpu_decoder.h"

#define GLFW_INCLUDE_NONE
#include <GL/glcorearb.h>
#include <GLFW/glfw3.h>

#include <algorithm>
#include <vector>

#include "kevo/gpu/kevo_gpu_shaders.h"
#include "kevo/gpu/kevo_ht_vlc.h"

namespace kevo::gpu {

namespace {

// One list, expanded twice: once to declare the pointers and once to load them. The second
// expansion turns each name into the string that is looked up, so it must be spelled exactly as
// the GL entry point.
#define KG_GL_FUNCS(X)                                                                                              \
    X(PFNGLGETINTEGERVPROC, glGetIntegerv)                                                                          \
    X(PFNGLGETERRORPROC, glGetError) X(PFNGLCREATESHADERPROC, glCreateShader)                                       \
    X(PFNGLSHADERSOURCEPROC, glShaderSource) X(PFNGLCOMPILESHADERPROC, glCompileShader)                             \
    X(PFNGLGETSHADERIVPROC, glGetShaderiv) X(PFNGLGETSHADERINFOLOGPROC, glGetShaderInfoLog)                         \
    X(PFNGLDELETESHADERPROC, glDeleteShader) X(PFNGLCREATEPROGRAMPROC, glCreateProgram)                             \
    X(PFNGLATTACHSHADERPROC, glAttachShader) X(PFNGLLINKPROGRAMPROC, glLinkProgram)                                 \
    X(PFNGLGETPROGRAMIVPROC, glGetProgramiv) X(PFNGLGETPROGRAMINFOLOGPROC, glGetProgramInfoLog)                     \
    X(PFNGLDELETEPROGRAMPROC, glDeleteProgram) X(PFNGLUSEPROGRAMPROC, glUseProgram)                                 \
    X(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation) X(PFNGLUNIFORM1UIPROC, glUniform1ui)                       \
    X(PFNGLUNIFORM2UIPROC, glUniform2ui) X(PFNGLUNIFORM2FPROC, glUniform2f)                                         \
    X(PFNGLCOPYBUFFERSUBDATAPROC, glCopyBufferSubData) X(PFNGLGENBUFFERSPROC, glGenBuffers)                         \
    X(PFNGLDELETEBUFFERSPROC, glDeleteBuffers) X(PFNGLBINDBUFFERPROC, glBindBuffer)                                 \
    X(PFNGLBUFFERDATAPROC, glBufferData) X(PFNGLBUFFERSUBDATAPROC, glBufferSubData)                                 \
    X(PFNGLGETBUFFERSUBDATAPROC, glGetBufferSubData) X(PFNGLBINDBUFFERBASEPROC, glBindBufferBase)                   \
    X(PFNGLDISPATCHCOMPUTEPROC, glDispatchCompute) X(PFNGLMEMORYBARRIERPROC, glMemoryBarrier)                       \
    X(PFNGLBINDIMAGETEXTUREPROC, glBindImageTexture) X(PFNGLGENTEXTURESPROC, glGenTextures)                         \
    X(PFNGLDELETETEXTURESPROC, glDeleteTextures) X(PFNGLBINDTEXTUREPROC, glBindTexture)                             \
    X(PFNGLACTIVETEXTUREPROC, glActiveTexture) X(PFNGLTEXPARAMETERIPROC, glTexParameteri)                           \
    X(PFNGLTEXSTORAGE2DPROC, glTexStorage2D) X(PFNGLTEXTUREVIEWPROC, glTextureView)                                 \
    X(PFNGLGETTEXIMAGEPROC, glGetTexImage) X(PFNGLGENQUERIESPROC, glGenQueries)                                     \
    X(PFNGLDELETEQUERIESPROC, glDeleteQueries) X(PFNGLBEGINQUERYPROC, glBeginQuery)                                 \
    X(PFNGLENDQUERYPROC, glEndQuery) X(PFNGLGETQUERYOBJECTUI64VPROC, glGetQueryObjectui64v)                         \
    X(PFNGLFENCESYNCPROC, glFenceSync) X(PFNGLCLIENTWAITSYNCPROC, glClientWaitSync)                                 \
    X(PFNGLDELETESYNCPROC, glDeleteSync) X(PFNGLFINISHPROC, glFinish)                                               \
    X(PFNGLCOPYIMAGESUBDATAPROC, glCopyImageSubData)

struct Gl {
#define KG_DECL(type, name) type name = nullptr;
    KG_GL_FUNCS(KG_DECL)
#undef KG_DECL
};
// One table for the whole process, shared by every decoder. Its pointers are null until ResolveAll
// has run, which is why Release checks resolved_ before it calls through them.
Gl g;

// Goes through the whole list even after a miss and reports whether every name was found. A
// pointer that was found does not prove that the context supports the call, so Create checks the
// version as well.
bool ResolveAll() {
    bool all = true;
#define KG_RESOLVE(type, name)                                                \
    g.name = reinterpret_cast<type>(glfwGetProcAddress(#name));               \
    if (!g.name) all = false;
    KG_GL_FUNCS(KG_RESOLVE)
#undef KG_RESOLVE
    return all;
}

// Grows a buffer and never shrinks it. With slack an eighth is added, so 1000 bytes reserve 1125
// and slightly larger frames need no new storage; the floor of 16 keeps an empty input from making
// a zero-sized buffer. Growing discards the old contents, and the early return binds nothing, so a
// caller must bind and fill the buffer itself. The capacity is recorded without looking at GL
// errors; Decode does that afterwards.
void EnsureBuffer(uint32_t& buf, uint64_t& cap, uint64_t size, bool slack) {
    if (buf && cap >= size) return;
    if (!buf) g.glGenBuffers(1, &buf);
    const uint64_t want = slack ? std::max<uint64_t>(16, size + size / 8) : std::max<uint64_t>(size, 16);
    g.glBindBuffer(GL_SHADER_STORAGE_BUFFER, buf);
    g.glBufferData(GL_SHADER_STORAGE_BUFFER, GLsizeiptr(want), nullptr, GL_DYNAMIC_DRAW);
    cap = want;
}

// Uploaded as raw bytes, 16 per tile, so the order and width of the fields are a contract with the
// shaders. The origin holds tileX in the low 16 bits and tileY in the high 16.
struct GpuTile {
    uint32_t coef_base, lut, channels, origin;
};

}  // namespace

// Discards errors left by earlier GL calls, so that the next check sees only what followed. The
// limit of 16 ends the loop when glGetError keeps returning an error, as it can without a working
// context.
void KevoGpuDecoder::DrainErrors() {
    for (int i = 0; i < 16 && g.glGetError() != GL_NO_ERROR; ++i) {
    }
}

// Returns 0 on failure, with the driver's log in message and nothing left allocated. The name
// serves only that message.
uint32_t KevoGpuDecoder::Build(const char* source, const char* name) {
    const GLuint sh = g.glCreateShader(GL_COMPUTE_SHADER);
    g.glShaderSource(sh, 1, &source, nullptr);
    g.glCompileShader(sh);
    GLint ok = 0;
    g.glGetShaderiv(sh, GL_COMPILE_STATUS, &ok);
    char log[2048] = {};
    if (!ok) {
        g.glGetShaderInfoLog(sh, 2047, nullptr, log);
        message = std::string(name) + " did not compile: " + log;
        g.glDeleteShader(sh);
        return 0;
    }
    const GLuint prog = g.glCreateProgram();
    g.glAttachShader(prog, sh);
    g.glLinkProgram(prog);
    // While attached, the shader is only marked for deletion; it goes away together with the
    // program.
    g.glDeleteShader(sh);
    g.glGetProgramiv(prog, GL_LINK_STATUS, &ok);
    if (!ok) {
        g.glGetProgramInfoLog(prog, 2047, nullptr, log);
        message = std::string(name) + " did not link: " + log;
        g.glDeleteProgram(prog);
        return 0;
    }
    return prog;
}

// Starts from a clean slate, so it can be called again to rebuild. On failure ready stays false,
// which makes Decode refuse at once.
bool KevoGpuDecoder::Create() {
    Release();
    message.clear();
    if (!ResolveAll()) {
        message = "OpenGL 4.3 entry points missing";
        return false;
    }
    // Set before the first step that can allocate, so that each later failure can hand its
    // half-built state to Release.
    resolved_ = true;
    DrainErrors();
    GLint major = 0, minor = 0;
    g.glGetIntegerv(GL_MAJOR_VERSION, &major);
    g.glGetIntegerv(GL_MINOR_VERSION, &minor);
    if (major < 4 || (major == 4 && minor < 3)) {
        message = "OpenGL " + std::to_string(major) + "." + std::to_string(minor) + " (4.3 needed)";
        return false;
    }
    gl43 = true;
    GLint v = 0;
    g.glGetIntegerv(GL_MAX_SHADER_STORAGE_BLOCK_SIZE, &v);
    // The limit is read into a signed 32-bit value: a failed query leaves 0 and a very large limit
    // may come out negative. Both fall back to 128 MiB.
    maxStorageBytes = v < 1 ? 134217728 : v;
    v = 0;
    g.glGetIntegerv(GL_MAX_TEXTURE_SIZE, &v);
    maxTextureSize = v < 1 ? 8192 : v;
    // The chain stops at the first program that fails, so message names that one, and Release
    // deletes those built before it without touching message.
    if (!(ht_ = Build(kHtDecodeSource, "HT decode")) || !(wavelet_ = Build(kInverseWaveletSource, "inverse wavelet")) ||
        !(recon_ = Build(kReconstructionSource, "reconstruction")) || !(proxy_ = Build(kProxyTierSource, "proxy tier"))) {
        Release();
        return false;
    }
    const HtVlc& vlc = KevoHtVlcTables();
    if (!vlc.complete) {
        message = "VLC tables incomplete";
        Release();
        return false;
    }
    // Both tables go into one buffer of 32-bit words, the second starting at word 1024. The 2048
    // words are the 8192 bytes uploaded below and counted in BytesInUse.
    std::vector<uint32_t> words(2048);
    for (size_t i = 0; i < 1024; ++i) {
        words[i] = vlc.table0[i];
        words[1024 + i] = vlc.table1[i];
    }
    DrainErrors();
    const uint32_t zeros[4] = {0, 0, 0, 0};
    g.glGenBuffers(1, &vlcBuf_);
    g.glGenBuffers(1, &statusBuf_);
    g.glGenBuffers(1, &statusCopy_);
    if (vlcBuf_) {
        g.glBindBuffer(GL_SHADER_STORAGE_BUFFER, vlcBuf_);
        g.glBufferData(GL_SHADER_STORAGE_BUFFER, 8192, words.data(), GL_DYNAMIC_DRAW);
    }
    if (statusBuf_) {
        g.glBindBuffer(GL_SHADER_STORAGE_BUFFER, statusBuf_);
        g.glBufferData(GL_SHADER_STORAGE_BUFFER, 16, zeros, GL_DYNAMIC_DRAW);
    }
    if (statusCopy_) {
        g.glBindBuffer(GL_COPY_WRITE_BUFFER, statusCopy_);
        g.glBufferData(GL_COPY_WRITE_BUFFER, 16, zeros, GL_DYNAMIC_READ);
    }
    g.glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
    g.glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    // Errors were drained just before the buffers were generated, so one check here covers all
    // three allocations.
    if (!vlcBuf_ || !statusBuf_ || !statusCopy_ || g.glGetError() != GL_NO_ERROR) {
        message = "buffer allocation failed";
        Release();
        return false;
    }
    ready = true;
    lastBrokenSeen = 0;
    return true;
}

// Reuses the target only when the size matches exactly, because storage made by glTexStorage2D
// cannot be resized. On failure the target is left empty, and the caller's 2D texture binding is
// put back either way.
bool KevoGpuDecoder::EnsureTarget(KevoGpuTarget& t, uint32_t width, uint32_t height) {
    if (t.texture && t.width == width && t.height == height) return true;
    if (t.view) g.glDeleteTextures(1, &t.view);
    if (t.texture) g.glDeleteTextures(1, &t.texture);
    // The names were just deleted; clearing them now keeps a failed allocation from leaving dead
    // names in the target.
    t = KevoGpuTarget{};
    DrainErrors();
    GLint bound = 0;
    g.glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    GLuint tex = 0, view = 0;
    g.glGenTextures(1, &tex);
    g.glBindTexture(GL_TEXTURE_2D, tex);
    g.glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA16F, GLsizei(width), GLsizei(height));
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    g.glGenTextures(1, &view);
    // The view shares the texture's memory but reads it as 16-bit integers, so shaders can store
    // half-float bit patterns unconverted while the texture itself is sampled as ordinary floats.
    // Texture views require the immutable storage made above.
    g.glTextureView(view, GL_TEXTURE_2D, tex, GL_RGBA16UI, 0, 1, 0, 1);
    g.glBindTexture(GL_TEXTURE_2D, view);
    // Integer textures cannot be filtered linearly; with a linear filter the view would be
    // incomplete and could not be sampled.
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    g.glBindTexture(GL_TEXTURE_2D, GLuint(bound));
    if (g.glGetError() != GL_NO_ERROR || !tex || !view) {
        if (view) g.glDeleteTextures(1, &view);
        if (tex) g.glDeleteTextures(1, &tex);
        message = "target texture allocation failed";
        return false;
    }
    t.texture = tex;
    t.view = view;
    t.width = width;
    t.height = height;
    return true;
}

// Names and capacities are zeroed together, otherwise EnsureBuffer would trust a capacity whose
// storage is gone.
void KevoGpuDecoder::FreeBuffers() {
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 4; ++k) {
            if (groups_[i][k]) g.glDeleteBuffers(1, &groups_[i][k]);
            groups_[i][k] = 0;
            groupCap_[i][k] = 0;
        }
    if (coefA_) g.glDeleteBuffers(1, &coefA_);
    if (coefB_) g.glDeleteBuffers(1, &coefB_);
    coefA_ = coefB_ = 0;
    coefCap_ = 0;
}

// True means that the work was handed to the GPU, not that it has finished or that the compressed
// data was sound. The unnamed pointer is ignored.
bool KevoGpuDecoder::Decode(const KevoGpuView& v, KevoGpuTarget& out, bool loadAlpha, void*, float scale) {
    if (!ready) return false;
    const uint64_t tileCoefs = uint64_t(v.planes) * v.tile * v.tile;
    const uint64_t coefLimit = std::min<uint64_t>(268435456, uint64_t(maxStorageBytes));
    // Besides oversized frames this turns away zero planes or a zero tile size, so the division
    // for the batch size below has a non-zero divisor and gives at least 1.
    if (v.tileCount < 1 || v.width == 0 || v.height == 0 || v.width > uint32_t(maxTextureSize) ||
        v.height > uint32_t(maxTextureSize) || v.dataBytes >= (1ull << 30) || v.dataBytes > uint64_t(maxStorageBytes) ||
        tileCoefs * 4 < 1 || tileCoefs * 4 > coefLimit) {
        message = "frame refused by Check";
        return false;
    }
    // A scale of 0 or less, or of 1 or more, decodes straight into the caller's target at full
    // size.
    const bool proxy = scale > 0.f && scale < 1.f;
    KevoGpuTarget& full = proxy ? scratch : out;
    if (!EnsureTarget(full, v.width, v.height)) return false;
    // Tiles per pass, limited by what one coefficient buffer may hold. Four planes of 1024 by 1024
    // take 16 MiB per tile, so a 256 MiB limit gives batches of 16; with 256 by 256 tiles the cap
    // of 64 applies.
    const uint64_t batch = std::min<uint64_t>(64, coefLimit / (tileCoefs * 4));
    uint32_t pw = 0, ph = 0;
    if (proxy) {
        pw = std::max<uint32_t>(1, uint32_t(float(v.width) * scale));
        ph = std::max<uint32_t>(1, uint32_t(float(v.height) * scale));
        if (!EnsureTarget(out, pw, ph)) return false;
    }
    DrainErrors();
    // Three sets of input buffers take turns, so an upload does not overwrite data that the GPU
    // may still be reading for the previous two frames.
    const int grp = int(frameCounter % 3);
    ++frameCounter;
    std::vector<GpuTile> gt(v.tileCount);
    // The coefficient base is relative to the batch, since each batch reuses the same buffer: with
    // batches of 64, tile 70 starts at 6 times tileCoefs.
    for (uint64_t j = 0; j < v.tileCount; ++j)
        gt[j] = {uint32_t((j % batch) * tileCoefs), v.tiles[j].lut, v.planes, v.tiles[j].tileX | (v.tiles[j].tileY << 16)};
    // The order here fixes the slots of a buffer group: 0 data, 1 jobs, 2 tiles, 3 lookup tables.
    // The bindings in the loop below rely on it.
    const void* src[4] = {v.data, v.jobs, gt.data(), v.luts};
    const uint64_t sizes[4] = {v.dataBytes, v.jobCount * kJobBytes, gt.size() * sizeof(GpuTile), v.lutCount * kLutBytes};
    for (int k = 0; k < 4; ++k) {
        EnsureBuffer(groups_[grp][k], groupCap_[grp][k], sizes[k], true);
        g.glBindBuffer(GL_SHADER_STORAGE_BUFFER, groups_[grp][k]);
        if (sizes[k]) g.glBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, GLsizeiptr(sizes[k]), src[k]);
    }
    const uint64_t coefBytes = std::min<uint64_t>(batch, v.tileCount) * tileCoefs * 4;
    if (coefCap_ < coefBytes) {
        // Zero capacities force new storage for both buffers. They are always the same size, so
        // coefCap_ describes either one.
        uint64_t capA = 0, capB = 0;
        if (coefA_) g.glDeleteBuffers(1, &coefA_);
        if (coefB_) g.glDeleteBuffers(1, &coefB_);
        coefA_ = coefB_ = 0;
        EnsureBuffer(coefA_, capA, coefBytes, false);
        EnsureBuffer(coefB_, capB, coefBytes, false);
        coefCap_ = coefBytes;
    }
    // Catches failed uploads and allocations alike. All buffers are dropped, because their
    // recorded capacities may not be real, and the next frame starts afresh.
    if (g.glGetError() != GL_NO_ERROR) {
        FreeBuffers();
        DrainErrors();
        message = "allocation failed: out of memory";
        g.glUseProgram(0);
        return false;
    }
    auto loc = [](GLuint prog, const char* n) { return g.glGetUniformLocation(prog, n); };
    for (uint64_t first = 0; first < v.tileCount; first += batch) {
        const uint64_t count = std::min<uint64_t>(batch, v.tileCount - first);
        const KevoGpuTileEntry& t0 = v.tiles[first];
        const KevoGpuTileEntry& tl = v.tiles[first + count - 1];
        const uint32_t jobFirst = t0.firstJob;
        // The batch's jobs are taken as one unbroken range, so tiles must list their jobs in tile
        // order. If the first tile starts at job 10 and the last has 5 jobs from 40, the count is
        // 35.
        const uint32_t jobCount = tl.firstJob + tl.jobCount - jobFirst;
        g.glUseProgram(ht_);
        g.glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, groups_[grp][0]);
        g.glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, groups_[grp][1]);
        g.glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 2, coefA_);
        g.glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 3, vlcBuf_);
        g.glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 4, statusBuf_);
        g.glUniform1ui(loc(ht_, "u_job_first"), jobFirst);
        g.glUniform1ui(loc(ht_, "u_job_count"), jobCount);
        g.glUniform1ui(loc(ht_, "u_first_tile"), uint32_t(first));
        g.glUniform1ui(loc(ht_, "u_tile_coefs"), uint32_t(tileCoefs));
        // Rounded up, so 33 jobs take 2 groups; the exact count is passed as a uniform because the
        // last group may be partly filled.
        if (jobCount) g.glDispatchCompute((jobCount + 31) / 32, 1, 1);
        g.glMemoryBarrier(GL_SHADER_STORAGE_BARRIER_BIT);

        g.glUseProgram(wavelet_);
        g.glUniform1ui(loc(wavelet_, "u_tile"), v.tile);
        g.glUniform1ui(loc(wavelet_, "u_planes"), uint32_t(count * v.planes));
        // Works from the coarsest level to the full tile, as each level builds on the one before:
        // a 256 tile with 5 levels goes through regions 16, 32, 64, 128 and 256.
        for (int level = int(v.levels) - 1; level >= 0; --level) {
            const uint32_t region = v.tile >> level;
            g.glUniform1ui(loc(wavelet_, "u_region"), region);
            // The first pass reads A and writes B, the second reads B and writes A. Each level
            // therefore ends in A, where the next level and the reconstruction look for it.
            for (uint32_t vert = 0; vert < 2; ++vert) {
                g.glUniform1ui(loc(wavelet_, "u_vertical"), vert);
                g.glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, vert ? coefB_ : coefA_);
                g.glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, vert ? coefA_ : coefB_);
                g.glDispatchCompute((region + 63) / 64, (region + 3) / 4, uint32_t(count * v.planes));
                g.glMemoryBarrier(GL_SHADER_STORAGE_BARRIER_BIT);
            }
        }

        g.glUseProgram(recon_);
        g.glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, coefA_);
        g.glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, groups_[grp][2]);
        g.glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 2, groups_[grp][3]);
        g.glBindImageTexture(0, full.view, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_RGBA16UI);
        g.glUniform2ui(loc(recon_, "u_size"), v.width, v.height);
        g.glUniform1ui(loc(recon_, "u_tile"), v.tile);
        g.glUniform1ui(loc(recon_, "u_tile_count"), uint32_t(count));
        g.glUniform1ui(loc(recon_, "u_first_tile"), uint32_t(first));
        g.glUniform1ui(loc(recon_, "u_load_alpha"), loadAlpha ? 1u : 0u);
        g.glDispatchCompute((v.tile + 15) / 16, (v.tile + 15) / 16, uint32_t(count));
        g.glMemoryBarrier(0x2128);
    }
    if (proxy) {
        GLint unit = 0, bound = 0;
        // Texture bindings belong to a unit, so unit 0 is made active before its binding is saved.
        // Restoring goes the other way round: the binding first, then the caller's unit.
        g.glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
        g.glActiveTexture(GL_TEXTURE0);
        g.glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        g.glUseProgram(proxy_);
        g.glBindTexture(GL_TEXTURE_2D, full.view);
        g.glBindImageTexture(0, out.view, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_RGBA16UI);
        g.glUniform2ui(loc(proxy_, "u_src_size"), v.width, v.height);
        g.glUniform2ui(loc(proxy_, "u_dst_size"), pw, ph);
        g.glUniform2f(loc(proxy_, "u_dst_rcp"), 1.f / float(pw), 1.f / float(ph));
        g.glDispatchCompute((pw + 15) / 16, (ph + 15) / 16, 1);
        g.glMemoryBarrier(0x128);
        g.glBindTexture(GL_TEXTURE_2D, GLuint(bound));
        g.glActiveTexture(GLenum(unit));
    }
    g.glUseProgram(0);
    return true;
}

// Waits for the GPU to finish writing the status buffer, so it can stall the caller. Create sets
// the words to zero and Decode does not reset them between frames.
uint32_t KevoGpuDecoder::ReadBrokenCount() {
    if (!statusBuf_) return 0;
    uint32_t words[4] = {};
    // Without this barrier the read below might miss what the shaders wrote.
    g.glMemoryBarrier(GL_BUFFER_UPDATE_BARRIER_BIT);
    g.glBindBuffer(GL_SHADER_STORAGE_BUFFER, statusBuf_);
    g.glGetBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, 16, words);
    g.glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
    return words[0];
}

// An estimate from recorded sizes, slack included. Pixels count 8 bytes, so 1920 by 1080 is
// 16588800, and a view adds nothing because it shares its texture's memory. Only the decoder's own
// two targets are counted, not others passed to Decode.
uint64_t KevoGpuDecoder::BytesInUse() const {
    uint64_t n = 0;
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 4; ++k) n += groupCap_[i][k];
    n += 2 * coefCap_;
    if (vlcBuf_) n += 8192;
    if (statusBuf_) n += 16;
    if (statusCopy_) n += 16;
    n += uint64_t(target.width) * target.height * 8 + uint64_t(scratch.width) * scratch.height * 8;
    return n;
}

// Can be called repeatedly, since each name is zeroed once deleted. It keeps message and the
// queried limits.
void KevoGpuDecoder::Release() {
    if (resolved_) {
        uint32_t* bufs[] = {&vlcBuf_, &statusBuf_, &statusCopy_};
        for (uint32_t* b : bufs) {
            if (*b) g.glDeleteBuffers(1, b);
            *b = 0;
        }
        FreeBuffers();
        for (KevoGpuTarget* t : {&target, &scratch}) {
            if (t->view) g.glDeleteTextures(1, &t->view);
            if (t->texture) g.glDeleteTextures(1, &t->texture);
            *t = KevoGpuTarget{};
        }
        for (uint32_t* p : {&ht_, &wavelet_, &recon_, &proxy_}) {
            if (*p) g.glDeleteProgram(*p);
            *p = 0;
        }
    }
    ready = false;
}

}  // namespace kevo::gpu
