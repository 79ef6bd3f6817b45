/*
 * Builds the reconstruction tables the shader looks up, and opens a packed buffer as a typed view.
 * The tables map a coefficient magnitude to a luma value and a chroma scale, so the shader
 * evaluates no curve itself. Unpacking checks the header first, then every tile and job record,
 * and fills the view only after all checks pass. The view points into the caller's buffer, which
 * must outlive it.
 */
#include "kevo/gpu/kevo_gpu_packed.h"

#include <cmath>
#include <cstring>

namespace kevo::gpu {

void KevoGpuBuildLut(const HtTileParams& p, HtReconLut& lut) {
    const float eps = p.epsilon;
    const uint8_t lo = uint8_t(p.residualAndLo >> 1), hi = p.hi;
    // Requiring lo < hi with a positive epsilon makes W1 exceed W0, so the division for V below
    // has a nonzero divisor.
    const bool active = p.version == 2 && eps > 0.002f && lo < hi;
    // The curve's constants, as the processor's reconstruction computes them.
    const double e = double(eps), e0 = double(0.002f);
    const double W0 = double(lo) * e / 256.0, W1 = double(hi) * e / 256.0;
    const double V = active ? (e - e0) / (W1 - W0) : 0.0, V1 = V + 1.0, C = e0 - V * W0;
    const double Z = active ? std::log2(W0 / e0 + 1.0) : 0.0;
    const double I = active ? Z + std::log2((W1 + e) / (W0 + e0)) / V1 : 0.0;
    // The index is a magnitude; the shader clamps coefficients to 32767 and restores the sign
    // after the lookup.
    for (size_t j = 0; j < kLutEntries; ++j) {
        const float b = float(j) * p.step;
        float y, d;
        if (!active) {
            // Single-epsilon curve: with eps 0.01 and b 1, y is 0.01 and the chroma scale d is
            // 0.02.
            const float r = (std::exp2(b) - 1.f) * eps;
            y = r > 0 ? r : 0.f;
            d = float(double(eps) + double(y));
        } else {
            const double x = b;
            double r;
            if (x <= Z)
                r = (std::exp2(x) - 1.0) * e0;
            else if (x <= I)
                r = (std::exp2((x - Z) * V1) * (W0 + e0) - C) / V1;
            else
                r = std::exp2(x - I) * (e + W1) - e;
            y = r > 0 ? float(r) : 0.f;
            // The local epsilon ramps linearly from e0 at W0 to e at W1, and d is that epsilon
            // plus y.
            double le;
            if (y <= W0)
                le = e0;
            else if (y <= W1)
                le = (double(y) - W0) * V + e0;
            else
                le = e;
            d = float(le + double(y));
        }
        lut.v[j] = y;
        lut.v[kLutEntries + j] = d;
    }
    // Chroma uses half the luma step and alpha an eighth: a step of 0.08 stores 0.04 and 0.01.
    lut.v[2 * kLutEntries] = p.step * 0.5f;
    lut.v[2 * kLutEntries + 1] = p.step * 0.125f;
}

// On failure the view and path are untouched, but the header may already be overwritten.
bool KevoGpuUnpack(const uint8_t* bytes, size_t length, KevoGpuView& view, KevoGpuPackedHeader& h,
                   std::string* path) {
    if (!bytes || length < kPackedHeaderBytes) return false;
    std::memcpy(&h, bytes, kPackedHeaderBytes);
    if (std::memcmp(bytes, "KVG1", 4) != 0) return false;
    if (h.totalBytes > length || (reinterpret_cast<uintptr_t>(bytes) & 15) != 0) return false;
    const uint64_t T = h.totalBytes;
    // Checking the offset against T first keeps T minus offset from wrapping. Counts are then
    // compared by division, because multiplying a huge count could overflow: 64 bytes left admit
    // at most 2 jobs.
    auto sectionOk = [T](uint64_t off) { return (off & 15) == 0 && off <= T; };
    if (!sectionOk(h.dataOffset) || h.dataBytes > T - h.dataOffset) return false;
    if (!sectionOk(h.jobsOffset) || h.jobCount > (T - h.jobsOffset) / kJobBytes) return false;
    if (!sectionOk(h.tilesOffset) || h.tileCount > (T - h.tilesOffset) / kTileEntryBytes) return false;
    if (!sectionOk(h.lutsOffset) || h.lutCount > (T - h.lutsOffset) / kLutBytes) return false;
    if (!sectionOk(h.pathOffset) || h.pathBytes > T - h.pathOffset) return false;
    // The negated scale test also rejects NaN.
    if ((h.planes != 3 && h.planes != 4) || h.tile < 64 || h.tile > 1024 || h.width < 1 || h.width > 65536 ||
        h.height < 1 || h.height > 65536 || h.jobCount >= 16777216 || h.lutCount < 1 || h.tileCount < 1 ||
        h.levels < 1 || h.levels > 16 || !(h.scale > 0.f && h.scale <= 1.f))
        return false;
    // Partial edge tiles count as whole ones: 1920 by 1080 with tile 256 needs 8 by 5, so 40
    // records.
    const uint64_t across = (uint64_t(h.width) + h.tile - 1) / h.tile, down = (uint64_t(h.height) + h.tile - 1) / h.tile;
    if (h.tileCount != across * down) return false;
    // Records may sit at any 16-byte boundary; copy each before reading it.
    for (uint64_t i = 0; i < h.tileCount; ++i) {
        KevoGpuTileEntry t;
        std::memcpy(&t, bytes + h.tilesOffset + i * kTileEntryBytes, sizeof t);
        // The sum is widened to 64 bits so that a large firstJob cannot wrap back into range.
        if (uint64_t(t.firstJob) + t.jobCount > h.jobCount || t.lut >= h.lutCount || t.tileX >= across ||
            t.tileY >= down)
            return false;
    }
    for (uint64_t i = 0; i < h.jobCount; ++i) {
        HtCodeblockJob j;
        std::memcpy(&j, bytes + h.jobsOffset + i * kJobBytes, sizeof j);
        // Job offsets are relative to the data section, not to the start of the buffer.
        if (uint64_t(j.data_offset) + j.length > h.dataBytes || j.tile >= h.tileCount) return false;
    }
    view.width = h.width;
    view.height = h.height;
    view.tile = h.tile;
    view.planes = h.planes;
    view.levels = h.levels;
    view.data = bytes + h.dataOffset;
    view.dataBytes = h.dataBytes;
    view.jobs = reinterpret_cast<const HtCodeblockJob*>(bytes + h.jobsOffset);
    view.jobCount = h.jobCount;
    view.tiles = reinterpret_cast<const KevoGpuTileEntry*>(bytes + h.tilesOffset);
    view.tileCount = h.tileCount;
    view.luts = reinterpret_cast<const HtReconLut*>(bytes + h.lutsOffset);
    view.lutCount = h.lutCount;
    if (path) path->assign(reinterpret_cast<const char*>(bytes + h.pathOffset), size_t(h.pathBytes));
    return true;
}

}  // namespace kevo::gpu
