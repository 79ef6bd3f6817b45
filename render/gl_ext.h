// The process-wide OpenGL entry points, resolved once after the main window's
// context is current, the start-up probe of the GPU and small texture helpers.
// UI thread only.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <string>
#include <vector>

// Each row gives a GL name and its function pointer type. Expanding the list with another X
// declares, defines, resolves or counts the functions, so a new row needs no further edit here or
// in gl_ext.cpp. Functions up to OpenGL 1.1 have their types written out; newer ones use the PFN
// types of glext.h.
#define VP_GL_ENTRY_POINTS(X)                                                                            \
  X(glGenTextures, void (*)(GLsizei, GLuint*))                                                           \
  X(glDeleteTextures, void (*)(GLsizei, const GLuint*))                                                  \
  X(glBindTexture, void (*)(GLenum, GLuint))                                                             \
  X(glTexImage2D, void (*)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*)) \
  X(glTexImage3D, PFNGLTEXIMAGE3DPROC)                                                                   \
  X(glCompressedTexImage2D, PFNGLCOMPRESSEDTEXIMAGE2DPROC)                                               \
  X(glTexParameteri, void (*)(GLenum, GLenum, GLint))                                                    \
  X(glPixelStorei, void (*)(GLenum, GLint))                                                              \
  X(glActiveTexture, PFNGLACTIVETEXTUREPROC)                                                             \
  X(glGenerateMipmap, PFNGLGENERATEMIPMAPPROC)                                                           \
  X(glGetTexImage, void (*)(GLenum, GLint, GLenum, GLenum, void*))                                       \
  X(glGetTexLevelParameteriv, void (*)(GLenum, GLint, GLenum, GLint*))                                   \
  X(glGetIntegerv, void (*)(GLenum, GLint*))                                                             \
  X(glGenBuffers, PFNGLGENBUFFERSPROC)                                                                   \
  X(glDeleteBuffers, PFNGLDELETEBUFFERSPROC)                                                             \
  X(glBindBuffer, PFNGLBINDBUFFERPROC)                                                                   \
  X(glBufferData, PFNGLBUFFERDATAPROC)                                                                   \
  X(glBufferStorage, PFNGLBUFFERSTORAGEPROC)                                                             \
  X(glMapBufferRange, PFNGLMAPBUFFERRANGEPROC)                                                           \
  X(glUnmapBuffer, PFNGLUNMAPBUFFERPROC)                                                                 \
  X(glFenceSync, PFNGLFENCESYNCPROC)                                                                     \
  X(glClientWaitSync, PFNGLCLIENTWAITSYNCPROC)                                                           \
  X(glDeleteSync, PFNGLDELETESYNCPROC)                                                                   \
  X(glCreateShader, PFNGLCREATESHADERPROC)                                                               \
  X(glShaderSource, PFNGLSHADERSOURCEPROC)                                                               \
  X(glCompileShader, PFNGLCOMPILESHADERPROC)                                                             \
  X(glGetShaderiv, PFNGLGETSHADERIVPROC)                                                                 \
  X(glGetShaderInfoLog, PFNGLGETSHADERINFOLOGPROC)                                                       \
  X(glCreateProgram, PFNGLCREATEPROGRAMPROC)                                                             \
  X(glAttachShader, PFNGLATTACHSHADERPROC)                                                               \
  X(glBindAttribLocation, PFNGLBINDATTRIBLOCATIONPROC)                                                   \
  X(glLinkProgram, PFNGLLINKPROGRAMPROC)                                                                 \
  X(glGetProgramiv, PFNGLGETPROGRAMIVPROC)                                                               \
  X(glGetProgramInfoLog, PFNGLGETPROGRAMINFOLOGPROC)                                                     \
  X(glUseProgram, PFNGLUSEPROGRAMPROC)                                                                   \
  X(glGetUniformLocation, PFNGLGETUNIFORMLOCATIONPROC)                                                   \
  X(glUniform1i, PFNGLUNIFORM1IPROC)                                                                     \
  X(glUniform1f, PFNGLUNIFORM1FPROC)                                                                     \
  X(glUniform2f, PFNGLUNIFORM2FPROC)                                                                     \
  X(glUniform3f, PFNGLUNIFORM3FPROC)                                                                     \
  X(glUniformMatrix4fv, PFNGLUNIFORMMATRIX4FVPROC)                                                       \
  X(glVertexAttribPointer, PFNGLVERTEXATTRIBPOINTERPROC)                                                 \
  X(glEnableVertexAttribArray, PFNGLENABLEVERTEXATTRIBARRAYPROC)                                         \
  X(glGetAttribLocation, PFNGLGETATTRIBLOCATIONPROC)                                                     \
  X(glGenFramebuffers, PFNGLGENFRAMEBUFFERSPROC)                                                         \
  X(glDeleteFramebuffers, PFNGLDELETEFRAMEBUFFERSPROC)                                                   \
  X(glBindFramebuffer, PFNGLBINDFRAMEBUFFERPROC)                                                         \
  X(glFramebufferTexture2D, PFNGLFRAMEBUFFERTEXTURE2DPROC)                                               \
  X(glCheckFramebufferStatus, PFNGLCHECKFRAMEBUFFERSTATUSPROC)                                           \
  X(glBlitFramebuffer, PFNGLBLITFRAMEBUFFERPROC)

// Same form as the list above, but these pointers end in _ptr instead of _ext. Keep a name in one
// list only, or both counts below would include it twice.
#define VP_GL_PTR_ENTRY_POINTS(X)                                                                         \
  X(glViewport, void (*)(GLint, GLint, GLsizei, GLsizei))                                                 \
  X(glClearColor, void (*)(GLfloat, GLfloat, GLfloat, GLfloat))                                           \
  X(glClear, void (*)(GLbitfield))                                                                        \
  X(glTexSubImage2D, void (*)(GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const void*)) \
  X(glGetError, GLenum (*)())                                                                             \
  X(glGetString, const GLubyte* (*)(GLenum))

// For glBindTexture this makes the type glBindTexture_fn and the variable glBindTexture_ext. The
// suffix keeps the variable apart from the function of the same name that gl.h declares.
#define VP_DECLARE_EXT(name, type) \
  using name##_fn = type;          \
  extern name##_fn name##_ext;
#define VP_DECLARE_PTR(name, type) \
  using name##_fn = type;          \
  extern name##_fn name##_ptr;
VP_GL_ENTRY_POINTS(VP_DECLARE_EXT)
VP_GL_PTR_ENTRY_POINTS(VP_DECLARE_PTR)
#undef VP_DECLARE_EXT
#undef VP_DECLARE_PTR

// Fills the table through glfwGetProcAddress. No check, no log.
void LoadGLExtensions();
// For tests: how many of the table's names resolved.
int ResolvedGLEntryPointCount();
// Counts the names in both lists whether they resolved or not. The table is complete when this
// equals ResolvedGLEntryPointCount.
int GLEntryPointCount();

#include "media/memory_ceiling.h"  // g_gpu_shares_ram, shared with the memory ledger

// False until ProbeGpuCapabilities has run, so a reader that comes earlier sees BPTC as missing.
extern bool g_gl_bptc_supported;
// Set by the probe when the vendor or renderer string contains "intel" in any letter case. The
// probe does not set it back to false.
extern bool g_is_intel_gpu;

// Works on the strings alone and needs no GL context. Either one may be null; with both null the
// answer is false.
bool GlSupportsBptc(const char* version, const char* extensions);
// The start-up probe: BPTC, shared RAM, Intel; logs as it goes.
void ProbeGpuCapabilities();

// A 1x1 opaque black texture, made on the first call and handed out again afterwards. It is
// shared, so callers must not delete it. The active unit's 2D binding is put back when the texture
// is made.
GLuint GetBlackTexture();

// A plain handle: there is no destructor, so copies name the same GL texture and whoever holds it
// has to delete it.
struct IconTexture {
  // 0 when the load failed; width and height are then 0 as well.
  GLuint texture = 0;
  // Size in pixels of the image that was really loaded, which may be the fallback image.
  int32_t width = 0;
  int32_t height = 0;
};
// If a name with "__over.png" or "_over.png" in it cannot be loaded, the same name without that
// marker is tried. When that fails too, the reason goes to the log and stderr and the result is
// empty. invert flips red, green and blue but not alpha. On success the new texture stays bound to
// the active unit.
IconTexture LoadTextureFromPath(const std::string& name, bool invert);
// The colour fill under fully transparent pixels (so linear filtering never
// brings in black fringes); in place on RGBA8.
void FillTransparentEdges(uint8_t* rgba, int width, int height);

// Copies level 0 into bytes as tightly packed RGBA8. Returns false for texture 0, for missing
// entry points or for a level without size, and then leaves width, height and bytes untouched. A
// successful call leaves the active unit without a 2D texture and the pack alignment at 1, so
// callers that depend on either must set them again.
bool ReadTextureRGBA8(GLuint texture, int& width, int& height, std::vector<uint8_t>& bytes);
