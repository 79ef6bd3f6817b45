/*
 * Remembers where the main window stood and works out where it should open next time.
 * RefreshWindowPlacement updates the record from the live window, the two profile functions write
 * it to and read it from JSON, and StartWindowFor fits it to the monitor areas it is given. The
 * normal rectangle and the maximised corner are kept apart, so a window that starts maximised
 * still has a size to return to.
 */
#include "ui/shell/window_placement.h"

#include <algorithm>

WindowPlacement g_window_placement;

namespace {

// The right and bottom edges are exclusive, so adjoining monitors do not both claim a point. Sums
// are made in 64 bits so that they cannot overflow.
bool Contains(const PixelRect& r, std::int64_t px, std::int64_t py) {
  return r.w > 0 && r.h > 0 && r.x <= px && px < std::int64_t(r.x) + r.w && r.y <= py && py < std::int64_t(r.y) + r.h;
}

const PixelRect* FirstContaining(const std::vector<PixelRect>& areas, std::int64_t px, std::int64_t py) {
  for (const PixelRect& r : areas)
    if (Contains(r, px, py)) return &r;
  return nullptr;
}

// Needs size <= extent, which callers ensure by shrinking first. With start 0, extent 1920 and
// size 1280, 900 becomes 640 and -50 becomes 0.
std::int32_t ClampInto(std::int32_t v, std::int32_t start, std::int32_t extent, std::int32_t size) {
  return std::max(start, std::min(v, start + extent - size));
}

bool IntIn(const nlohmann::json& o, const char* key, std::int64_t lo, std::int64_t hi, std::int32_t& out) {
  const auto it = o.find(key);
  if (it == o.end() || !it->is_number_integer()) return false;
  const std::int64_t v = it->get<std::int64_t>();
  if (v < lo || v > hi) return false;
  out = static_cast<std::int32_t>(v);
  return true;
}

}  // namespace

void WindowPlacementToProfile(nlohmann::json& config, const WindowPlacement& p) {
  if (!p.valid) return;
  config["window"] = nlohmann::json{{"x", p.x},         {"y", p.y},         {"w", p.w},           {"h", p.h},
                                    {"max_x", p.max_x}, {"max_y", p.max_y}, {"maximized", p.maximized}};
}

WindowPlacement WindowPlacementFromProfile(const nlohmann::json& config) {
  if (!config.is_object()) return {};
  const auto it = config.find("window");
  if (it == config.end() || !it->is_object()) return {};
  const nlohmann::json& o = *it;
  WindowPlacement p;
  const auto m = o.find("maximized");
  if (m == o.end() || !m->is_boolean()) return {};
  // One missing or out-of-range value discards the whole record rather than mixing stored and
  // default numbers.
  if (!IntIn(o, "x", -32767, 32767, p.x) || !IntIn(o, "y", -32767, 32767, p.y) ||
      !IntIn(o, "max_x", -32767, 32767, p.max_x) || !IntIn(o, "max_y", -32767, 32767, p.max_y) ||
      !IntIn(o, "w", 320, 32768, p.w) || !IntIn(o, "h", 320, 32768, p.h))
    return {};
  p.maximized = m->get<bool>();
  p.valid = true;
  return p;
}

void RefreshWindowPlacement(WindowPlacement& p, const LiveWindowFacts& live) {
  // In these states the live rectangle is not the normal one, so the last good record stays.
  if (!live.visible || live.iconified || live.fullscreen) return;
  if (live.maximized) {
    // Without an earlier normal size, 1280 x 720 stands in; otherwise the normal rectangle is left
    // alone.
    if (!p.valid) {
      p.x = live.x;
      p.y = live.y;
      p.w = 1280;
      p.h = 720;
    }
    p.maximized = true;
    p.max_x = live.x;
    p.max_y = live.y;
    p.valid = true;
    return;
  }
  // A smaller window keeps the previous rectangle, as the profile reader would reject a size under
  // 320.
  if (live.w >= 320 && live.h >= 320) {
    p.x = live.x;
    p.y = live.y;
    p.w = live.w;
    p.h = live.h;
  } else if (!p.valid) {
    p.x = p.y = 0;
    p.w = 1280;
    p.h = 720;
  }
  p.maximized = false;
  p.valid = true;
}

StartWindowPlan StartWindowFor(const WindowPlacement& p, const std::vector<PixelRect>& areas) {
  if (!p.valid || areas.empty()) return {};
  StartWindowPlan plan;
  if (p.maximized) {
    // A maximised window's corner can lie slightly outside its monitor: a stored -8 probes at 0,
    // which an area starting at 0 contains.
    const PixelRect* target = FirstContaining(areas, std::int64_t(p.max_x) + 8, std::int64_t(p.max_y) + 8);
    if (!target) target = &areas.front();
    const std::int32_t w = std::min(p.w, target->w);
    const std::int32_t h = std::min(p.h, target->h);
    std::int32_t x = p.x, y = p.y;
    // The normal position is kept only if its centre is on the target monitor; otherwise it is
    // centred there, so 1280 wide on 1920 starts at 320.
    if (FirstContaining(areas, std::int64_t(p.x) + p.w / 2, std::int64_t(p.y) + p.h / 2) != target) {
      x = target->x + (target->w - w) / 2;
      y = target->y + (target->h - h) / 2;
    }
    plan.place = true;
    plan.x = ClampInto(x, target->x, target->w, w);
    plan.y = ClampInto(y, target->y, target->h, h);
    plan.w = w;
    plan.h = h;
    plan.maximize = true;
    return plan;
  }
  // The title strip, 32 pixels high, must show at least 1,536 square pixels somewhere.
  const PixelRect* showing = nullptr;
  for (const PixelRect& a : areas) {
    const std::int64_t ow = std::min<std::int64_t>(std::int64_t(p.x) + p.w, std::int64_t(a.x) + a.w) - std::max(p.x, a.x);
    const std::int64_t oh = std::min<std::int64_t>(std::int64_t(p.y) + 32, std::int64_t(a.y) + a.h) - std::max(p.y, a.y);
    // A strip visible at full height needs 48 pixels of width, as 48 * 32 = 1536.
    if (ow > 0 && oh > 0 && ow * oh >= 1536) {
      showing = &a;
      break;
    }
  }
  if (!showing) return {};
  // Tries the middle of the title strip, then a point near its left end. At x = -1200 and 1280
  // wide, with one area starting at 0, both miss although 80 pixels show; the fallback then moves
  // the window to x = 0.
  const PixelRect* target = FirstContaining(areas, std::int64_t(p.x) + p.w / 2, std::int64_t(p.y) + 16);
  if (!target) target = FirstContaining(areas, std::int64_t(p.x) + 48, std::int64_t(p.y) + 1);
  // A strip that shows only at an edge holds neither point: the window is
  // fitted into the monitor that shows it rather than left mostly off screen.
  if (!target) target = showing;
  plan.place = true;
  plan.maximize = false;
  plan.w = std::min(target->w, p.w);
  plan.h = std::min(p.h, target->h);
  plan.x = ClampInto(p.x, target->x, target->w, plan.w);
  plan.y = ClampInto(p.y, target->y, target->h, plan.h);
  return plan;
}
