/*
 * Plays .kvfx frames through a decoder on the graphics card, with the processor as the fallback.
 * KevoGpuTakesFrame packs a frame's compressed data into ordinary memory, and KevoGpuUploadCurrent
 * or KevoGpuUploadRing later has the card decode it into a texture. KevoGpuRenderTick creates,
 * checks and releases the decoder and must run once per render turn with the GL context current.
 * The two halves meet in the atomics of g_kevo_gpu: packing starts only once `ready` is set, and
 * repeated failures or damaged code-blocks latch the route off.
 */
#include "app/routes/kevo_gpu_route.h"

#define GLFW_INCLUDE_NONE
#include <GL/glcorearb.h>
#include <GLFW/glfw3.h>

#include <chrono>
#include <cstring>

#include "app/core/log.h"
#include "app/routes/kevo_gpu_ring.h"
#include "app/routes/kevo_gpu_twin.h"
#include "export/export_job.h"
#include "kevo/gpu/kevo_gpu_decoder.h"
#include "kevo/gpu/kevo_gpu_prepare.h"
#include "kevo/player/kvfx_decode.h"
#include "kevo/player/kvfx_info.h"
#include "media/clip_media_store.h"
#include "media/decode_speed.h"
#include "media/decode_workers.h"
#include "media/gpu_yuv_playback.h"
#include "media/memory_pool.h"
#include "media/ram_cache.h"
#include "media/still_decode.h"

using nlohmann::json;

KevoGpuPlayback g_kevo_gpu;
// Tells a setting made through SetKevoGpuDecode from the default; the status and the preferences
// line report it.
std::atomic<bool> g_kevo_gpu_chosen{false};

namespace {

// What track A's last upload was: 0 nothing, 1 the card decoded it, 2 the processor did.
std::atomic<int> g_shown_route_a{0};

// Names the values of KevoGpuPlayback::state: 3 means the decoder could not be created, 4 that it
// was latched off after it had worked.
const char* StateWord(int s) {
    switch (s) {
    case 1: return "starting";
    case 2: return "ready";
    case 3: return "unavailable";
    case 4: return "disabled";
    default: return "off";
    }
}

template <class F>
F Gl(const char* name) {
    // Needs a current GL context. Callers keep the result in a function static, so each entry
    // point is looked up once.
    return reinterpret_cast<F>(glfwGetProcAddress(name));
}

// Gives `texture` RGBA16F storage of w x h when it has another size.
void EnsureHalfTexture(unsigned texture, int w, int h, const void* pixels) {
    static auto bind = Gl<PFNGLBINDTEXTUREPROC>("glBindTexture");
    static auto image = Gl<PFNGLTEXIMAGE2DPROC>("glTexImage2D");
    static auto param = Gl<PFNGLTEXPARAMETERIPROC>("glTexParameteri");
    static auto store = Gl<PFNGLPIXELSTOREIPROC>("glPixelStorei");
    static auto getv = Gl<PFNGLGETINTEGERVPROC>("glGetIntegerv");
    static auto bindBuffer = Gl<PFNGLBINDBUFFERPROC>("glBindBuffer");
    // The unpack state is saved and put back because other uploads share it. `texture` itself is
    // left bound to GL_TEXTURE_2D.
    GLint align = 4, unpack = 0;
    getv(GL_UNPACK_ALIGNMENT, &align);
    getv(GL_PIXEL_UNPACK_BUFFER_BINDING, &unpack);
    // With a buffer bound here, glTexImage2D would take `pixels` as an offset into that buffer
    // instead of an address, and null as its start.
    bindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    store(GL_UNPACK_ALIGNMENT, 1);
    bind(GL_TEXTURE_2D, texture);
    // With null pixels the contents are undefined until the caller copies a picture in.
    image(GL_TEXTURE_2D, 0, GL_RGBA16F, w, h, 0, GL_RGBA, GL_HALF_FLOAT, pixels);
    // The default minifying filter expects mipmaps; with only level 0 present the texture would be
    // incomplete, and glCopyImageSubData refuses incomplete textures.
    param(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    param(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    param(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    param(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    store(GL_UNPACK_ALIGNMENT, align);
    bindBuffer(GL_PIXEL_UNPACK_BUFFER, GLuint(unpack));
}

// The same picture from the file, decoded by the processor as the still decoder does it.
bool CpuDecodeInto(const kevo::gpu::KevoGpuPackedHeader& h, const std::string& path, unsigned texture) {
    std::vector<std::uint8_t> px;
    const DecodeResult r = DecodeImage(path, px, int(h.layer), h.scale, 16, h.loadAlpha != 0, false, nullptr);
    // Accepts only half-float pixels of four channels, 8 bytes each: a 1920 x 1080 picture needs
    // at least 16588800 bytes.
    if (!r.ok || r.width <= 0 || r.height <= 0 || r.gl_type != int(GlType::kHalfFloat) ||
        px.size() < size_t(r.width) * size_t(r.height) * 8)
        return false;
    EnsureHalfTexture(texture, r.width, r.height, px.data());
    return true;
}

}  // namespace

std::string KevoGpuPlayback::Reason() const {
    std::lock_guard<std::mutex> lock(reason_mut_);
    return reason_;
}

void KevoGpuPlayback::SetReason(const std::string& r) {
    std::lock_guard<std::mutex> lock(reason_mut_);
    reason_ = r;
}

// Turns the route off after a failure. The decoder is not released here, because callers may still
// be using it; the next KevoGpuRenderTick does that, and also writes the log line and clears the
// ring.
void KevoGpuPlayback::Latch(const std::string& r) {
    SetReason(r);
    latched = true;
    ready.store(false);
    state.store(4);
    logPending.store(true);
    ringClearPending.store(true);
}

// Forgets the outstanding requests and empties the RAM cache, so that frames are decoded again by
// the route now in force instead of being served from the earlier one.
void KevoGpuDropDecodedFrames() {
    {
        // The inner block releases both request locks before the cache's mutex is taken, so this
        // function never holds them together.
        std::lock_guard<std::mutex> a(g_req_mut);
        std::lock_guard<std::mutex> b(g_req_mut_b);
        g_requested_frames.clear();
        g_requested_frames_b.clear();
    }
    RAMCache* cache = g_ram_cache_ptr.load();
    if (!cache) return;
    std::lock_guard<std::mutex> lock(cache->mutex());
    cache->erase_entries_locked([](const FrameID&, const SharedFrame&) { return true; });
    cache->drop_waiting_locked(0);
    cache->drop_waiting_locked(1);
}

void SetKevoGpuDecode(bool on) {
    // Set before the early return, so choosing the value already in force still counts as the
    // user's choice.
    g_kevo_gpu_chosen.store(true);
    if (on == g_kevo_gpu.enabled.load()) return;
    g_kevo_gpu.enabled.store(on);
    // Stops new frames from being packed at once. Releasing the decoder, or building it when
    // switched on, is left to KevoGpuRenderTick.
    if (!on) g_kevo_gpu.ready.store(false);
    LogMsg(std::string("[KEVO GPU] GPU decode for KEVO (beta) turned ") + (on ? "on" : "off"));
    KevoGpuDropDecodedFrames();
}

const char* KevoGpuShownRoute() {
    // With the route off, a value of 1 can be left over from before the switch, so anything but 0
    // reads as the processor.
    if (!g_kevo_gpu.enabled.load()) return g_shown_route_a.load() == 0 ? "none" : "cpu";
    const int r = g_shown_route_a.load();
    return r == 1 ? "gpu" : r == 2 ? "cpu" : "none";
}

std::string KevoGpuPrefsLine() {
    KevoGpuPlayback& p = g_kevo_gpu;
    if (!p.enabled.load())
        return gpu_yuv::OffLine(g_kevo_gpu_chosen.load(), "still being measured on more graphics cards",
                                "the processor decodes .kvfx frames.");
    const int s = p.state.load();
    if (s == 3) return "Unavailable on this graphics card: " + p.Reason();
    if (s == 4) return "Off until the next start: " + p.Reason();
    if (s == 2) {
        const std::string route = KevoGpuShownRoute();
        if (route == "gpu") return "On: the graphics card decoded the picture on screen.";
        if (route == "cpu")
            return "On, but the processor decoded the picture on screen (the first frame of a clip, track B, a data "
                   "pass, a P-frame or a precision other than half stay on the processor).";
        return "On: ready; no .kvfx picture on screen.";
    }
    return "Starting...";
}

json KevoGpuStatusJson() {
    KevoGpuPlayback& p = g_kevo_gpu;
    json b = json::object();
    b["enabled"] = p.enabled.load();
    b["setting"] = g_kevo_gpu_chosen.load() ? "user" : "default";
    b["summary"] = KevoGpuPrefsLine();
    b["state"] = StateWord(p.state.load());
    const std::string reason = p.Reason();
    if (!reason.empty()) b["reason"] = reason;
    b["decoder_allocated"] = static_cast<bool>(p.decoder);
    b["frames_gpu"] = p.frames_gpu.load();
    b["fallbacks"] = p.fallbacks.load();
    b["frames_prepared"] = p.frames_prepared.load();
    b["failed_codeblocks"] = p.failed_codeblocks.load();
    b["ring_copies"] = p.ring_copies.load();
    b["ring_frames"] = KevoGpuRingFrames();
    b["cpu_twins"] = g_kevo_gpu_twins_made.load();
    b["vram_bytes"] = p.vram_bytes.load();
    b["clip"] = KevoGpuShownRoute();
    return b;
}

// Moves the route on by at most one step per turn: release a latched decoder, check its error
// count, create it, or tear it down once switched off.
void KevoGpuRenderTick() {
    KevoGpuPlayback& p = g_kevo_gpu;
    // Uses the state from before this turn's changes, so a decoder created below reaches the ring
    // on the next turn.
    KevoGpuRingTurn(p.ready.load() && p.state.load() == 2);
    const bool on = p.enabled.load();
    // With the setting off, nothing more is done once the decoder is gone and no log line or ring
    // clearing is waiting.
    if (!on && !p.decoder && !p.logPending.load() && !p.ringClearPending.load()) return;
    if (on) {
        if (p.decoder && p.latched) {
            p.decoder->Release();
            p.decoder.reset();
            p.vram_bytes.store(0);
            p.statusCheckDue = false;
        } else if (p.decoder && p.state.load() == 2 && p.statusCheckDue) {
            // A damaged code-block means the card decodes wrongly: the processor takes over for good.
            p.statusCheckDue = false;
            const uint32_t broken = p.decoder->ReadBrokenCount();
            // The counter is cumulative: if 2 were seen before and it now reads 5, 3 are added to
            // the total and the message says 5.
            if (broken != p.decoder->lastBrokenSeen) {
                p.failed_codeblocks.fetch_add(broken - p.decoder->lastBrokenSeen);
                p.decoder->lastBrokenSeen = broken;
                p.Latch("the graphics card reported " + std::to_string(broken) + " damaged code-blocks");
            }
        } else if (!p.decoder && p.latched) {
            // `latched` outlives switching the setting off and on, so the state returns to 4 and
            // no new decoder is built.
            p.state.store(4);
        } else if (!p.decoder) {
            p.state.store(1);
            p.decoder = std::make_unique<kevo::gpu::KevoGpuDecoder>();
            if (p.decoder->Create()) {
                // KevoGpuTakesFrame reads these limits instead of the decoder, so they are stored
                // before `ready` is set. Later creations keep the first values.
                if (p.maxBufferBytes.load() == 0) {
                    p.maxBufferBytes.store(uint64_t(p.decoder->maxStorageBytes));
                    p.maxTextureSide.store(uint32_t(p.decoder->maxTextureSize));
                    // A tile is capped at 256 MiB even where the card allows larger storage
                    // buffers.
                    p.maxTileBytes.store(std::min<uint64_t>(268435456, uint64_t(p.decoder->maxStorageBytes)));
                }
                p.SetReason("");
                p.state.store(2);
                p.ready.store(true);
                // Frames decoded while the decoder was being built went to the processor.
                KevoGpuDropDecodedFrames();
            } else {
                p.SetReason(p.decoder->message.empty() ? "OpenGL 4.3 compute not available" : p.decoder->message);
                // The released decoder object is kept on purpose: while it exists the creation
                // branch is not entered, so a card without support is not tried again every turn.
                // Switching the setting off and on allows another try.
                p.decoder->Release();
                p.state.store(3);
                p.logPending.store(true);
            }
        }
    } else if (p.decoder) {
        // `ready` goes down before the decoder is destroyed, so packing stops first.
        p.ready.store(false);
        p.decoder->Release();
        p.decoder.reset();
        p.vram_bytes.store(0);
        p.state.store(0);
        p.statusCheckDue = false;
    }
    // The exchange takes the request and clears it in one step, so each failure is logged once.
    // Dropping the cached frames then gets rid of packed ones that need the card.
    if (p.logPending.exchange(false)) {
        LogMsg("[KEVO GPU] " + p.Reason());
        KevoGpuDropDecodedFrames();
    }
    // The ring may hold pictures of a card that was found to decode wrongly.
    if (p.ringClearPending.exchange(false)) KevoGpuRingClear();
}

// Packs one frame for the card, or returns false to leave it to the processor. `frame` and
// `decoded` are written only after the last refusal, so a false result leaves them untouched.
bool KevoGpuTakesFrame(const std::string& path, const std::string& clip, bool track_b, int layer, float scale,
                       int depth, bool load_alpha, FrameData& frame, SequenceFrameDecode& decoded, MemoryPool* pool) {
    KevoGpuPlayback& p = g_kevo_gpu;
    if (!p.ready.load() || !IsKvfxPath(path)) return false;
    ClipMediaMeta facts;
    // The first decode of a clip records its facts; until then the processor decodes it.
    if (!g_clip_media_store.TryRestore(clip, facts)) return false;
    if (track_b || depth != 16 || g_kvfx_bc6h_vram_pref) return false;
    const auto start = std::chrono::steady_clock::now();
    kevo::gpu::KevoGpuFrame f;
    const int code = kevo::gpu::KevoGpuPrepareFrame(path, layer, {}, f, nullptr,
                                                    [](const kevo::KevoReader& r) { return KvfxVisibleAovIndices(r); });
    if (code != 0) return false;
    // A scale of 0 or less, or of 1 or more, means full size. Below that only reductions to half
    // or smaller are taken, with a little slack for rounding: 0.5 passes, 0.75 is refused.
    if (scale <= 0.f || scale >= 1.f) {
        scale = 1.f;
    } else if (scale - 0.0001f > 0.5f) {
        return false;
    }
    if (f.tiles.empty() || f.width == 0 || f.height == 0) return false;
    // The data must fit the card's storage buffer and also stay below 1 GiB.
    if (f.data.size() > std::min<uint64_t>(p.maxBufferBytes.load(), 0x3FFFFFFF)) return false;
    if (std::max(f.width, f.height) > p.maxTextureSide.load()) return false;
    // The cast comes first so the product is formed in 64 bits. Four planes of 256 x 256 tiles
    // take 4 * 256 * 256 * 4 = 1048576 bytes.
    const uint64_t tileBytes = uint64_t(f.planes) * f.tile * f.tile * 4;
    if (tileBytes < 1 || tileBytes > p.maxTileBytes.load()) return false;
    const uint64_t total = kevo::gpu::KevoGpuPackedBytes(f, path.size());
    SharedPixels buf;
    try {
        buf = pool ? pool->acquire(total) : std::make_shared<PixelBuffer>(size_t(total));
    } catch (const std::bad_alloc&) {
        return false;
    }
    buf->resize(size_t(total));
    // The packed layout is written only to memory aligned to 16 bytes; any other buffer goes back
    // to the pool and the processor decodes the frame.
    if ((reinterpret_cast<uintptr_t>(buf->data()) & 15) != 0) {
        if (pool) pool->release(buf);
        return false;
    }
    // A negative layer is stored as 0.
    kevo::gpu::KevoGpuWritePacked(f, {load_alpha ? 1u : 0u, scale, uint32_t(layer < 0 ? 0 : layer)}, path, buf->data());
    int w = int(f.width), h = int(f.height);
    if (scale < 1.f) {
        // Cuts the fraction off and keeps at least 1: a width of 1001 at scale 0.5 gives 500.
        // UploadInto repeats this sum and refuses a texture of another size, so the two must stay
        // alike.
        w = std::max(1, int(float(f.width) * scale));
        h = std::max(1, int(float(f.height) * scale));
    }
    const auto end = std::chrono::steady_clock::now();
    frame.width = w;
    frame.height = h;
    frame.gl_type = GlType::kHalfFloat;
    frame.gpu_tag = GpuTag::kKevoGpu;
    // From here `pixels` holds packed data, not a picture: width and height describe the decoded
    // result, while byte_count is the packed size. gpu_tag is what tells such a frame apart.
    frame.pixels = std::move(buf);
    frame.byte_count = total;
    frame.has_alpha = true;
    frame.decode_ms = std::chrono::duration<float, std::milli>(end - start).count();
    RecordLiveDecode(clip, scale, start, end);
    decoded.ok = true;
    decoded.width = w;
    decoded.height = h;
    decoded.gl_type = GlType::kHalfFloat;
    decoded.byte_count = total;
    // These facts come from the clip's stored record, since nothing has been decoded yet.
    decoded.has_alpha = facts.has_alpha;
    decoded.high_bit_depth = facts.is_high_bit_depth;
    decoded.layer_names = facts.layers;
    decoded.metadata.assign(facts.metadata.begin(), facts.metadata.end());
    p.frames_prepared.fetch_add(1);
    return true;
}

namespace {

// Clears errors left by earlier GL calls, so that GlClean afterwards speaks only for the calls in
// between. The limit of 16 keeps a context that goes on reporting errors from hanging the loop.
void DrainGlErrors() {
    static auto err = Gl<PFNGLGETERRORPROC>("glGetError");
    for (int i = 0; i < 16 && err() != GL_NO_ERROR; ++i) {
    }
}

bool GlClean() {
    static auto err = Gl<PFNGLGETERRORPROC>("glGetError");
    return err() == GL_NO_ERROR;
}

void CopyTexture(unsigned from, unsigned to, int w, int h) {
    static auto copy = Gl<PFNGLCOPYIMAGESUBDATAPROC>("glCopyImageSubData");
    // Copies texels without scaling or conversion, so the target must already have storage of a
    // compatible format and at least w x h; callers run EnsureHalfTexture first.
    copy(from, GL_TEXTURE_2D, 0, 0, 0, 0, to, GL_TEXTURE_2D, 0, 0, 0, 0, GLsizei(w), GLsizei(h), 1);
}

// The card's decode of a packed frame into `texture` (w x h, RGBA half); both the ring and the
// on-screen upload go through here, so failures count the same way.
bool UploadInto(const std::uint8_t* bytes, std::uint64_t count, unsigned texture, int w, int h) {
    KevoGpuPlayback& p = g_kevo_gpu;
    kevo::gpu::KevoGpuDecoder* d = p.decoder.get();
    if (!d || !d->ready || d->broken || p.state.load() != 2 || !p.ready.load()) return false;
    kevo::gpu::KevoGpuView view;
    kevo::gpu::KevoGpuPackedHeader hd;
    // Data that does not unpack is no fault of the card, so it sets the reason but does not count
    // towards the three failures.
    if (!kevo::gpu::KevoGpuUnpack(bytes, size_t(count), view, hd, nullptr)) {
        p.SetReason("a packed frame did not read back");
        return false;
    }
    int ow = int(hd.width), oh = int(hd.height);
    if (hd.scale > 0.f && hd.scale < 1.f) {
        ow = std::max(1, int(float(hd.width) * hd.scale));
        oh = std::max(1, int(float(hd.height) * hd.scale));
    }
    bool ok = false;
    // A wrong texture size is treated as a failed decode and counts towards the latch.
    if (ow != w || oh != h) {
        d->message = "texture size differs from the decoded frame";
    } else if (d->Decode(view, d->target, hd.loadAlpha != 0, nullptr, hd.scale)) {
        // Must come before the copy, or an old error would make a good frame look failed.
        DrainGlErrors();
        EnsureHalfTexture(texture, w, h, nullptr);
        CopyTexture(d->target.texture, texture, w, h);
        ok = GlClean();
        if (!ok) d->message = "the decoded frame could not be copied into its texture";
    }
    p.vram_bytes.store(d->BytesInUse());
    if (ok) {
        // One good frame starts the count again, so only failures in a row add up.
        d->failures = 0;
        p.frames_gpu.fetch_add(1);
        // Asks the next KevoGpuRenderTick to read the damaged code-block count, so the upload
        // itself does not read it.
        p.statusCheckDue = true;
        return true;
    }
    p.SetReason(d->message);
    // The first and second failures only return false; the third makes the count 3 and latches the
    // route off.
    if (++d->failures > 2) {
        d->broken = true;
        p.Latch("three GPU decode failures in a row (" + d->message + "): the CPU decodes from now on");
    }
    return false;
}

}  // namespace

bool KevoGpuUploadRing(const std::uint8_t* packed, std::uint64_t count, unsigned texture, int w, int h) {
    if (!packed || w <= 0 || h <= 0) return false;
    KevoGpuPlayback& p = g_kevo_gpu;
    const bool ok = UploadInto(packed, count, texture, w, h);
    // Only when the route itself has gone down; a single failed frame is not logged.
    if (!ok && !p.ready.load()) p.logPending.store(true);
    return ok;
}

// Puts a packed frame on screen from the first source that works: the ring's texture, a decode by
// the card, or a decode by the processor from the file named in the packed data.
bool KevoGpuUploadCurrent(const FrameData& f, unsigned texture, int track) {
    if (f.gpu_tag != GpuTag::kKevoGpu || !f.pixels || f.pixels->size() < f.byte_count) return false;
    KevoGpuPlayback& p = g_kevo_gpu;
    kevo::gpu::KevoGpuView view;
    kevo::gpu::KevoGpuPackedHeader h;
    std::string path;
    // When unpacking fails, the file path is still read through the header if it lies within the
    // data, so the processor can decode the picture.
    if (!kevo::gpu::KevoGpuUnpack(f.pixels->data(), size_t(f.byte_count), view, h, &path)) {
        path.clear();
        if (h.pathOffset + h.pathBytes <= f.byte_count && h.pathBytes > 0)
            path.assign(reinterpret_cast<const char*>(f.pixels->data() + h.pathOffset), size_t(h.pathBytes));
    }
    kevo::gpu::KevoGpuDecoder* d = p.decoder.get();
    // The cheapest source first: the ring's texture of this frame, already decoded by the card.
    if (texture != 0 && d && d->ready && !d->broken && p.state.load() == 2) {
        if (const unsigned ring = KevoGpuRingTextureOf(f)) {
            DrainGlErrors();
            EnsureHalfTexture(texture, f.width, f.height, nullptr);
            CopyTexture(ring, texture, f.width, f.height);
            // If the copy fails, control falls through to a fresh decode, which gives the texture
            // its storage again.
            if (GlClean()) {
                p.ring_copies.fetch_add(1);
                if (track == 0) g_shown_route_a.store(1);
                return true;
            }
        }
    }
    if (UploadInto(f.pixels->data(), f.byte_count, texture, f.width, f.height)) {
        if (track == 0) g_shown_route_a.store(1);
        return true;
    }
    // Counted before the processor tries, so the number includes frames that it could not decode
    // either.
    p.fallbacks.fetch_add(1);
    if (!p.ready.load()) p.logPending.store(true);
    if (path.empty() || !CpuDecodeInto(h, path, texture)) return false;
    // Only track A is recorded, since KevoGpuShownRoute reports on its picture alone.
    if (track == 0) g_shown_route_a.store(2);
    return true;
}

// Marks track A's picture as the processor's, so a 1 left by an earlier packed frame does not
// linger in the status.
void KevoGpuNoteOtherFrameShown(int track) {
    if (track == 0) g_shown_route_a.store(2);
}
