/*
 * Copies a frame's pixels into a GL texture, by way of two pixel-unpack buffers used in turn when
 * a PersistentPBO is given. UploadFrameToTexture calls Upload, which waits for the slot's fence
 * and leaves the filled buffer bound, then issues the texture copy from that buffer and calls
 * FenceCurrent. That order matters: the fence must follow the copy, because it tells Upload, when
 * the slot comes round again, whether the GPU has finished reading it.
 */
#include "render/persistent_pbo.h"

#include "media/frame_data.h"

#include <cstring>

namespace {

// Clears old errors so that a later check speaks only of the calls in between. The limit of 64
// keeps a context that reports errors without end from hanging the loop.
void DrainErrors() {
  if (!glGetError_ptr) return;
  for (int i = 0; i < 64 && glGetError_ptr() != GL_NO_ERROR; ++i) {
  }
}

void DeleteFences(PersistentPBO& p) {
  for (GLsync& f : p.fences) {
    if (f && glDeleteSync_ext) glDeleteSync_ext(f);
    f = nullptr;
  }
}

}  // namespace

void PersistentPBO::Upload(const void* source, size_t n) {
  if (capacity < n) {
    if (buffers[0]) {
      glDeleteBuffers_ext(2, buffers);
      buffers[0] = buffers[1] = 0;
      mapped[0] = mapped[1] = nullptr;
      DeleteFences(*this);
    }
    glGenBuffers_ext(2, buffers);
    // Rounded up to a multiple of 4096 bytes: 5000 becomes 8192, while a 1920 by 1080 frame at
    // four bytes a pixel, 8294400 bytes, is a multiple already.
    capacity = (static_cast<uint64_t>(n) + 4095) / 4096 * 4096;
    persistent = false;
    if (glBufferStorage_ext && glMapBufferRange_ext && glUnmapBuffer_ext && !g_is_intel_gpu) {
      persistent = true;
      const GLbitfield flags = GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
      for (int i = 0; i < 2; ++i) {
        glBindBuffer_ext(GL_PIXEL_UNPACK_BUFFER, buffers[i]);
        DrainErrors();
        glBufferStorage_ext(GL_PIXEL_UNPACK_BUFFER, static_cast<GLsizeiptr>(capacity), nullptr, flags);
        if (glGetError_ptr && glGetError_ptr() != GL_NO_ERROR) {
          // One failed buffer drops both to the ordinary path, since persistent covers the pair.
          persistent = false;
          continue;
        }
        mapped[i] = glMapBufferRange_ext(GL_PIXEL_UNPACK_BUFFER, 0, static_cast<GLsizeiptr>(capacity), flags);
        if (!mapped[i]) persistent = false;
      }
      glBindBuffer_ext(GL_PIXEL_UNPACK_BUFFER, 0);
    }
    if (!persistent) {
      // Immutable storage cannot be re-specified: start from fresh names.
      glDeleteBuffers_ext(2, buffers);
      mapped[0] = mapped[1] = nullptr;
      glGenBuffers_ext(2, buffers);
      for (GLuint b : buffers) {
        glBindBuffer_ext(GL_PIXEL_UNPACK_BUFFER, b);
        glBufferData_ext(GL_PIXEL_UNPACK_BUFFER, static_cast<GLsizeiptr>(capacity), nullptr, GL_STREAM_DRAW);
      }
      glBindBuffer_ext(GL_PIXEL_UNPACK_BUFFER, 0);
    }
  }
  slot = (slot + 1) % 2;
  bool slot_free = true;
  if (fences[slot]) {
    if (glClientWaitSync_ext) {
      // The flush bit makes sure the fence is sent to the GPU; without it the wait could run out
      // on commands still queued here.
      GLenum r = glClientWaitSync_ext(fences[slot], GL_SYNC_FLUSH_COMMANDS_BIT, kPboFenceWaitNs);
      slot_free = (r == GL_ALREADY_SIGNALED || r == GL_CONDITION_SATISFIED);
    }
    if (glDeleteSync_ext) glDeleteSync_ext(fences[slot]);
    fences[slot] = nullptr;
  }
  glBindBuffer_ext(GL_PIXEL_UNPACK_BUFFER, buffers[slot]);
  if (persistent && mapped[slot] && slot_free) {
    // The mapping is coherent, so the copy needs no explicit flush before the GPU reads it.
    std::memcpy(mapped[slot], source, n);
  } else if (persistent && mapped[slot]) {
    // The GPU may still read this mapping: never write over it. An ordinary
    // buffer under a fresh name takes this upload; the mapping is re-made on
    // the next growth.
    ++streamed_after_timeout;
    GLuint fresh = 0;
    glGenBuffers_ext(1, &fresh);
    glBindBuffer_ext(GL_PIXEL_UNPACK_BUFFER, fresh);
    glBufferData_ext(GL_PIXEL_UNPACK_BUFFER, static_cast<GLsizeiptr>(n), source, GL_STREAM_DRAW);
    // Deleting the old name ends its mapping once the GPU lets go of it.
    glDeleteBuffers_ext(1, &buffers[slot]);
    buffers[slot] = fresh;
    mapped[slot] = nullptr;
    persistent = false;
    capacity = 0;  // the next upload re-creates both buffers and maps again
  } else {
    // Specifying the store again lets the driver hand out new memory while the GPU finishes
    // reading the old, so slot_free does not matter here.
    glBufferData_ext(GL_PIXEL_UNPACK_BUFFER, static_cast<GLsizeiptr>(n), source, GL_STREAM_DRAW);
  }
}

void PersistentPBO::FenceCurrent() {
  if (!glFenceSync_ext) return;
  if (fences[slot] && glDeleteSync_ext) glDeleteSync_ext(fences[slot]);
  fences[slot] = glFenceSync_ext(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
}

void TextureFormatsFor(uint32_t gl_type, bool has_alpha, GLint& internal_format, GLenum& format) {
  switch (gl_type) {
    case GL_FLOAT: internal_format = GL_RGBA32F; format = GL_RGBA; break;
    case GL_HALF_FLOAT: internal_format = GL_RGBA16F; format = GL_RGBA; break;
    case GL_UNSIGNED_SHORT: internal_format = GL_RGBA16; format = GL_RGBA; break;
    case GL_UNSIGNED_BYTE:
      // Only 8-bit frames drop to three channels; the other types are laid out as RGBA even
      // without alpha.
      internal_format = has_alpha ? GL_RGBA : GL_RGB;
      format = has_alpha ? GL_RGBA : GL_RGB;
      break;
    default: internal_format = GL_RGBA; format = GL_RGBA; break;
  }
}

bool UploadFrameToTexture(PersistentPBO* pbo, const PlainFrame& f, TrackTexture& tex) {
  if (!f.pixels || f.width <= 0 || f.height <= 0) return false;
  GLint internal_format;
  GLenum format;
  TextureFormatsFor(f.gl_type, f.has_alpha, internal_format, format);
  DrainErrors();
  const void* data = f.pixels;
  if (pbo) {
    pbo->Upload(f.pixels, f.bytes);
    data = nullptr;  // offset 0 of the bound buffer
  } else {
    // With a buffer still bound, GL would take the pointer as an offset into it.
    glBindBuffer_ext(GL_PIXEL_UNPACK_BUFFER, 0);
  }
  if (!tex.texture) glGenTextures_ext(1, &tex.texture);
  glBindTexture_ext(GL_TEXTURE_2D, tex.texture);
  // RGB rows are read as packed: at width 5 and 8 bits a row is 15 bytes, and an alignment of 4
  // would make GL step 16 and skew the picture.
  glPixelStorei_ext(GL_UNPACK_ALIGNMENT, format == GL_RGB ? 1 : 4);
  bool shape_changed =
      tex.width != f.width || tex.height != f.height || tex.gl_type != f.gl_type || tex.format != format;
  if (shape_changed) {
    glTexImage2D_ext(GL_TEXTURE_2D, 0, internal_format, f.width, f.height, 0, format, f.gl_type, data);
    glTexParameteri_ext(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri_ext(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri_ext(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri_ext(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    tex.width = f.width;
    tex.height = f.height;
    tex.gl_type = f.gl_type;
    tex.format = format;
  } else if (glTexSubImage2D_ptr) {
    glTexSubImage2D_ptr(GL_TEXTURE_2D, 0, 0, 0, f.width, f.height, format, f.gl_type, data);
  }
  if (pbo) pbo->FenceCurrent();
  glBindBuffer_ext(GL_PIXEL_UNPACK_BUFFER, 0);
  glBindTexture_ext(GL_TEXTURE_2D, 0);
  return !(glGetError_ptr && glGetError_ptr() != GL_NO_ERROR);
}

// Borrows the pixels without copying them, so the record holds only while the frame's storage
// lives. A frame without pixels gives null, which UploadFrameToTexture refuses.
PlainFrame PlainFrameOf(const FrameData& f) {
  PlainFrame p;
  p.pixels = f.pixels ? f.pixels->data() : nullptr;
  p.bytes = static_cast<size_t>(f.byte_count);
  p.width = f.width;
  p.height = f.height;
  p.gl_type = f.gl_type;
  p.has_alpha = f.has_alpha;
  p.route_tag = f.gpu_tag;
  p.scale = f.scale;
  return p;
}
