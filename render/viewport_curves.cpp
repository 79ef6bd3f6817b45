/*
 * Bakes the curve sets of both tracks into tables and uploads them as a two-row float texture.
 * Update compares the sets with those of the last bake and does nothing while they match and the
 * texture exists.
 */
#include "render/viewport_curves.h"

#include <algorithm>
#include <cstring>
#include <vector>

ViewportCurves g_viewport_curves;

ViewportCurves::ViewportCurves() {
  for (CurveLut* t : {&table_a, &table_b}) {
    t->table.clear();
    t->size = 0;
    t->width = 0;
    t->top = 1.0f;
  }
}

void ViewportCurves::Update(const CurveSet& a, const CurveSet& b) {
  if (baked && texture && std::memcmp(&a, &baked_from_a, sizeof a) == 0 &&
      std::memcmp(&b, &baked_from_b, sizeof b) == 0)
    return;
  baked_from_a = a;
  baked_from_b = b;
  table_a = BakeCurveLut(a, kCurveLutEntries);
  table_b = BakeCurveLut(b, kCurveLutEntries);
  baked = true;
  // Both rows share the wider table's width: tables 256 and 1024 wide give 1024, and row A is zero
  // past its own end. A neutral table leaves its whole row zero.
  int w = std::max({table_a.width, table_b.width, 2});
  std::vector<float> buf(size_t(w) * 2 * 4, 0.0f);
  if (!table_a.neutral)
    std::copy_n(table_a.table.begin(), std::min<size_t>(table_a.table.size(), size_t(w) * 4), buf.begin());
  if (!table_b.neutral)
    std::copy_n(table_b.table.begin(), std::min<size_t>(table_b.table.size(), size_t(w) * 4), buf.begin() + w * 4);
  if (!texture) glGenTextures_ext(1, &texture);
  glActiveTexture_ext(GL_TEXTURE3);
  glBindTexture_ext(GL_TEXTURE_2D, texture);
  // Nearest filtering keeps the two tracks' rows from blending.
  glTexParameteri_ext(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri_ext(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri_ext(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri_ext(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glPixelStorei_ext(GL_UNPACK_ALIGNMENT, 4);
  glTexImage2D_ext(GL_TEXTURE_2D, 0, GL_RGBA32F, w, 2, 0, GL_RGBA, GL_FLOAT, buf.data());
  // Unit 0 is made active again so that later binds do not replace the texture on unit 3.
  glActiveTexture_ext(GL_TEXTURE0);
  texture_width = w;
  ++uploads;
}
