/*
 * Turns compressed tile chunks into a GPU frame and then serialises that frame into one contiguous
 * buffer. Chunk bytes must be in the data section before slots are parsed, because jobs refer to
 * them by position. Parsing adds jobs, tile records and reconstruction tables, which tiles with
 * equal curve parameters share. Sizing and writing both use the same layout calculation, so the
 * frame and path length must not change between those two calls.
 */
#include "kevo/gpu/kevo_gpu_frame.h"

#include <cstring>

namespace kevo::gpu {

// Padding the tail keeps the next start aligned: a 5-byte chunk placed at 0 grows the section to
// 8, so the next call returns 8.
uint32_t KevoGpuPlaceChunk(KevoGpuFrame& f, const uint8_t* chunk, size_t length) {
    const uint32_t at = uint32_t(f.data.size());
    f.data.insert(f.data.end(), chunk, chunk + length);
    f.data.resize((f.data.size() + 3) & ~size_t(3), 0);
    return at;
}

int KevoGpuParseSlots(KevoGpuFrame& f, const std::vector<uint32_t>& position, const std::vector<uint32_t>& length,
                      HtRefusal* refusal) {
    const uint32_t across = (f.width + f.tile - 1) / f.tile;
    for (size_t j = 0; j < position.size(); ++j) {
        // Everything appended to the job list from this index on belongs to slot j, which gives
        // the tile's firstJob and jobCount.
        const size_t before = f.jobs.size();
        HtTileParams params;
        const uint8_t code = KevoHtParseTile(f.data.data() + position[j], length[j], f.tile, f.tile, f.planes,
                                             position[j], 0, f.jobs, params);
        if (code != 0) {
            if (refusal) *refusal = code;
            return 7;
        }
        // The packed header holds a single level count, so the first tile sets it and a differing
        // tile is refused.
        if (j == 0) f.levels = params.levels;
        if (params.levels != f.levels) return 7;
        for (size_t k = before; k < f.jobs.size(); ++k) f.jobs[k].tile = uint32_t(j);
        uint32_t lut = uint32_t(f.luts.size());
        for (size_t i = 0; i < f.luts.size(); ++i) {
            const HtTileParams& q = f.luts[i].params;
            // Only inputs that change the table are compared. The low bit of residualAndLo is
            // dropped, so 6 and 7 both match as lo 3, and hi matters only for version 2.
            if (q.step == params.step && q.epsilon == params.epsilon && q.version == params.version &&
                (q.residualAndLo >> 1) == (params.residualAndLo >> 1) && (params.version != 2 || q.hi == params.hi)) {
                lut = uint32_t(i);
                break;
            }
        }
        if (lut == f.luts.size()) {
            // An index still equal to the table count means no match. Each table takes 262152
            // bytes, so 64 of them stay near 16 MiB.
            if (f.luts.size() >= 64) return 7;
            KevoGpuLutEntry e;
            e.params = params;
            e.lut = std::make_unique<HtReconLut>();
            KevoGpuBuildLut(params, *e.lut);
            f.luts.push_back(std::move(e));
        }
        f.tiles.push_back({uint32_t(j % across), uint32_t(j / across), uint32_t(before),
                           uint32_t(f.jobs.size() - before), lut});
    }
    return 0;
}

namespace {
struct Layout {
    uint64_t jobs, tiles, luts, path, total;
};
// Sections follow each other, each starting on a 16-byte boundary. With 100 data bytes, 2 jobs and
// 1 tile, jobs start at 240, tiles at 304 and tables at 336.
Layout LayoutOf(const KevoGpuFrame& f, size_t pathBytes) {
    Layout l;
    l.jobs = Round16(kPackedHeaderBytes + f.data.size());
    l.tiles = Round16(l.jobs + kJobBytes * f.jobs.size());
    l.luts = Round16(l.tiles + kTileEntryBytes * f.tiles.size());
    l.path = Round16(l.luts + kLutBytes * f.luts.size());
    l.total = Round16(l.path + pathBytes);
    return l;
}
}  // namespace

uint64_t KevoGpuPackedBytes(const KevoGpuFrame& f, size_t pathBytes) { return LayoutOf(f, pathBytes).total; }

void KevoGpuWritePacked(const KevoGpuFrame& f, const KevoGpuPackFields& fields, const std::string& path, uint8_t* dst) {
    const Layout l = LayoutOf(f, path.size());
    // Clears the alignment gaps too, so equal input gives identical bytes.
    std::memset(dst, 0, size_t(l.total));
    KevoGpuPackedHeader h;
    h.width = f.width;
    h.height = f.height;
    h.tile = f.tile;
    h.planes = f.planes;
    h.levels = f.levels;
    h.loadAlpha = fields.loadAlpha ? 1 : 0;
    // Values above 1 and NaN both become 1, since the comparison fails for them.
    h.scale = fields.scale < 1.f ? fields.scale : 1.f;
    h.layer = fields.layer;
    h.dataOffset = kPackedHeaderBytes;
    h.dataBytes = f.data.size();
    h.jobsOffset = l.jobs;
    h.jobCount = f.jobs.size();
    h.tilesOffset = l.tiles;
    h.tileCount = f.tiles.size();
    h.lutsOffset = l.luts;
    h.lutCount = f.luts.size();
    h.pathOffset = l.path;
    h.pathBytes = path.size();
    h.totalBytes = l.total;
    std::memcpy(dst, &h, sizeof h);
    if (!f.data.empty()) std::memcpy(dst + kPackedHeaderBytes, f.data.data(), f.data.size());
    if (!f.jobs.empty()) std::memcpy(dst + l.jobs, f.jobs.data(), kJobBytes * f.jobs.size());
    if (!f.tiles.empty()) std::memcpy(dst + l.tiles, f.tiles.data(), kTileEntryBytes * f.tiles.size());
    // Each table is its own allocation, so they are copied one at a time into a contiguous array
    // indexed by the tile's lut.
    for (size_t i = 0; i < f.luts.size(); ++i) std::memcpy(dst + l.luts + i * kLutBytes, f.luts[i].lut->v, kLutBytes);
    if (!path.empty()) std::memcpy(dst + l.path, path.data(), path.size());
}

}  // namespace kevo::gpu
