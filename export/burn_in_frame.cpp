/*
 * Draws expanded slot texts into an export frame of four floats per pixel. The frame height sets
 * the text size, and band, margins and shadow offset follow from that size. For each row that has
 * text, the band is darkened first and the three slots are drawn over it, with the status icon put
 * in where the expansion located the status word. When no font loads, one line of text goes
 * through the image library instead.
 */
#include "export/burn_in_frame.h"

#include <algorithm>
#include <cmath>

#include "media/image_library.h"

void BurnInDrawSlot(BurnInCanvas& canvas, const BurnInFont& font, const BurnInSlotLine& line, float x, float y,
                    float size, int align) {
  // The shadow's offset in pixels, right and down: 1 up to size 24, then growing with the text, so
  // 2 at size 48.
  const float s = std::max(1.0f, size / 24.0f);
  if (line.status_pos < 0 || static_cast<std::size_t>(line.status_pos) >= line.text.size()) {
    BurnInDrawText(canvas, font, x + s, y + s, line.text, size, kBurnInShadow, align);
    BurnInDrawText(canvas, font, x, y, line.text, size, kBurnInWhite, align);
    return;
  }
  const std::string prefix = line.text.substr(0, static_cast<std::size_t>(line.status_pos));
  const std::string rest = line.text.substr(static_cast<std::size_t>(line.status_pos));
  const float pw = BurnInMeasureText(font, prefix, size);
  const float rw = BurnInMeasureText(font, rest, size);
  // The icon takes a square of `size` by `size` directly after the prefix. With a prefix of 100,
  // size 20 and a rest of 80, the full width is 100 + 20 + 6 + 80 = 206.
  const float gap = 0.3f * size;
  const float full = pw + size + gap + rw;
  // Alignment is settled here for prefix, icon and rest together, which is why the pieces below
  // are drawn with align 0.
  if (align == 1 || align == 3) x -= full * 0.5f;
  else if (align == 2) x -= full;
  const float icon_x = x + pw;
  const float rest_x = icon_x + size + gap;
  // All shadows come before all white parts, so no piece's shadow darkens its neighbour.
  BurnInDrawText(canvas, font, x + s, y + s, prefix, size, kBurnInShadow, 0);
  BurnInDrawStatusIcon(canvas, icon_x + s, y + s, size, line.status_kind, kBurnInShadow);
  BurnInDrawText(canvas, font, rest_x + s, y + s, rest, size, kBurnInShadow, 0);
  BurnInDrawText(canvas, font, x, y, prefix, size, kBurnInWhite, 0);
  BurnInDrawStatusIcon(canvas, icon_x, y, size, line.status_kind, kBurnInWhite);
  BurnInDrawText(canvas, font, rest_x, y, rest, size, kBurnInWhite, 0);
}

namespace exportdetail {

namespace {

// Black at 55 % over every pixel of rows [y0, y1).
void DarkenRows(FloatFrame& frame, int y0, int y1) {
  for (int y = std::max(0, y0); y < std::min(frame.height, y1); ++y) {
    float* px = frame.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(frame.width) * 4;
    for (int x = 0; x < frame.width; ++x, px += 4) {
      px[0] *= 0.45f;
      px[1] *= 0.45f;
      px[2] *= 0.45f;
      // Alpha moves 55 % of the way to opaque: 0 becomes 0.55 and 1 stays 1.
      px[3] = px[3] + (1.0f - px[3]) * 0.55f;
    }
  }
}

// OpenImageIO's own text, for a machine with none of our TrueType fonts.
bool PlainFallback(FloatFrame& frame, const BurnInSpec& spec, const BurnInInfo& info) {
  // Index 3 is the bottom-left slot; when its template is empty, clip and frame number stand in.
  const std::string& slot = spec.slots[3];
  const std::string text = ExpandBurnInTokens(slot.empty() ? "{clip}  {frame}" : slot, info);
  if (text.empty()) return true;
  const int H = frame.height;
  const int size = H < 468 ? 12 : H / 36;
  const ImageLibrary::Calls* lib = ImageLibrary::Get();
  if (!lib) return false;
  const float black[4] = {0, 0, 0, 1};
  const float white[4] = {1, 1, 1, 1};
  // The black copy sits two pixels off on both axes and must be drawn first. Both calls run even
  // when the first one fails.
  const bool shadow = lib->render_text(frame.pixels.data(), frame.width, H, size + 2, H - size, text, size, black);
  const bool front = lib->render_text(frame.pixels.data(), frame.width, H, size, H - size - 2, text, size, white);
  return shadow && front;
}

}  // namespace

bool BurnInFrame(FloatFrame& frame, const BurnInSpec& spec, const BurnInInfo& info, BurnInFontCache& fonts,
                 bool* fallback) {
  if (fallback) *fallback = false;
  // With no template set, or a pixel buffer too small for the stated size, the frame stays as it
  // is and the call counts as a success.
  const bool any = std::any_of(spec.slots.begin(), spec.slots.end(), [](const std::string& s) { return !s.empty(); });
  if (!any || frame.width <= 0 || frame.height <= 0 ||
      frame.pixels.size() < static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height) * 4)
    return true;
  const std::shared_ptr<const BurnInFont> font = fonts.Get(0, false, false);
  if (!font) {
    if (fallback) *fallback = true;
    return PlainFallback(frame, spec, info);
  }
  const std::vector<BurnInSlotLine> lines = ExpandBurnInSlots(spec, info);
  const float W = static_cast<float>(frame.width), H = static_cast<float>(frame.height);
  // A height of 1080 at scale 1 gives size 27, a band of 43.2 and a margin of 13.5. Heights below
  // 480 keep the base size of 12.
  const float size = std::max(12.0f, H / 40.0f) * std::max(0.25f, spec.scale);
  const float band = 1.6f * size;
  const float margin = 0.5f * size;
  const float xs[3] = {margin, W / 2.0f, W - margin};
  const int aligns[3] = {0, 1, 2};
  BurnInCanvas canvas{frame.width, frame.height, frame.pixels.data()};
  // Tests the expanded text, not the template, so a row whose tokens all came out empty gets no
  // band.
  auto row_has_text = [&](int first) {
    return !lines[first].text.empty() || !lines[first + 1].text.empty() || !lines[first + 2].text.empty();
  };
  if (row_has_text(0)) {
    if (spec.background) DarkenRows(frame, 0, static_cast<int>(std::min(H, std::ceil(band))));
    for (int i = 0; i < 3; ++i) BurnInDrawSlot(canvas, *font, lines[i], xs[i], 0.3f * size, size, aligns[i]);
  }
  if (row_has_text(3)) {
    // For height 1080 the band starts at 1036.8 and darkens rows 1036 to 1079. The text begins 0.3
    // of its size lower, which leaves equal space above and below it in the 1.6 band.
    const float top = H - band;
    if (spec.background)
      DarkenRows(frame, static_cast<int>(std::max(0.0f, std::floor(top))),
                 static_cast<int>(std::min(H, std::ceil(top + band))));
    for (int i = 0; i < 3; ++i)
      BurnInDrawSlot(canvas, *font, lines[3 + i], xs[i], top + 0.3f * size, size, aligns[i]);
  }
  return true;
}

bool BurnInFrame(FloatFrame& frame, const BurnInSpec& spec, const BurnInInfo& info) {
  return BurnInFrame(frame, spec, info, ExportFonts());
}

}  // namespace exportdetail
