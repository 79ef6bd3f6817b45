/*
 * Holds the viewport watermark's live settings as globals and turns them into text, positions and
 * ImGui draw calls. Session JSON and the popover write the globals; the drawing code and the
 * snapshot and JSON writers read them. The mark's text comes from either the identity fields or
 * the custom text with its tokens expanded, and is placed in a fixed cell, by the floating timer
 * or as tiles. Tiling draws the whole mark, while the pass helper adds just the backing behind
 * text drawn elsewhere. No lock guards the globals, so everything here belongs on the UI thread.
 */
#include "export/viewport_watermark.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "app/core/system_facts.h"
#include "app/core/text.h"
#include "export/burn_in.h"
#include "export/viewport_burn_in.h"
#include "export/watermark_presets.h"
#include "export/watermark_tokens.h"
#include "playlist/playlist_manager.h"

bool g_show_watermark = false;
int g_watermark_type = 0;
int g_watermark_source = 0;
bool g_watermark_show_name = true, g_watermark_show_email = true, g_watermark_show_ip = true,
     g_watermark_show_time = true;
std::string g_watermark_custom_text = "CONFIDENTIAL";
std::string g_watermark_image_path;
int g_watermark_pos_mode = 1;
// The cell and the older position have separate numberings: cell 6 and fixed position 2 both mean
// bottom left, as WatermarkCellFromLegacy maps them.
int g_watermark_cell = 6;
int g_watermark_fixed_pos = 2;
float g_watermark_opacity = 0.25f, g_watermark_scale = 1.0f;
int g_watermark_legibility = 2;
float g_watermark_tile_angle = -30.0f, g_watermark_tile_spacing = 2.0f;
WatermarkTexture g_watermark_image_tex;
ViewportWatermarkLast g_viewport_watermark_last;
WatermarkTileCache g_watermark_tiles;
WatermarkFloatState g_watermark_float;

// The expanded `format` has to fit 63 characters plus the terminator; the date and time formats
// used below take 10 and 8. localtime_r fills a local struct, so no static buffer is shared with
// other callers.
std::string WatermarkLocalTime(const char* format) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buf[64] = {};
  std::strftime(buf, sizeof buf, format, &local);
  return buf;
}

// The address is looked up once; interfaces rarely change during a review.
const std::string& WatermarkLocalAddress() {
  // The static is filled on the first call and kept until the program ends. An empty result is
  // kept too, so an address gained later does not appear.
  static const std::string address = [] {
    const std::vector<std::string> all = LocalIPv4Addresses();
    return all.empty() ? std::string() : all.front();
  }();
  return address;
}

namespace {

// The finite test comes first because clamp would let NaN through, and callers cast the scaled
// result to integer alpha values. NaN and infinity give 0, fully transparent.
float HeldOpacity(float o) { return std::isfinite(o) ? std::clamp(o, 0.0f, 1.0f) : 0.0f; }

// Takes whole numbers in lo..hi, also when written as 3.0, and refuses 3.5. The range is tested on
// the double, before the cast, so a huge value cannot overflow the int. The result tells whether
// `out` was written; the cell setting relies on that for its fallback.
bool ReadInt(const nlohmann::json& c, const char* key, int lo, int hi, int& out) {
  const auto it = c.find(key);
  if (it == c.end() || !it->is_number()) return false;
  const double v = it->get<double>();
  if (!std::isfinite(v) || v != std::floor(v) || v < lo || v > hi) return false;
  out = static_cast<int>(v);
  return true;
}

// A value outside the range is dropped, not clamped, so the earlier setting stays. With `lo_open`
// the lower bound itself is refused as well: scale accepts 0.01 but not 0.
void ReadFloat(const nlohmann::json& c, const char* key, float lo, float hi, bool lo_open, float& out) {
  const auto it = c.find(key);
  if (it == c.end() || !it->is_number()) return;
  const double v = it->get<double>();
  if (!std::isfinite(v) || v > hi || v < lo || (lo_open && v <= lo)) return;
  out = static_cast<float>(v);
}

void ReadBool(const nlohmann::json& c, const char* key, bool& out) {
  const auto it = c.find(key);
  if (it != c.end() && it->is_boolean()) out = it->get<bool>();
}

void ReadString(const nlohmann::json& c, const char* key, size_t max_bytes, std::string& out) {
  const auto it = c.find(key);
  if (it != c.end() && it->is_string()) out = Utf8Prefix(it->get<std::string>(), max_bytes);
}

// Values other than 0 and 1 come out as "shadow", so a saved word is one that
// ReadViewportWatermarkSettings recognises.
const char* LegibilityName(int l) { return l == 0 ? "off" : l == 1 ? "outline" : "shadow"; }

}  // namespace

std::string WatermarkUserInfoText(const std::string& name, const std::string& email, const std::string& ip,
                                  const std::string& local_time, bool show_name, bool show_email, bool show_ip,
                                  bool show_time) {
  std::vector<std::string> entries;
  if (show_name) entries.push_back(name);
  if (show_email) entries.push_back(email);
  // The address is tested before the prefix goes on, since "IP: " alone would make the entry
  // non-empty and get past the check below.
  if (show_ip && !ip.empty()) entries.push_back("IP: " + ip);
  if (show_time) entries.push_back(local_time);
  std::string out;
  for (const std::string& e : entries) {
    const std::string clean = IdentityFieldText(e);
    // Entries are skipped before the separator is added, so an empty one leaves no stray bar: a
    // name, an empty email and a time give "name | time".
    if (clean.empty()) continue;
    if (!out.empty()) out += " | ";
    out += clean;
  }
  return out.empty() ? std::string("CONFIDENTIAL") : out;
}

// Splits the cell into column and row and keeps 15 pixels from the picture's edges. Cell 5 is
// column 2, row 1: in a picture 1000 wide at x 0, a box 200 wide starts at 1000 - 200 - 15 = 785
// and is centred vertically. Nothing is clamped, so a box wider than the picture sticks out.
void WatermarkCellPosition(int cell, const WatermarkBox& p, float w, float h, float& x, float& y) {
  if (cell < 0 || cell > 8) cell = 6;
  const int col = cell % 3, row = cell / 3;
  x = col == 0 ? p.x + 15.0f : col == 1 ? p.x + 0.5f * (p.w - w) : p.x + p.w - w - 15.0f;
  y = row == 0 ? p.y + 15.0f : row == 1 ? p.y + 0.5f * (p.h - h) : p.y + p.h - h - 15.0f;
}

// Alternates between hidden for just over one second and visible for just over two, counted in
// playing time. While paused `accumulated` stands still, so the phase holds. A new position is
// drawn only when the mark reappears, so it does not jump while visible.
void StepWatermarkFloat(WatermarkFloatState& s, bool playing, double frame_seconds, int (*draw)()) {
  if (playing) s.accumulated += frame_seconds;
  const double d = s.accumulated - s.last_change;
  if (!s.visible) {
    if (d > 1.0) {
      s.last_change = s.accumulated;
      s.visible = true;
      const int r1 = draw(), r2 = draw();
      // The remainders are 0..69 and 0..79, giving ratios of 0.05..0.74 across and 0.05..0.84
      // down; a draw of 135 leaves 65 and gives 0.70. `draw` must return non-negative numbers for
      // these ranges to hold.
      s.ratio_x = static_cast<float>(r1 % 70) / 100.0f + 0.05f;
      s.ratio_y = static_cast<float>(r2 % 80) / 100.0f + 0.05f;
    }
  } else if (d > 2.0) {
    s.visible = false;
    s.last_change = s.accumulated;
  }
}

// The ratios scale the space left over beside the box, not the picture size, which keeps the box
// inside. With a picture 1000 wide, a box of 200 and ratio 0.10, x is 80 from the left edge. A box
// larger than the picture is pinned to the left or top edge.
void WatermarkFloatPosition(const WatermarkFloatState& s, const WatermarkBox& p, float w, float h, float& x,
                            float& y) {
  x = p.x + s.ratio_x * std::max(p.w - w, 0.0f);
  y = p.y + s.ratio_y * std::max(p.h - h, 0.0f);
}

std::vector<WatermarkPass> WatermarkPassesFor(int legibility, float opacity, float font_size) {
  const float o = HeldOpacity(opacity);
  std::vector<WatermarkPass> out;
  if (legibility == 1) {
    // The outline is one pixel thick per 16 pixels of font size, rounded, and at least 1: size 32
    // gives 2, size 8 gives 1.
    const float t = std::isfinite(font_size) ? std::max(1.0f, std::round(font_size / 16.0f)) : 1.0f;
    // Opacity scales the backing too, so it fades with the text: 0.25 gives an alpha of 40 for
    // each outline copy and 20 for the shadow below.
    const auto a = static_cast<uint8_t>(o * 160.0f);
    const float offs[8][2] = {{-t, -t}, {0, -t}, {t, -t}, {-t, 0}, {t, 0}, {-t, t}, {0, t}, {t, t}};
    for (const auto& d : offs) out.push_back({d[0], d[1], 0, 0, 0, a});
  } else if (legibility == 2) {
    out.push_back({1.0f, 1.0f, 0, 0, 0, static_cast<uint8_t>(o * 80.0f)});
  }
  return out;
}

// Adds only the dark copies. The caller must draw the text itself afterwards, at the same x and y,
// so that it lands on top.
void DrawViewportWatermarkPasses(ImFont* font, float size, float x, float y, const std::string& text) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  for (const WatermarkPass& p : WatermarkPassesFor(g_watermark_legibility, g_watermark_opacity, size))
    dl->AddText(font, size, ImVec2(x + p.dx, y + p.dy), IM_COL32(p.r, p.g, p.b, p.a), text.c_str());
}

// Lays out and draws the mark as a rotated grid over the picture, and records the outcome in
// g_viewport_watermark_last. The counts are cleared before the first early return, so a frame with
// nothing to draw reports zero tiles; `tile_area` then keeps its previous values.
void DrawViewportWatermarkTiles(const std::string& text, float px, float py, float pw, float ph, float logo_w,
                                float logo_h) {
  ViewportWatermarkLast& last = g_viewport_watermark_last;
  last.tiles = 0;
  last.tiles_truncated = false;
  const bool logo = g_watermark_type != 0;
  if (logo ? g_watermark_image_tex.id == 0 : text.empty()) return;

  ImFont* font = ImGui::GetFont();
  const float font_size = logo ? 0.0f : ImGui::GetFontSize() * g_watermark_scale;
  std::string key = text;
  if (logo) {
    char buf[96];
    // The logo's key carries both dimensions, so a resized logo gets a different key. The leading
    // control byte keeps it apart from ordinary watermark text.
    std::snprintf(buf, sizeof buf, "\x01logo %fx%f", logo_w, logo_h);
    key = buf;
  }
  // Supplies the size of one upright tile. A logo's size is given by the caller, so key and font
  // size are ignored; text is measured with a wrap width of 0, meaning no wrapping, to match how
  // it is drawn below.
  const auto measure = [&](const std::string& k, float size, float& w, float& h) {
    if (logo) {
      w = logo_w;
      h = logo_h;
      return;
    }
    const ImVec2 m = font->CalcTextSizeA(size, 1e9f, 0.0f, k.c_str());
    w = m.x;
    h = m.y;
  };
  WatermarkTileParams params;
  params.picture = {px, py, pw, ph};
  // The window's rectangle goes in beside the picture's, as the picture can extend past the
  // window.
  const ImVec2 wp = ImGui::GetWindowPos(), ws = ImGui::GetWindowSize();
  params.clip = {wp.x, wp.y, ws.x, ws.y};
  params.angle = g_watermark_tile_angle;
  params.spacing = g_watermark_tile_spacing;
  RefreshWatermarkTileCache(g_watermark_tiles, key, font_size, measure, params);

  const WatermarkTileLayout& lay = g_watermark_tiles.layout;
  last.tiles = static_cast<int32_t>(lay.tiles.size());
  last.tiles_truncated = lay.truncated;
  last.tile_area[0] = lay.area.x;
  last.tile_area[1] = lay.area.y;
  last.tile_area[2] = lay.area.w;
  last.tile_area[3] = lay.area.h;
  if (lay.tiles.empty()) return;

  ImDrawList* dl = ImGui::GetWindowDrawList();
  // The final true intersects this rectangle with the clip already in force, so tiles cannot spill
  // outside the window's own clip. The push comes after the last early return, which keeps it
  // paired with PopClipRect.
  dl->PushClipRect(ImVec2(lay.area.x, lay.area.y), ImVec2(lay.area.x + lay.area.w, lay.area.y + lay.area.h), true);
  const auto alpha = static_cast<int>(HeldOpacity(g_watermark_opacity) * 255.0f);
  const ImU32 main = IM_COL32(255, 255, 255, alpha);
  const float c = lay.cos, s = lay.sin;
  const std::vector<WatermarkPass> passes =
      logo ? std::vector<WatermarkPass>{} : WatermarkPassesFor(g_watermark_legibility, g_watermark_opacity, font_size);
  // A huge clip rect keeps every glyph: the rotation moves them after culling.
  const ImVec4 no_cull(-1e9f, -1e9f, 1e9f, 1e9f);
  for (const WatermarkTile& t : lay.tiles) {
    if (logo) {
      const float hx = lay.tile_w * 0.5f, hy = lay.tile_h * 0.5f;
      // These are the tile's half width and half height turned by the tile angle. The corners are
      // centre minus or plus each, listed from top left clockwise to match the texture
      // coordinates. At angle 0 they reduce to (hx, 0) and (0, hy), an upright rectangle.
      const ImVec2 along(c * hx, s * hx), across(-s * hy, c * hy);
      const ImVec2 ctr(t.cx, t.cy);
      dl->AddImageQuad(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(g_watermark_image_tex.id)),
                       ImVec2(ctr.x - along.x - across.x, ctr.y - along.y - across.y),
                       ImVec2(ctr.x + along.x - across.x, ctr.y + along.y - across.y),
                       ImVec2(ctr.x + along.x + across.x, ctr.y + along.y + across.y),
                       ImVec2(ctr.x - along.x + across.x, ctr.y - along.y + across.y), ImVec2(0, 0), ImVec2(1, 0),
                       ImVec2(1, 1), ImVec2(0, 1), main);
      continue;
    }
    // ImGui draws text upright only, so the tile's text is added around its centre first and the
    // vertices appended since this index are rotated afterwards. The backing passes lie in the
    // same range, so their offsets turn with the text.
    const int first = dl->VtxBuffer.Size;
    const ImVec2 at(t.cx - lay.tile_w * 0.5f, t.cy - lay.tile_h * 0.5f);
    for (const WatermarkPass& p : passes)
      dl->AddText(font, font_size, ImVec2(at.x + p.dx, at.y + p.dy), IM_COL32(p.r, p.g, p.b, p.a), text.c_str(),
                  nullptr, 0.0f, &no_cull);
    dl->AddText(font, font_size, at, main, text.c_str(), nullptr, 0.0f, &no_cull);
    for (int i = first; i < dl->VtxBuffer.Size; ++i) {
      ImVec2& v = dl->VtxBuffer[i].pos;
      // Rotates each vertex about the tile's centre. With c = 0 and s = 1, a point 10 to the right
      // moves to 10 below, since y grows downwards.
      const float dx = v.x - t.cx, dy = v.y - t.cy;
      v = ImVec2(t.cx + c * dx - s * dy, t.cy + s * dx + c * dy);
    }
  }
  dl->PopClipRect();
}

std::string ViewportWatermarkCustomText(int frame_index, int tex_width, int tex_height) {
  const std::string& text = g_watermark_custom_text;
  // Text without a brace can hold no token, so it skips the user, address and clock lookups.
  if (text.find('{') == std::string::npos) return text;
  WatermarkTokenFacts f;
  f.user = GetSystemUsername();
  f.ip = WatermarkLocalAddress();
  f.date = WatermarkLocalTime("%Y-%m-%d");
  f.time = WatermarkLocalTime("%H:%M:%S");
  f.session = ExportSessionName();
  // The ASCII-lowercased copy serves only the search, so "{Shot}" is found too; the expansion
  // works on the original text and keeps its case.
  std::string lower = text;
  for (char& ch : lower) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  const bool wants_frame = lower.find("{shot}") != std::string::npos ||
                           lower.find("{version}") != std::string::npos ||
                           lower.find("{frame}") != std::string::npos ||
                           lower.find("{timecode}") != std::string::npos;
  // Burn-in facts are built only if one of these four tokens occurs and the texture is at least 2
  // pixels each way. Otherwise `has_frame` and the other frame fields are not set here.
  if (wants_frame && tex_width >= 2 && tex_height >= 2) {
    const BurnInInfo info = BuildViewportBurnInInfo(frame_index, tex_width, tex_height);
    f.shot = info.clip;
    f.clip = info.clip;
    f.version = info.version;
    f.has_frame = true;
    f.frame = info.frame;
    f.fps = info.fps;
    f.drop_frame = info.drop_frame;
  }
  return ExpandWatermarkTokens(text, f, kWatermarkViewerTokens);
}

std::string ExportSessionName() {
  if (g_current_playlist_path.empty()) return {};
  // Only the last extension is removed: "ep01.v2.json" becomes "ep01.v2".
  return std::filesystem::path(g_current_playlist_path).stem().string();
}

// Returns copies, so an editor's changes reach the live settings only through
// ApplyPopoverWatermarkPrefs. A new look setting needs a line here, there and in both session JSON
// functions below.
WatermarkPrefs LiveWatermarkPrefs() {
  WatermarkPrefs p;
  p.show_watermark = g_show_watermark;
  WatermarkLook& l = p.look;
  l.type = g_watermark_type;
  l.source = g_watermark_source;
  l.show_name = g_watermark_show_name;
  l.show_email = g_watermark_show_email;
  l.show_ip = g_watermark_show_ip;
  l.show_time = g_watermark_show_time;
  l.custom_text = g_watermark_custom_text;
  l.image_path = g_watermark_image_path;
  l.pos_mode = g_watermark_pos_mode;
  l.cell = g_watermark_cell;
  l.scale = g_watermark_scale;
  l.opacity = g_watermark_opacity;
  l.tile_angle = g_watermark_tile_angle;
  l.tile_spacing = g_watermark_tile_spacing;
  l.legibility = g_watermark_legibility;
  p.fixed_pos = g_watermark_fixed_pos;
  p.presets = g_watermark_presets;
  return p;
}

// Numbers are stored as given, so the caller has to keep them within the ranges that
// ReadViewportWatermarkSettings enforces.
void ApplyPopoverWatermarkPrefs(const WatermarkPrefs& p) {
  const WatermarkLook& l = p.look;
  g_show_watermark = p.show_watermark;
  g_watermark_type = l.type;
  g_watermark_source = l.source;
  g_watermark_show_name = l.show_name;
  g_watermark_show_email = l.show_email;
  g_watermark_show_ip = l.show_ip;
  g_watermark_show_time = l.show_time;
  g_watermark_custom_text = Utf8Prefix(l.custom_text, kWatermarkCustomTextMax);
  g_watermark_pos_mode = l.pos_mode;
  g_watermark_cell = l.cell;
  g_watermark_scale = l.scale;
  g_watermark_opacity = l.opacity;
  g_watermark_tile_angle = l.tile_angle;
  g_watermark_tile_spacing = l.tile_spacing;
  g_watermark_legibility = l.legibility;
  g_watermark_fixed_pos = p.fixed_pos;
}

// The older numbering covers the four corners and then the centre: 3 is bottom right, cell 8.
// Unknown values go to bottom left, the same fallback as in WatermarkCellPosition.
int WatermarkCellFromLegacy(int fixed_pos) {
  switch (fixed_pos) {
    case 0: return 0;
    case 1: return 2;
    case 2: return 6;
    case 3: return 8;
    case 4: return 4;
    default: return 6;
  }
}

const char* WatermarkCellLabel(int cell) {
  // Indexed as row * 3 + column, the order WatermarkCellPosition uses; the two must change
  // together.
  static const char* const kLabels[9] = {"Top Left",    "Top Center", "Top Right",     "Middle Left", "Center",
                                         "Middle Right", "Bottom Left", "Bottom Center", "Bottom Right"};
  return cell >= 0 && cell <= 8 ? kLabels[cell] : "Bottom Left";
}

void ReadViewportWatermarkSettings(const nlohmann::json& c) {
  if (!c.is_object()) return;
  ReadBool(c, "show_watermark", g_show_watermark);
  ReadInt(c, "watermark_type", 0, 1, g_watermark_type);
  ReadInt(c, "watermark_source", 0, 1, g_watermark_source);
  ReadBool(c, "watermark_show_name", g_watermark_show_name);
  ReadBool(c, "watermark_show_email", g_watermark_show_email);
  ReadBool(c, "watermark_show_ip", g_watermark_show_ip);
  ReadBool(c, "watermark_show_time", g_watermark_show_time);
  ReadString(c, "watermark_custom_text", kWatermarkCustomTextMax, g_watermark_custom_text);
  ReadString(c, "watermark_image_path", kWatermarkImagePathMax, g_watermark_image_path);
  ReadInt(c, "watermark_pos_mode", 0, 2, g_watermark_pos_mode);
  // Nearly any whole number is accepted, as WatermarkCellFromLegacy handles unknown ones. This has
  // to be read before the cell, whose fallback uses it.
  ReadInt(c, "watermark_fixed_pos", -1000000000, 1000000000, g_watermark_fixed_pos);
  // A valid cell wins. Without one, a configuration that has the older key sets the cell from it:
  // fixed position 3 alone gives cell 8. With neither key the cell stays as it was.
  if (!ReadInt(c, "watermark_cell", 0, 8, g_watermark_cell) && c.contains("watermark_fixed_pos"))
    g_watermark_cell = WatermarkCellFromLegacy(g_watermark_fixed_pos);
  ReadFloat(c, "watermark_scale", 0.0f, 10.0f, true, g_watermark_scale);
  ReadFloat(c, "watermark_opacity", 0.0f, 1.0f, false, g_watermark_opacity);
  ReadFloat(c, "watermark_tile_angle", -90.0f, 90.0f, false, g_watermark_tile_angle);
  ReadFloat(c, "watermark_tile_spacing", 0.5f, 8.0f, false, g_watermark_tile_spacing);
  // Matched without regard to ASCII case; an unknown word leaves the setting alone.
  const auto it = c.find("watermark_legibility");
  if (it != c.end() && it->is_string()) {
    std::string v = it->get<std::string>();
    for (char& ch : v) {
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    }
    if (v == "off") g_watermark_legibility = 0;
    else if (v == "outline") g_watermark_legibility = 1;
    else if (v == "shadow") g_watermark_legibility = 2;
  }
  const auto presets = c.find("watermark_presets");
  // Replaces the whole list, so an empty array clears the presets, while a missing key keeps them.
  if (presets != c.end() && presets->is_array()) g_watermark_presets = WatermarkPresetsFromJson(*presets);
}

// Uses the same keys as ReadViewportWatermarkSettings. Both placements are written, and the cell
// takes precedence on reading. Widening float to double is exact, so the numbers narrow back to
// the same values.
nlohmann::json ViewportWatermarkSettingsJson() {
  return {{"show_watermark", g_show_watermark},
          {"watermark_type", g_watermark_type},
          {"watermark_source", g_watermark_source},
          {"watermark_show_name", g_watermark_show_name},
          {"watermark_show_email", g_watermark_show_email},
          {"watermark_show_ip", g_watermark_show_ip},
          {"watermark_show_time", g_watermark_show_time},
          {"watermark_custom_text", g_watermark_custom_text},
          {"watermark_image_path", g_watermark_image_path},
          {"watermark_pos_mode", g_watermark_pos_mode},
          {"watermark_cell", g_watermark_cell},
          {"watermark_fixed_pos", g_watermark_fixed_pos},
          {"watermark_scale", static_cast<double>(g_watermark_scale)},
          {"watermark_opacity", static_cast<double>(g_watermark_opacity)},
          {"watermark_tile_angle", static_cast<double>(g_watermark_tile_angle)},
          {"watermark_tile_spacing", static_cast<double>(g_watermark_tile_spacing)},
          {"watermark_legibility", LegibilityName(g_watermark_legibility)},
          {"watermark_presets", WatermarkPresetsToJson(g_watermark_presets)}};
}
