/*
 * Opens a tiled, multi-layer image container from a file or a caller's memory, checks its header
 * and tables, and answers queries about layers and chunks. open and openMemory both go through
 * openTables, which fills the public fields, groups chunk numbers by layer and mip, and sets
 * isOpen last. Payload reads then go through readAt, which picks memory, a file descriptor or the
 * stream. The query methods work on the lists and indexes built at opening, and close empties
 * those and releases the source, so it runs before each opening and on destruction.
 */
#include "kevo/kevo_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "kevo/kevo_htj2k.h"

namespace kevo {

using detail::fitsInside;

// Exposes the caller's bytes as a read-only stream without copying them. The const_cast is there
// because setg takes char pointers; no put area is set up. Null data counts as length 0.
void KevoMemoryStreamBuf::reset(const uint8_t* data, size_t length) {
    begin_ = const_cast<char*>(reinterpret_cast<const char*>(data));
    length_ = data ? length : 0;
    setg(begin_, begin_, begin_ + length_);
}

// Moves the read position, which is the only one, so a request that includes output is refused.
// With 100 bytes and the position at 90, moving 20 from the current place fails because only 10
// remain, and the position stays at 90.
KevoMemoryStreamBuf::pos_type KevoMemoryStreamBuf::seekoff(off_type off, std::ios_base::seekdir dir,
                                                           std::ios_base::openmode which) {
    if (!(which & std::ios_base::in) || (which & std::ios_base::out)) return pos_type(off_type(-1));
    off_type base = 0;
    if (dir == std::ios_base::cur)
        base = gptr() - eback();
    else if (dir == std::ios_base::end)
        base = off_type(length_);
    // Overflow-safe: the target must land in 0..length.
    if ((off < 0 && -off > base) || (off > 0 && off > off_type(length_) - base)) return pos_type(off_type(-1));
    const off_type target = base + off;
    setg(begin_, begin_ + target, begin_ + length_);
    return pos_type(target);
}

KevoMemoryStreamBuf::pos_type KevoMemoryStreamBuf::seekpos(pos_type pos, std::ios_base::openmode which) {
    return seekoff(off_type(pos), std::ios_base::beg, which);
}

KevoReader::KevoReader() = default;
KevoReader::~KevoReader() { close(); }

KevoReader::KevoReader(KevoReader&& other) noexcept { takeFrom(other); }

KevoReader& KevoReader::operator=(KevoReader&& other) noexcept {
    if (this != &other) {
        // Releases this reader's own source first; takeFrom overwrites fd_ and would lose an open
        // descriptor.
        close();
        takeFrom(other);
    }
    return *this;
}

// Expects this object to hold no open source. The other reader ends up closed but can be opened
// again.
void KevoReader::takeFrom(KevoReader& o) {
    flags = o.flags;
    width = o.width;
    height = o.height;
    tileWidth = o.tileWidth;
    tileHeight = o.tileHeight;
    aovCount = o.aovCount;
    mipCount = o.mipCount;
    aovTableOffset = o.aovTableOffset;
    chunkTableOffset = o.chunkTableOffset;
    chunkCount = o.chunkCount;
    colorSpace = o.colorSpace;
    temporalOffset = o.temporalOffset;
    metadataOffset = o.metadataOffset;
    metadataSize = o.metadataSize;
    aovs = std::move(o.aovs);
    chunks = std::move(o.chunks);
    aovIndexById = std::move(o.aovIndexById);
    chunkLists = std::move(o.chunkLists);
    equivalence = std::move(o.equivalence);
    temporalBlock = std::move(o.temporalBlock);
    metadata = std::move(o.metadata);
    isOpen = o.isOpen;
    fileSize = o.fileSize;
    path = std::move(o.path);
    prefixReads = o.prefixReads;
    fileBuf_.swap(o.fileBuf_);
    fd_ = o.fd_;
    memData_ = o.memData_;
    memLength_ = o.memLength_;
    // The stream and its buffer are set up again on this object's own members, because pointers
    // taken from the other reader would refer to its buffers.
    memBuf_.reset(memData_, memLength_);
    stream_.rdbuf(memData_ ? static_cast<std::streambuf*>(&memBuf_) : &fileBuf_);
    // Must come before o.close(), which would otherwise close the descriptor now owned here.
    o.fd_ = -1;
    o.memData_ = nullptr;
    o.memLength_ = 0;
    o.close();
}

void KevoReader::closeNative() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool KevoReader::openNative(const std::string& p) {
    closeNative();
    fd_ = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    return fd_ >= 0;
}

// Can be called repeatedly and on a reader that was never opened. Header fields such as width keep
// their last values, so isOpen is what tells whether they apply.
void KevoReader::close() {
    closeNative();
    if (fileBuf_.is_open() && !fileBuf_.close()) stream_.setstate(std::ios::failbit);
    stream_.clear();
    // Without a buffer, streamReadAt fails at its first test.
    stream_.rdbuf(nullptr);
    aovs.clear();
    chunks.clear();
    aovIndexById.clear();
    chunkLists.clear();
    equivalence.clear();
    metadata.clear();
    temporalBlock.reset();
    isOpen = false;
    fileSize = 0;
    memData_ = nullptr;
    memLength_ = 0;
    memBuf_.reset(nullptr, 0);
}

KevoResult KevoReader::open(const std::string& p) {
    close();
    if (p.empty() || !fileBuf_.open(p, std::ios::in | std::ios::binary)) return IoError;
    stream_.rdbuf(&fileBuf_);
    stream_.clear();
    // A second handle on the same file, used by readAt. Its failure is not an error, since readAt
    // then falls back to the stream.
    openNative(p);
    return openTables(p);
}

// The bytes are not copied, so they must outlive the reader's use of them, including that of a
// reader it is moved into.
KevoResult KevoReader::openMemory(const uint8_t* data, size_t length) {
    close();
    if (!data || length == 0) return IoError;
    memBuf_.reset(data, length);
    stream_.rdbuf(&memBuf_);
    stream_.clear();
    memData_ = data;
    memLength_ = length;
    const KevoResult r = openTables("memory");
    // The stream served only to parse the tables; later reads copy straight from memData_.
    stream_.rdbuf(&fileBuf_);
    stream_.clear();
    if (r != Success) {
        memData_ = nullptr;
        memLength_ = 0;
    }
    return r;
}

bool KevoReader::streamReadAt(uint64_t offset, void* dst, uint64_t length) {
    if (!stream_.rdbuf()) return false;
    // An earlier short read leaves the fail bit set, and seekg would then do nothing.
    stream_.clear();
    // Stream offsets are signed, so larger values would turn negative in the casts below.
    if (offset > uint64_t(INT64_MAX) || length > uint64_t(INT64_MAX)) return false;
    stream_.seekg(std::streamoff(offset), std::ios::beg);
    if (!stream_) return false;
    stream_.read(static_cast<char*>(dst), std::streamsize(length));
    // A short read counts as failure, though dst may already be partly overwritten.
    return uint64_t(stream_.gcount()) == length;
}

bool KevoReader::readAt(uint64_t offset, void* dst, uint64_t length) {
    if (length == 0) return true;
    if (memData_) {
        if (!fitsInside(offset, length, memLength_)) return false;
        std::memcpy(dst, memData_ + offset, size_t(length));
        return true;
    }
    if (fd_ >= 0) {
        auto* p = static_cast<uint8_t*>(dst);
        uint64_t done = 0;
        while (done < length) {
            // pread takes its own offset and doesn't move a shared position, unlike the stream
            // path. One call asks for at most 1 GiB, so a 3 GiB read needs at least three rounds.
            const ssize_t r = ::pread(fd_, p + done, size_t(std::min<uint64_t>(length - done, 1u << 30)),
                                      off_t(offset + done));
            // A signal that interrupts the call before any data arrives is no error; the same
            // range is asked for again.
            if (r < 0 && errno == EINTR) continue;
            // Zero means the file ended before length bytes were read.
            if (r <= 0) return false;
            done += uint64_t(r);
        }
        return true;
    }
    return streamReadAt(offset, dst, length);
}

// Needs stream_ to be attached to the source already. Each count and offset is checked before it
// is used to allocate or index, and any failure before the optional blocks closes the reader, so
// no half-filled tables remain.
KevoResult KevoReader::openTables(const std::string& p) {
    auto failWith = [&](KevoResult r) {
        const uint8_t* keepData = memData_;
        close();
        (void)keepData;
        return r;
    };
    stream_.clear();
    stream_.seekg(0, std::ios::end);
    const std::streamoff end = stream_.tellg();
    if (!stream_ || end < 0) return failWith(IoError);
    fileSize = uint64_t(end);
    if (fileSize < kKevoHeaderSize) return failWith(CorruptHeader);
    uint8_t hb[kKevoHeaderSize];
    if (!streamReadAt(0, hb, sizeof hb)) return failWith(CorruptHeader);
    const KevoHeader h = decodeHeader(hb);
    if (h.magic != kKevoMagic) return failWith(InvalidMagic);
    if (h.version != kKevoVersion) return failWith(UnsupportedVersion);
    // A power of two shares no bit with the number below it: 256 & 255 is 0, while 96 & 95 is 64
    // and is rejected.
    const bool tilePow2 = h.tileWidth >= 4 && h.tileWidth <= 4096 && (h.tileWidth & (h.tileWidth - 1)) == 0;
    // Bounding chunkCount by the file size also limits the table allocated from it further down.
    if (h.headerSize != kKevoHeaderSize || h.width < 1 || h.width > 65536 || h.height < 1 || h.height > 65536 ||
        !tilePow2 || h.tileHeight != h.tileWidth || h.aovCount < 1 || h.aovCount > 4096 || h.mipCount < 1 ||
        h.mipCount > 16 || h.chunkCount < 1 || h.chunkCount > fileSize / kKevoChunkSize)
        return failWith(CorruptHeader);
    if (h.aovTableOffset < kKevoHeaderSize ||
        !fitsInside(h.aovTableOffset, uint64_t(kKevoAovSize) * h.aovCount, fileSize) ||
        h.chunkTableOffset < kKevoHeaderSize ||
        !fitsInside(h.chunkTableOffset, uint64_t(kKevoChunkSize) * h.chunkCount, fileSize))
        return failWith(CorruptHeader);
    if ((h.flags & kFlagTemporal) &&
        (h.temporalOffset < kKevoHeaderSize || !fitsInside(h.temporalOffset, kKevoTemporalSize, fileSize)))
        return failWith(CorruptHeader);
    // A metadata size of zero is accepted and treated as no metadata, whatever the offset says.
    if ((h.flags & kFlagMetadata) && h.metadataSize != 0 &&
        (h.metadataOffset < kKevoHeaderSize || !fitsInside(h.metadataOffset, h.metadataSize, fileSize)))
        return failWith(CorruptHeader);
    flags = h.flags;
    width = h.width;
    height = h.height;
    tileWidth = h.tileWidth;
    tileHeight = h.tileHeight;
    aovCount = h.aovCount;
    mipCount = h.mipCount;
    aovTableOffset = h.aovTableOffset;
    chunkTableOffset = h.chunkTableOffset;
    chunkCount = h.chunkCount;
    colorSpace = h.colorSpace;
    temporalOffset = h.temporalOffset;
    metadataOffset = h.metadataOffset;
    metadataSize = h.metadataSize;

    std::vector<uint8_t> table(size_t(kKevoAovSize) * aovCount);
    if (!streamReadAt(aovTableOffset, table.data(), table.size())) return failWith(CorruptHeader);
    aovs.resize(aovCount);
    for (uint32_t i = 0; i < aovCount; ++i) {
        KevoAovDescriptor d = decodeAov(table.data() + 64 * i);
        // Ends the name at index 31 at the latest, whatever the table holds there.
        d.name[31] = 0;
        if (d.channels < 1 || d.channels > 4 || d.dataType < 1 || d.dataType > 5) return failWith(CorruptHeader);
        // emplace reports an id that is already present; duplicate ids would make lookups by id
        // ambiguous.
        if (!aovIndexById.emplace(d.id, i).second) return failWith(CorruptHeader);
        aovs[i] = d;
    }
    table.resize(size_t(kKevoChunkSize) * chunkCount);
    if (!streamReadAt(chunkTableOffset, table.data(), table.size())) return failWith(CorruptHeader);
    chunks.resize(chunkCount);
    // One list for each layer and mip, at layer * mipCount + mip: with 3 mips, layer 2 at mip 1 is
    // list 7.
    chunkLists.assign(size_t(aovCount) * mipCount, {});
    for (uint32_t i = 0; i < chunkCount; ++i) {
        const KevoChunkRecord c = decodeChunk(table.data() + 32 * i);
        const auto it = aovIndexById.find(c.aovId);
        if (it == aovIndexById.end() || c.mip >= mipCount || c.codec > Bc6h) return failWith(CorruptHeader);
        const KevoAovDescriptor& d = aovs[it->second];
        const uint32_t lw = std::max(1u, width >> c.mip), lh = std::max(1u, height >> c.mip);
        // Tile counts round up. For width 1000 at mip 1 the level is 500 wide, and with tiles of
        // 256 that makes (500 + 255) / 256 = 2 columns, so tileX may be 0 or 1.
        if (c.tileX >= (lw + tileWidth - 1) / tileWidth || c.tileY >= (lh + tileHeight - 1) / tileHeight)
            return failWith(CorruptHeader);
        if (c.offset < kKevoHeaderSize || !fitsInside(c.offset, c.compressedSize, fileSize))
            return failWith(CorruptHeader);
        // Tiles at the edge are declared at full size too: 256 x 256 with 3 channels of 2 bytes is
        // 393216 bytes, even when the image covers only part of the tile.
        const uint64_t full = uint64_t(tileWidth) * tileHeight * d.channels * kevoBytesPerSample(d.dataType);
        if (c.uncompressedSize != full) return failWith(CorruptHeader);
        const bool flagged = (c.flags & (kChunkPredicted | kChunkSkipped)) != 0;
        // A chunk with data must match its declared size if raw and unflagged, and must be Htj2k
        // at mip 0 if predicted or skipped. An empty chunk is allowed only as a skipped Htj2k
        // chunk at mip 0. So flagged chunks exist at mip 0 alone, which the later flag tests build
        // on.
        if (c.compressedSize != 0) {
            if (!flagged && c.codec == Raw && c.compressedSize != c.uncompressedSize) return failWith(CorruptHeader);
            if (flagged && (c.codec != Htj2k || c.mip != 0)) return failWith(CorruptHeader);
        } else if (!(c.flags & kChunkSkipped) || c.codec != Htj2k || c.mip != 0) {
            return failWith(CorruptHeader);
        }
        chunks[i] = c;
        chunkLists[size_t(it->second) * mipCount + c.mip].push_back(i);
    }
    // Runs once every list is complete, since it compares whole lists.
    buildEquivalenceIndex();
    if (flags & kFlagTemporal) {
        std::array<uint8_t, kKevoTemporalSize> tb;
        // The temporal and metadata blocks are optional extras: if one can't be read or parsed,
        // opening still succeeds.
        if (streamReadAt(temporalOffset, tb.data(), tb.size())) temporalBlock = tb;
    }
    if ((flags & kFlagMetadata) && metadataSize != 0) {
        std::vector<uint8_t> mb(metadataSize);
        if (streamReadAt(metadataOffset, mb.data(), mb.size())) (void)metadata.deserialize(mb);
    }
    path = p;
    isOpen = true;
    return Success;
}

// Null for a layer or mip out of range; an existing level without chunks gives an empty list
// instead. The pointer lasts until the reader is closed, reopened or moved from.
const std::vector<uint32_t>* KevoReader::chunkList(uint32_t layerIndex, uint32_t mip) const {
    const size_t i = size_t(layerIndex) * mipCount + mip;
    if (layerIndex >= aovs.size() || mip >= mipCount || i >= chunkLists.size()) return nullptr;
    return &chunkLists[i];
}

std::optional<KevoAovDescriptor> KevoReader::findAovById(uint32_t id) const {
    const auto it = aovIndexById.find(id);
    if (it == aovIndexById.end()) return std::nullopt;
    return aovs[it->second];
}

// Names, unlike ids, are not checked for duplicates, so the first layer in table order is
// returned.
std::optional<KevoAovDescriptor> KevoReader::findAovByName(std::string_view name) const {
    for (const auto& d : aovs)
        if (d.nameView() == name) return d;
    return std::nullopt;
}

uint64_t KevoReader::getAovRequiredBufferSize(const KevoAovDescriptor& d) const {
    return uint64_t(std::max(1u, width)) * std::max(1u, height) * d.channels * kevoBytesPerSample(d.dataType);
}
uint64_t KevoReader::getAovMipRequiredBufferSize(const KevoAovDescriptor& d, uint32_t mip) const {
    // Shifting a 32-bit value by 32 or more is undefined, so the shift stops at 31. Sizes bottom
    // out at 1, so a mip beyond the last still gives a nonzero size.
    const uint32_t s = std::min(mip, 31u);
    return uint64_t(std::max(1u, width >> s)) * std::max(1u, height >> s) * d.channels * kevoBytesPerSample(d.dataType);
}
uint64_t KevoReader::getAovRegionRequiredBufferSize(const KevoAovDescriptor& d, uint32_t w, uint32_t h) const {
    return uint64_t(w) * h * d.channels * kevoBytesPerSample(d.dataType);
}
uint64_t KevoReader::getAovMipBlocksSize(uint32_t mip) const {
    const uint32_t s = std::min(mip, 31u);
    const uint64_t lw = std::max(1u, width >> s), lh = std::max(1u, height >> s);
    // Blocks cover 4 x 4 pixels in 16 bytes, with partial blocks rounded up: a 500 x 250 level
    // needs 125 x 63 blocks, or 126000 bytes.
    return ((lw + 3) / 4) * ((lh + 3) / 4) * 16;
}

bool KevoReader::isBc6h(uint32_t id) const {
    const auto it = aovIndexById.find(id);
    if (it == aovIndexById.end()) return false;
    const auto* l = chunkList(it->second, 0);
    // Decided by the first chunk of mip 0; readAovMipBlocks checks the codec of the rest as it
    // copies.
    return l && !l->empty() && chunks[l->front()].codec == Bc6h;
}

// Copies the compressed blocks of a level into one row-major grid without decoding them. Blocks
// that no chunk covers are left as they were in output, and an error found midway leaves the tiles
// copied so far.
KevoResult KevoReader::readAovMipBlocks(uint32_t id, uint32_t mip, std::span<uint8_t> output) {
    if (!isOpen) return IoError;
    const auto it = aovIndexById.find(id);
    if (it == aovIndexById.end()) return AovNotFound;
    if (mip >= mipCount) return InvalidArgument;
    const auto* l0 = chunkList(it->second, 0);
    if (!l0 || l0->empty() || chunks[l0->front()].codec != Bc6h) return InvalidArgument;
    const auto* l = chunkList(it->second, mip);
    if (!l || l->empty()) return CorruptHeader;
    const uint64_t bx = (std::max(1u, width >> mip) + 3) / 4, by = (std::max(1u, height >> mip) + 3) / 4;
    if (output.size() < bx * by * 16) return BufferTooSmall;
    // Finds the span from the first to the last chunk byte so that a single read fetches the
    // level, along with anything stored in between.
    uint64_t lo = UINT64_MAX, hi = 0;
    for (uint32_t ci : *l) {
        lo = std::min(lo, chunks[ci].offset);
        hi = std::max(hi, chunks[ci].offset + chunks[ci].compressedSize);
    }
    std::vector<uint8_t> buf(size_t(hi - lo));
    if (!readAt(lo, buf.data(), buf.size())) return IoError;
    const uint32_t tbx = tileWidth / 4, tby = tileHeight / 4;
    for (uint32_t ci : *l) {
        const KevoChunkRecord& c = chunks[ci];
        // The whole tile must be present, because rows are addressed by the full tile stride even
        // where the image ends earlier.
        if (c.codec != Bc6h || c.compressedSize < uint64_t(tbx) * tby * 16) return CorruptHeader;
        const uint8_t* src = buf.data() + (c.offset - lo);
        const uint64_t start = uint64_t(c.tileX) * tbx;
        if (start >= bx) continue;
        // Trims the part of a tile beyond the image. For width 1000 and tiles of 256, bx is 250
        // and tbx 64, so tile column 3 starts at block 192 and copies 58 blocks per row. The test
        // above keeps the subtraction from wrapping.
        const uint64_t n = std::min<uint64_t>(tbx, bx - start);
        for (uint32_t r = 0; r < tby; ++r) {
            const uint64_t row = uint64_t(c.tileY) * tby + r;
            if (row >= by) break;
            std::memcpy(output.data() + (row * bx + start) * 16, src + uint64_t(r) * tbx * 16, size_t(n * 16));
        }
    }
    return Success;
}

// Records, for each layer and mip, the id of the earliest layer that refers to the same stored
// chunks, or the layer's own id if there is none. Only table records are compared, not payload
// bytes, so identical data stored twice doesn't match.
void KevoReader::buildEquivalenceIndex() {
    equivalence.assign(size_t(aovCount) * mipCount, 0);
    for (uint32_t m = 0; m < mipCount; ++m) {
        for (uint32_t i = 0; i < aovs.size(); ++i) {
            uint32_t eq = aovs[i].id;
            const auto& li = chunkLists[size_t(i) * mipCount + m];
            for (uint32_t j = 0; j < i && !li.empty(); ++j) {
                // The same bytes decode to different samples under another channel count or data
                // type, so such layers never match.
                if (aovs[j].channels != aovs[i].channels || aovs[j].dataType != aovs[i].dataType) continue;
                const auto& lj = chunkLists[size_t(j) * mipCount + m];
                if (lj.size() != li.size()) continue;
                bool same = true;
                // Lists are compared position by position in table order, so the same chunks
                // listed in another order count as different.
                for (size_t k = 0; k < li.size() && same; ++k) {
                    const auto &a = chunks[li[k]], &b = chunks[lj[k]];
                    same = a.offset == b.offset && a.compressedSize == b.compressedSize && a.codec == b.codec &&
                           a.flags == b.flags && a.prefixHint == b.prefixHint && a.tileX == b.tileX &&
                           a.tileY == b.tileY && a.uncompressedSize == b.uncompressedSize;
                }
                if (same) {
                    // Layer j comes before i, so its answer is already settled. If ids 10, 11 and
                    // 12 share chunks, all three record 10.
                    eq = equivalence[size_t(j) * mipCount + m];
                    break;
                }
            }
            equivalence[size_t(i) * mipCount + m] = eq;
        }
    }
}

std::optional<uint32_t> KevoReader::findEquivalentAov(uint32_t id, uint32_t mip) const {
    const auto it = aovIndexById.find(id);
    if (it == aovIndexById.end() || mip >= mipCount) return std::nullopt;
    const size_t i = size_t(it->second) * mipCount + mip;
    if (i >= equivalence.size()) return id;
    return equivalence[i];
}

// Returns 0 for an unknown id or mip. Opening doesn't forbid a layer with id 0, so use
// findEquivalentAov where the two must be told apart.
uint32_t KevoReader::equivalentAov(uint32_t id, uint32_t mip) const { return findEquivalentAov(id, mip).value_or(0); }

// Looking at mip 0 is enough, as openTables rejects flagged chunks at other levels.
bool KevoReader::isTemporalResidual(uint32_t id) const {
    const auto it = aovIndexById.find(id);
    if (it == aovIndexById.end()) return false;
    const auto* l = chunkList(it->second, 0);
    if (!l) return false;
    for (uint32_t ci : *l)
        if (chunks[ci].flags & (kChunkPredicted | kChunkSkipped)) return true;
    return false;
}

// True when the metadata declares type "P" but no chunk in any layer carries a predicted or
// skipped flag, so the chunk table alone would not show it.
bool KevoReader::isDisguisedResidual() const {
    const auto t = metadata.getString("temporal.type");
    if (!t || *t != "P") return false;
    for (const auto& c : chunks)
        if (c.flags & (kChunkPredicted | kChunkSkipped)) return false;
    return true;
}

// True if the first mip 0 chunk is Htj2k and no mip 0 chunk depends on prediction or was skipped.
bool KevoReader::reducesFromCodestream(uint32_t id) const {
    const auto it = aovIndexById.find(id);
    if (it == aovIndexById.end()) return false;
    const auto* l = chunkList(it->second, 0);
    if (!l || l->empty() || chunks[l->front()].codec != Htj2k) return false;
    for (uint32_t ci : *l)
        if (chunks[ci].flags & (kChunkPredicted | kChunkSkipped)) return false;
    return true;
}

uint8_t KevoReader::getMaxReduction(uint32_t id) {
    if (!isOpen || aovIndexById.find(id) == aovIndexById.end()) return 0;
    const uint32_t s = std::min(width, height);
    // Finds the largest r, up to 16, for which 2^r still fits the shorter side: 1080 gives 10,
    // since 1024 fits and 2048 doesn't. A side of 1 gives 0.
    uint32_t r = 0;
    while (r < 16 && (uint64_t(1) << (r + 1)) <= s) ++r;
    if (!reducesFromCodestream(id)) return uint8_t(r);
    // The list cannot be null or empty here, because reducesFromCodestream has just checked it.
    const KevoChunkRecord& c = chunks[chunkList(aovIndexById.at(id), 0)->front()];
    if (c.compressedSize <= 55) return 0;
    uint8_t head[kKhtjHeaderSize];
    if (!readAt(c.offset, head, sizeof head)) return 0;
    // The limit is the smaller of what the image size allows and the levels reported for the first
    // chunk, which stands in for the whole layer.
    return uint8_t(std::min(r, htj2kChunkLevels(std::span<const uint8_t>(head, sizeof head))));
}

}  // namespace kevo
