#include "ui/shell/transport_glyphs.h"

#include <algorithm>
#include <cmath>

#include <imgui_internal.h>

#include "ui/shell/theme_palette.h"

void (*g_transport_face_probe)(int, int, ImVec2, ImVec2) = nullptr;

namespace {

TransportIconPart Tri(ImVec2 a, ImVec2 b, ImVec2 c) { return {0, {a, b, c}}; }
TransportIconPart Rect(ImVec2 a, ImVec2 b) { return {1, {a, b}}; }
TransportIconPart Line(std::vector<ImVec2> pts) { return {2, std::move(pts)}; }
TransportIconPart Bar(float x) { return Line({ImVec2(x, -0.42f), ImVec2(x, 0.42f)}); }

// Channel by channel (a * b + 127) / 255.
ImU32 Multiply(ImU32 a, ImU32 b) {
  ImU32 out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const ImU32 x = (a >> shift) & 0xFF, y = (b >> shift) & 0xFF;
    out |= ((x * y + 127) / 255) << shift;
  }
  return out;
}

int Luma(ImU32 c) {
  return (299 * static_cast<int>(c & 0xFF) + 587 * static_cast<int>((c >> 8) & 0xFF) +
          114 * static_cast<int>((c >> 16) & 0xFF) + 500) /
         1000;
}

}  // namespace

TransportIconShape TransportIconGeometry(int glyph, bool flag) {
  TransportIconShape s;
  auto& p = s.parts;
  switch (glyph) {
    case 4:
      p = {Bar(-0.48f), Tri({-0.42f, 0}, {0.03f, -0.42f}, {0.03f, 0.42f}),
           Tri({0.03f, 0}, {0.48f, -0.42f}, {0.48f, 0.42f})};
      break;
    case 5:
      p = {Tri({0.294f, -0.42f}, {0.294f, 0.42f}, {-0.441f, 0})};
      break;
    case 6:
      p = {Tri({-0.42f, 0}, {0.12f, -0.42f}, {0.12f, 0.42f}), Bar(0.3f)};
      break;
    case 7:
      p = {Tri({-0.294f, -0.42f}, {-0.294f, 0.42f}, {0.441f, 0})};
      break;
    case 8:
      p = {Bar(-0.3f), Tri({0.42f, 0}, {-0.12f, -0.42f}, {-0.12f, 0.42f})};
      break;
    case 9:
      p = {Tri({-0.03f, 0}, {-0.48f, -0.42f}, {-0.48f, 0.42f}), Tri({0.42f, 0}, {-0.03f, -0.42f}, {-0.03f, 0.42f}),
           Bar(0.48f)};
      break;
    case 14:
      p = {Rect({-0.42f, -0.18f}, {-0.18f, 0.18f}), Tri({-0.18f, -0.18f}, {0.12f, -0.42f}, {0.12f, 0.42f}),
           Tri({-0.18f, -0.18f}, {-0.18f, 0.18f}, {0.12f, 0.42f})};
      if (flag) {
        p.push_back(Line({{0.3124f, -0.2126f},
                          {0.3456f, -0.1654f},
                          {0.3700f, -0.1132f},
                          {0.3850f, -0.0575f},
                          {0.3900f, 0},
                          {0.3850f, 0.0575f},
                          {0.3700f, 0.1132f},
                          {0.3456f, 0.1654f},
                          {0.3124f, 0.2126f}}));
      } else {
        p.push_back(Line({{-0.36f, -0.36f}, {0.36f, 0.36f}}));
      }
      break;
    case 15:
      s.label = "A|B";
      break;
    case 16:
      p = {Line({{-0.385f, -0.11f}, {-0.385f, -0.22f}, {0.33f, -0.22f}}),
           Tri({0.495f, -0.22f}, {0.22f, -0.418f}, {0.22f, -0.022f}),
           Line({{0.385f, 0.11f}, {0.385f, 0.22f}, {-0.33f, 0.22f}}),
           Tri({-0.495f, 0.22f}, {-0.22f, 0.022f}, {-0.22f, 0.418f})};
      break;
    case 100:
      p = {Bar(-0.48f), Tri({-0.36f, 0}, {-0.03f, -0.3f}, {-0.03f, 0.3f}), Line({{-0.06f, 0}, {0.48f, 0}})};
      break;
    case 101:
      p = {Bar(0.48f), Tri({0.36f, 0}, {0.03f, -0.3f}, {0.03f, 0.3f}), Line({{0.06f, 0}, {-0.48f, 0}})};
      break;
    case 102:
      p = {Rect({-0.38f, -0.46f}, {-0.16f, 0.46f}), Rect({0.16f, -0.46f}, {0.38f, 0.46f})};
      break;
    default:
      break;
  }
  return s;
}

void DrawTransportIconIn(ImDrawList* dl, int glyph, ImVec2 min, ImVec2 max, ImU32 colour, float thickness, bool flag,
                         ImU32 alt_colour) {
  if (!dl) return;
  const ImVec2 c((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f);
  const ImVec2 e((max.x - min.x) * 0.5f, (max.y - min.y) * 0.5f);
  auto map = [&](ImVec2 p) { return ImVec2(c.x + p.x * e.x, c.y + p.y * e.y); };
  const TransportIconShape shape = TransportIconGeometry(glyph, flag);
  for (std::size_t i = 0; i < shape.parts.size(); ++i) {
    const TransportIconPart& part = shape.parts[i];
    if (part.kind == 1 && part.points.size() == 2) {
      dl->AddRectFilled(map(part.points[0]), map(part.points[1]), colour);
    } else if (part.kind == 2) {
      const bool slash = glyph == 14 && !flag && alt_colour != 0 && i + 1 == shape.parts.size();
      for (std::size_t k = 1; k < part.points.size(); ++k)
        dl->AddLine(map(part.points[k - 1]), map(part.points[k]), slash ? alt_colour : colour, thickness);
    } else if (part.kind == 0 && part.points.size() == 3) {
      dl->AddTriangleFilled(map(part.points[0]), map(part.points[1]), map(part.points[2]), colour);
    }
  }
  if (!shape.label.empty() && ImGui::GetCurrentContext()) {
    ImFont* font = ImGui::GetFont();
    const float size = std::max(1.0f, 1.2f * std::min(e.x, e.y));
    const ImVec2 t = font->CalcTextSizeA(size, FLT_MAX, 0.0f, shape.label.c_str());
    dl->AddText(font, size, ImVec2(std::round(c.x - t.x / 2), std::round(c.y - t.y / 2)), colour,
                shape.label.c_str());
  }
}

TransportFace TransportFaceFor(bool lit, bool hovered, bool disabled) {
  ImU32 glyph_tint, ground_tint;
  if (disabled) {
    glyph_tint = ThemeU32(ThemeRole::text_disabled);
    ground_tint = ThemeU32(ThemeRole::icon_idle);
    lit = hovered = false;
  } else {
    glyph_tint = ground_tint =
        ThemeU32(lit ? ThemeRole::accent : hovered ? ThemeRole::text : ThemeRole::icon_idle);
  }
  const ImU32 idle = ThemeU32(ThemeRole::icon_idle);
  const bool dark_icons =
      299 * static_cast<int>(idle & 0xFF) + 587 * static_cast<int>((idle >> 8) & 0xFF) +
          114 * static_cast<int>((idle >> 16) & 0xFF) <=
      127999;
  TransportFace f;
  if (!dark_icons) {
    f.fill = Multiply(ThemeU32(ThemeRole::icon_png_ground), ground_tint);
    f.glyph = Multiply(ThemeU32(ThemeRole::icon_png_glyph), glyph_tint);
    return f;
  }
  f.fill = ThemeU32(hovered ? ThemeRole::tool_bg_hover : ThemeRole::tool_bg);
  f.fill2 = lit ? ThemeU32(ThemeRole::tool_active_bg) : 0u;
  const int G = Luma(ThemeU32(ThemeRole::icon_png_glyph));
  const int B = Luma(ThemeU32(ThemeRole::icon_png_ground));
  int contrast = 0;
  if (G < B) {
    contrast = ((B / 2) + (B - G) * 255) / B;
  } else if (B != 255) {
    contrast = ((255 - B) / 2 + (G - B) * 255) / (255 - B);
  }
  contrast = std::min(contrast, 255);
  const ImU32 alpha = ((glyph_tint >> 24) & 0xFF) * static_cast<ImU32>(contrast) / 255;
  f.glyph = (glyph_tint & 0x00FFFFFFu) | (alpha << 24);
  return f;
}

ImVec2 TransportButtonSize(ImVec2 size, float scale) {
  const float s = scale > 0.0f ? scale : 1.0f;
  if (size.x <= 0.0f) return size.y > 0.0f ? ImVec2(size.y, size.y) : ImVec2(34 * s, 34 * s);
  if (size.y <= 0.0f) return ImVec2(34 * s, 34 * s);
  return size;
}

bool TransportButton(const char* id, int glyph, ImVec2 size, bool on, bool arrow, float scale) {
  const float s = scale > 0.0f ? scale : 1.0f;
  const bool clicked = ImGui::InvisibleButton(id, TransportButtonSize(size, scale));
  const bool hovered = ImGui::IsItemHovered();
  const bool disabled = (GImGui->CurrentItemFlags & ImGuiItemFlags_Disabled) != 0;
  const ImVec2 mn = ImGui::GetItemRectMin(), mx = ImGui::GetItemRectMax();
  if (g_transport_face_probe) g_transport_face_probe(0, glyph, mn, mx);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  if (glyph == 7) {
    const ImVec2 c((mn.x + mx.x) * 0.5f, (mn.y + mx.y) * 0.5f);
    const float r = 0.5f * std::min(mx.x - mn.x, mx.y - mn.y);
    ImVec4 fill = ThemeVec4(ThemeRole::primary_bg), ink = ThemeVec4(ThemeRole::primary_fg);
    if (disabled) {
      fill.w *= 0.4f;
      ink.w *= 0.6f;
    } else if (hovered) {
      fill.w *= 0.88f;
    }
    dl->AddCircleFilled(c, r, ImGui::ColorConvertFloat4ToU32(fill), 48);
    DrawTransportIconIn(dl, on ? 102 : 7, ImVec2(c.x - r, c.y - r), ImVec2(c.x + r, c.y + r),
                        ImGui::ColorConvertFloat4ToU32(ink), 1.0f, true, 0);
    return clicked;
  }
  const TransportFace f = TransportFaceFor(on, hovered, disabled);
  dl->AddRectFilled(mn, mx, f.fill, 4 * s);
  if (f.fill2 != 0) dl->AddRectFilled(mn, mx, f.fill2, 4 * s);
  DrawTransportIconIn(dl, glyph, mn, mx, f.glyph, std::max(1.0f, 1.5f * s), on || glyph != 14,
                      Theme().packed[static_cast<int>(ThemeRole::icon_muted_slash)]);
  if (arrow) {
    const ThemeRole role =
        on ? ThemeRole::tool_menu_arrow_on : hovered ? ThemeRole::tool_menu_arrow_hover : ThemeRole::tool_menu_arrow;
    dl->AddTriangleFilled(ImVec2(mx.x - 8 * s, mx.y - 6 * s), ImVec2(mx.x - 3 * s, mx.y - 6 * s),
                          ImVec2(mx.x - 5.5f * s, mx.y - 3 * s), ThemeU32(role));
  }
  return clicked;
}
