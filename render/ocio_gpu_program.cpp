/*
 * Builds OpenGL programs from composed shader text and uploads their LUT textures, in two phases
 * so that a driver may link in the background. OcioProgramFromBuild composes the text and assigns
 * units, then OcioGpuProgramCreate issues the compile, link and uploads and marks the program
 * pending. OcioGpuProgramFinish reads the link result and sets either ready or error. It runs at
 * once without parallel compiling; otherwise OcioGpuProgramLinkDone tells the caller when
 * finishing will not wait. The GL calls need a current context.
 */
#include "render/ocio_gpu_program.h"

#include "app/core/log.h"
#include "color/ocio_scrub.h"

#include <GLFW/glfw3.h>

#include <cstring>

namespace {

using DeleteFn = void (*)(GLuint);
DeleteFn DeleteShaderFn() {
  // Looked up on the first call and kept, even when null, so that call needs a current context.
  static auto fn = reinterpret_cast<DeleteFn>(glfwGetProcAddress("glDeleteShader"));
  return fn;
}
DeleteFn DeleteProgramFn() {
  static auto fn = reinterpret_cast<DeleteFn>(glfwGetProcAddress("glDeleteProgram"));
  return fn;
}

enum class Parallel { Undecided, Yes, No };
Parallel g_parallel = Parallel::Undecided;

// Reads the names by index, because core profiles have no single extension string. A missing entry
// point counts as unsupported.
bool HasExtension(const char* name) {
  auto get_stringi = reinterpret_cast<const GLubyte* (*)(GLenum, GLuint)>(glfwGetProcAddress("glGetStringi"));
  if (!get_stringi || !glGetIntegerv_ext) return false;
  GLint n = 0;
  glGetIntegerv_ext(GL_NUM_EXTENSIONS, &n);
  for (GLint i = 0; i < n; ++i) {
    const GLubyte* e = get_stringi(GL_EXTENSIONS, static_cast<GLuint>(i));
    if (e && std::strcmp(reinterpret_cast<const char*>(e), name) == 0) return true;
  }
  return false;
}

// Does not ask for the compile status, which could wait for the driver. A compile error shows up
// later as a failed link.
GLuint Compile(GLenum kind, const std::string& text) {
  GLuint s = glCreateShader_ext(kind);
  const char* src = text.c_str();
  glShaderSource_ext(s, 1, &src, nullptr);
  glCompileShader_ext(s);
  return s;
}

}  // namespace

OcioGpuProgram::~OcioGpuProgram() {
  // Zero handles are skipped, so a program that only carries an error makes no GL call here.
  if (program && DeleteProgramFn()) DeleteProgramFn()(program);
  if (vertexShader && DeleteShaderFn()) DeleteShaderFn()(vertexShader);
  if (fragmentShader && DeleteShaderFn()) DeleteShaderFn()(fragmentShader);
  if (!textures.empty() && glDeleteTextures_ext)
    glDeleteTextures_ext(static_cast<GLsizei>(textures.size()), textures.data());
}

int OcioMaxTextureUnits() {
  static int units = -1;
  // -1 means not asked yet. Without the GL query the answer 0 is kept.
  if (units < 0) {
    GLint v = 0;
    if (glGetIntegerv_ext) glGetIntegerv_ext(GL_MAX_TEXTURE_IMAGE_UNITS, &v);
    units = v;
  }
  return units;
}

// Decided on the first call and remembered, so the extensions are scanned and the log line written
// at most once.
bool OcioParallelCompile(const OcioLogFn& log) {
  if (g_parallel == Parallel::Undecided) {
    using MaxThreadsFn = void (*)(GLuint);
    MaxThreadsFn fn = nullptr;
    if (HasExtension("GL_KHR_parallel_shader_compile"))
      fn = reinterpret_cast<MaxThreadsFn>(glfwGetProcAddress("glMaxShaderCompilerThreadsKHR"));
    else if (HasExtension("GL_ARB_parallel_shader_compile"))
      fn = reinterpret_cast<MaxThreadsFn>(glfwGetProcAddress("glMaxShaderCompilerThreadsARB"));
    if (fn) {
      // All bits set leaves the thread count to the driver.
      fn(0xFFFFFFFFu);
      g_parallel = Parallel::Yes;
    } else {
      g_parallel = Parallel::No;
    }
    if (log)
      log(std::string("[OCIO] viewport programs compile ") +
          (g_parallel == Parallel::Yes ? "on the driver's threads" : "on the render thread"));
  }
  return g_parallel == Parallel::Yes;
}

std::shared_ptr<OcioGpuProgram> OcioGpuProgramCreate(const std::string& vs, const std::string& fs,
                                                     const std::vector<OcioDisplayLogic::OcioLut>& luts,
                                                     const std::vector<OcioDisplayLogic::OcioSamplerUnit>& units,
                                                     const OcioLogFn& log, bool allow_parallel) {
  auto p = std::make_shared<OcioGpuProgram>();
  const bool parallel = allow_parallel && OcioParallelCompile(log);
  p->vertexShader = Compile(GL_VERTEX_SHADER, vs);
  p->fragmentShader = Compile(GL_FRAGMENT_SHADER, fs);
  p->program = glCreateProgram_ext();
  glAttachShader_ext(p->program, p->vertexShader);
  glAttachShader_ext(p->program, p->fragmentShader);
  // Attribute locations take effect at link time, so they are bound before the link.
  glBindAttribLocation_ext(p->program, 0, "Position");
  glBindAttribLocation_ext(p->program, 1, "UV");
  glBindAttribLocation_ext(p->program, 2, "Color");
  glLinkProgram_ext(p->program);
  GLint active = GL_TEXTURE0, align = 4;
  glGetIntegerv_ext(GL_ACTIVE_TEXTURE, &active);
  glGetIntegerv_ext(GL_UNPACK_ALIGNMENT, &align);
  // The LUT rows are tightly packed. With an alignment of 8, a row of three RGB float texels, 36
  // bytes, would be read as 40.
  glPixelStorei_ext(GL_UNPACK_ALIGNMENT, 1);
  // Pairs luts[i] with units[i] by position, so both lists must be in the same order.
  for (size_t i = 0; i < luts.size() && i < units.size(); ++i) {
    const OcioDisplayLogic::OcioLut& l = luts[i];
    GLenum target = l.is3d ? GL_TEXTURE_3D : GL_TEXTURE_2D;
    GLuint tex = 0;
    glGenTextures_ext(1, &tex);
    glActiveTexture_ext(GL_TEXTURE0 + units[i].unit);
    glBindTexture_ext(target, tex);
    GLint filter = l.linear ? GL_LINEAR : GL_NEAREST;
    // The default minifying filter expects mipmaps; with level 0 alone the texture would be
    // incomplete.
    glTexParameteri_ext(target, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri_ext(target, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri_ext(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri_ext(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    if (l.is3d) {
      glTexParameteri_ext(target, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
      // The width serves as all three edges, so an edge of 33 needs 33 * 33 * 33 * 3 = 107811
      // floats in values.
      glTexImage3D_ext(target, 0, GL_RGB32F, l.width, l.width, l.width, 0, GL_RGB, GL_FLOAT, l.values.data());
    } else if (l.singleChannel) {
      glTexImage2D_ext(target, 0, GL_R32F, l.width, l.height, 0, GL_RED, GL_FLOAT, l.values.data());
    } else {
      glTexImage2D_ext(target, 0, GL_RGB32F, l.width, l.height, 0, GL_RGB, GL_FLOAT, l.values.data());
    }
    glBindTexture_ext(target, 0);
    // These four vectors grow together: index i describes the same LUT in each.
    p->textures.push_back(tex);
    p->targets.push_back(target);
    p->units.push_back(units[i].unit);
    p->samplers.push_back(units[i].sampler);
  }
  glActiveTexture_ext(static_cast<GLenum>(active));
  glPixelStorei_ext(GL_UNPACK_ALIGNMENT, align);
  p->pending = true;
  if (!parallel) OcioGpuProgramFinish(*p, log);
  return p;
}

bool OcioGpuProgramLinkDone(const OcioGpuProgram& p) {
  // Starts as true, so a driver that rejects the query and writes nothing counts as done, and the
  // finish step waits for the link instead.
  GLint done = GL_TRUE;
  glGetProgramiv_ext(p.program, 0x91B1 /* GL_COMPLETION_STATUS_KHR */, &done);
  if (glGetError_ptr) glGetError_ptr();  // drivers without the query answer with an error
  return done == GL_TRUE;
}

void OcioGpuProgramFinish(OcioGpuProgram& p, const OcioLogFn& log) {
  p.pending = false;
  GLint linked = 0;
  // This query blocks until the link has ended.
  glGetProgramiv_ext(p.program, GL_LINK_STATUS, &linked);
  if (linked) {
    // glUniform1i acts on the program in use, so the caller's program is saved and put back. The
    // sampler units stay with the program and need setting only once.
    GLint saved = 0;
    glGetIntegerv_ext(GL_CURRENT_PROGRAM, &saved);
    glUseProgram_ext(p.program);
    for (size_t i = 0; i < p.samplers.size(); ++i)
      glUniform1i_ext(glGetUniformLocation_ext(p.program, p.samplers[i].c_str()), p.units[i]);
    glUseProgram_ext(static_cast<GLuint>(saved));
    p.ready = true;
    return;
  }
  char fs_log[1024] = {}, prog_log[1024] = {};
  GLsizei n = 0;
  glGetShaderInfoLog_ext(p.fragmentShader, sizeof fs_log, &n, fs_log);
  glGetProgramInfoLog_ext(p.program, sizeof prog_log, &n, prog_log);
  p.error = "the view's shader did not compile";
  if (log) log(std::string("[OCIO] [Shader Error] ") + OcioDisplayLogic::OcioWithoutFolders(fs_log) + " " + prog_log);
}

void OcioGlLogLine(const std::string& line) { LogMsg(line); }

std::shared_ptr<OcioGpuProgram> OcioProgramFromBuild(const OcioDisplayLogic::OcioProgramBuild& build,
                                                     const std::string& vs, const std::string& fs,
                                                     const OcioLogFn& log, bool allow_parallel) {
  std::string error;
  std::string composed = OcioDisplayLogic::ComposeOcioShader(fs, build.stages, error);
  // Empty text signals failure. The returned program has only its error set and is neither pending
  // nor ready.
  if (composed.empty()) {
    auto p = std::make_shared<OcioGpuProgram>();
    p->error = error;
    return p;
  }
  std::vector<std::string> samplers;
  for (const auto& l : build.luts) samplers.push_back(l.name);
  std::vector<OcioDisplayLogic::OcioSamplerUnit> units;
  // Skipped without LUTs, since an empty unit list would otherwise be taken as a failure.
  if (!samplers.empty()) {
    units = OcioDisplayLogic::AssignOcioUnits(samplers, OcioMaxTextureUnits(), &error);
    if (units.empty()) {
      auto p = std::make_shared<OcioGpuProgram>();
      p->error = error;
      return p;
    }
  }
  return OcioGpuProgramCreate(vs, composed, build.luts, units, log, allow_parallel);
}
