/*
 * Loads a cube LUT file, makes a 3D texture of it and hands texture and domain to the grading
 * state. The file is read before anything is replaced, so a failed read leaves the LUT in use and
 * only gives a message. The GL context has to be current.
 */
#include "render/view_lut.h"

#include "app/core/log.h"
#include "color/cdl_file.h"
#include "render/grading_shader.h"

#include <algorithm>

std::string g_lut_path;
std::string g_lut_name;
bool g_trigger_load_lut = false;
CubeLut g_view_lut;
std::function<void(const std::string&)> g_view_lut_notice;

GLuint MakeLut3DTexture(const CubeLut& lut) {
  GLuint tex = 0;
  GLint previous = 0;
  // The 3D texture bound before is bound again at the end; without the query function, 0 is bound
  // instead.
  if (glGetIntegerv_ext) glGetIntegerv_ext(GL_TEXTURE_BINDING_3D, &previous);
  glGenTextures_ext(1, &tex);
  glBindTexture_ext(GL_TEXTURE_3D, tex);
  glTexParameteri_ext(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri_ext(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri_ext(GL_TEXTURE_3D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri_ext(GL_TEXTURE_3D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri_ext(GL_TEXTURE_3D, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
  // A row of three-float texels is a multiple of 4 bytes (size 33 gives 396), so the tightly
  // packed values match this alignment.
  glPixelStorei_ext(GL_UNPACK_ALIGNMENT, 4);
  glTexImage3D_ext(GL_TEXTURE_3D, 0, GL_RGB32F, lut.size, lut.size, lut.size, 0, GL_RGB, GL_FLOAT, lut.values.data());
  glBindTexture_ext(GL_TEXTURE_3D, static_cast<GLuint>(previous));
  return tex;
}

bool InstallCubeLutFile(const std::string& path) {
  CubeLutReadResult r = ReadCubeLutFile(path);
  const std::string name = CdlLogic::FileNameOf(path);
  if (!r.ok) {
    std::string text = "The LUT " + name + " was not loaded: " + r.problem + " The previous LUT stays.";
    if (g_view_lut_notice)
      g_view_lut_notice(text);
    else
      LogMsg("[LUT] " + text);
    return false;
  }
  if (gdata.lut3d_texture) glDeleteTextures_ext(1, &gdata.lut3d_texture);
  gdata.lut3d_texture = MakeLut3DTexture(r.lut);
  std::copy_n(r.lut.domain_min, 3, gdata.lut3d_domain_min);
  std::copy_n(r.lut.domain_max, 3, gdata.lut3d_domain_max);
  gdata.lut3d_on = true;
  // The texture upload and the domain copies read r.lut, so they come before it is moved from.
  g_view_lut = std::move(r.lut);
  g_lut_path = path;
  g_lut_name = name;
  return true;
}
