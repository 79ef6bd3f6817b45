/*
 * Loads TrueType fonts through stb_truetype and blends UTF-8 text and stroked status icons into a
 * float RGBA canvas. The font cache tries a list of paths in order and shares the first font that
 * loads. Text is decoded to code points, measured for its alignment and then rasterised glyph by
 * glyph, while an icon gathers its strokes in one coverage buffer; both end in the same pixel
 * blend. Measuring and drawing must add up the same advances and kerning, or centred and
 * right-aligned text shifts.
 */
#include "export/burn_in_text.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "ui/panels/status_icons.h"

// The rasteriser that comes with Dear ImGui, private to this file.
#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <imstb_truetype.h>

// The stb description holds a pointer into the font's `bytes`, so those bytes must stay unchanged
// for as long as it is in use.
struct BurnInFont::Info {
  stbtt_fontinfo font{};
};

BurnInFont::BurnInFont() = default;
BurnInFont::~BurnInFont() = default;

bool BurnInFont::Load(const std::string& path) {
  // Cleared first, so a failed load leaves an unloaded font and not the remains of an earlier one.
  loaded = false;
  bytes.clear();
  info.reset();
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (data.empty() || in.bad()) return false;
  // Index 0 picks the first font of a collection, or the only one of a plain file; a negative
  // offset means the data is no font.
  const int offset = stbtt_GetFontOffsetForIndex(data.data(), 0);
  auto fi = std::make_unique<Info>();
  // The rasteriser checks the tables it needs and a Unicode character map.
  if (offset < 0 || static_cast<std::size_t>(offset) >= data.size() ||
      !stbtt_InitFont(&fi->font, data.data(), offset))
    return false;
  bytes = std::move(data);
  // The description points into the bytes; the vector's buffer did not move.
  fi->font.data = bytes.data();
  // These are in unscaled font units; drawing multiplies the ascent by the scale of the wanted
  // size.
  stbtt_GetFontVMetrics(&fi->font, &ascent, &descent, &line_gap);
  info = std::move(fi);
  // Set last: measuring and drawing check this flag before they touch `info`.
  loaded = true;
  return true;
}

std::vector<std::string> BurnInFontCandidates(int family, bool bold, bool italic) {
  const std::string base = family == 2 ? "LiberationSerif" : family == 3 ? "LiberationMono" : "LiberationSans";
  const std::string style = bold && italic ? "-BoldItalic" : bold ? "-Bold" : italic ? "-Italic" : "-Regular";
  const std::string dir = "/usr/share/fonts/truetype/liberation/";
  // Order matters, as the first file that loads wins: the exact style, the family's regular face,
  // then general sans fonts. For the regular style the first two paths are the same, and the cache
  // answers the second from memory.
  return {dir + base + style + ".ttf",
          dir + base + "-Regular.ttf",
          "/usr/share/fonts/liberation-sans/LiberationSans-Regular.ttf",
          "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
          "/usr/share/fonts/dejavu-sans-fonts/DejaVuSans.ttf",
          "/usr/share/fonts/truetype/freefont/FreeSans.ttf",
          "/usr/share/fonts/gnu-free/FreeSans.ttf"};
}

// The candidate paths start with '/', so slashes at the end of the root are dropped to avoid
// doubling them.
BurnInFontCache::BurnInFontCache(std::string root) : root_(std::move(root)) {
  while (!root_.empty() && root_.back() == '/') root_.pop_back();
}

std::shared_ptr<const BurnInFont> BurnInFontCache::Get(int family, bool bold, bool italic) {
  for (const std::string& candidate : BurnInFontCandidates(family, bold, italic)) {
    const std::string path = root_ + candidate;
    std::shared_ptr<const BurnInFont> font;
    {
      // The lock stays held while the file is read, so two threads asking for the same path cannot
      // both load it.
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = fonts_.find(path);
      if (it != fonts_.end()) {
        font = it->second;
      } else {
        auto f = std::make_shared<BurnInFont>();
        // Counts attempts, including files that are missing or do not parse.
        ++files_read_;
        if (f->Load(path)) font = f;
        // A failure is stored as a null font, so the path is not tried again; a font installed
        // later goes unnoticed by this cache.
        fonts_.emplace(path, font);
      }
    }
    if (font) return font;
  }
  return nullptr;
}

int BurnInFontCache::files_read() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return files_read_;
}

BurnInFontCache& ExportFonts() {
  // The variable is read once, on the first call; changing it later has no effect on this cache.
  static BurnInFontCache cache([] {
    const char* root = std::getenv("VESTREL_TEST_FONT_ROOT");
    return std::string(root ? root : "");
  }());
  return cache;
}

std::vector<std::uint32_t> BurnInUtf8ToCodepoints(const std::string& text) {
  std::vector<std::uint32_t> out;
  out.reserve(text.size());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    }
    int more = 0;
    std::uint32_t cp = 0;
    // The lead byte's high bits tell how many bytes follow, its low bits begin the value, and each
    // further byte adds six bits. C3 A9 gives 3, then 3 * 64 + 0x29 = 0xE9.
    if ((b & 0xE0) == 0xC0) {
      more = 1;
      cp = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
      more = 2;
      cp = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
      more = 3;
      cp = b & 0x07;
    } else {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    bool ok = true;
    for (int k = 1; k <= more; ++k) {
      if (i + k >= n || (static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    if (!ok) {
      // Only the lead byte is consumed, so decoding resumes at the very next byte and valid text
      // after a broken sequence is kept. E2 82 at the end of the text yields two replacement
      // characters.
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    out.push_back(cp);
    i += static_cast<std::size_t>(more) + 1;
  }
  return out;
}

namespace {

float ScaleOf(const BurnInFont& font, float size) {
  // Makes the distance from the font's ascent to its descent `size` pixels, so `size` is the
  // line's height and not that of a capital letter.
  return stbtt_ScaleForPixelHeight(&font.info->font, size);
}

float Measure(const BurnInFont& font, const std::vector<std::uint32_t>& cps, float scale) {
  const stbtt_fontinfo* fi = &font.info->font;
  float w = 0.0f;
  for (std::size_t i = 0; i < cps.size(); ++i) {
    const int g = stbtt_FindGlyphIndex(fi, static_cast<int>(cps[i]));
    int advance = 0, lsb = 0;
    stbtt_GetGlyphHMetrics(fi, g, &advance, &lsb);
    w += static_cast<float>(advance) * scale;
    // Kerning belongs to a pair, so the last code point adds only its advance.
    if (i + 1 < cps.size())
      w += static_cast<float>(stbtt_GetCodepointKernAdvance(fi, static_cast<int>(cps[i]), static_cast<int>(cps[i + 1]))) *
           scale;
  }
  return w;
}

}  // namespace

float BurnInMeasureText(const BurnInFont& font, const std::string& text, float size) {
  if (!font.loaded || text.empty()) return 0.0f;
  return Measure(font, BurnInUtf8ToCodepoints(text), ScaleOf(font, size));
}

void BurnInBlendPixel(float* px, const float colour[4], float k) {
  // Here `k` is the pixel's coverage. White at alpha 1 with coverage 0.5 over a channel of 0.2
  // gives 0.2 * 0.5 + 0.5 = 0.6.
  const float a = colour[3] * std::min(k, 1.0f);
  // Written as a negation so that NaN is turned away too.
  if (!(a > 0.0f)) return;
  px[0] = px[0] * (1.0f - a) + colour[0] * a;
  px[1] = px[1] * (1.0f - a) + colour[1] * a;
  px[2] = px[2] * (1.0f - a) + colour[2] * a;
  px[3] = px[3] + a * (1.0f - px[3]);
}

void BurnInDrawText(BurnInCanvas& canvas, const BurnInFont& font, float x, float y, const std::string& text,
                    float size, const float colour[4], int align) {
  if (text.empty() || !(size >= 1.0f) || !font.loaded || !canvas.pixels) return;
  // Far off the canvas (or not a number) nothing can show.
  if (!(std::fabs(x) < 1e8f) || !(std::fabs(y) < 1e8f)) return;
  const stbtt_fontinfo* fi = &font.info->font;
  const std::vector<std::uint32_t> cps = BurnInUtf8ToCodepoints(text);
  const float scale = ScaleOf(font, size);
  const float w = Measure(font, cps, scale);
  if (align == 1 || align == 3) x -= w * 0.5f;
  else if (align == 2) x -= w;
  // `y` is the top of the text, so the ascent leads down to the baseline. It is rounded to a whole
  // row once, which keeps all glyphs level.
  const int baseline = static_cast<int>(std::lround(y + static_cast<float>(font.ascent) * scale));
  float pen = x;
  std::vector<unsigned char> bitmap;
  for (std::size_t i = 0; i < cps.size(); ++i) {
    const int g = stbtt_FindGlyphIndex(fi, static_cast<int>(cps[i]));
    if (!stbtt_IsGlyphEmpty(fi, g)) {
      // Across, the fraction is kept: a pen at 10.75 places the bitmap from column 10 and
      // rasterises the glyph shifted by 0.75, so letter spacing is not rounded.
      const float fl = std::floor(pen);
      const float shift = pen - fl;
      int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
      stbtt_GetGlyphBitmapBoxSubpixel(fi, g, scale, scale, shift, 0.0f, &x0, &y0, &x1, &y1);
      const int bw = x1 - x0, bh = y1 - y0;
      // A glyph larger than any picture side is not rasterised at all.
      if (bw > 0 && bh > 0 && bw <= 16384 && bh <= 16384) {
        bitmap.assign(static_cast<std::size_t>(bw) * static_cast<std::size_t>(bh), 0);
        stbtt_MakeGlyphBitmapSubpixel(fi, bitmap.data(), bw, bh, bw, scale, scale, shift, 0.0f, g);
        // The glyph box is relative to pen and baseline; `y0` is negative for the parts above the
        // baseline.
        const long left = static_cast<long>(fl) + x0, top = static_cast<long>(baseline) + y0;
        for (int r = 0; r < bh; ++r) {
          const long py = top + r;
          if (py < 0 || py >= canvas.height) continue;
          for (int c = 0; c < bw; ++c) {
            const unsigned char k = bitmap[static_cast<std::size_t>(r) * bw + c];
            const long px = left + c;
            if (k == 0 || px < 0 || px >= canvas.width) continue;
            BurnInBlendPixel(canvas.pixels + (static_cast<std::size_t>(py) * canvas.width + px) * 4, colour,
                             static_cast<float>(k) / 255.0f);
          }
        }
      }
    }
    // Stands outside the empty-glyph test because a space draws nothing but must still move the
    // pen.
    if (i + 1 < cps.size()) {
      int advance = 0, lsb = 0;
      stbtt_GetGlyphHMetrics(fi, g, &advance, &lsb);
      pen += (static_cast<float>(advance) +
              static_cast<float>(stbtt_GetCodepointKernAdvance(fi, static_cast<int>(cps[i]), static_cast<int>(cps[i + 1])))) *
             scale;
    }
  }
}

namespace {

const StatusIconShape& StatusIconShapeOf(int kind) {
  // Built on first use and then shared; a kind outside 0 to 2 gets shape 0.
  static const StatusIconShape shapes[3] = {StatusIconShapeFor(0), StatusIconShapeFor(1), StatusIconShapeFor(2)};
  return shapes[kind >= 0 && kind <= 2 ? kind : 0];
}

}  // namespace

void BurnInDrawStatusIcon(BurnInCanvas& canvas, float x, float y, float size, int kind, const float colour[4]) {
  if (!canvas.pixels || !(size >= 1.0f) || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(size)) return;
  const StatusIconShape& shape = StatusIconShapeOf(kind);
  // Half the stroke width in pixels; the shape's width and points are fractions of the icon size.
  const double r = static_cast<double>(shape.width) * size * 0.5;
  // The box reaches half a stroke plus one pixel beyond the icon, leaving room for the soft edge.
  double bx0 = std::floor(x - r - 1), bx1 = std::ceil(x + size + r + 1);
  double by0 = std::floor(y - r - 1), by1 = std::ceil(y + size + r + 1);
  // Cutting the box to the canvas keeps the coverage buffer small when an icon is huge or partly
  // outside.
  if (canvas.width > 0 && canvas.height > 0) {
    bx0 = std::max(bx0, 0.0);
    by0 = std::max(by0, 0.0);
    bx1 = std::min(bx1, static_cast<double>(canvas.width));
    by1 = std::min(by1, static_cast<double>(canvas.height));
  }
  bx1 = std::min(bx1, bx0 + 16384);
  by1 = std::min(by1, by0 + 16384);
  if (bx1 <= bx0 || by1 <= by0) return;
  const long ox = static_cast<long>(bx0), oy = static_cast<long>(by0);
  const long bw = static_cast<long>(bx1 - bx0), bh = static_cast<long>(by1 - by0);
  // Strokes are gathered here before blending. Where they overlap the larger coverage counts, so a
  // translucent shadow does not get darker at the joints.
  std::vector<float> cover(static_cast<size_t>(bw) * static_cast<size_t>(bh), 0.0f);
  auto segment = [&](double ax, double ay, double cx, double cy) {
    // Limits the work to the pixels near this segment and inside the buffer, which also keeps the
    // index into `cover` in range.
    const long sx0 = std::max(ox, static_cast<long>(std::floor(std::min(ax, cx) - r - 1)));
    const long sx1 = std::min(ox + bw, static_cast<long>(std::ceil(std::max(ax, cx) + r + 1)));
    const long sy0 = std::max(oy, static_cast<long>(std::floor(std::min(ay, cy) - r - 1)));
    const long sy1 = std::min(oy + bh, static_cast<long>(std::ceil(std::max(ay, cy) + r + 1)));
    const double dx = cx - ax, dy = cy - ay, len2 = dx * dx + dy * dy;
    for (long py = sy0; py < sy1; ++py) {
      for (long px = sx0; px < sx1; ++px) {
        const double qx = px + 0.5, qy = py + 0.5;
        // `t` is the nearest place along the segment, 0 at its start and 1 at its end. The clamp
        // gives round ends, and a segment of no length becomes a dot.
        double t = len2 > 0 ? ((qx - ax) * dx + (qy - ay) * dy) / len2 : 0.0;
        t = std::clamp(t, 0.0, 1.0);
        const double ex = qx - (ax + t * dx), ey = qy - (ay + t * dy);
        // The edge fades over one pixel centred on the radius. With r = 2, a distance of 1.5 gives
        // full coverage, 2 gives one half and 2.5 gives none.
        const double v = r - std::sqrt(ex * ex + ey * ey) + 0.5;
        const float k = v <= 0 ? 0.0f : v >= 1 ? 1.0f : static_cast<float>(v * v * (3 - 2 * v));
        float& c = cover[static_cast<size_t>(py - oy) * static_cast<size_t>(bw) + static_cast<size_t>(px - ox)];
        c = std::max(c, k);
      }
    }
  };
  for (const StatusIconStroke& stroke : shape.strokes) {
    const size_t n = stroke.points.size();
    // A single point is drawn only when its stroke is closed: the closing segment then runs from
    // the point to itself and makes a dot.
    if (n == 0 || (n < 2 && !stroke.closed)) continue;
    auto at = [&](size_t j, double& px, double& py) {
      px = x + static_cast<double>(stroke.points[j].x) * size;
      py = y + static_cast<double>(stroke.points[j].y) * size;
    };
    double ax, ay, cx, cy;
    for (size_t j = 0; j + 1 < n; ++j) {
      at(j, ax, ay);
      at(j + 1, cx, cy);
      segment(ax, ay, cx, cy);
    }
    if (stroke.closed) {
      at(n - 1, ax, ay);
      at(0, cx, cy);
      segment(ax, ay, cx, cy);
    }
  }
  // Each pixel is blended once, after all strokes have left their coverage.
  for (long r0 = 0; r0 < bh; ++r0) {
    const long py = oy + r0;
    if (py < 0 || py >= canvas.height) continue;
    for (long c0 = 0; c0 < bw; ++c0) {
      const long px = ox + c0;
      const float k = cover[static_cast<size_t>(r0) * static_cast<size_t>(bw) + static_cast<size_t>(c0)];
      if (k <= 0.0f || px < 0 || px >= canvas.width) continue;
      BurnInBlendPixel(canvas.pixels + (static_cast<size_t>(py) * static_cast<size_t>(canvas.width) + px) * 4, colour, k);
    }
  }
}
