// Converts a "GYU1" planes payload into an RGB texture on the graphics card:
// the planes go into integer textures (through a ring of two pixel-unpack
// buffers when allowed) and an OpenGL 4.3 compute program applies the
// payload's YUV-to-RGB matrix. Render thread only, with the context current.
#pragma once

#include <cstdint>
#include <string>

#include <GL/gl.h>
#include <GL/glext.h>

#include "media/gpu_yuv_planes.h"

namespace gpu_yuv {

// 0 "rgba8", 1 "rgb10_a2", 2 "rgba16".
enum class OutFormat : int { kRgba8 = 0, kRgb10A2 = 1, kRgba16 = 2 };

// The converter's own OpenGL entry points, filled by name.
struct GpuYuvGl {
  decltype(&::glGetIntegerv) GetIntegerv = nullptr;
  decltype(&::glGetError) GetError = nullptr;
  PFNGLCREATESHADERPROC CreateShader = nullptr;
  PFNGLSHADERSOURCEPROC ShaderSource = nullptr;
  PFNGLCOMPILESHADERPROC CompileShader = nullptr;
  PFNGLGETSHADERIVPROC GetShaderiv = nullptr;
  PFNGLGETSHADERINFOLOGPROC GetShaderInfoLog = nullptr;
  PFNGLDELETESHADERPROC DeleteShader = nullptr;
  PFNGLCREATEPROGRAMPROC CreateProgram = nullptr;
  PFNGLATTACHSHADERPROC AttachShader = nullptr;
  PFNGLLINKPROGRAMPROC LinkProgram = nullptr;
  PFNGLGETPROGRAMIVPROC GetProgramiv = nullptr;
  PFNGLGETPROGRAMINFOLOGPROC GetProgramInfoLog = nullptr;
  PFNGLDELETEPROGRAMPROC DeleteProgram = nullptr;
  PFNGLUSEPROGRAMPROC UseProgram = nullptr;
  PFNGLGETUNIFORMLOCATIONPROC GetUniformLocation = nullptr;
  PFNGLUNIFORM1UIPROC Uniform1ui = nullptr;
  PFNGLUNIFORM2UIPROC Uniform2ui = nullptr;
  PFNGLUNIFORM1FPROC Uniform1f = nullptr;
  PFNGLUNIFORM3FPROC Uniform3f = nullptr;
  PFNGLUNIFORMMATRIX3FVPROC UniformMatrix3fv = nullptr;
  PFNGLDISPATCHCOMPUTEPROC DispatchCompute = nullptr;
  PFNGLMEMORYBARRIERPROC MemoryBarrier = nullptr;
  PFNGLBINDIMAGETEXTUREPROC BindImageTexture = nullptr;
  decltype(&::glGenTextures) GenTextures = nullptr;
  decltype(&::glDeleteTextures) DeleteTextures = nullptr;
  decltype(&::glBindTexture) BindTexture = nullptr;
  PFNGLACTIVETEXTUREPROC ActiveTexture = nullptr;
  decltype(&::glTexParameteri) TexParameteri = nullptr;
  PFNGLTEXSTORAGE2DPROC TexStorage2D = nullptr;
  decltype(&::glTexImage2D) TexImage2D = nullptr;
  decltype(&::glTexSubImage2D) TexSubImage2D = nullptr;
  decltype(&::glPixelStorei) PixelStorei = nullptr;
  PFNGLBINDBUFFERPROC BindBuffer = nullptr;
  decltype(&::glGetTexImage) GetTexImage = nullptr;
  decltype(&::glGetTexLevelParameteriv) GetTexLevelParameteriv = nullptr;
  decltype(&::glGetString) GetString = nullptr;
  PFNGLGENBUFFERSPROC GenBuffers = nullptr;
  PFNGLDELETEBUFFERSPROC DeleteBuffers = nullptr;
  PFNGLBUFFERDATAPROC BufferData = nullptr;
  PFNGLBUFFERSTORAGEPROC BufferStorage = nullptr;  // may be missing
  PFNGLMAPBUFFERRANGEPROC MapBufferRange = nullptr;
  PFNGLUNMAPBUFFERPROC UnmapBuffer = nullptr;
  PFNGLFENCESYNCPROC FenceSync = nullptr;
  PFNGLCLIENTWAITSYNCPROC ClientWaitSync = nullptr;
  PFNGLDELETESYNCPROC DeleteSync = nullptr;

  using Loader = void* (*)(const char* name);
  // True when every required entry point was found.
  bool Load(Loader loader);
};

class GpuYuvConverter {
 public:
  struct Program {
    GLuint name = 0;
    GLint u_size = -1, u_shift = -1, u_two_planes = -1, u_sample_shift = -1, u_m = -1, u_off = -1, u_alpha = -1,
          u_alpha_scale = -1;
  };
  struct PlaneSlot {
    GLuint tex[4] = {0, 0, 0, 0};
    YuvPlanesHeader header;  // the empty header when none
    uint64_t bytes = 0;
    uint64_t stamp = 0;
  };
  struct StagingSlot {
    GLuint buffer = 0;
    void* mapped = nullptr;
    GLsync fence = nullptr;
    uint64_t capacity = 0;
  };

  GpuYuvGl gl;
  Program programs[3];
  PlaneSlot slots[2];
  StagingSlot staging[2];
  int staging_next = 0;
  uint64_t use_counter = 0;
  uint64_t texture_sets_made = 0;
  GLint max_texture_size = 0;
  bool ready = false;
  bool version_refused = false;
  bool staging_allowed = false;
  bool persistent_allowed = true;
  std::string last_error;
  std::string self_test_report;

  bool Build(OutFormat format);
  bool AllocateTarget(GLuint texture, int width, int height, OutFormat format);
  StagingSlot* Stage(const uint8_t* bytes, size_t length);
  bool Dispatch(const YuvPlanesHeader& h, const GLuint textures[4], GLuint target);
  bool ConvertInto(const uint8_t* payload, size_t length, GLuint target);
  void Release();
  bool SelfTest();

  // Bytes of the plane textures of both slots; capacity of both staging buffers.
  uint64_t PlaneBytes() const { return slots[0].bytes + slots[1].bytes; }
  uint64_t StagingBytes() const { return staging[0].capacity + staging[1].capacity; }
  bool HoldsVideoMemory() const;
  // Frees plane textures and staging buffers (the programs stay).
  void ReleaseIdle();

 private:
  void ClearErrors();
  void DeleteSlot(PlaneSlot& s);
  void DeleteStaging();
};

// The out format a payload is converted to: depth 8 rgba8, deeper rgb10_a2
// (rgba16 with an alpha plane).
OutFormat OutFormatOf(const YuvPlanesHeader& h);

// The matrix (column-major, codes to RGB 0..1) and offset of a payload.
void YuvMatrixOf(int matrix, bool full_range, int depth, float m[9], float off[3]);

}  // namespace gpu_yuv
