// Identity and record of one decoded frame. Frames are always handled through
// shared pointers: decoders make them, upload_queue carries them, the RAM
// cache files them, and readers on any thread may hold them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// GL sample types and payload codes, spelled here so media/ needs no GL header.
namespace GlType {
constexpr std::uint32_t kUnsignedByte = 0x1401;   // 5121
constexpr std::uint32_t kUnsignedShort = 0x1403;  // 5123
constexpr std::uint32_t kFloat = 0x1406;          // 5126
constexpr std::uint32_t kHalfFloat = 0x140B;      // 5131
constexpr std::uint32_t kCompressedBc6hUfloat = 0x8E8F;
}  // namespace GlType

// GPU route tags: a four-character code, first character in the top byte.
namespace GpuTag {
constexpr std::uint32_t FourCC(char a, char b, char c, char d) {
  return (std::uint32_t(std::uint8_t(a)) << 24) | (std::uint32_t(std::uint8_t(b)) << 16) |
         (std::uint32_t(std::uint8_t(c)) << 8) | std::uint32_t(std::uint8_t(d));
}
constexpr std::uint32_t kNone = 0;
constexpr std::uint32_t kYuvPlanes = FourCC('G', 'Y', 'U', '1');     // 0x47595531
constexpr std::uint32_t kProResPacket = FourCC('G', 'P', 'R', '1');  // 0x47505231
constexpr std::uint32_t kKevoGpu = FourCC('K', 'V', 'G', '1');
}  // namespace GpuTag

// Bytes of one RGBA pixel of a GL sample type; 0 for a type frames never use.
std::uint32_t RgbaPixelBytes(std::uint32_t gl_type);

struct FrameID {
  std::string path;  // backslashes already turned into slashes
  std::int32_t frame = 0;
  std::int32_t layer = 0;

  FrameID() = default;
  FrameID(std::string_view p, std::int32_t f, std::int32_t l);
  // (path, frame, 0)
  FrameID(std::string_view p, std::int32_t f) : FrameID(p, f, 0) {}

  // (path, 0, layer): the clip-key form of a layer.
  static FrameID ClipLayer(std::string_view p, std::int32_t l) { return FrameID(p, 0, l); }

  bool operator==(const FrameID& o) const {
    return frame == o.frame && layer == o.layer && path == o.path;
  }
  bool operator!=(const FrameID& o) const { return !(*this == o); }
};

// The key text a clip is known by in every cache: the path of (path, 0, 0).
std::string ClipKeyOf(std::string_view path);

// 64-bit string hash used by FrameIDHash (FNV-1a).
std::uint64_t FrameKeyStringHash(std::string_view s);

struct FrameIDHash {
  std::size_t operator()(const FrameID& id) const noexcept {
    const std::uint64_t f = std::uint64_t(std::int64_t(id.frame));
    const std::uint64_t l = std::uint64_t(std::int64_t(id.layer));
    return std::size_t(FrameKeyStringHash(id.path) ^ (f << 1) ^ (l << 2));
  }
};

namespace std {
template <>
struct hash<FrameID> {
  std::size_t operator()(const FrameID& id) const noexcept { return FrameIDHash{}(id); }
};
}  // namespace std

namespace IntraPlayback {
// The background movie fill's record of claim-to-RAM times; shared by the
// frames of one fill.
struct ClaimToRamLatency;
}  // namespace IntraPlayback

using PixelBuffer = std::vector<std::uint8_t>;
using SharedPixels = std::shared_ptr<PixelBuffer>;

struct FrameData {
  FrameID id;
  std::int32_t state = 0;  // 0 new, 1 being filled, 2 complete
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint32_t gl_type = GlType::kUnsignedByte;
  std::uint32_t gpu_tag = 0;
  float scale = 1.0f;
  SharedPixels pixels;
  std::uint64_t byte_count = 0;
  bool from_movie = false;
  bool intra_only = false;
  bool from_track_b = false;
  bool has_alpha = true;
  float decode_ms = 0.0f;
  std::int64_t aux_word = 0;
  std::shared_ptr<IntraPlayback::ClaimToRamLatency> aux_object;
  std::uint64_t source_signature = 0;
  bool placeholder = false;
  // Pixels the decoder found NaN or infinite (and stored as 0).
  std::int64_t nonfinite_pixels = 0;

  static constexpr std::int32_t kNew = 0;
  static constexpr std::int32_t kFilling = 1;
  static constexpr std::int32_t kComplete = 2;

  bool complete() const { return state == kComplete; }
};

using SharedFrame = std::shared_ptr<FrameData>;

class MemoryPool;

// A fresh record: all zero but GL_UNSIGNED_BYTE, scale 1 and alpha present.
SharedFrame MakeFrame();

// The 1 x 1 stand-in for a picture that could not be decoded: 4 zero bytes
// from the pool (or a new buffer without one), complete.
SharedFrame MakePlaceholderFrame(const FrameID& id, MemoryPool* pool);
