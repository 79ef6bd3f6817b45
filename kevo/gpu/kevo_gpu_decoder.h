// Decodes a GPU-packed kevo frame into an RGBA half-float texture with four compute programs.
// UI thread only: it needs the current GL 4.3 context.
#pragma once

#include <cstdint>
#include <string>

#include "kevo/gpu/kevo_gpu_packed.h"

namespace kevo::gpu {

struct KevoGpuTarget {
    uint32_t texture = 0;
    uint32_t view = 0;  // RGBA16UI view of the same storage
    uint32_t width = 0, height = 0;
};

class KevoGpuDecoder {
public:
    KevoGpuDecoder() = default;
    ~KevoGpuDecoder() { Release(); }
    KevoGpuDecoder(const KevoGpuDecoder&) = delete;
    KevoGpuDecoder& operator=(const KevoGpuDecoder&) = delete;

    // Resolves the entry points, builds the programs and the fixed buffers; sets `ready` or `message`.
    bool Create();
    bool Decode(const KevoGpuView& view, KevoGpuTarget& target, bool loadAlpha, void* timings, float scale);
    bool EnsureTarget(KevoGpuTarget& t, uint32_t width, uint32_t height);
    void Release();
    uint64_t BytesInUse() const;
    // Status word 0 read back now (waits for the GPU: tests and the engine's fenced read only).
    uint32_t ReadBrokenCount();

    bool ready = false;
    bool broken = false;
    int failures = 0;
    std::string message;
    bool gl43 = false;
    int64_t maxStorageBytes = 134217728;
    int32_t maxTextureSize = 8192;
    KevoGpuTarget target;
    KevoGpuTarget scratch;
    uint64_t frameCounter = 0;
    uint32_t lastBrokenSeen = 0;

private:
    uint32_t Build(const char* source, const char* name);
    void DrainErrors();
    void FreeBuffers();

    bool resolved_ = false;
    uint32_t ht_ = 0, wavelet_ = 0, recon_ = 0, proxy_ = 0;
    uint32_t vlcBuf_ = 0, statusBuf_ = 0, statusCopy_ = 0;
    uint32_t coefA_ = 0, coefB_ = 0;
    uint64_t coefCap_ = 0;
    uint32_t groups_[3][4] = {};
    uint64_t groupCap_[3][4] = {};
};

}  // namespace kevo::gpu
