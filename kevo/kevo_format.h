// The .kvfx byte layout: header, layer descriptors, chunk records, codes and result texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace kevo {

// Success is zero and failures are negative, so a result must be compared with Success; used as a
// bare condition, a failure would count as true.
enum KevoResult : int {
    Success = 0,
    InvalidMagic = -1,
    UnsupportedVersion = -2,
    CorruptHeader = -3,
    AlignmentError = -4,
    AovNotFound = -5,
    DecompressionError = -6,
    CompressionError = -7,
    IoError = -8,
    BufferTooSmall = -9,
    InvalidArgument = -10,
    ResidualFrame = -11,
};

std::string_view kevoResultToString(int result);

// Numbering starts at 1, so the zero in a default descriptor names no type and kevoBytesPerSample
// returns 0 for it.
enum KevoDataType : uint16_t {
    Half = 1,
    Float = 2,
    UInt32 = 3,
    UNorm16 = 4,
    Int32 = 5,
};

// These numbers are what compressBlock and decompressBlock switch on. They are also the values a
// codec byte in a record holds, so renumbering would change the meaning of existing files.
enum KevoCodecId : uint8_t {
    Raw = 0,
    ZstdShuffle = 1,
    ZstdPlanar = 2,
    Wavelet = 3,
    Htj2k = 4,
    Bc6h = 5,
};

enum KevoSemantic : uint16_t {
    Color = 0,
    Normal = 1,
    Depth = 2,
    Id = 3,
    Motion = 4,
    Albedo = 5,
    Mask = 6,
    Position = 7,
};

enum KevoCompressionProfile : uint8_t {
    ProfileLossless = 0,
    ProfileLosslessFast = 1,
    ProfileRaw = 2,
    ProfileWavelet = 3,
    ProfileHtj2k = 4,
};

using KevoColorSpace = uint32_t;

// wr32 stores the low byte first, so the file bytes are 4B 56 46 58, which read as the text in
// order.
constexpr uint32_t kKevoMagic = 0x5846564Bu;  // "KVFX"
constexpr uint16_t kKevoVersion = 1;
// The header, descriptor and chunk sizes must match the array lengths of the encode and decode
// functions below.
constexpr uint32_t kKevoHeaderSize = 128;
constexpr uint32_t kKevoAovSize = 64;
constexpr uint32_t kKevoChunkSize = 32;
constexpr uint32_t kKevoTemporalSize = 256;

// Each flag is a single bit, so several can be combined with OR in one field.
constexpr uint32_t kFlagMips = 0x2;
constexpr uint32_t kFlagTemporal = 0x4;
constexpr uint32_t kFlagMetadata = 0x10;

constexpr uint8_t kChunkPredicted = 0x1;
constexpr uint8_t kChunkSkipped = 0x2;

// Bytes per sample; 0 for a type outside 1..5.
inline uint32_t kevoBytesPerSample(uint32_t dataType) {
    // Callers must handle the 0: compressBlock falls back to 4-byte elements for ZstdShuffle but
    // rejects the tile for ZstdPlanar.
    switch (dataType) {
    case Half:
    case UNorm16: return 2;
    case Float:
    case UInt32:
    case Int32: return 4;
    default: return 0;
    }
}

// Field order here does not affect the file, because encodeHeader places each field by hand. A new
// field needs a line in both encodeHeader and decodeHeader.
struct KevoHeader {
    uint32_t magic = kKevoMagic;
    uint16_t version = kKevoVersion;
    uint16_t reserved0 = 0;
    uint32_t headerSize = kKevoHeaderSize;
    uint32_t flags = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t tileWidth = 0;
    uint16_t tileHeight = 0;
    uint16_t aovCount = 0;
    uint16_t mipCount = 0;
    uint64_t aovTableOffset = 0;
    uint64_t chunkTableOffset = 0;
    uint32_t chunkCount = 0;
    uint32_t colorSpace = 0;
    uint64_t temporalOffset = 0;
    uint64_t metadataOffset = 0;
    uint32_t metadataSize = 0;
};

struct KevoAovDescriptor {
    char name[32] = {};
    uint32_t id = 0;
    uint16_t channels = 0;
    uint16_t dataType = 0;
    uint16_t semantic = 0;
    uint8_t codec = 0;
    uint8_t reserved[21] = {};

    // strnlen stops at 32, so a name without a terminator is still read within its array. The view
    // points into this descriptor and must not outlive it.
    std::string_view nameView() const { return std::string_view(name, strnlen(name, sizeof(name))); }
};

// Carries its own codec byte, separate from the one in the layer descriptor.
struct KevoChunkRecord {
    uint32_t aovId = 0;
    uint16_t mip = 0;
    uint16_t tileX = 0;
    uint16_t tileY = 0;
    uint8_t codec = 0;
    uint8_t flags = 0;
    uint32_t prefixHint = 0;
    uint64_t offset = 0;
    uint32_t compressedSize = 0;
    uint32_t uncompressedSize = 0;
};

// Little-endian record encoding, independent of the host's struct layout.
void encodeHeader(const KevoHeader& h, uint8_t out[128]);
KevoHeader decodeHeader(const uint8_t in[128]);
void encodeAov(const KevoAovDescriptor& d, uint8_t out[64]);
KevoAovDescriptor decodeAov(const uint8_t in[64]);
void encodeChunk(const KevoChunkRecord& c, uint8_t out[32]);
KevoChunkRecord decodeChunk(const uint8_t in[32]);

namespace detail {
inline uint16_t rd16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t rd32(const uint8_t* p) {
    // Each byte is widened to unsigned before the shift; as a signed int, a top byte of 0x80 or
    // more would be shifted into the sign bit.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint64_t rd64(const uint8_t* p) { return uint64_t(rd32(p)) | (uint64_t(rd32(p + 4)) << 32); }
inline void wr16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
inline void wr32(uint8_t* p, uint32_t v) {
    // Shifting by value gives the same byte order on any host: 0x01020304 is stored as 04 03 02
    // 01.
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
inline void wr64(uint8_t* p, uint64_t v) {
    wr32(p, uint32_t(v));
    wr32(p + 4, uint32_t(v >> 32));
}
// memcpy that accepts an empty copy: an empty vector's data() may be null,
// and memcpy's pointers must not be, even for zero bytes.
inline void copyBytes(void* dst, const void* src, size_t n) {
    if (n) std::memcpy(dst, src, n);
}
// True when [offset, offset + size) lies inside a container of `length` bytes, without overflow.
inline bool fitsInside(uint64_t offset, uint64_t size, uint64_t length) {
    // size is checked first so that length - size cannot wrap. For length 100 and size 40, offset
    // 60 passes and 61 fails; a huge offset fails as well, where offset + size could have wrapped
    // to a small number.
    return size <= length && offset <= length - size;
}
}  // namespace detail

}  // namespace kevo
