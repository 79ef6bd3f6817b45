#include "app/viewer/framing_guides.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "app/viewer/viewer_palette.h"
#include "app/viewer/viewport_picture.h"
#include "media/redraw.h"
#include "playlist/playlist_manager.h"
#include "ui/shell/interface_level.h"

using nlohmann::json;

namespace FramingGuidesLogic {

const Mask kMasks[5] = {
    {1, "1.85", 1.85}, {2, "2.39", 2.39}, {3, "16:9", 16.0 / 9.0}, {4, "4:3", 4.0 / 3.0}, {5, "1:1", 1.0},
};

Guides Unpack(std::uint32_t packed) { return UnpackGuides(packed); }
std::uint32_t Pack(const Guides& g) { return PackGuides(g); }

bool Same(const Guides& a, const Guides& b) {
  return a.mask == b.mask && a.safe_areas == b.safe_areas && a.center_cross == b.center_cross &&
         a.opacity == b.opacity;
}

json ToJson(const Guides& g) { return GuidesToJson(g); }

bool ApplyJson(const Guides& current, const json& req, Guides* out, std::string* error, bool strict) {
  auto fail = [error](const std::string& text) {
    if (error) *error = text;
    return false;
  };
  if (!req.is_object()) return fail("the guides must be an object");
  if (strict) {
    for (auto it = req.begin(); it != req.end(); ++it) {
      const std::string& k = it.key();
      if (k != "off" && k != "mask" && k != "safe_areas" && k != "center_cross" && k != "opacity" && k != "cmd" &&
          k != "id")
        return fail("unknown field '" + k + "' (expected off, mask, safe_areas, center_cross, opacity)");
    }
  }
  Guides g = current;
  if (req.contains("off")) {
    if (!req["off"].is_boolean()) return fail("'off' must be a boolean");
    if (req["off"].get<bool>()) {
      g.mask = 0;
      g.safe_areas = false;
      g.center_cross = false;
    }
  }
  if (req.contains("mask")) {
    const json& m = req["mask"];
    bool found = false;
    if (m.is_string()) {
      const std::string name = m.get<std::string>();
      if (name == "none" || name == "off") {
        g.mask = 0;
        found = true;
      }
      for (const Mask& k : kMasks)
        if (name == k.name) {
          g.mask = k.kind;
          found = true;
        }
    }
    if (!found) return fail("'mask' must be one of none, 1.85, 2.39, 16:9, 4:3, 1:1");
  }
  for (const char* key : {"safe_areas", "center_cross"}) {
    if (!req.contains(key)) continue;
    if (!req[key].is_boolean()) return fail(std::string("'") + key + "' must be a boolean");
    (std::string(key) == "safe_areas" ? g.safe_areas : g.center_cross) = req[key].get<bool>();
  }
  if (req.contains("opacity")) {
    const json& o = req["opacity"];
    if (!o.is_number()) return fail("'opacity' must be a number from 0 to 100");
    const double v = o.get<double>();
    if (!(v >= 0.0 && v <= 100.0)) return fail("'opacity' must be a number from 0 to 100");
    g.opacity = static_cast<std::int32_t>(std::round(v));
  }
  *out = g;
  return true;
}

std::int32_t BandAlpha(std::int32_t opacity) {
  const std::int32_t o = std::clamp(opacity, 0, 100);
  return (o * 51 + 10) / 20;
}

Layout ComputeLayout(const Guides& g, float x, float y, float w, float h) {
  Layout l;
  l.picture = l.frame = {x, y, x + w, y + h};
  if (g.mask >= 1 && g.mask <= 5 && w > 0 && h > 0) {
    const double r = kMasks[g.mask - 1].ratio;
    const double a = double(w) / double(h);
    if (std::fabs(a - r) > 1e-6 * r) {
      if (r < a) {
        const double fw = r * h;
        l.frame.x0 = float(x + w / 2.0 - fw / 2.0);
        l.frame.x1 = float(x + w / 2.0 + fw / 2.0);
        l.bands[0] = {x, y, l.frame.x0, y + h};
        l.bands[1] = {l.frame.x1, y, x + w, y + h};
        if (l.frame.x0 > x || l.frame.x1 < x + w) l.band_count = 2;
      } else {
        const double fh = w / r;
        l.frame.y0 = float(y + h / 2.0 - fh / 2.0);
        l.frame.y1 = float(y + h / 2.0 + fh / 2.0);
        l.bands[0] = {x, y, x + w, l.frame.y0};
        l.bands[1] = {x, l.frame.y1, x + w, y + h};
        if (l.frame.y0 > y || l.frame.y1 < y + h) l.band_count = 2;
      }
      if (l.band_count == 0) l.bands[0] = l.bands[1] = GuideRect();
    }
  }
  const double fw = double(l.frame.x1) - l.frame.x0, fh = double(l.frame.y1) - l.frame.y0;
  l.has_safe_areas = g.safe_areas;
  if (g.safe_areas) {
    const double ax = (1.0 - 0.93) / 2.0 * fw, ay = (1.0 - 0.93) / 2.0 * fh;
    const double tx = (1.0 - 0.9) / 2.0 * fw, ty = (1.0 - 0.9) / 2.0 * fh;
    l.action_safe = {float(l.frame.x0 + ax), float(l.frame.y0 + ay), float(l.frame.x1 - ax), float(l.frame.y1 - ay)};
    l.title_safe = {float(l.frame.x0 + tx), float(l.frame.y0 + ty), float(l.frame.x1 - tx), float(l.frame.y1 - ty)};
  }
  l.has_cross = g.center_cross;
  if (g.center_cross) {
    l.cross_x = float((double(l.frame.x0) + l.frame.x1) / 2.0);
    l.cross_y = float((double(l.frame.y0) + l.frame.y1) / 2.0);
    l.arm = float(std::min(fw, fh) * 0.03);
  }
  l.band_alpha = BandAlpha(g.opacity);
  return l;
}

json RectJson(const GuideRect& r) {
  return {{"x", double(r.x0)}, {"y", double(r.y0)}, {"w", double(r.x1) - r.x0}, {"h", double(r.y1) - r.y0}};
}

json LayoutJson(const Layout& l) {
  json bands = json::array();
  for (int i = 0; i < l.band_count && i < 2; ++i) bands.push_back(RectJson(l.bands[i]));
  json j = {{"picture", RectJson(l.picture)}, {"frame", RectJson(l.frame)}, {"bands", bands},
            {"band_alpha", l.band_alpha}};
  if (l.has_safe_areas) {
    j["action_safe"] = RectJson(l.action_safe);
    j["title_safe"] = RectJson(l.title_safe);
  }
  if (l.has_cross) j["cross"] = {{"x", double(l.cross_x)}, {"y", double(l.cross_y)}, {"arm", double(l.arm)}};
  return j;
}

}  // namespace FramingGuidesLogic

using namespace FramingGuidesLogic;

Guides CurrentFramingGuides() { return Unpack(g_playlist.framing_guides); }

void SetFramingGuides(const Guides& g) {
  if (Same(g, CurrentFramingGuides())) return;
  g_playlist.framing_guides = Pack(g);
  g_playlist.AutoSave();
  RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Other);
}

namespace {

std::uint32_t WithAlpha(std::int32_t role, std::int32_t alpha) {
  PaletteColour c = ViewerPaletteRole(role);
  c.a = float(std::clamp(alpha, 0, 255)) / 255.0f;
  return PackPaletteColour(c, 1.0f);
}

void Outline(ImDrawList* dl, const GuideRect& r, std::uint32_t colour, float thick) {
  dl->AddRect(ImVec2(std::floor(r.x0), std::floor(r.y0)), ImVec2(std::floor(r.x1), std::floor(r.y1)), colour, 0.0f, 0,
              thick);
}

}  // namespace

void DrawFramingGuides(float x, float y, float w, float h) {
  const Guides g = CurrentFramingGuides();
  if (g.mask == 0 && !g.safe_areas && !g.center_cross) return;
  if (w <= 1.0f || h <= 1.0f) return;
  const Layout l = ComputeLayout(g, x, y, w, h);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->PushClipRect(ImVec2(x, y), ImVec2(x + w, y + h), true);
  const float dpi = g_dpi_scale.load();
  const float s = std::max(1.0f, std::round(dpi > 0.0f ? dpi : 1.0f));
  for (int i = 0; i < l.band_count; ++i)
    dl->AddRectFilled(ImVec2(std::floor(l.bands[i].x0), std::floor(l.bands[i].y0)),
                      ImVec2(std::floor(l.bands[i].x1), std::floor(l.bands[i].y1)), WithAlpha(0, l.band_alpha));
  auto pass = [&](std::uint32_t colour, float thick) {
    if (l.band_count > 0) Outline(dl, l.frame, colour, thick);
    if (l.has_safe_areas) {
      Outline(dl, l.action_safe, colour, thick);
      Outline(dl, l.title_safe, colour, thick);
    }
    if (l.has_cross) {
      const float cx = std::floor(l.cross_x), cy = std::floor(l.cross_y);
      dl->AddLine(ImVec2(cx - l.arm, cy), ImVec2(cx + l.arm, cy), colour, thick);
      dl->AddLine(ImVec2(cx, cy - l.arm), ImVec2(cx, cy + l.arm), colour, thick);
    }
  };
  pass(WithAlpha(0, 160), 3.0f * s);  // shadow
  pass(WithAlpha(7, 230), s);
  dl->PopClipRect();
}

void DrawGuidesMenuItems() {
  const Guides cur = CurrentFramingGuides();
  Guides g = cur;
  if (ImGui::MenuItem("Off", nullptr, g.mask == 0 && !g.safe_areas && !g.center_cross)) {
    g.mask = 0;
    g.safe_areas = false;
    g.center_cross = false;
  }
  ImGui::Separator();
  if (ImGui::MenuItem("Safe Areas (Title 90 % / Action 93 %)", nullptr, g.safe_areas)) g.safe_areas = !g.safe_areas;
  if (ImGui::MenuItem("Center Cross", nullptr, g.center_cross)) g.center_cross = !g.center_cross;
  ImGui::Separator();
  for (const Mask& m : kMasks)
    if (ImGui::MenuItem(m.name, nullptr, g.mask == m.kind)) g.mask = g.mask == m.kind ? 0 : m.kind;
  ImGui::SetNextItemWidth(8.0f * ImGui::GetFontSize());
  int opacity = g.opacity;
  if (ImGui::SliderInt("Mask Opacity", &opacity, 0, 100, "%d %%")) g.opacity = std::clamp(opacity, 0, 100);
  if (!Same(g, cur)) SetFramingGuides(g);
}

json FramingGuidesIpcReply(const std::string& command, const json& request) {
  if (command == "set-guides") {
    Guides out;
    std::string error;
    if (!ApplyJson(CurrentFramingGuides(), request, &out, &error, true))
      return {{"cmd", command}, {"reason", error}, {"status", "error"}};
    SetFramingGuides(out);
  }
  const Guides g = CurrentFramingGuides();
  json reply = {{"cmd", command}, {"guides", ToJson(g)}, {"status", "ok"}};
  const PictureRect& p = g_picture_rect;
  if (p.drawn && p.w > 1.0f && p.h > 1.0f) reply["rects"] = LayoutJson(ComputeLayout(g, p.x, p.y, p.w, p.h));
  return reply;
}
