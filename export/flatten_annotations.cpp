/*
 * Burns annotation strokes into pictures. Strokes of type 1 are drawn as outlined text; the others
 * become coverage masks that are blended into float RGBA pixels. One entry works straight on a
 * float canvas, the other takes 8-bit pixels, lifts them to floats, blends and rounds them back.
 * The 8-bit one picks between the whole picture, where it hands over to the float entry, and just
 * the rectangle its masks cover. Strokes go down in list order on either route, so later ones lie
 * over earlier ones.
 */
#include "export/flatten_annotations.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "app/core/unit_bytes.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "review/paint_mask.h"

namespace {

// Needs at least one point, as the first is the text's anchor; the caller skips strokes without
// points. The flips mirror only that anchor, so the letters stay readable in a mirrored picture.
void DrawText(BurnInCanvas& canvas, const AnnotationStroke& s, const BurnInFont& font, const float colour[4],
              bool flipX, bool flipY) {
  const float u = s.points.front().x, v = s.points.front().y;
  const float x = (flipX ? 1.0f - u : u) * static_cast<float>(canvas.width);
  const float y = (flipY ? 1.0f - v : v) * static_cast<float>(canvas.height);
  PaintPicture pic;
  pic.width = static_cast<float>(canvas.width);
  pic.height = static_cast<float>(canvas.height);
  // Text is three times as tall as a brush of the same size is wide.
  const float px = 3.0f * std::max(1.0f, s.size * paintdetail::StrokeScale(pic));
  // Rec. 709 weights tell bright text from dark: green (0.7152) gets a black outline, red (0.2126)
  // a white one.
  const float luma = 0.2126f * colour[0] + 0.7152f * colour[1] + 0.0722f * colour[2];
  const float outline_a = colour[3] > 0.0f ? 0.8f * colour[3] : 0.0f;
  const float outline[4] = {luma > 0.45f ? 0.0f : 1.0f, luma > 0.45f ? 0.0f : 1.0f, luma > 0.45f ? 0.0f : 1.0f,
                            outline_a};
  // A sixteenth of the text height, but at least one pixel: 48 gives 3, and 20 gives 1.25, rounded
  // to 1.
  const float o = std::max(1.0f, std::round(px * 0.0625f));
  const float offsets[8][2] = {{-o, -o}, {0, -o}, {o, -o}, {-o, 0}, {o, 0}, {-o, o}, {0, o}, {o, o}};
  std::size_t start = 0;
  for (int k = 0;; ++k) {
    const std::size_t end = s.text.find('\n', start);
    const std::string line = s.text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const float ly = y + static_cast<float>(k) * px;
    // The eight shifted copies go first so that the text's own colour lands on top of them.
    for (const auto& d : offsets) BurnInDrawText(canvas, font, x + d[0], ly + d[1], line, px, outline, s.alignment);
    BurnInDrawText(canvas, font, x, ly, line, px, colour, s.alignment);
    if (end == std::string::npos) break;
    start = end + 1;
  }
}

// A stroke's colour as drawn: its opacity held to 0..1.
void StrokeColour(const AnnotationStroke& s, float colour[4]) {
  colour[0] = s.color[0];
  colour[1] = s.color[1];
  colour[2] = s.color[2];
  colour[3] = std::clamp(s.color[3], 0.0f, 1.0f);
}

// Blends a mask into pixels holding the picture's rectangle from (ox, oy),
// `stride` pixels a row; only the mask's part inside the picture.
void BlendMask(float* pixels, int stride, int ox, int oy, int width, int height, const PaintMask& mask,
               const float colour[4]) {
  // The bounds are in picture coordinates. Nothing here checks them against the buffer, so the
  // caller's rectangle must hold each mask's part inside the picture.
  const int x0 = std::max(mask.x, 0), y0 = std::max(mask.y, 0);
  const int x1 = std::min(mask.x + mask.w, width), y1 = std::min(mask.y + mask.h, height);
  for (int y = y0; y < y1; ++y) {
    const float* cov = &mask.coverage[static_cast<std::size_t>(y - mask.y) * mask.w];
    float* row = pixels + static_cast<std::size_t>(y - oy) * stride * 4;
    for (int x = x0; x < x1; ++x) {
      const float c = cov[x - mask.x];
      if (c > 0.0f) BurnInBlendPixel(row + static_cast<std::size_t>(x - ox) * 4, colour, c);
    }
  }
}

// Canvas values back to bytes, rounding halves up.
void CanvasToBytes(const float* pixels, std::uint8_t* rgba, std::size_t n) {
  std::size_t i = 0;
#if defined(__SSE2__)
  // Four at a time with the same codes: floor(v x 255 + 1/2) is the whole
  // part k of t = v x 255 plus one where t - k (exact) reaches one half.
  const __m128i zero = _mm_setzero_si128();
  for (; i + 4 <= n; i += 4) {
    const __m128 v = _mm_loadu_ps(&pixels[i]);
    // The value must stay the first operand of the max: for a NaN the second one is returned,
    // which gives 0 as in the loop below.
    const __m128 t = _mm_mul_ps(_mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(1.0f)), _mm_set1_ps(255.0f));
    const __m128i k = _mm_cvttps_epi32(t);
    const __m128 frac = _mm_sub_ps(t, _mm_cvtepi32_ps(k));
    // A true compare is -1 in each lane, so subtracting it adds one: 0.5 gives t = 127.5, k = 127,
    // a rest of one half, and so 128.
    const __m128i c = _mm_sub_epi32(k, _mm_castps_si128(_mm_cmpge_ps(frac, _mm_set1_ps(0.5f))));
    const int packed = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(c, zero), zero));
    std::memcpy(&rgba[i], &packed, 4);
  }
#endif
  // Takes the values left over from the groups of four, or all of them without SSE2. The negated
  // test sends NaN to 0 too.
  for (; i < n; ++i) {
    const float v = pixels[i];
    // Halves away from zero as lround, without its call: exact in double.
    rgba[i] = !(v > 0.0f) ? 0 : v > 1.0f ? 255 : static_cast<std::uint8_t>(static_cast<double>(v * 255.0f) + 0.5);
  }
}

}  // namespace

bool FlattenAnnotations(BurnInCanvas& canvas, const std::vector<AnnotationStroke>& strokes, BurnInFontCache& fonts,
                        bool flipX, bool flipY) {
  // An empty canvas counts as success, since no text was lost for want of a font.
  if (canvas.width <= 0 || canvas.height <= 0 || !canvas.pixels) return true;
  bool all_text_drawn = true;
  PaintPicture pic;
  pic.width = static_cast<float>(canvas.width);
  pic.height = static_cast<float>(canvas.height);
  pic.flipX = flipX ? 1 : 0;
  pic.flipY = flipY ? 1 : 0;
  const PaintClip clip{0, 0, canvas.width, canvas.height};
  for (const AnnotationStroke& s : strokes) {
    if (s.points.empty()) continue;
    float colour[4];
    StrokeColour(s, colour);
    if (s.type == 1) {
      const auto font = fonts.Get(std::clamp(s.font_idx, 0, 4), s.is_bold, s.is_italic);
      if (!font) {
        // Only this stroke is dropped; the loop goes on, and the caller learns of it from the
        // result.
        all_text_drawn = false;
        continue;
      }
      DrawText(canvas, s, *font, colour, flipX, flipY);
      continue;
    }
    BlendMask(canvas.pixels, canvas.width, 0, 0, canvas.width, canvas.height, PaintStrokeMask(s, pic, clip), colour);
  }
  return all_text_drawn;
}

ScreenshotBurnIn FlattenRgba8Annotations(std::vector<std::uint8_t>& rgba, int width, int height,
                                         const std::vector<AnnotationStroke>& strokes, BurnInFontCache& fonts,
                                         bool flipX, bool flipY, std::vector<float>* canvas) {
  ScreenshotBurnIn result;
  if (strokes.empty() || width < 1 || height < 1) return result;
  const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  if (rgba.size() < n) return result;
  // A caller's canvas is kept from picture to picture: no fresh pages each time.
  std::vector<float> own;
  // Old contents don't matter: each route sizes the canvas and fills it from the bytes before
  // blending.
  std::vector<float>& pixels = canvas ? *canvas : own;
  const float* unit = UnitFloatOfByte();
  result.strokes = static_cast<int>(strokes.size());

  // Bytes come back from floats unchanged, so only the rectangle the strokes
  // cover goes through floats. Text has no mask to bound it, and masks that
  // together cover much of the picture are not worth keeping.
  std::vector<PaintMask> masks;
  bool whole = false;
  std::size_t area = 0;
  PaintPicture pic;
  pic.width = static_cast<float>(width);
  pic.height = static_cast<float>(height);
  pic.flipX = flipX ? 1 : 0;
  pic.flipY = flipY ? 1 : 0;
  const PaintClip clip{0, 0, width, height};
  // Starts inside out so that the first mask sets all four edges. If no mask reaches into the
  // picture it stays that way, and the test after the loop returns with the bytes untouched.
  int x0 = width, y0 = height, x1 = 0, y1 = 0;
  for (const AnnotationStroke& s : strokes) {
    if (s.points.empty()) {
      // An empty mask holds the place, because masks and strokes are matched by index further
      // down.
      masks.emplace_back();
      continue;
    }
    if (s.type == 1) {
      whole = true;
      break;
    }
    masks.push_back(PaintStrokeMask(s, pic, clip));
    const PaintMask& m = masks.back();
    area += static_cast<std::size_t>(std::max(m.w, 0)) * static_cast<std::size_t>(std::max(m.h, 0));
    // n counts four values a pixel, so n / 16 is a quarter of the picture: 518,400 of the
    // 2,073,600 pixels at 1920x1080. Overlapping masks are counted more than once.
    if (area > n / 16) {
      whole = true;
      break;
    }
    x0 = std::min(x0, std::max(m.x, 0));
    y0 = std::min(y0, std::max(m.y, 0));
    x1 = std::max(x1, std::min(m.x + m.w, width));
    y1 = std::max(y1, std::min(m.y + m.h, height));
  }
  if (whole) {
    pixels.resize(n);
    for (std::size_t i = 0; i < n; ++i) pixels[i] = unit[rgba[i]];
    // The masks gathered so far are not used on this route; FlattenAnnotations paints each stroke
    // afresh.
    BurnInCanvas burn{width, height, pixels.data()};
    result.missing_font = !FlattenAnnotations(burn, strokes, fonts, flipX, flipY);
    CanvasToBytes(pixels.data(), rgba.data(), n);
    return result;
  }
  if (x0 >= x1 || y0 >= y1) return result;
  const int rw = x1 - x0, rh = y1 - y0;
  const std::size_t line = static_cast<std::size_t>(rw) * 4;
  pixels.resize(line * static_cast<std::size_t>(rh));
  for (int y = 0; y < rh; ++y) {
    const std::uint8_t* from = &rgba[(static_cast<std::size_t>(y0 + y) * width + x0) * 4];
    float* to = &pixels[static_cast<std::size_t>(y) * line];
    for (std::size_t i = 0; i < line; ++i) to[i] = unit[from[i]];
  }
  // Getting here means the loop above never broke off, so there is one mask for each stroke.
  for (std::size_t k = 0; k < masks.size(); ++k) {
    if (strokes[k].points.empty()) continue;
    float colour[4];
    StrokeColour(strokes[k], colour);
    BlendMask(pixels.data(), rw, x0, y0, width, height, masks[k], colour);
  }
  // Row by row, because the canvas rows are rw pixels wide and the picture's are width.
  for (int y = 0; y < rh; ++y)
    CanvasToBytes(&pixels[static_cast<std::size_t>(y) * line], &rgba[(static_cast<std::size_t>(y0 + y) * width + x0) * 4],
                  line);
  return result;
}
