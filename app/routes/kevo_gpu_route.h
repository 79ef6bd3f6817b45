// The GPU decode route of .kvfx HTJ2K frames: the user's switch, the engine turned once per loop on
// the UI thread, the decode threads' packing and the on-screen upload with its processor fallback.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "media/frame_data.h"

class MemoryPool;
struct SequenceFrameDecode;
namespace kevo::gpu {
class KevoGpuDecoder;
}

struct KevoGpuPlayback {
    std::atomic<bool> enabled{false};
    std::atomic<bool> ready{false};
    std::atomic<bool> logPending{false};
    std::atomic<bool> ringClearPending{false};
    std::atomic<int> state{0};  // 0 off, 1 starting, 2 ready, 3 unavailable, 4 disabled
    std::atomic<std::uint64_t> frames_gpu{0}, fallbacks{0}, frames_prepared{0}, failed_codeblocks{0},
        ring_copies{0}, vram_bytes{0};
    std::atomic<std::uint64_t> maxBufferBytes{0}, maxTileBytes{0};
    std::atomic<std::uint32_t> maxTextureSide{0};
    std::unique_ptr<kevo::gpu::KevoGpuDecoder> decoder;  // UI thread only
    bool statusCheckDue = false;
    bool latched = false;

    std::string Reason() const;
    void SetReason(const std::string& r);
    // Off until the next start; the reason is logged by the next turn.
    void Latch(const std::string& r);

private:
    mutable std::mutex reason_mut_;
    std::string reason_;
};

extern KevoGpuPlayback g_kevo_gpu;
extern std::atomic<bool> g_kevo_gpu_chosen;

void SetKevoGpuDecode(bool on);
const char* KevoGpuShownRoute();
std::string KevoGpuPrefsLine();
nlohmann::json KevoGpuStatusJson();
void KevoGpuRenderTick();
void KevoGpuDropDecodedFrames();

// Decode-thread side: packs a .kvfx frame for the card; false leaves it to the processor.
bool KevoGpuTakesFrame(const std::string& path, const std::string& clip, bool track_b, int layer, float scale,
                       int depth, bool load_alpha, FrameData& frame, SequenceFrameDecode& decoded, MemoryPool* pool);

// UI thread: puts a "KVG1" frame into `texture` (RGBA half), on the card or, failing that, on the
// processor from the file. False only when neither could.
bool KevoGpuUploadCurrent(const FrameData& f, unsigned texture, int track);
// UI thread, VRAM ring: decodes the packed bytes of a w x h frame on the card into the bound
// `texture`, giving it storage first. False leaves no picture (the ring keeps no entry).
bool KevoGpuUploadRing(const std::uint8_t* packed, std::uint64_t count, unsigned texture, int w, int h);
// A frame of another kind went on screen on the track (0 A, 1 B).
void KevoGpuNoteOtherFrameShown(int track);
