/*
 * Builds frame records and the normalised path text that identifies them. ClipKeyOf goes through
 * the FrameID constructor, so a clip key and the path inside a frame's identity cannot differ in
 * their slashes.
 */
#include "media/frame_data.h"

#include <algorithm>

#include "media/memory_pool.h"

// Four samples per pixel: a half float takes 2 bytes, so 4 x 2 = 8.
std::uint32_t RgbaPixelBytes(std::uint32_t gl_type) {
  switch (gl_type) {
    case GlType::kUnsignedByte:
      return 4;
    case GlType::kUnsignedShort:
    case GlType::kHalfFloat:
      return 8;
    case GlType::kFloat:
      return 16;
    default:
      return 0;
  }
}

FrameID::FrameID(std::string_view p, std::int32_t f, std::int32_t l) : path(p), frame(f), layer(l) {
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
}

std::string ClipKeyOf(std::string_view path) { return FrameID(path, 0, 0).path; }

std::uint64_t FrameKeyStringHash(std::string_view s) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  // Read as unsigned, or bytes above 0x7F would sign-extend and change the upper bits of the hash.
  for (unsigned char c : s) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  return h;
}

SharedFrame MakeFrame() { return std::make_shared<FrameData>(); }

SharedFrame MakePlaceholderFrame(const FrameID& id, MemoryPool* pool) {
  SharedFrame f = MakeFrame();
  f->id = id;
  f->width = 1;
  f->height = 1;
  f->gl_type = GlType::kUnsignedByte;
  f->byte_count = 4;
  f->pixels = pool ? pool->acquire(4) : std::make_shared<PixelBuffer>(4, 0);
  // A reused buffer keeps its old bytes: the stand-in must be black.
  std::fill(f->pixels->begin(), f->pixels->begin() + 4, std::uint8_t(0));
  f->placeholder = true;
  f->state = FrameData::kComplete;
  return f;
}
