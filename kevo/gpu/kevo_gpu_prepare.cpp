/*
 * Loads one layer of a container from disk and prepares it for packing. It picks the layer,
 * rejects formats and geometry the route does not handle, and maps each level-0 chunk to its
 * raster tile slot. Chunks are then read in file order but parsed in raster order, with the
 * position and length arrays linking the two.
 */
#include "kevo/gpu/kevo_gpu_prepare.h"

#include <algorithm>
#include <fstream>
#include <numeric>

#include "kevo/kevo_reader.h"

namespace kevo::gpu {

// The frame is built locally and moved to out only at the end, so a failure leaves out unchanged.
// With result 7, refusal is written only if the tile parser gave a code, not for mismatched levels
// or too many tables.
int KevoGpuPrepareFrame(const std::string& path, int index, const std::vector<uint32_t>& givenVisible,
                        KevoGpuFrame& out, HtRefusal* refusal, const VisibleLayers& visibleOf) {
    KevoReader reader;
    if (reader.open(path) != Success) return 1;
    if (reader.aovs.empty()) return 2;
    std::vector<uint32_t> visible = givenVisible;
    if (visible.empty() && visibleOf) visible = visibleOf(reader);
    size_t chosen = 0;
    if (visible.empty()) {
        if (index >= 0 && size_t(index) < reader.aovs.size()) chosen = size_t(index);
    } else {
        // The index counts within the visible list: with {4, 2}, index 1 picks layer 2. An index
        // outside the list falls back to its first entry, and an entry beyond the layers falls
        // back to layer 0.
        const uint32_t entry = (index >= 0 && size_t(index) < visible.size()) ? visible[size_t(index)] : visible[0];
        chosen = entry < reader.aovs.size() ? entry : 0;
    }
    const KevoAovDescriptor& aov = reader.aovs[chosen];
    if (aov.semantic != Color || aov.dataType != Half) return 3;
    if (reader.isTemporalResidual(aov.id)) return 5;
    const uint32_t tile = reader.tileWidth;
    if (tile < 64 || tile > 1024 || reader.tileHeight != tile || (aov.channels != 3 && aov.channels != 4) ||
        reader.width < 1 || reader.width > 65536 || reader.height < 1 || reader.height > 65536)
        return 6;
    const uint32_t across = (reader.width + tile - 1) / tile, down = (reader.height + tile - 1) / tile;
    // A slot left at -1 has no chunk, which the sizing loop below refuses.
    std::vector<int64_t> slot(size_t(across) * down, -1);
    for (size_t i = 0; i < reader.chunks.size(); ++i) {
        const KevoChunkRecord& c = reader.chunks[i];
        if (c.aovId != aov.id || c.mip != 0) continue;
        if (c.codec != Htj2k) return 4;
        if (c.flags != 0) return 5;
        if (c.tileX >= across || c.tileY >= down) return 6;
        slot[size_t(c.tileY) * across + c.tileX] = int64_t(i);
    }
    uint64_t dataBytes = 0;
    for (int64_t s : slot) {
        if (s < 0) return 6;
        dataBytes += (uint64_t(reader.chunks[size_t(s)].compressedSize) + 3) & ~uint64_t(3);
    }
    // This cap also lets every chunk position fit in 32 bits.
    if (dataBytes > 0x3FFFFFFF) return 9;
    KevoGpuFrame f;
    f.width = reader.width;
    f.height = reader.height;
    f.tile = tile;
    f.planes = aov.channels;
    f.mipCount = reader.mipCount;
    f.reduces = reader.reducesFromCodestream(aov.id);
    f.layer = std::string(aov.nameView());
    f.data.assign(size_t(dataBytes), 0);
    std::vector<size_t> order(slot.size());
    std::iota(order.begin(), order.end(), size_t(0));
    // Sorting slots by file offset keeps the seeks moving forward.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return reader.chunks[size_t(slot[a])].offset < reader.chunks[size_t(slot[b])].offset;
    });
    std::ifstream in(path, std::ios::binary);
    if (!in) return 8;
    std::vector<uint32_t> position(slot.size()), length(slot.size());
    uint64_t at = 0;
    for (size_t j : order) {
        const KevoChunkRecord& c = reader.chunks[size_t(slot[j])];
        in.seekg(std::streamoff(c.offset));
        in.read(reinterpret_cast<char*>(f.data.data() + at), std::streamsize(c.compressedSize));
        if (!in || uint64_t(in.gcount()) != c.compressedSize) return 8;
        position[j] = uint32_t(at);
        length[j] = c.compressedSize;
        // Must round exactly as the sizing loop did, or reads could run past the buffer. A 5-byte
        // chunk advances by 8 and leaves 3 zero bytes.
        at += (uint64_t(c.compressedSize) + 3) & ~uint64_t(3);
    }
    if (KevoGpuParseSlots(f, position, length, refusal) != 0) return 7;
    // Matches the job limit that KevoGpuUnpack enforces.
    if (f.jobs.size() > 16777215) return 9;
    out = std::move(f);
    return 0;
}

}  // namespace kevo::gpu
