// Opens and validates a .kvfx container; answers table lookups and decodes pixels.
#pragma once

#include <array>
#include <cstdint>
#include <istream>
#include <optional>
#include <span>
#include <streambuf>
#include <string>
#include <string_view>
#include <fstream>
#include <unordered_map>
#include <vector>

#include "kevo/kevo_format.h"
#include "kevo/kevo_metadata.h"
#include "kevo/kevo_temporal.h"

namespace kevo {

// Read-only stream buffer over the caller's bytes.
class KevoMemoryStreamBuf : public std::streambuf {
public:
    // A buffer built this way refers to no bytes until reset() gives it some.
    KevoMemoryStreamBuf() = default;
    KevoMemoryStreamBuf(const uint8_t* data, size_t length) { reset(data, length); }
    void reset(const uint8_t* data, size_t length);

protected:
    // The base class versions of seekoff and seekpos just report failure, so without both
    // overrides an istream over this buffer could read forward but not seek.
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;

private:
    // The constructor takes const bytes, so nothing may be written through this pointer even
    // though its type allows it.
    char* begin_ = nullptr;
    size_t length_ = 0;
};

// Holds the parsed tables in memory and fetches chunk bytes only when pixels are asked for. A
// pixel read turns an id into a position in aovs, gets that layer's chunk list for a level, and
// reads the chunks through readAt().
class KevoReader {
public:
    KevoReader();
    ~KevoReader();
    // The moves are declared by hand because std::istream has no public move, so a defaulted one
    // would be deleted. A new data member has to be considered in takeFrom() too.
    KevoReader(KevoReader&& other) noexcept;
    KevoReader& operator=(KevoReader&& other) noexcept;
    KevoReader(const KevoReader&) = delete;
    KevoReader& operator=(const KevoReader&) = delete;

    KevoResult open(const std::string& path);
    KevoResult openMemory(const uint8_t* data, size_t length);
    bool openNative(const std::string& path);
    void closeNative();
    void close();
    // Returns false on failure, which the pixel reads report as IoError. They call it from several
    // threads at once when fd_ is set and memData_ is null, so that path must not rely on shared
    // mutable state.
    bool readAt(uint64_t offset, void* destination, uint64_t length);

    std::optional<KevoAovDescriptor> findAovById(uint32_t id) const;
    std::optional<KevoAovDescriptor> findAovByName(std::string_view name) const;
    uint64_t getAovRequiredBufferSize(const KevoAovDescriptor& d) const;
    uint64_t getAovMipRequiredBufferSize(const KevoAovDescriptor& d, uint32_t mip) const;
    uint64_t getAovRegionRequiredBufferSize(const KevoAovDescriptor& d, uint32_t w, uint32_t h) const;
    uint64_t getAovMipBlocksSize(uint32_t mip) const;
    bool isBc6h(uint32_t id) const;
    KevoResult readAovMipBlocks(uint32_t id, uint32_t mip, std::span<uint8_t> output);

    void buildEquivalenceIndex();
    std::optional<uint32_t> findEquivalentAov(uint32_t id, uint32_t mip) const;
    uint32_t equivalentAov(uint32_t id, uint32_t mip) const;

    bool isTemporalResidual(uint32_t id) const;
    bool isDisguisedResidual() const;
    // When true, readAovReduced() decodes straight to the smaller size; otherwise it decodes the
    // full size and halves it in memory.
    bool reducesFromCodestream(uint32_t id) const;
    uint8_t getMaxReduction(uint32_t id);

    // Pixel reads (raster output is row-major, channels interleaved, in the layer's type).
    KevoResult readAovRect(uint32_t id, uint32_t mip, uint32_t skip, uint32_t x, uint32_t y, uint32_t w, uint32_t h,
                           bool full, std::span<uint8_t> output, bool raster, const KevoTemporalRef* reference);
    // With raster false, the output is whole tiles in Morton order, one after another by tile row
    // and then column.
    KevoResult readAovMip(uint32_t id, uint32_t mip, std::span<uint8_t> output, bool raster,
                          const KevoTemporalRef* reference = nullptr);
    KevoResult readAovMip(std::string_view name, uint32_t mip, std::span<uint8_t> output, bool raster,
                          const KevoTemporalRef* reference = nullptr);
    KevoResult readAov(uint32_t id, std::span<uint8_t> output, bool raster = true);
    KevoResult readAov(std::string_view name, std::span<uint8_t> output, bool raster = true);
    // The rectangle is in pixels of the chosen level; an empty one, or one crossing the edge,
    // gives InvalidArgument.
    KevoResult readAovRegion(uint32_t id, uint32_t mip, uint32_t x, uint32_t y, uint32_t w, uint32_t h,
                             std::span<uint8_t> output, const KevoTemporalRef* reference = nullptr);
    KevoResult readAovRegion(std::string_view name, uint32_t mip, uint32_t x, uint32_t y, uint32_t w, uint32_t h,
                             std::span<uint8_t> output, const KevoTemporalRef* reference = nullptr);
    // The result measures width >> n by height >> n, each at least 1.
    KevoResult readAovReduced(uint32_t id, uint32_t n, std::span<uint8_t> output,
                              const KevoTemporalRef* reference = nullptr);
    KevoResult readAovReduced(std::string_view name, uint32_t n, std::span<uint8_t> output,
                              const KevoTemporalRef* reference = nullptr);

    // Header fields as read.
    uint32_t flags = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t tileWidth = 0;
    uint16_t tileHeight = 0;
    uint16_t aovCount = 0;
    // Counts level 0 too, so a valid mip is below this value.
    uint16_t mipCount = 0;
    uint64_t aovTableOffset = 0;
    uint64_t chunkTableOffset = 0;
    uint32_t chunkCount = 0;
    uint32_t colorSpace = 0;
    uint64_t temporalOffset = 0;
    uint64_t metadataOffset = 0;
    uint32_t metadataSize = 0;

    std::vector<KevoAovDescriptor> aovs;
    std::vector<KevoChunkRecord> chunks;
    // Maps an id to its position in aovs, which is also the layerIndex that chunkList() expects.
    std::unordered_map<uint32_t, uint32_t> aovIndexById;
    std::vector<std::vector<uint32_t>> chunkLists;
    std::vector<uint32_t> equivalence;
    std::optional<std::array<uint8_t, kKevoTemporalSize>> temporalBlock;
    KevoMetadataStore metadata;
    bool isOpen = false;
    uint64_t fileSize = 0;
    std::string path;
    // When false, reduced reads plan for whole Htj2k chunks instead of just their leading bytes.
    bool prefixReads = true;

    // The entries are indices into chunks. An empty list means that no chunks are stored for that
    // level.
    const std::vector<uint32_t>* chunkList(uint32_t layerIndex, uint32_t mip) const;

private:
    KevoResult openTables(const std::string& path);
    bool streamReadAt(uint64_t offset, void* destination, uint64_t length);
    void takeFrom(KevoReader& other);

    std::filebuf fileBuf_;
    KevoMemoryStreamBuf memBuf_;
    // A stream has one read position, so reads through it must not overlap.
    std::istream stream_{nullptr};
    // Negative means there is no native descriptor, and chunk reads then run one by one.
    int fd_ = -1;
    const uint8_t* memData_ = nullptr;
    size_t memLength_ = 0;
};

}  // namespace kevo
