// Pixel reads of KevoReader: whole levels, rectangles and reduced sizes.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kevo/kevo_codec.h"
#include "kevo/kevo_htj2k.h"
#include "kevo/kevo_pool.h"
#include "kevo/kevo_reader.h"
#include "kevo/kevo_scratch.h"
#include "kevo/kevo_writer.h"

namespace kevo {

namespace {

// The variable is looked up once, on the first call, so later changes to the environment have no
// effect. Its presence is enough, whatever its value.
bool traceEnabled() {
    static const bool on = std::getenv("KEVO_TRACE") != nullptr;
    return on;
}

// Working buffers for one tile at a time: tileA receives the decoded tile, tileB its reordered
// copy, and pred the matching piece of the prediction. One set per thread lets parallel decodes
// run without locks and reuse their memory between tiles.
struct ReadScratch {
    std::vector<uint8_t> tileA, tileB, pred;
};
thread_local ReadScratch t_read;
// Reaches only the buffers of the thread that calls it, because t_read is thread-local.
void wipeReadScratch() {
    detail::wipe(t_read.tileA);
    detail::wipe(t_read.tileB);
    detail::wipe(t_read.pred);
}
// The comma expression runs the registration during static initialisation and yields true. Despite
// its prefix this is an ordinary constant, so the wiper is registered once and not once per
// thread.
const bool t_readWiperRegistered = (detail::registerScratchWiper(&wipeReadScratch), true);

// Tiles this large decode one after another so a hostile tile size cannot multiply
// its scratch by the worker count.
constexpr size_t kSerialTileBytes = size_t(32) << 20;

double msSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace

// Here mip picks the stored chunks, skip is how many further halvings the decoder applies, and
// their sum L is the output level. The rectangle is in pixels of level L. With width 1920, mip 1
// and skip 1, the output level is 480 wide. When full is set, the rectangle passed in is ignored.
KevoResult KevoReader::readAovRect(uint32_t id, uint32_t mip, uint32_t skip, uint32_t x, uint32_t y, uint32_t w,
                                   uint32_t h, bool full, std::span<uint8_t> output, bool raster,
                                   const KevoTemporalRef* reference) {
    if (isDisguisedResidual()) return ResidualFrame;
    // Morton output places whole tiles by their grid position, so it cannot express a partial
    // rectangle.
    if (!raster && !full) return InvalidArgument;
    // Added in 64 bits so that two large values cannot wrap to a small level. The limit of 31
    // keeps the later shifts of 32-bit sizes defined.
    const uint64_t L64 = uint64_t(mip) + skip;
    if (L64 > 31) return InvalidArgument;
    const uint32_t L = uint32_t(L64);
    // Smaller levels of a temporal residual layer are made by rebuilding the full frame and
    // halving it L times. The reference must therefore match the full size, not level L. The inner
    // call passes level 0, so it does not enter this branch again.
    if (L != 0) {
        if (!isOpen) return IoError;
        const auto it = aovIndexById.find(id);
        if (it != aovIndexById.end() && isTemporalResidual(id)) {
            if (!raster || mip >= mipCount) return InvalidArgument;
            const KevoAovDescriptor& d = aovs[it->second];
            std::vector<uint8_t> base(size_t(getAovRequiredBufferSize(d)));
            if (KevoResult r = readAovRect(id, 0, 0, 0, 0, width, height, true, base, true, reference); r != Success)
                return r;
            uint32_t lw = width, lh = height;
            for (uint32_t k = 0; k < L; ++k) {
                base = kevoDownsample2x(base, lw, lh, d.dataType, d.channels, d.semantic);
                // Rounds down but never below 1: 7 becomes 3, then 1, and stays 1. This agrees
                // with max(1, width >> L), the size used for stored levels.
                lw = lw < 4 ? 1 : lw / 2;
                lh = lh < 4 ? 1 : lh / 2;
            }
            const size_t px = size_t(d.channels) * kevoBytesPerSample(d.dataType);
            if (full) {
                if (output.size() < base.size()) return BufferTooSmall;
                detail::copyBytes(output.data(), base.data(), base.size());
                return Success;
            }
            if (output.size() < size_t(w) * h * px) return BufferTooSmall;
            if (uint64_t(x) + w > lw || uint64_t(y) + h > lh) return InvalidArgument;
            // Source rows are lw pixels apart, while output rows are packed w pixels apart.
            for (uint32_t r = 0; r < h; ++r)
                std::memcpy(output.data() + size_t(r) * w * px, base.data() + (size_t(y + r) * lw + x) * px,
                            size_t(w) * px);
            return Success;
        }
    }
    if (!isOpen) return IoError;
    if (mip >= mipCount) return InvalidArgument;
    const auto it = aovIndexById.find(id);
    if (it == aovIndexById.end()) return AovNotFound;
    const uint32_t li = it->second;
    const KevoAovDescriptor& d = aovs[li];
    const uint32_t es = kevoBytesPerSample(d.dataType);
    const size_t px = size_t(d.channels) * es;
    const uint32_t Lw = std::max(1u, width >> L), Lh = std::max(1u, height >> L);
    if (es != 0) {
        const uint64_t need = full ? uint64_t(Lw) * Lh * px : uint64_t(w) * h * px;
        if (output.size() < need) return BufferTooSmall;
    }
    // From here on, a full read is simply a rectangle covering the level, so the clipping below
    // serves both cases.
    if (full) {
        x = y = 0;
        w = Lw;
        h = Lh;
    }
    const auto t0 = std::chrono::steady_clock::now();
    const std::vector<uint32_t>* list = chunkList(li, mip);
    // A level without chunks of its own can still be produced from level 0 if that is Htj2k, by
    // moving the whole reduction into skip. For mip 2 and skip 0, the level 0 list is used with
    // skip 2; L and the output size stay the same.
    if (list->empty()) {
        const auto* l0 = chunkList(li, 0);
        if (mip != 0 && !l0->empty() && chunks[l0->front()].codec == Htj2k) {
            list = l0;
            skip = L;
        } else {
            return CorruptHeader;
        }
    } else if (skip != 0 && chunks[list->front()].codec != Htj2k) {
        // Reduction during decoding is available for Htj2k only; the other codecs yield just the
        // size they were stored at.
        return InvalidArgument;
    }
    // Tiles shrink with the image, so tileX and tileY keep their meaning: a 256-pixel tile with
    // skip 2 covers 64 output pixels. Tile buffers have the full tile size even at the right and
    // bottom edges.
    const uint32_t tw = std::max(1u, uint32_t(tileWidth) >> skip), th = std::max(1u, uint32_t(tileHeight) >> skip);
    const size_t tileBytes = size_t(tw) * th * px;
    // Rounded up to count a partial last column: 1000 pixels in tiles of 256 give 4.
    const uint32_t across = (Lw + tw - 1) / tw;

    std::vector<uint32_t> sel;
    for (uint32_t ci : *list) {
        const KevoChunkRecord& c = chunks[ci];
        const uint64_t cx = uint64_t(c.tileX) * tw, cy = uint64_t(c.tileY) * th;
        // Both ranges are half-open, so touching is not overlapping: a tile covering 256 to 511 is
        // left out when x is 512.
        if (full || (cx < uint64_t(x) + w && cx + tw > x && cy < uint64_t(y) + h && cy + th > y)) sel.push_back(ci);
    }
    if (sel.empty()) return CorruptHeader;
    {
        // Two chunks claiming one tile would be decoded into the same output
        // bytes at once: such a table is damaged.
        std::vector<uint64_t> cells(sel.size());
        // The row goes in the high half and the column in the low half, so row 2, column 3 becomes
        // 0x200000003. Sorting then puts equal cells side by side.
        for (size_t k = 0; k < sel.size(); ++k)
            cells[k] = (uint64_t(chunks[sel[k]].tileY) << 32) | chunks[sel[k]].tileX;
        std::sort(cells.begin(), cells.end());
        if (std::adjacent_find(cells.begin(), cells.end()) != cells.end()) return CorruptHeader;
    }

    // A single predicted or skipped chunk in the selection is enough to need the reference.
    // Otherwise the reference is never looked at and may be null.
    bool anyTemporal = false;
    for (uint32_t ci : sel) anyTemporal = anyTemporal || (chunks[ci].flags & (kChunkPredicted | kChunkSkipped));
    std::vector<uint8_t> prediction;
    if (anyTemporal) {
        if (!reference || !reference->previousPixels) return ResidualFrame;
        // The prediction is built at the size of level L, so the reference must have that size and
        // the same sample layout.
        if (reference->width != Lw || reference->height != Lh || reference->channels != d.channels ||
            reference->dataType != d.dataType)
            return InvalidArgument;
        // Built once before decoding starts; the decoding threads then only read from it.
        kevoPredictFrame(*reference, prediction, nullptr);
        if (prediction.size() != size_t(Lw) * Lh * px) return InvalidArgument;
    }

    // Fetch plan: one read of the whole span, or one read per chunk (prefixes when reducing).
    const bool prefixes = skip != 0 && chunks[sel.front()].codec == Htj2k && prefixReads;
    // lo and hi enclose the selected chunks in the file, gaps included. fullSum counts their
    // complete sizes and fetchSum the bytes planned, which are fewer when prefixes are used.
    uint64_t lo = UINT64_MAX, hi = 0, fullSum = 0, fetchSum = 0;
    std::vector<uint64_t> fetchLen(sel.size()), fetchAt(sel.size());
    for (size_t k = 0; k < sel.size(); ++k) {
        const KevoChunkRecord& c = chunks[sel[k]];
        lo = std::min(lo, c.offset);
        hi = std::max(hi, c.offset + c.compressedSize);
        fullSum += c.compressedSize;
        fetchLen[k] = prefixes ? htj2kPrefixBytesFromHint(c.prefixHint, skip, c.compressedSize) : c.compressedSize;
        fetchAt[k] = fetchSum;
        fetchSum += fetchLen[k];
    }
    const uint64_t span = hi - lo;
    // One read is chosen if the gaps cost at most a quarter of the chunk bytes plus 64 KiB, and
    // the planned bytes exceed half of the full ones. With 1,000,000 chunk bytes, a span up to
    // 1,315,536 qualifies, but prefixes totalling 400,000 still lead to separate reads.
    const bool oneRead = fullSum + fullSum / 4 + 65536 >= span && fullSum < 2 * fetchSum;
    std::vector<uint8_t> fetched;
    uint64_t bytesRead = 0;
    // A private decode leaves none of the fetched chunk bytes behind.
    struct WipeFetched {
        std::vector<uint8_t>& v;
        ~WipeFetched() {
            if (detail::privateDecode()) detail::wipe(v);
        }
    } wipeFetched{fetched};
    if (oneRead || fetchSum == 0) {
        fetched.resize(size_t(span));
        if (!readAt(lo, fetched.data(), span)) return IoError;
        // The buffer now mirrors the file from lo onwards, so the packed positions are replaced by
        // file-relative ones, and each chunk is available at its complete length.
        for (size_t k = 0; k < sel.size(); ++k) {
            fetchAt[k] = chunks[sel[k]].offset - lo;
            fetchLen[k] = chunks[sel[k]].compressedSize;
        }
        bytesRead = span;
    } else {
        fetched.resize(size_t(fetchSum));
        std::atomic<bool> failed{false};
        auto readOne = [&](uint64_t k) {
            // After one failure, reads that have not begun are skipped; those under way finish
            // first.
            if (failed.load()) return;
            if (!readAt(chunks[sel[k]].offset, fetched.data() + fetchAt[k], fetchLen[k])) failed.exchange(true);
        };
        // Parallel reads need the native descriptor, since a stream has a single position. A
        // private decode stays on the calling thread.
        if (fd_ >= 0 && !memData_ && !detail::privateDecode())
            kevoParallelFor(sel.size(), readOne);
        else
            for (size_t k = 0; k < sel.size(); ++k) readOne(k);
        if (failed.load()) return IoError;
        bytesRead = fetchSum;
    }
    const double readMs = msSince(t0);
    const auto t1 = std::chrono::steady_clock::now();

    // Zero means no failure, so this relies on Success being 0.
    std::atomic<int> failure{0};
    auto decodeOne = [&](uint64_t k) {
        if (failure.load() != 0) return;
        const KevoChunkRecord& c = chunks[sel[k]];
        auto& s = t_read;
        // The buffer may still hold the previous tile, so a decoder must fill all of it.
        s.tileA.resize(tileBytes);
        const std::span<const uint8_t> bytes(fetched.data() + fetchAt[k], size_t(fetchLen[k]));
        int r = Success;
        uint8_t* tile = s.tileA.data();
        bool morton = false;
        // Htj2k is given the unreduced tile size together with skip, while tileA already has the
        // reduced size. A predicted chunk is decoded with its piece of the prediction; a skipped
        // chunk is that piece, copied without using its fetched bytes.
        if (c.codec == Htj2k) {
            const uint8_t* pred = nullptr;
            if (c.flags & (kChunkPredicted | kChunkSkipped)) {
                s.pred.resize(tileBytes);
                kevoCutTile(prediction.data(), Lw, Lh, c.tileX, c.tileY, tw, px, s.pred.data());
                pred = s.pred.data();
            }
            if (c.flags & kChunkSkipped)
                std::memcpy(tile, pred, tileBytes);
            else
                r = decompressTileHtj2k(bytes, s.tileA, tileWidth, tileHeight, d.channels, d.dataType,
                                        uint8_t(skip), (c.flags & kChunkPredicted) ? pred : nullptr);
        } else {
            r = decompressBlock(c.codec, bytes, s.tileA, d.dataType, d.channels, tw, th);
            // These codecs deliver pixels in Morton order; the others, including Htj2k, deliver
            // rows. The flag decides which output form needs a conversion into tileB.
            morton = c.codec == Raw || c.codec == ZstdShuffle || c.codec == ZstdPlanar;
        }
        if (r != Success) {
            int expected = 0;
            // Keeps the first error recorded. When tiles run in parallel, which one that is
            // depends on timing.
            failure.compare_exchange_strong(expected, r);
            return;
        }
        if (raster) {
            if (morton) {
                s.tileB.resize(tileBytes);
                unswizzleMortonToRaster(tile, s.tileB.data(), tw, th, px);
                tile = s.tileB.data();
            }
            // The copied part is where the tile, the level and the rectangle meet, which drops
            // edge padding. In a level 1000 wide, column 3 of 256-pixel tiles runs from 768 to
            // 1000, so 232 pixels per row are copied.
            const uint64_t cx0 = uint64_t(c.tileX) * tw, cy0 = uint64_t(c.tileY) * th;
            const uint64_t xs = std::max<uint64_t>(cx0, x), xe = std::min<uint64_t>({cx0 + tw, Lw, uint64_t(x) + w});
            const uint64_t ys = std::max<uint64_t>(cy0, y), ye = std::min<uint64_t>({cy0 + th, Lh, uint64_t(y) + h});
            // A full read selects chunks without a position test, so a tile can lie outside the
            // level. Its width must be caught here, because xe - xs is unsigned and would wrap.
            if (xs >= xe) return;
            // Different tiles write different output bytes, so no lock is needed; the duplicate
            // check above is what guarantees this.
            for (uint64_t row = ys; row < ye; ++row)
                std::memcpy(output.data() + ((row - y) * w + (xs - x)) * px,
                            tile + ((row - cy0) * tw + (xs - cx0)) * px, size_t((xe - xs) * px));
        } else {
            if (!morton) {
                s.tileB.resize(tileBytes);
                swizzleRasterToMorton(tile, s.tileB.data(), tw, th, px);
                tile = s.tileB.data();
            }
            // Each tile has a fixed slot: with 4 tiles across, row 1, column 2 is slot 6. The
            // bounds test subtracts instead of adding, so it cannot wrap.
            const uint64_t at = uint64_t(tileBytes) * (uint64_t(c.tileY) * across + c.tileX);
            if (at <= output.size() && tileBytes <= output.size() - at) std::memcpy(output.data() + at, tile, tileBytes);
        }
    };
    // Running serially keeps a private decode's tiles in the calling thread's scratch.
    if (tileBytes >= kSerialTileBytes || detail::privateDecode())
        for (size_t k = 0; k < sel.size(); ++k) decodeOne(k);
    else
        kevoParallelFor(sel.size(), decodeOne);
    if (traceEnabled())
        std::fprintf(stderr, "[kevo] mip %u (skip %u): %zu chunks, %.2f MB read of %.2f, read %.1f ms, decode %.1f ms\n",
                     L, skip, sel.size(), double(bytesRead) / 1e6, double(fullSum) / 1e6, readMs, msSince(t1));
    // On an error, tiles finished earlier have already been written to output.
    return KevoResult(failure.load());
}

KevoResult KevoReader::readAovMip(uint32_t id, uint32_t mip, std::span<uint8_t> output, bool raster,
                                  const KevoTemporalRef* reference) {
    // The clamp only keeps the shifts defined. The original mip is passed on, so readAovRect()
    // still rejects a level out of range.
    const uint32_t s = std::min(mip, 31u);
    return readAovRect(id, mip, 0, 0, 0, std::max(1u, width >> s), std::max(1u, height >> s), true, output, raster,
                       reference);
}

KevoResult KevoReader::readAovMip(std::string_view name, uint32_t mip, std::span<uint8_t> output, bool raster,
                                  const KevoTemporalRef* reference) {
    const auto d = findAovByName(name);
    if (!d) return AovNotFound;
    return readAovMip(d->id, mip, output, raster, reference);
}

KevoResult KevoReader::readAov(uint32_t id, std::span<uint8_t> output, bool raster) {
    // No reference is supplied, so a layer with predicted or skipped chunks gives ResidualFrame
    // here.
    return readAovMip(id, 0, output, raster, nullptr);
}

KevoResult KevoReader::readAov(std::string_view name, std::span<uint8_t> output, bool raster) {
    return readAovMip(name, 0, output, raster, nullptr);
}

KevoResult KevoReader::readAovRegion(uint32_t id, uint32_t mip, uint32_t x, uint32_t y, uint32_t w, uint32_t h,
                                     std::span<uint8_t> output, const KevoTemporalRef* reference) {
    if (!isOpen) return IoError;
    if (mip >= mipCount) return InvalidArgument;
    const uint32_t lw = std::max(1u, width >> mip), lh = std::max(1u, height >> mip);
    // Summed in 64 bits because x = 4294967295 with w = 2 would wrap to 1 in 32 bits and pass.
    if (w == 0 || h == 0 || uint64_t(x) + w > lw || uint64_t(y) + h > lh) return InvalidArgument;
    // A rectangle equal to the level is handled as a full read.
    const bool full = x == 0 && y == 0 && w == lw && h == lh;
    return readAovRect(id, mip, 0, x, y, w, h, full, output, true, reference);
}

KevoResult KevoReader::readAovRegion(std::string_view name, uint32_t mip, uint32_t x, uint32_t y, uint32_t w,
                                     uint32_t h, std::span<uint8_t> output, const KevoTemporalRef* reference) {
    const auto d = findAovByName(name);
    if (!d) return AovNotFound;
    return readAovRegion(d->id, mip, x, y, w, h, output, reference);
}

KevoResult KevoReader::readAovReduced(uint32_t id, uint32_t n, std::span<uint8_t> output,
                                      const KevoTemporalRef* reference) {
    if (!isOpen) return IoError;
    const auto it = aovIndexById.find(id);
    if (it == aovIndexById.end()) return AovNotFound;
    const KevoAovDescriptor& d = aovs[it->second];
    if (n == 0) return readAovRect(id, 0, 0, 0, 0, width, height, true, output, true, reference);
    if (n > 31) return InvalidArgument;
    const uint64_t px = uint64_t(d.channels) * kevoBytesPerSample(d.dataType);
    const uint32_t rw = std::max(1u, width >> n), rh = std::max(1u, height >> n);
    // Tested before the reduction limit, so a short buffer is reported first even when n is too
    // large for the layer.
    if (output.size() < uint64_t(rw) * rh * px) return BufferTooSmall;
    if (getMaxReduction(id) < n) return InvalidArgument;
    // Level 0 chunks are decoded with n halvings, and a reference, if needed, must have the
    // reduced size. For a temporal residual layer, readAovRect() takes its full-frame branch
    // instead and needs a full-size one.
    if (reducesFromCodestream(id)) return readAovRect(id, 0, n, 0, 0, rw, rh, true, output, true, reference);
    // Without that shortcut, the full frame is decoded into memory first, so the cost does not
    // fall as n grows.
    std::vector<uint8_t> base(size_t(getAovRequiredBufferSize(d)));
    if (KevoResult r = readAovRect(id, 0, 0, 0, 0, width, height, true, base, true, reference); r != Success) return r;
    uint32_t lw = width, lh = height;
    for (uint32_t k = 0; k < n; ++k) {
        base = kevoDownsample2x(base, lw, lh, d.dataType, d.channels, d.semantic);
        // Follows the size of base through each halving: 10 becomes 5, then 2, the same as 10 >>
        // 2.
        lw = lw < 4 ? 1 : lw / 2;
        lh = lh < 4 ? 1 : lh / 2;
    }
    // output was checked against rw by rh, so base must have exactly that size before its own
    // length is used for the copy.
    if (base.size() != uint64_t(rw) * rh * px) return CorruptHeader;
    detail::copyBytes(output.data(), base.data(), base.size());
    return Success;
}

}  // namespace kevo
