#include "kevo/player/kvfx_bounds.h"

#include <algorithm>
#include <new>
#include <unordered_set>
#include <vector>

bool KvfxClaimIsBacked(kevo::KevoReader& r, const kevo::KevoAovDescriptor& d, uint32_t level, std::string& error) {
    const auto it = r.aovIndexById.find(d.id);
    if (!r.isOpen || it == r.aovIndexById.end() || level >= 32) {
        error = "no AOV in the file";
        return false;
    }
    // The records a read of this level uses: its own, or level 0 for a level
    // that an HTJ2K layer reduces from its full-resolution code-streams.
    uint32_t lv = level < r.mipCount ? level : 0;
    const std::vector<uint32_t>* list = r.chunkList(it->second, lv);
    if (list && list->empty() && lv != 0) {
        lv = 0;
        list = r.chunkList(it->second, 0);
    }
    const std::string name(d.nameView());
    const uint32_t T = r.tileWidth;
    const uint64_t lw = std::max(1u, r.width >> lv), lh = std::max(1u, r.height >> lv);
    const uint64_t across = (lw + T - 1) / T, down = (lh + T - 1) / T;
    const uint64_t tiles = across * down;
    const uint64_t held = list ? list->size() : 0;
    auto missing = [&](uint64_t have) {
        error = "pass '" + name + "' is incomplete: the file holds " + std::to_string(have) + " of its " +
                std::to_string(tiles) + " tiles";
        return false;
    };
    if (held < tiles) return missing(held);
    {
        // Only as many cells as there are records, so this stays in proportion to the file.
        std::vector<bool> seen(static_cast<size_t>(tiles), false);
        uint64_t distinct = 0;
        for (uint32_t ci : *list) {
            const auto& c = r.chunks[ci];
            const uint64_t cell = uint64_t(c.tileY) * across + c.tileX;
            if (cell < tiles && !seen[size_t(cell)]) {
                seen[size_t(cell)] = true;
                ++distinct;
            }
        }
        if (distinct < tiles) return missing(distinct);
    }
    const uint64_t claim = r.getAovMipRequiredBufferSize(d, level);
    if (claim <= kvfxdetail::kFreeClaimBytes || claim / kvfxdetail::kClaimPerFileByte <= r.fileSize) return true;
    // A predicted layer's tiles need the frame before it; that frame is held to
    // the same rule when it is rebuilt, and this one is no larger.
    if (r.isTemporalResidual(d.id)) return true;
    const size_t pb = size_t(d.channels) * kevo::kevoBytesPerSample(d.dataType);
    std::vector<uint8_t> tile;
    try {
        tile.resize(size_t(T) * T * pb);
    } catch (const std::bad_alloc&) {
        error = "implausible size";
        return false;
    }
    std::unordered_set<uint64_t> tried;
    for (uint32_t ci : *list) {
        const auto& c = r.chunks[ci];
        if (!tried.insert(c.offset).second) continue;  // tiles stored once are tried once
        const uint32_t x = uint32_t(c.tileX) * T, y = uint32_t(c.tileY) * T;
        const uint32_t w = uint32_t(std::min<uint64_t>(T, lw - x)), h = uint32_t(std::min<uint64_t>(T, lh - y));
        if (const int res = r.readAovRegion(d.id, lv, x, y, w, h, tile); res != kevo::Success) {
            error = "pass '" + name + "' claims " + std::to_string(lw) + " x " + std::to_string(lh) +
                    " pixels, out of proportion to the file's " + std::to_string(r.fileSize) +
                    " bytes, and its tiles do not decode: " + std::string(kevo::kevoResultToString(res));
            return false;
        }
    }
    return true;
}
