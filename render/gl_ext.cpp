/*
 * Holds the OpenGL function pointers listed in gl_ext.h, fills them through GLFW, probes the GPU
 * once they are there, and offers small 2D texture helpers. The same two name lists are expanded
 * with different macros to define, resolve and count the pointers, so these steps stay in line
 * with each other. LoadGLExtensions has to run with a context current before the texture helpers,
 * which call through the pointers. The probe leaves its findings in process-wide globals.
 */
#include "render/gl_ext.h"

#include "app/core/log.h"
#include "app/core/profile.h"
#include "render/vram_budget.h"

#include <GLFW/glfw3.h>
#include <stb/stb_image.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#define VP_DEFINE_EXT(name, type) name##_fn name##_ext = nullptr;
#define VP_DEFINE_PTR(name, type) name##_fn name##_ptr = nullptr;
VP_GL_ENTRY_POINTS(VP_DEFINE_EXT)
VP_GL_PTR_ENTRY_POINTS(VP_DEFINE_PTR)
#undef VP_DEFINE_EXT
#undef VP_DEFINE_PTR

bool g_gl_bptc_supported = false;
bool g_is_intel_gpu = false;

void LoadGLExtensions() {
// The # turns the listed name into the string to look up, so glBindTexture is asked for by that
// name and stored in glBindTexture_ext. A name that is not found leaves a null pointer.
#define VP_RESOLVE_EXT(name, type) name##_ext = reinterpret_cast<name##_fn>(glfwGetProcAddress(#name));
#define VP_RESOLVE_PTR(name, type) name##_ptr = reinterpret_cast<name##_fn>(glfwGetProcAddress(#name));
  VP_GL_ENTRY_POINTS(VP_RESOLVE_EXT)
  VP_GL_PTR_ENTRY_POINTS(VP_RESOLVE_PTR)
#undef VP_RESOLVE_EXT
#undef VP_RESOLVE_PTR
}

int ResolvedGLEntryPointCount() {
  int n = 0;
#define VP_COUNT_EXT(name, type) n += name##_ext != nullptr;
#define VP_COUNT_PTR(name, type) n += name##_ptr != nullptr;
  VP_GL_ENTRY_POINTS(VP_COUNT_EXT)
  VP_GL_PTR_ENTRY_POINTS(VP_COUNT_PTR)
#undef VP_COUNT_EXT
#undef VP_COUNT_PTR
  return n;
}

int GLEntryPointCount() {
  int n = 0;
#define VP_ONE(name, type) ++n;
  VP_GL_ENTRY_POINTS(VP_ONE)
  VP_GL_PTR_ENTRY_POINTS(VP_ONE)
#undef VP_ONE
  return n;
}

// BPTC is core from OpenGL 4.2, so "4.2" or "5.0" passes on the version alone, while "4.1" needs
// one of the two extension names. A version that does not start with two dotted numbers also falls
// through to the extension list.
bool GlSupportsBptc(const char* version, const char* extensions) {
  int major = 0, minor = 0;
  if (version && std::sscanf(version, "%d.%d", &major, &minor) == 2) {
    if (major > 4 || (major == 4 && minor > 1)) return true;
  }
  if (!extensions) return false;
  return std::strstr(extensions, "GL_ARB_texture_compression_bptc") != nullptr ||
         std::strstr(extensions, "GL_EXT_texture_compression_bptc") != nullptr;
}

void ProbeGpuCapabilities() {
  auto str = [](GLenum e) -> std::string {
    if (!glGetString_ptr) return {};
    const GLubyte* s = glGetString_ptr(e);
    return s ? reinterpret_cast<const char*>(s) : "";
  };
  std::string ext = str(GL_EXTENSIONS), ver = str(GL_VERSION);
  g_gl_bptc_supported = GlSupportsBptc(ver.c_str(), ext.c_str());
  if (!g_gl_bptc_supported)
    LogMsg("[GL] No BPTC texture compression on this GPU: the 'BC6H companion in VRAM' setting stays off.");
  std::string vendor = str(GL_VENDOR), renderer = str(GL_RENDERER);
  // With no vendor string, the shared-memory flag, the ring budget and the Intel flag keep the
  // values they had.
  if (!vendor.empty()) {
    LogMsg("OpenGL Vendor: " + vendor + ", Renderer: " + renderer);
    // Known before the ring's budget is set; the memory ceiling's start-up says it in the log.
    g_gpu_shares_ram.store(MemoryBudget::GpuSharesSystemRam(renderer, 0));
    RefreshVRamRingBudget();
    auto lower = [](std::string s) {
      // The cast matters: tolower is undefined for negative char values.
      for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return s;
    };
    if (lower(vendor).find("intel") != std::string::npos || lower(renderer).find("intel") != std::string::npos) {
      g_is_intel_gpu = true;
      LogMsg("Intel GPU detected (robust match). Enabling safe mode for texture uploads.");
    }
  }
}

GLuint GetBlackTexture() {
  static GLuint tex = 0;
  if (tex) return tex;
  const uint8_t px[4] = {0, 0, 0, 255};
  // Callers may be in the middle of a draw: keep the unit's binding.
  GLint previous = 0;
  // If glGetIntegerv did not resolve, previous stays 0 and the unit ends up with no 2D texture
  // bound.
  if (glGetIntegerv_ext) glGetIntegerv_ext(GL_TEXTURE_BINDING_2D, &previous);
  glGenTextures_ext(1, &tex);
  glBindTexture_ext(GL_TEXTURE_2D, tex);
  glTexImage2D_ext(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
  // The default minifying filter expects mipmaps; with level 0 alone the texture would be
  // incomplete.
  glTexParameteri_ext(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri_ext(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glBindTexture_ext(GL_TEXTURE_2D, static_cast<GLuint>(previous));
  return tex;
}

void FillTransparentEdges(uint8_t* px, int w, int h) {
  if (!px || w <= 0 || h <= 0) return;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t* p = px + (size_t(y) * w + x) * 4;
      // Alpha stays 0 on a filled pixel, so it never becomes a source for its neighbours and
      // working in place is independent of the scan order.
      if (p[3] != 0) continue;
      int sum[3] = {0, 0, 0}, n = 0;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          if (!dx && !dy) continue;
          int nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
          const uint8_t* q = px + (size_t(ny) * w + nx) * 4;
          if (q[3] == 0) continue;
          for (int c = 0; c < 3; ++c) sum[c] += q[c];
          ++n;
        }
      }
      // The mean of the visible neighbours: reds of 200 and 101 give 301 / 2 = 150. With no
      // visible neighbour the pixel turns to grey 59.
      for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(n ? sum[c] / n : 59);
    }
  }
}

IconTexture LoadTextureFromPath(const std::string& name, bool invert) {
  IconTexture out;
  std::string path = FindResourcePath(name);
  int w = 0, h = 0, n = 0;
  unsigned char* px = path.empty() ? nullptr : stbi_load(path.c_str(), &w, &h, &n, 4);
  if (!px) {
    // The longer marker goes first: "play__over.png" must become "play.png", and matching
    // "_over.png" first would give "play_.png". The retried name is shorter each time, so the
    // recursion ends.
    for (const char* marker : {"__over.png", "_over.png"}) {
      size_t at = name.find(marker);
      if (at != std::string::npos) return LoadTextureFromPath(name.substr(0, at) + ".png", invert);
    }
    const char* why = path.empty() ? "not found" : stbi_failure_reason();
    std::string line = "[LoadTextureFromPath] Failed to load: " + name + " | Reason: " + (why ? why : "unknown");
    LogMsg(line);
    std::fprintf(stderr, "%s\n", line.c_str());
    return out;
  }
  // Inverting comes before the edge fill, so isolated transparent pixels get 59 and not 255 - 59 =
  // 196.
  if (invert)
    for (long long i = 0; i < static_cast<long long>(w) * h; ++i)
      for (int c = 0; c < 3; ++c) px[i * 4 + c] = static_cast<unsigned char>(255 - px[i * 4 + c]);
  FillTransparentEdges(px, w, h);
  glGenTextures_ext(1, &out.texture);
  glBindTexture_ext(GL_TEXTURE_2D, out.texture);
  glTexParameteri_ext(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri_ext(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri_ext(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri_ext(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexImage2D_ext(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
  stbi_image_free(px);
  out.width = w;
  out.height = h;
  return out;
}

bool ReadTextureRGBA8(GLuint texture, int& width, int& height, std::vector<uint8_t>& bytes) {
  if (texture == 0 || !glGetTexImage_ext || !glGetTexLevelParameteriv_ext) return false;
  glBindTexture_ext(GL_TEXTURE_2D, texture);
  GLint w = 0, h = 0;
  glGetTexLevelParameteriv_ext(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
  glGetTexLevelParameteriv_ext(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
  if (w <= 0 || h <= 0) {
    glBindTexture_ext(GL_TEXTURE_2D, 0);
    return false;
  }
  bytes.assign(size_t(w) * h * 4, 0);
  // Rows must be packed tightly to fit the buffer. With an alignment of 8, a width of 3 would take
  // 16 bytes per row instead of 12.
  glPixelStorei_ext(GL_PACK_ALIGNMENT, 1);
  glGetTexImage_ext(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
  glBindTexture_ext(GL_TEXTURE_2D, 0);
  width = w;
  height = h;
  return true;
}
