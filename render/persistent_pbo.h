// Streams a track's shown frame into its texture through two pixel-unpack
// buffers, persistently mapped where the driver allows, so the copy overlaps
// the GPU's use of the previous frame. UI thread only.
#pragma once

#include "render/gl_ext.h"

#include <cstddef>
#include <cstdint>

struct PersistentPBO {
  GLuint buffers[2] = {0, 0};
  void* mapped[2] = {nullptr, nullptr};
  GLsync fences[2] = {nullptr, nullptr};
  uint64_t capacity = 0;
  int32_t slot = 0;
  bool persistent = false;
  // Uploads that found their slot still in use by the GPU after the wait and
  // went through a freshly specified buffer instead of the mapping.
  uint64_t streamed_after_timeout = 0;

  // Leaves the slot's buffer bound to GL_PIXEL_UNPACK_BUFFER for the caller's
  // texture upload from offset 0.
  void Upload(const void* source, size_t bytes);
  void FenceCurrent();
};

// The wait for a slot's fence, in nanoseconds.
constexpr uint64_t kPboFenceWaitNs = 33000000ull;

// One upload of a plain frame into `texture` through the buffer (a null pbo
// uploads from client memory, as on Intel GPUs). Creates the texture storage
// when the shape changed. Returns false when GL reported an error.
struct PlainFrame {
  const void* pixels = nullptr;
  size_t bytes = 0;
  int width = 0;
  int height = 0;
  uint32_t gl_type = GL_UNSIGNED_BYTE;
  bool has_alpha = true;
  uint32_t route_tag = 0;
  float scale = 1.0f;
};

struct TrackTexture {
  GLuint texture = 0;
  int width = 0;
  int height = 0;
  uint32_t gl_type = 0;
  GLenum format = 0;
};

// Internal format and format of a frame's texture, by pixel type.
void TextureFormatsFor(uint32_t gl_type, bool has_alpha, GLint& internal_format, GLenum& format);

bool UploadFrameToTexture(PersistentPBO* pbo, const PlainFrame& frame, TrackTexture& tex);

struct FrameData;
// The upload record of a decoded frame (plain pixels only: other GPU routes
// upload through their own paths).
PlainFrame PlainFrameOf(const FrameData& frame);
