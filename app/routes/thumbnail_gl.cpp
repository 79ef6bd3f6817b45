/*
 * Makes, refills and deletes the GL textures of the thumbnails and hands those functions to the
 * playlist code as hooks, so that code needs no GL calls of its own for them. Creating and
 * refilling share one upload routine, which puts back the GL state it touches. A fingerprint of a
 * texture's size and format lets the strip guard notice that a texture name now stands for
 * something else.
 */
#include "app/routes/thumbnail_gl.h"

#include "playlist/strip_textures.h"
#include "playlist/thumbnail_cache.h"
#include "playlist/thumbnail_pixels.h"
#include "playlist/thumbnail_textures.h"
#include "render/gl_ext.h"

namespace {

// Saves the 2D binding and the unpack alignment and restores both, so drawing code around it keeps
// its state. It works on whichever texture unit is active.
void Fill(uint32_t texture, int32_t w, int32_t h, const uint8_t* rgba) {
  GLint bound = 0;
  glGetIntegerv_ext(GL_TEXTURE_BINDING_2D, &bound);
  GLint align = 4;
  glGetIntegerv_ext(GL_UNPACK_ALIGNMENT, &align);
  glBindTexture_ext(GL_TEXTURE_2D, texture);
  // Rows are tightly packed. Under an alignment of 8 left by other code, a 3 pixel row of 12 bytes
  // would be read as 16 and the picture would shear.
  glPixelStorei_ext(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D_ext(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  glTexParameteri_ext(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri_ext(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri_ext(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri_ext(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glPixelStorei_ext(GL_UNPACK_ALIGNMENT, align);
  glBindTexture_ext(GL_TEXTURE_2D, static_cast<GLuint>(bound));
}

// What the guard compares: size and format of level 0 (0 for no texture).
// 0: no live texture (or no size); 1: cannot tell; else its size and format.
uint64_t Fingerprint(uint32_t texture) {
  if (!glGetIntegerv_ext || !glBindTexture_ext || !glGetTexLevelParameteriv_ext) return 1;
  if (texture == 0 || !glIsTexture(texture)) return 0;
  GLint bound = 0;
  glGetIntegerv_ext(GL_TEXTURE_BINDING_2D, &bound);
  glBindTexture_ext(GL_TEXTURE_2D, texture);
  GLint w = 0, h = 0, format = 0;
  glGetTexLevelParameteriv_ext(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
  glGetTexLevelParameteriv_ext(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
  glGetTexLevelParameteriv_ext(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
  glBindTexture_ext(GL_TEXTURE_2D, static_cast<GLuint>(bound));
  if (w <= 0 || h <= 0) return 0;
  // Width sits from bit 40, height from bit 20 and the format in the low 20 bits. Width is at
  // least 1 here, so the value is at least 2^40 and cannot be mistaken for the special results 0
  // and 1.
  return (uint64_t(uint32_t(w)) << 40) | (uint64_t(uint32_t(h)) << 20) | (uint64_t(uint32_t(format)) & 0xFFFFFu);
}

}  // namespace

// The caller owns the returned name and gives it back through DeleteThumbnailTexture.
uint32_t MakeThumbnailTexture(int32_t w, int32_t h, const uint8_t* rgba) {
  if (w < 1 || h < 1 || !rgba || !glGenTextures_ext) return 0;
  GLuint t = 0;
  glGenTextures_ext(1, &t);
  if (t == 0) return 0;
  Fill(t, w, h, rgba);
  return t;
}

// Keeps the texture name and respecifies level 0, so the new size may differ from the old. False
// means nothing was uploaded.
bool RefillThumbnailTexture(uint32_t texture, int32_t w, int32_t h, const uint8_t* rgba) {
  if (texture == 0 || w < 1 || h < 1 || !rgba || !glIsTexture(texture)) return false;
  Fill(texture, w, h, rgba);
  return true;
}

void DeleteThumbnailTexture(uint32_t texture) {
  if (texture == 0 || !glDeleteTextures_ext) return;
  const GLuint t = texture;
  glDeleteTextures_ext(1, &t);
}

void InstallThumbnailTextureGl() {
  ThumbnailTextureOps ops;
  ops.create = &MakeThumbnailTexture;
  ops.replace = &RefillThumbnailTexture;
  ops.remove = &DeleteThumbnailTexture;
  SetThumbnailTextureOps(std::move(ops));
  StripTextures::StripTextureGuard::Instance().SetHooks(
      [](uint32_t texture, const std::string&) { DeleteThumbnailTexture(texture); }, &Fingerprint);
  // Strip thumbnails read back from a playlist's thumbnail cache.
  SetThumbCacheTextureHooks(
      [](std::vector<float> pixels, int32_t& w, int32_t& h, const PlaylistItem& row, std::vector<uint8_t>& out) {
        return ProcessThumbnailPixels(std::move(pixels), w, h, row, out);
      },
      &MakeThumbnailTexture);
}
