/*
 * Converts watermark settings to and from JSON and display text, rasterises the watermark into
 * masks, and blends those masks onto frames. Position values 0 to 9 index the name tables, which
 * parsing, saving and labels share. Drawing takes two steps: BuildWatermarkOverlay renders the
 * text for one frame size, then CompositeWatermark applies the result to a frame of exactly that
 * size. Opacity enters only in the second step, so changing it needs no rebuild, while a new text,
 * size, position or frame size does.
 */
#include "export/export_watermark.h"

#include <algorithm>
#include <cmath>

#include "export/watermark_tokens.h"

const char* const kWatermarkDefaultText = "{recipient} \xC2\xB7 {date} \xC2\xB7 CONFIDENTIAL";

namespace {

// `key` is the spelling that gets saved; the aliases are accepted on input only, and null means
// there is none.
struct PositionName {
  const char* key;
  const char* alias1;
  const char* alias2;
};

// The row number is the position value, so the order must stay in step with `kLabels`.
const PositionName kPositions[10] = {
    {"top_left", "tl", nullptr},          {"top_center", "top_centre", "tc"},
    {"top_right", "tr", nullptr},         {"middle_left", "ml", nullptr},
    {"center", "centre", "c"},            {"middle_right", "mr", nullptr},
    {"bottom_left", "bl", nullptr},       {"bottom_center", "bottom_centre", "bc"},
    {"bottom_right", "br", nullptr},      {"tiled", "tile", nullptr},
};

// Changes ASCII letters only, whatever the locale; other bytes pass through.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

// An out-of-range position falls back to a key that ParseWatermarkPosition can read back.
std::string WatermarkPositionKey(WatermarkPosition position) {
  if (position < 0 || position > 9) return "bottom_right";
  return kPositions[position].key;
}

std::string WatermarkPositionLabel(WatermarkPosition position) {
  static const char* const kLabels[10] = {"Top Left",    "Top Center", "Top Right",     "Middle Left",  "Center",
                                          "Middle Right", "Bottom Left", "Bottom Center", "Bottom Right", "Tiled"};
  if (position < 0 || position > 9) return "Bottom Right";
  return kLabels[position];
}

// Ignores ASCII case: "TC" becomes "tc", matches row 1 and gives 1. `out` is untouched when
// nothing matches.
bool ParseWatermarkPosition(const std::string& text, WatermarkPosition& out) {
  const std::string t = Lower(text);
  for (int i = 0; i < 10; ++i) {
    const PositionName& p = kPositions[i];
    if (t == p.key || (p.alias1 && t == p.alias1) || (p.alias2 && t == p.alias2)) {
      out = i;
      return true;
    }
  }
  return false;
}

nlohmann::json WatermarkToJson(const ExportWatermark& mark) {
  return {{"enabled", mark.enabled},
          {"text", mark.text},
          {"position", WatermarkPositionKey(mark.position)},
          {"opacity", mark.opacity},
          {"size", mark.size}};
}

// Updates `mark` in place: absent or rejected keys keep their earlier values, and valid keys apply
// even when others are reported as problems. A bare boolean only switches the mark on or off.
std::vector<std::string> WatermarkFromJson(const nlohmann::json& value, ExportWatermark& mark) {
  std::vector<std::string> problems;
  if (value.is_boolean()) {
    mark.enabled = value.get<bool>();
    return problems;
  }
  if (!value.is_object()) {
    problems.push_back("watermark: true/false or an object (text, position, opacity, size)");
    return problems;
  }
  // Giving any object switches the mark on. This is set before the loop so that an explicit
  // "enabled": false still wins, wherever it stands.
  mark.enabled = true;
  for (auto it = value.begin(); it != value.end(); ++it) {
    const std::string& key = it.key();
    const nlohmann::json& v = it.value();
    if (key == "enabled") {
      if (v.is_boolean()) mark.enabled = v.get<bool>();
      else problems.push_back("watermark.enabled: true or false");
    } else if (key == "text") {
      if (v.is_string()) mark.text = v.get<std::string>();
      else problems.push_back("watermark.text: a string");
    } else if (key == "position") {
      WatermarkPosition p = mark.position;
      if (v.is_string() && ParseWatermarkPosition(v.get<std::string>(), p)) mark.position = p;
      else
        problems.push_back(
            "watermark.position: top_left, top_center, top_right, middle_left, center, middle_right, "
            "bottom_left, bottom_center, bottom_right or tiled");
    } else if (key == "opacity") {
      // The bound keeps the rounded value within 32 bits. The percentage range is applied later,
      // in CompositeWatermark: 250 is stored as is and drawn as 100.
      if (v.is_number() && std::isfinite(v.get<double>()) && std::fabs(v.get<double>()) < 2e9)
        mark.opacity = static_cast<std::int32_t>(std::lround(v.get<double>()));
      else problems.push_back("watermark.opacity: a percentage, 10 to 100");
    } else if (key == "size") {
      if (v.is_number()) mark.size = v.get<float>();
      else problems.push_back("watermark.size: a percentage of the height");
    } else {
      problems.push_back("watermark: unknown key '" + key + "'");
    }
  }
  return problems;
}

std::string WatermarkSummary(const ExportWatermark& mark) {
  if (!mark.enabled) return "Off";
  std::string text;
  for (const WatermarkTextPart& part : WatermarkTextParts(mark.text)) text += part.text;
  if (text.find_first_not_of(" \t") == std::string::npos) text = "No text";
  if (mark.position == kWatermarkTiled) text += " (tiled)";
  return text;
}

// Returns false only when there is no font; an empty text or frame succeeds with no pieces. The
// overlay is reset first, so old pieces never survive. The text drawn is `text`, not `mark.text`.
bool BuildWatermarkOverlay(const std::string& text, const ExportWatermark& mark, int width, int height,
                           BurnInFontCache& fonts, WatermarkOverlay& overlay) {
  overlay.width = width;
  overlay.height = height;
  overlay.text = text;
  overlay.font_size = 0.0f;
  overlay.text_width = 0.0f;
  overlay.boxes.clear();
  overlay.pieces.clear();
  if (width < 1 || height < 1 || text.empty()) return true;
  const std::shared_ptr<const BurnInFont> font = fonts.Get(0, false, false);
  if (!font) return false;
  // For example, 3 percent of a 1080 line frame gives 32.4 pixels; 1 percent of 480 gives 4.8,
  // raised to 6.
  const float percent = std::isfinite(mark.size) ? std::clamp(mark.size, 1.0f, 20.0f) : 3.0f;
  const float size = std::max(6.0f, percent * static_cast<float>(height) / 100.0f);
  overlay.font_size = size;
  overlay.text_width = BurnInMeasureText(*font, text, size);
  overlay.boxes = WatermarkLayout(width, height, overlay.text_width, size, mark.position);
  // Shadow offset in pixels, down and to the right. At size 32.4 it is 2, and the margin is 2 + 4
  // + 2 = 8.
  const int o = static_cast<int>(std::ceil(std::max(1.0f, size / 24.0f)));
  const int margin = o + static_cast<int>(std::ceil(0.12f * size)) + 2;
  const float white[4] = {1, 1, 1, 1};
  std::vector<float> canvas_px;
  for (const WatermarkBox& box : overlay.boxes) {
    // Rounds outwards to whole pixels, then clips to the frame, so a piece never reaches outside
    // it.
    const int x0 = std::max(0, static_cast<int>(std::floor(box.x - margin)));
    const int y0 = std::max(0, static_cast<int>(std::floor(box.y - margin)));
    const int x1 = std::min(width, static_cast<int>(std::ceil(box.x + box.w + margin)));
    const int y1 = std::min(height, static_cast<int>(std::ceil(box.y + box.h + margin)));
    if (x1 <= x0 || y1 <= y0) continue;
    WatermarkOverlayPiece piece;
    piece.x = x0;
    piece.y = y0;
    piece.width = x1 - x0;
    piece.height = y1 - y0;
    const size_t n = static_cast<size_t>(piece.width) * static_cast<size_t>(piece.height);
    canvas_px.assign(n * 4, 0.0f);
    BurnInCanvas canvas{piece.width, piece.height, canvas_px.data()};
    const float bx = box.x - static_cast<float>(x0), by = box.y - static_cast<float>(y0);
    BurnInDrawText(canvas, *font, bx, by, text, size, white, 0);
    piece.text.resize(n);
    // Only alpha is kept, as one coverage value per pixel, row by row.
    for (size_t i = 0; i < n; ++i) piece.text[i] = canvas_px[i * 4 + 3];
    // Cleared so the text does not leak into the shadow mask. The size is unchanged, so the
    // pointer held by `canvas` stays valid.
    canvas_px.assign(n * 4, 0.0f);
    BurnInDrawText(canvas, *font, bx + static_cast<float>(o), by + static_cast<float>(o), text, size, white, 0);
    piece.shadow.resize(n);
    for (size_t i = 0; i < n; ++i) piece.shadow[i] = canvas_px[i * 4 + 3];
    overlay.pieces.push_back(std::move(piece));
  }
  return true;
}

void CompositeWatermark(const WatermarkOverlay& overlay, std::int32_t opacity, BurnInCanvas& frame) {
  if (!frame.pixels || frame.width != overlay.width || frame.height != overlay.height) return;
  const float p = static_cast<float>(std::clamp(opacity, 10, 100)) / 100.0f;
  for (const WatermarkOverlayPiece& piece : overlay.pieces) {
    for (int r = 0; r < piece.height; ++r) {
      const int y = piece.y + r;
      if (y < 0 || y >= frame.height) continue;
      for (int c = 0; c < piece.width; ++c) {
        const int x = piece.x + c;
        if (x < 0 || x >= frame.width) continue;
        const size_t k = static_cast<size_t>(r) * static_cast<size_t>(piece.width) + static_cast<size_t>(c);
        float* px = frame.pixels + (static_cast<size_t>(y) * static_cast<size_t>(frame.width) + x) * 4;
        // The shadow goes first so the text lies over it. At opacity 50 and full coverage, `s` is
        // 0.3 and `t` is 0.5: a channel of 0.8 drops to 0.56, then rises to 0.78. Both blends
        // treat the pixels as premultiplied, black adding no colour and white adding `t`.
        const float s = std::min(piece.shadow[k], 1.0f) * 0.6f * p;
        if (s > 0.0f) {
          for (int ch = 0; ch < 3; ++ch) px[ch] = px[ch] * (1.0f - s);
          px[3] = s + px[3] * (1.0f - s);
        }
        const float t = std::min(piece.text[k], 1.0f) * p;
        if (t > 0.0f) {
          for (int ch = 0; ch < 3; ++ch) px[ch] = px[ch] * (1.0f - t) + t;
          px[3] = t + px[3] * (1.0f - t);
        }
      }
    }
  }
}
