/*
 * Collects image layers and writes them as one tiled file. Callers add a layer, hand over its
 * pixels and may attach a prediction from the previous frame; writeToFile then picks codecs, cuts
 * each mip level into square tiles, compresses them in parallel and stores identical payloads
 * once. Header, tables, optional blocks and aligned payloads are assembled in memory before
 * anything reaches the disk. The compression profile must be set before a prediction is attached,
 * since other profiles than ProfileHtj2k refuse it. For Htj2k layers the write also leaves the
 * decoded pixels behind, for predicting the next frame.
 */
#include "kevo/kevo_writer.h"

#include <atomic>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>

#include "app/core/atomic_file.h"
#include "kevo/kevo_codec.h"
#include "kevo/kevo_half.h"
#include "kevo/kevo_htj2k.h"
#include "kevo/kevo_pool.h"

namespace kevo {

// Nothing is checked here; unusable sizes are reported by writeToFile.
KevoWriter::KevoWriter(uint32_t w, uint32_t h, uint16_t tile, KevoColorSpace cs)
    : width(w), height(h), tileSize(tile), colorSpace(cs) {}

// Passing Raw means "no preference": a codec is chosen from the type and semantic, and the profile
// may still replace it. Names are cut to 31 bytes. The returned index is also the layer's id in
// the file.
uint32_t KevoWriter::addAov(std::string_view name, uint16_t channels, KevoDataType dataType, KevoSemantic semantic,
                            KevoCodecId codec) {
    Layer l;
    const size_t n = std::min<size_t>(name.size(), 31);
    std::memcpy(l.descriptor.name, name.data(), n);
    l.descriptor.id = uint32_t(layers_.size());
    l.descriptor.channels = channels;
    l.descriptor.dataType = dataType;
    l.descriptor.semantic = semantic;
    if (codec == Raw) {
        l.codecExplicit = false;
        if (semantic == Id || dataType == UInt32)
            l.descriptor.codec = ZstdShuffle;
        else if (dataType == Half || dataType == Float)
            l.descriptor.codec = ZstdPlanar;
        else
            l.descriptor.codec = Raw;
    } else {
        l.codecExplicit = true;
        l.descriptor.codec = codec;
    }
    layers_.push_back(std::move(l));
    return uint32_t(layers_.size() - 1);
}

// The byte count must match the layer exactly, with no row padding. The pixels are copied, so the
// caller's buffer can go afterwards.
KevoResult KevoWriter::setAovData(uint32_t index, std::span<const uint8_t> bytes) {
    if (index >= layers_.size()) return AovNotFound;
    Layer& l = layers_[index];
    const uint64_t want = uint64_t(width) * height * l.descriptor.channels * kevoBytesPerSample(l.descriptor.dataType);
    if (bytes.size() != want) return InvalidArgument;
    l.pixels.assign(bytes.begin(), bytes.end());
    return Success;
}

// The prediction is computed at once and kept in the layer, so the buffers and cameras in `ref`
// are not needed after the call.
KevoResult KevoWriter::setTemporalReference(uint32_t index, const KevoTemporalRef& ref, KevoTemporalMode* mode) {
    if (index >= layers_.size()) return AovNotFound;
    if (compressionProfile != ProfileHtj2k) return InvalidArgument;
    Layer& l = layers_[index];
    if (ref.width != width || ref.height != height || ref.channels != l.descriptor.channels ||
        ref.dataType != l.descriptor.dataType || !ref.previousPixels ||
        (l.descriptor.dataType != Half && l.descriptor.dataType != Float))
        return InvalidArgument;
    std::vector<uint8_t> mask;
    const bool reprojected = kevoPredictFrame(ref, l.prediction, &mask);
    // kevoPredictFrame also returns false for a plain copy, so an empty prediction is the sign of
    // failure.
    if (l.prediction.empty()) return InvalidArgument;
    const KevoTemporalMode m = reprojected ? TemporalReprojected : TemporalCopy;
    // These two keys carry no layer index; they describe the file, not one layer.
    metadata.setInt32("temporal.mode", m);
    metadata.setFloat("temporal.predicted", kevoPredictedFraction(mask));
    if (mode) *mode = m;
    return Success;
}

// Filled by writeToFile for Htj2k layers and empty for others. An index out of range gets a shared
// empty vector, so the reference stays valid.
const std::vector<uint8_t>& KevoWriter::reconstruction(uint32_t index) const {
    static const std::vector<uint8_t> empty;
    if (index >= layers_.size()) return empty;
    return layers_[index].reconstruction;
}

// ProfileRaw overrides even an explicit codec; the other profiles keep it. The index is not
// checked here.
uint8_t KevoWriter::effectiveCodec(uint32_t index) const {
    const Layer& l = layers_[index];
    const auto& d = l.descriptor;
    switch (compressionProfile) {
    case ProfileRaw: return Raw;
    case ProfileLosslessFast: return (!l.codecExplicit && d.codec == Raw) ? uint8_t(ZstdPlanar) : d.codec;
    case ProfileWavelet:
    case ProfileHtj2k: {
        if (l.codecExplicit) return d.codec;
        const uint8_t lossy = compressionProfile == ProfileWavelet ? Wavelet : Htj2k;
        // Ids and masks stay lossless even as floating-point data, because a slightly changed id
        // would be a different id.
        if (d.dataType == Half || d.dataType == Float)
            return (d.semantic == Id || d.semantic == Mask) ? uint8_t(ZstdPlanar) : lossy;
        if (d.dataType == UInt32) return ZstdShuffle;
        return ZstdPlanar;
    }
    default: return d.codec;
    }
}

uint64_t KevoWriter::payloadAlignment() const {
    // A power of two shares no bits with itself minus one: 4096 is kept, while 48 & 47 = 32 falls
    // back to 64.
    if (alignment != 0) return (alignment & (alignment - 1)) == 0 ? alignment : 64;
    return (compressionProfile == ProfileLossless || compressionProfile == ProfileRaw) ? 4096 : 64;
}

// Copies one tile and pads it to full size by repeating the edge. With lw = 100 and ts = 64, tile
// 1 has 36 real columns, and columns 36 to 63 repeat column 35. The tile must start inside the
// level, or the unsigned subtraction wraps.
void kevoCutTile(const uint8_t* level, uint32_t lw, uint32_t lh, uint32_t tx, uint32_t ty, uint32_t ts,
                 size_t pb, uint8_t* tile) {
    const uint32_t x0 = tx * ts, y0 = ty * ts;
    const uint32_t vw = std::min(ts, lw - x0), vh = std::min(ts, lh - y0);
    for (uint32_t r = 0; r < vh; ++r) {
        uint8_t* row = tile + size_t(r) * ts * pb;
        std::memcpy(row, level + (size_t(y0 + r) * lw + x0) * pb, size_t(vw) * pb);
        for (uint32_t c = vw; c < ts; ++c) std::memcpy(row + size_t(c) * pb, row + size_t(vw - 1) * pb, pb);
    }
    // Runs after the rows above are padded, so the repeated row already has its right edge and the
    // corner is filled too.
    for (uint32_t r = vh; r < ts; ++r)
        std::memcpy(tile + size_t(r) * ts * pb, tile + size_t(vh - 1) * ts * pb, size_t(ts) * pb);
}

// Halves a level, rounding down but keeping at least one pixel. A width of 5 gives 2, and the
// fifth column is not read. Bad sizes or short input return an empty vector.
std::vector<uint8_t> kevoDownsample2x(std::span<const uint8_t> src, uint32_t w, uint32_t h, uint16_t dataType,
                                      uint16_t channels, uint16_t semantic) {
    const uint32_t es = kevoBytesPerSample(dataType);
    if (es == 0 || w == 0 || h == 0) return {};
    const uint32_t ow = w < 4 ? 1 : w / 2, oh = h < 4 ? 1 : h / 2;
    const size_t pb = size_t(es) * channels;
    if (src.size() < size_t(w) * h * pb) return {};
    std::vector<uint8_t> out(size_t(ow) * oh * pb);
    // These take the top-left pixel unchanged: averaging ids 4 and 8 would invent id 6.
    const bool point = semantic == Id || semantic == Mask || dataType == UInt32 || dataType == UNorm16 ||
                       dataType == Int32;
    for (uint32_t y = 0; y < oh; ++y) {
        // The clamp matters when a side is 1: both rows are then row 0, and it counts twice in the
        // average.
        const uint32_t y0 = std::min(2 * y, h - 1), y1 = std::min(2 * y + 1, h - 1);
        for (uint32_t x = 0; x < ow; ++x) {
            const uint32_t x0 = std::min(2 * x, w - 1), x1 = std::min(2 * x + 1, w - 1);
            uint8_t* o = out.data() + (size_t(y) * ow + x) * pb;
            const uint8_t* tl = src.data() + (size_t(y0) * w + x0) * pb;
            if (point) {
                std::memcpy(o, tl, pb);
                continue;
            }
            const uint8_t* tr = src.data() + (size_t(y0) * w + x1) * pb;
            const uint8_t* bl = src.data() + (size_t(y1) * w + x0) * pb;
            const uint8_t* br = src.data() + (size_t(y1) * w + x1) * pb;
            for (uint32_t k = 0; k < channels; ++k) {
                float a, b, c, d;
                if (dataType == Float) {
                    std::memcpy(&a, tl + 4 * k, 4);
                    std::memcpy(&b, tr + 4 * k, 4);
                    std::memcpy(&c, bl + 4 * k, 4);
                    std::memcpy(&d, br + 4 * k, 4);
                } else {
                    uint16_t ha, hb, hc, hd;
                    std::memcpy(&ha, tl + 2 * k, 2);
                    std::memcpy(&hb, tr + 2 * k, 2);
                    std::memcpy(&hc, bl + 2 * k, 2);
                    std::memcpy(&hd, br + 2 * k, 2);
                    a = halfToFloat(ha);
                    b = halfToFloat(hb);
                    c = halfToFloat(hc);
                    d = halfToFloat(hd);
                }
                const float v = (((a + b) + c) + d) * 0.25f;
                if (dataType == Float) {
                    std::memcpy(o + 4 * k, &v, 4);
                } else {
                    const uint16_t hv = floatToHalf(v);
                    std::memcpy(o + 2 * k, &hv, 2);
                }
            }
        }
    }
    return out;
}

namespace {

// Takes the running hash as input, so several fields can be chained into one value.
uint64_t fnv1a64(uint64_t h, const void* data, size_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 0x100000001B3ull;
    }
    return h;
}

// One slot per tile, filled by a worker and read by the serial pass afterwards. A skipped tile is
// also marked predicted and has an empty payload.
struct TileResult {
    std::vector<uint8_t> payload;
    bool predicted = false;
    bool skipped = false;
    uint32_t prefixHint = 0;
    int result = 0;
};

// Buffers kept per thread to avoid allocating for each tile. reconA receives the decoded result of
// the first encode and reconB that of the attempt without prediction.
struct WriterScratch {
    std::vector<uint8_t> tile, morton, predTile, reconA, reconB, alone;
};
thread_local WriterScratch t_writer;

// Rounds up to a multiple of a: 100 with 64 gives 163 / 64 * 64 = 128, and 0 stays 0.
uint64_t roundUp(uint64_t v, uint64_t a) { return (v + a - 1) / a * a; }

}  // namespace

// Compression runs first and the file is built last, so a failing tile returns before the target
// path is touched.
KevoResult KevoWriter::writeToFile(const std::string& path) {
    if (width == 0 || height == 0 || layers_.empty() || tileSize < 4 || (tileSize & (tileSize - 1)) != 0)
        return InvalidArgument;
    for (const Layer& l : layers_)
        if (l.pixels.empty()) return InvalidArgument;
    const uint32_t ts = tileSize;
    const uint16_t levelsWanted = mipLevels ? mipLevels : 1;

    // Codecs are settled before any encoding because they decide the number of mip levels, hence
    // the chunk count and every offset after the chunk table.
    std::vector<uint8_t> effective(layers_.size());
    uint64_t chunkCount = 0;
    for (size_t i = 0; i < layers_.size(); ++i) {
        effective[i] = effectiveCodec(uint32_t(i));
        // Htj2k layers get a single level. The encoding loop repeats this rule, and the two must
        // agree or the table would not fit its records.
        const uint32_t nl = effective[i] == Htj2k ? 1 : levelsWanted;
        for (uint32_t m = 0; m < nl; ++m) {
            const uint64_t lw = std::max(1u, width >> m), lh = std::max(1u, height >> m);
            // Partial tiles count as whole ones: 1920 x 1080 with 256-pixel tiles gives 8 * 5 =
            // 40.
            chunkCount += ((lw + ts - 1) / ts) * ((lh + ts - 1) / ts);
        }
    }
    if (chunkCount > 0xFFFFFFFFull) return InvalidArgument;

    // Must come before serialize, since the metadata size feeds the offsets below.
    metadata.setInt32("kevo.compression_profile", compressionProfile);
    metadata.setInt32("kevo.mip_levels", mipLevels);
    std::vector<uint8_t> meta;
    metadata.serialize(meta);

    KevoHeader hdr;
    hdr.flags = (meta.empty() ? 0 : kFlagMetadata) | (mipLevels > 1 ? kFlagMips : 0) |
                (temporalBlock ? kFlagTemporal : 0);
    hdr.width = width;
    hdr.height = height;
    hdr.tileWidth = hdr.tileHeight = tileSize;
    hdr.aovCount = uint16_t(layers_.size());
    hdr.mipCount = mipLevels;
    hdr.aovTableOffset = kKevoHeaderSize;
    hdr.chunkTableOffset = kKevoHeaderSize + uint64_t(kKevoAovSize) * layers_.size();
    hdr.chunkCount = uint32_t(chunkCount);
    hdr.colorSpace = colorSpace;
    // After the tables come the temporal block, then the metadata, then the first payload at the
    // next aligned offset. Absent blocks take no room and have offset 0.
    const uint64_t chunkEnd = hdr.chunkTableOffset + uint64_t(kKevoChunkSize) * chunkCount;
    hdr.temporalOffset = temporalBlock ? chunkEnd : 0;
    hdr.metadataOffset = meta.empty() ? 0 : chunkEnd + (temporalBlock ? kKevoTemporalSize : 0);
    hdr.metadataSize = uint32_t(meta.size());
    const uint64_t A = payloadAlignment();
    const uint64_t layoutEnd = chunkEnd + (temporalBlock ? kKevoTemporalSize : 0) + meta.size();
    const uint64_t firstPayload = roundUp(layoutEnd, A);

    std::vector<KevoChunkRecord> records;
    records.reserve(size_t(chunkCount));
    // uniques and uniqueOffsets run in parallel; byHash maps a hash to the indices sharing it.
    std::vector<std::vector<uint8_t>> uniques;
    std::vector<uint64_t> uniqueOffsets;
    std::unordered_map<uint64_t, std::vector<size_t>> byHash;
    uint64_t cursor = firstPayload;

    for (size_t li = 0; li < layers_.size(); ++li) {
        Layer& layer = layers_[li];
        const auto& d = layer.descriptor;
        const uint8_t codec = effective[li];
        const size_t es = kevoBytesPerSample(d.dataType);
        const size_t pb = es * d.channels;
        if (pb == 0) return InvalidArgument;
        // A prediction is used only when its size still matches the pixels.
        const bool temporal = codec == Htj2k && !layer.prediction.empty() && layer.prediction.size() == layer.pixels.size();
        // Sized before the workers start, so that they can write their own tile areas without
        // resizing it.
        if (codec == Htj2k)
            layer.reconstruction.assign(layer.pixels.size(), 0);
        else
            layer.reconstruction.clear();
        // A copy, because smaller levels replace it while the layer keeps its pixels.
        std::vector<uint8_t> level = layer.pixels;
        uint32_t lw = width, lh = height;
        const uint32_t nl = codec == Htj2k ? 1 : levelsWanted;
        for (uint32_t m = 0; m < nl; ++m) {
            const uint32_t across = (lw + ts - 1) / ts, down = (lh + ts - 1) / ts;
            const size_t tileBytes = size_t(ts) * ts * pb;
            std::vector<TileResult> tiles(size_t(across) * down);
            std::atomic<int> failure{0};
            kevoParallelFor(tiles.size(), [&](uint64_t t) {
                TileResult& out = tiles[t];
                const uint32_t tx = uint32_t(t % across), ty = uint32_t(t / across);
                // Looked up inside the lambda, so each worker gets its own thread's buffers rather
                // than the caller's.
                auto& s = t_writer;
                s.tile.resize(tileBytes);
                kevoCutTile(level.data(), lw, lh, tx, ty, ts, pb, s.tile.data());
                int r = Success;
                // These codecs receive the tile in Morton order, the others in raster order, so a
                // reader has to tell them apart by the codec in the record.
                if (codec == Raw || codec == ZstdShuffle || codec == ZstdPlanar) {
                    s.morton.resize(tileBytes);
                    swizzleRasterToMorton(s.tile.data(), s.morton.data(), ts, ts, pb);
                    r = compressBlock(codec, s.morton, out.payload, d.dataType, d.channels, ts, ts, quality,
                                      compressionProfile == ProfileLossless ? 3 : 1, waveletKnee);
                } else if (codec == Htj2k) {
                    KevoHtj2kConfig cfg;
                    cfg.quality = quality;
                    cfg.epsilon = waveletKnee;
                    cfg.levels = 5;
                    cfg.ycocg = d.channels > 2;
                    cfg.fadeLow = noiseFloorFadeLo;
                    cfg.fadeHigh = noiseFloorFadeHi;
                    KevoHtj2kEncodeOut eo;
                    eo.reconstruction = &s.reconA;
                    // Points at the pixels a reader will rebuild for this tile; it has to follow
                    // the payload choice made below.
                    std::vector<uint8_t>* kept = &s.reconA;
                    if (!temporal) {
                        r = compressTileHtj2k(s.tile, out.payload, ts, ts, d.channels, d.dataType, cfg, &eo);
                        out.prefixHint = htj2kPackPrefixHint(eo.sizes);
                    } else {
                        s.predTile.resize(tileBytes);
                        // Cut with the same function and position as the tile, so the padding at
                        // the image edge lines up as well.
                        kevoCutTile(layer.prediction.data(), lw, lh, tx, ty, ts, pb, s.predTile.data());
                        cfg.prediction = s.predTile.data();
                        r = compressTileHtj2k(s.tile, out.payload, ts, ts, d.channels, d.dataType, cfg, &eo);
                        if (r == Success) {
                            out.prefixHint = htj2kPackPrefixHint(eo.sizes);
                            if (eo.residualZero) {
                                // A reader rebuilds a skipped tile as the prediction itself, so
                                // the next frame must be predicted from exactly that.
                                out.payload.clear();
                                out.predicted = out.skipped = true;
                                kept = &s.predTile;
                            } else {
                                // Prediction does not always pay, for instance after a scene
                                // change, so the tile is encoded again without it.
                                KevoHtj2kConfig alone = cfg;
                                alone.prediction = nullptr;
                                KevoHtj2kEncodeOut eo2;
                                eo2.reconstruction = &s.reconB;
                                const int r2 =
                                    compressTileHtj2k(s.tile, s.alone, ts, ts, d.channels, d.dataType, alone, &eo2);
                                // The plain version wins only if strictly smaller: 900 bytes beat
                                // 1000, a tie keeps the prediction. If this second attempt fails,
                                // the predicted result still stands.
                                if (r2 == Success && s.alone.size() < out.payload.size()) {
                                    out.payload.swap(s.alone);
                                    out.prefixHint = htj2kPackPrefixHint(eo2.sizes);
                                    kept = &s.reconB;
                                } else {
                                    out.predicted = true;
                                }
                            }
                        }
                    }
                    if (r == Success) {
                        const uint32_t x0 = tx * ts, y0 = ty * ts;
                        const uint32_t vw = std::min(ts, lw - x0), vh = std::min(ts, lh - y0);
                        // Copies the visible part and drops the padding. Tiles cover separate
                        // areas, so no lock is needed.
                        for (uint32_t row = 0; row < vh; ++row)
                            std::memcpy(layer.reconstruction.data() + (size_t(y0 + row) * lw + x0) * pb,
                                        kept->data() + size_t(row) * ts * pb, size_t(vw) * pb);
                    }
                } else {
                    r = compressBlock(codec, s.tile, out.payload, d.dataType, d.channels, ts, ts, quality,
                                      compressionProfile == ProfileLossless ? 3 : 1, waveletKnee);
                }
                if (r != Success) {
                    // Keeps the first failure to arrive; later ones find a nonzero value and leave
                    // it.
                    int expected = 0;
                    failure.compare_exchange_strong(expected, r);
                }
            });
            if (failure.load() != 0) return KevoResult(failure.load());
            // Runs serially in tile order, so for the same payloads the records and offsets do not
            // depend on thread timing.
            for (size_t t = 0; t < tiles.size(); ++t) {
                TileResult& tr = tiles[t];
                if (tr.payload.size() > 0xFFFFFFFFull) return CompressionError;
                KevoChunkRecord rec;
                rec.aovId = d.id;
                rec.mip = uint16_t(m);
                rec.tileX = uint16_t(t % across);
                rec.tileY = uint16_t(t / across);
                rec.codec = codec;
                rec.flags = uint8_t((tr.predicted ? kChunkPredicted : 0) | (tr.skipped ? kChunkSkipped : 0));
                rec.prefixHint = codec == Htj2k ? tr.prefixHint : 0;
                rec.compressedSize = uint32_t(tr.payload.size());
                rec.uncompressedSize = uint32_t(tileBytes);
                // The hash covers the codec, tile size, hint and length as well as the bytes, so
                // tiles differing in those normally land in separate entries.
                uint64_t h = 0xcbf29ce484222325ull;
                const uint32_t tb = uint32_t(tileBytes);
                const uint64_t plen = tr.payload.size();
                h = fnv1a64(h, &codec, 1);
                h = fnv1a64(h, &tb, 4);
                h = fnv1a64(h, &rec.prefixHint, 4);
                h = fnv1a64(h, &plen, 8);
                h = fnv1a64(h, tr.payload.data(), tr.payload.size());
                bool found = false;
                for (size_t u : byHash[h]) {
                    // The full comparison decides, so a hash collision cannot merge different
                    // data. Sharing concerns the offset alone; flags and sizes stay in each tile's
                    // own record.
                    if (uniques[u] == tr.payload) {
                        rec.offset = uniqueOffsets[u];
                        found = true;
                        break;
                    }
                }
                if (!found) {
                    byHash[h].push_back(uniques.size());
                    uniqueOffsets.push_back(cursor);
                    rec.offset = cursor;
                    // Advancing by the rounded size keeps offsets aligned: 100 bytes with A = 64
                    // move the cursor by 128. An empty payload moves it by 0, so the next one gets
                    // the same offset.
                    cursor += roundUp(tr.payload.size(), A);
                    uniques.push_back(std::move(tr.payload));
                }
                records.push_back(rec);
            }
            if (m + 1 < nl) {
                // Each level is made from the one before it. The size rule below repeats that of
                // kevoDownsample2x and matches the shifts used for counting: 5, 2, 1.
                level = kevoDownsample2x(level, lw, lh, d.dataType, d.channels, d.semantic);
                lw = lw < 4 ? 1 : lw / 2;
                lh = lh < 4 ? 1 : lh / 2;
            }
        }
    }

    // The whole file goes through the player's one atomic writer: a fresh
    // temporary of its own (never through a link planted beside the target),
    // synced, renamed over the target, the folder synced.
    uint64_t total = firstPayload;
    // Offsets only grow, so the last unique payload marks the end of the file.
    if (!uniques.empty()) total = roundUp(uniqueOffsets.back() + uniques.back().size(), A);
    std::string file;
    try {
        // Zero filling gives the gaps between aligned payloads a fixed content. Running out of
        // memory here is reported as IoError.
        file.assign(size_t(total), '\0');
    } catch (const std::bad_alloc&) {
        return IoError;
    }
    auto* out = reinterpret_cast<uint8_t*>(file.data());
    encodeHeader(hdr, out);
    // The strides 64 and 32 have to agree with kKevoAovSize and kKevoChunkSize, which set the
    // table offsets.
    for (size_t i = 0; i < layers_.size(); ++i) encodeAov(layers_[i].descriptor, out + hdr.aovTableOffset + 64 * i);
    for (size_t i = 0; i < records.size(); ++i) encodeChunk(records[i], out + hdr.chunkTableOffset + 32 * i);
    if (temporalBlock) std::memcpy(out + chunkEnd, temporalBlock->data(), kKevoTemporalSize);
    if (!meta.empty()) std::memcpy(out + hdr.metadataOffset, meta.data(), meta.size());
    for (size_t u = 0; u < uniques.size(); ++u) {
        if (!uniques[u].empty()) std::memcpy(out + uniqueOffsets[u], uniques[u].data(), uniques[u].size());
        std::vector<uint8_t>().swap(uniques[u]);  // the copy in the file is the one kept
    }
    return WriteFileAtomic(path, file, nullptr) ? Success : IoError;
}

}  // namespace kevo
