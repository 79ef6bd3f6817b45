/*
 * Turns the dock layout into rectangles, pointer positions into layout changes, and the layout
 * into text and back. LayOutDock combines the kept state with the frame's facts, and
 * DraggedSplitPx and DropRegionAt work backwards from the rectangles it returns. MovePlace and
 * FloatPlace edit the list of places, from which RegionTabs and FrontTab work out the tabs again
 * at each call. DockSectionText and ReadDockSectionLine must agree on field order and spelling, or
 * saved layouts no longer load.
 */
#include "ui/dock/dock_layout_state.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "ui/dock/factory_layout.h"

namespace {

int Index(DockRegion r) { return static_cast<int>(r); }
int Index(DockSplit s) { return static_cast<int>(s); }

float MinRegionPx(float scale) { return std::round(60.0f * (scale > 0.0f ? scale : 1.0f)); }

// An overlaid region counts as empty here, so LayOutDock gives it neither a band nor a splitter
// and the centre takes its room.
bool HasDocked(const DockLayoutState& s, DockRegion r, const DockFrameInputs& in) {
  if (in.overlay[Index(r)]) return false;
  for (const DockPanelPlace& p : s.panels)
    if (p.present && p.open && !p.floating && p.region == r) return true;
  return false;
}

float Clamp(float v, float lo, float hi) { return std::max(lo, std::min(v, hi)); }

}  // namespace

DockPanelPlace* FindPlace(DockLayoutState& s, std::string_view id) {
  for (DockPanelPlace& p : s.panels)
    if (p.id == id) return &p;
  return nullptr;
}

const DockPanelPlace* FindPlace(const DockLayoutState& s, std::string_view id) {
  for (const DockPanelPlace& p : s.panels)
    if (p.id == id) return &p;
  return nullptr;
}

DockRects LayOutDock(const DockLayoutState& s, const DockFrameInputs& in) {
  DockRects r;
  r.space = in.work;
  const float scale = in.scale > 0.0f ? in.scale : 1.0f;
  // Scale 1 gives a 4 px gap; scale 0.25 would round to 1, so the floor of 2 applies.
  r.gap = std::max(2.0f, std::round(4.0f * scale));
  const float W = std::max(0.0f, in.work.w);
  const float H = std::max(0.0f, in.work.h);
  const float min_px = MinRegionPx(scale);

  FactoryDockInputs fi;
  fi.work_w = W;
  fi.work_h = H;
  fi.scale = scale;
  fi.session_bar_px = in.top_bar_px;
  fi.frame_height = in.frame_height;
  fi.window_padding_y = in.window_padding_y;
  // The plan only supplies sizes for splits the user has not dragged; the bands are placed below
  // from the state.
  const FactoryDockPlan plan = PlanFactoryDock(fi);

  // The bar gets at most half the height: 400 px wanted in a 600 px work area becomes 300.
  const float top_h = in.top_bar_px > 0.0f ? std::min(in.top_bar_px, 0.5f * H) : 0.0f;
  float y = in.work.y;
  if (top_h > 0.0f) {
    r.region[Index(DockRegion::Top)] = {in.work.x, y, W, top_h};
    y += top_h;
  }
  const float mid_top = y;
  float mid_h = H - top_h;

  // Bottom: the timeline band, across the whole width.
  if (HasDocked(s, DockRegion::Bottom, in) && mid_h > 2.0f * min_px + r.gap) {
    // A negative split means not dragged. The height test above keeps the clamp's range valid: at
    // scale 1, with a minimum of 60 and a gap of 4, a band of 700 px allows 60 to 636.
    const float want = s.split_px[Index(DockSplit::Bottom)] >= 0.0f ? s.split_px[Index(DockSplit::Bottom)]
                                                                      : plan.bottom.h;
    // Whole pixels, so panel edges stay crisp and match the windows' own.
    const float h = std::round(Clamp(want, min_px, mid_h - min_px - r.gap));
    r.region[Index(DockRegion::Bottom)] = {in.work.x, mid_top + mid_h - h, W, h};
    r.splitter[Index(DockSplit::Bottom)] = {in.work.x, mid_top + mid_h - h - r.gap, W, r.gap};
    // The sides and the centre are laid out in what remains, so they end above the bottom
    // splitter.
    mid_h -= h + r.gap;
  }

  // Sides: each side keeps its width while the centre keeps its minimum.
  float left_w = 0.0f, right_w = 0.0f;
  const bool left = HasDocked(s, DockRegion::Left, in);
  const bool right = HasDocked(s, DockRegion::Right, in);
  // Width the two sides may share once the centre's minimum and the gaps are taken off. At scale
  // 1, W = 1000 with both sides open leaves 1000 - 60 - 4 - 4 = 932.
  const float sides_room = W - min_px - (left ? r.gap : 0.0f) - (right ? r.gap : 0.0f);
  if (left) {
    const float want = s.split_px[Index(DockSplit::Left)] >= 0.0f ? s.split_px[Index(DockSplit::Left)] : plan.left.w;
    // Left is sized first but leaves the right side its minimum. With 932 px of room, a left of
    // 900 is cut to 872, and the right side then gets 60 whatever it wants.
    left_w = Clamp(want, min_px, std::max(min_px, sides_room - (right ? min_px : 0.0f)));
  }
  if (right) {
    const float want =
        s.split_px[Index(DockSplit::Right)] >= 0.0f ? s.split_px[Index(DockSplit::Right)] : plan.right.w;
    right_w = Clamp(want, min_px, std::max(min_px, sides_room - left_w));
  }
  // In a very narrow window both minimums do not fit, and the left side gives way. W = 150 leaves
  // 82 px of room, so with right at 60 the left shrinks to 22 and the centre keeps 60.
  if (left && left_w + (right ? right_w : 0.0f) > sides_room) left_w = std::max(0.0f, sides_room - right_w);
  left_w = std::round(left_w);
  right_w = std::round(right_w);
  float cx = in.work.x;
  float cw = W;
  if (left) {
    r.region[Index(DockRegion::Left)] = {in.work.x, mid_top, left_w, mid_h};
    r.splitter[Index(DockSplit::Left)] = {in.work.x + left_w, mid_top, r.gap, mid_h};
    cx += left_w + r.gap;
    cw -= left_w + r.gap;
  }
  if (right) {
    r.region[Index(DockRegion::Right)] = {in.work.x + W - right_w, mid_top, right_w, mid_h};
    r.splitter[Index(DockSplit::Right)] = {in.work.x + W - right_w - r.gap, mid_top, r.gap, mid_h};
    cw -= right_w + r.gap;
  }
  r.region[Index(DockRegion::Centre)] = {cx, mid_top, std::max(0.0f, cw), std::max(0.0f, mid_h)};
  return r;
}

// Inverse of the splitter placement in LayOutDock: the pointer is taken as the middle of the band,
// hence the half gap. With the left region at x = 0 and a gap of 4, a pointer at 302 gives 300.
// The result is cut at 0 because a negative size would mean the factory plan decides.
float DraggedSplitPx(DockSplit split, const DockRects& r, float pointer) {
  const DockArea& sp = r.space;
  switch (split) {
    case DockSplit::Left: {
      const DockArea& reg = r.region[Index(DockRegion::Left)];
      return std::max(0.0f, pointer - reg.x - 0.5f * r.gap);
    }
    case DockSplit::Right:
      return std::max(0.0f, sp.x + sp.w - pointer - 0.5f * r.gap);
    case DockSplit::Bottom: {
      const DockArea& reg = r.region[Index(DockRegion::Bottom)];
      return std::max(0.0f, reg.y + reg.h - pointer - 0.5f * r.gap);
    }
  }
  return 0.0f;
}

// `region` is written only when the result is true.
bool DropRegionAt(const DockRects& r, float x, float y, DockRegion& region) {
  const DockArea& sp = r.space;
  const DockArea& top = r.region[Index(DockRegion::Top)];
  const float y0 = sp.y + top.h;
  if (x < sp.x || x >= sp.x + sp.w || y < y0 || y >= sp.y + sp.h) return false;
  // A folded region still takes drops in a strip at its edge.
  const float strip = std::max(40.0f, 2.0f * r.gap);
  auto band = [&](DockRegion which) {
    const DockArea& a = r.region[Index(which)];
    return a.w > 0.0f && a.h > 0.0f ? a : DockArea{};
  };
  const DockArea bottom = band(DockRegion::Bottom);
  // Bottom is tested before the sides because its band spans the whole width, so the lower corners
  // dock at the bottom. Splitter gaps count as part of the region they border.
  const float bottom_y = bottom.h > 0.0f ? bottom.y - r.gap : sp.y + sp.h - strip;
  if (y >= bottom_y) {
    region = DockRegion::Bottom;
    return true;
  }
  const DockArea left = band(DockRegion::Left);
  if (x < (left.w > 0.0f ? left.x + left.w + r.gap : sp.x + strip)) {
    region = DockRegion::Left;
    return true;
  }
  const DockArea right = band(DockRegion::Right);
  if (x >= (right.w > 0.0f ? right.x - r.gap : sp.x + sp.w - strip)) {
    region = DockRegion::Right;
    return true;
  }
  return false;
}

// Starts from a fresh state, so the splits return to -1 and no front tab or enlarged panel is set;
// FrontTab then falls back to the first tab of each region.
DockLayoutState FactoryDockLayout(const DockLayoutState& now, const std::vector<DockDefault>& panels) {
  DockLayoutState s;
  for (const DockDefault& d : panels) {
    DockPanelPlace p;
    p.id = d.id;
    p.region = d.region;
    const DockPanelPlace* old = FindPlace(now, d.id);
    // Whether a panel is registered is a fact of this run, not of the arrangement, so it is
    // carried over.
    p.present = old ? old->present : false;
    s.panels.push_back(p);
  }
  // Listed ids are skipped here, otherwise a panel would end up with two places.
  for (const DockPanelPlace& p : now.panels)
    if (!FindPlace(s, p.id)) s.panels.push_back(p);
  return s;
}

bool DockRegionTakesTabs(DockRegion region) {
  return region == DockRegion::Left || region == DockRegion::Right || region == DockRegion::Bottom;
}

bool MovePlace(DockLayoutState& s, std::string_view id, DockRegion region) {
  if (!DockRegionTakesTabs(region)) return false;
  auto it = std::find_if(s.panels.begin(), s.panels.end(), [&](const DockPanelPlace& p) { return p.id == id; });
  if (it == s.panels.end()) return false;
  // Copied before the erase, which invalidates the iterator. Pushing the copy at the end makes it
  // the last tab, and its float_rect survives for the next time it floats.
  DockPanelPlace p = *it;
  s.panels.erase(it);
  p.region = region;
  p.floating = false;
  p.open = true;
  s.panels.push_back(p);
  s.front[Index(region)] = p.id;
  if (s.enlarged == id) s.enlarged.clear();
  return true;
}

bool FloatPlace(DockLayoutState& s, std::string_view id, const DockArea& at) {
  DockPanelPlace* p = FindPlace(s, id);
  if (!p) return false;
  // The region and the list position stay as they were. A front entry naming this panel may
  // remain, since FrontTab ignores panels that are not docked tabs.
  p->floating = true;
  p->open = true;
  if (at.w > 0.0f && at.h > 0.0f) p->float_rect = at;
  if (s.enlarged == id) s.enlarged.clear();
  return true;
}

std::vector<std::string> RegionTabs(const DockLayoutState& s, DockRegion region) {
  std::vector<std::string> out;
  for (const DockPanelPlace& p : s.panels)
    if (p.present && p.open && !p.floating && p.region == region) out.push_back(p.id);
  return out;
}

std::string FrontTab(const DockLayoutState& s, DockRegion region) {
  const std::vector<std::string> tabs = RegionTabs(s, region);
  if (tabs.empty()) return {};
  // The kept name may belong to a closed or floating panel; it is not cleared, so that panel is in
  // front again once it returns.
  const std::string& kept = s.front[Index(region)];
  for (const std::string& t : tabs)
    if (t == kept) return t;
  return tabs.front();
}

// ---- the section text ----

namespace {

// Indexed by DockSplit, so the order must match that enum.
const char* kSplitNames[kDockSplitCount] = {"left", "right", "bottom"};

// Whole pixels only: 312.6 is written as "313". With no decimals, no locale can put a comma inside
// a comma-separated field.
std::string Num(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.0f", static_cast<double>(v));
  return buf;
}

// Splits "a,b,c,rest" into `n` fields and the rest of the line (which may
// hold commas: panel names are free text).
bool Fields(std::string_view text, int n, std::vector<std::string_view>& out, std::string_view& rest) {
  // For n = 1, "left,312" gives the field "left" and the rest "312". The views point into the
  // caller's text and must not outlive it.
  out.clear();
  for (int i = 0; i < n; ++i) {
    const size_t comma = text.find(',');
    if (comma == std::string_view::npos) return false;
    out.push_back(text.substr(0, comma));
    text.remove_prefix(comma + 1);
  }
  rest = text;
  return true;
}

bool ParseFloat(std::string_view t, float& v) {
  if (t.empty()) return false;
  const auto res = std::from_chars(t.data(), t.data() + t.size(), v);
  // The whole field must be a number: "312px" fails on the leftover text, and "inf" or "nan" on
  // the finite check.
  return res.ec == std::errc() && res.ptr == t.data() + t.size() && std::isfinite(v);
}

bool ParseFlag(std::string_view t, bool& v) {
  if (t == "1") v = true;
  else if (t == "0") v = false;
  else return false;
  return true;
}

}  // namespace

// A docked, never floated panel reads "Panel=left,1,0,0,0,0,0,Media & Session". The id comes last
// because it may contain commas. Undragged splits are left out, so they go on following the window
// after a reload.
std::string DockSectionText(const DockLayoutState& s) {
  std::string out = std::string("[") + kDockSectionType + "][" + kDockSectionName + "]\n";
  for (int i = 0; i < kDockSplitCount; ++i)
    if (s.split_px[i] >= 0.0f) out += std::string("Split=") + kSplitNames[i] + "," + Num(s.split_px[i]) + "\n";
  for (const DockPanelPlace& p : s.panels) {
    out += std::string("Panel=") + DockRegionName(p.region) + "," + (p.open ? "1" : "0") + "," +
           (p.floating ? "1" : "0") + "," + Num(p.float_rect.x) + "," + Num(p.float_rect.y) + "," +
           Num(p.float_rect.w) + "," + Num(p.float_rect.h) + "," + p.id + "\n";
  }
  for (int r = 0; r < 5; ++r)
    if (!s.front[r].empty())
      out += std::string("Front=") + DockRegionName(static_cast<DockRegion>(r)) + "," + s.front[r] + "\n";
  out += "\n";
  return out;
}

void ReadDockSectionLine(DockLayoutState& s, std::string_view line) {
  const size_t eq = line.find('=');
  if (eq == std::string_view::npos) return;
  const std::string_view key = line.substr(0, eq);
  const std::string_view value = line.substr(eq + 1);
  std::vector<std::string_view> f;
  std::string_view rest;
  if (key == "Split") {
    if (!Fields(value, 1, f, rest)) return;
    float px = 0.0f;
    // Zero is accepted, as LayOutDock raises it to the minimum.
    if (!ParseFloat(rest, px) || px < 0.0f) return;
    for (int i = 0; i < kDockSplitCount; ++i)
      if (f[0] == kSplitNames[i]) s.split_px[i] = px;
  } else if (key == "Panel") {
    if (!Fields(value, 7, f, rest) || rest.empty()) return;
    DockPanelPlace p;
    p.id = std::string(rest);
    DockArea a;
    // Every field is checked before the state is touched, so a bad line changes nothing.
    if (!DockRegionFromName(std::string(f[0]), p.region) || !DockRegionTakesTabs(p.region)) return;
    if (!ParseFlag(f[1], p.open) || !ParseFlag(f[2], p.floating)) return;
    if (!ParseFloat(f[3], a.x) || !ParseFloat(f[4], a.y) || !ParseFloat(f[5], a.w) || !ParseFloat(f[6], a.h)) return;
    if (a.w < 0.0f || a.h < 0.0f) return;
    p.float_rect = a;
    // A known panel is overwritten in its list slot and keeps its registered mark; an unknown one
    // is appended unregistered, so RegionTabs leaves it out.
    if (DockPanelPlace* old = FindPlace(s, p.id)) {
      p.present = old->present;
      *old = p;
    } else {
      s.panels.push_back(p);
    }
  } else if (key == "Front") {
    if (!Fields(value, 1, f, rest) || rest.empty()) return;
    DockRegion r;
    if (DockRegionFromName(std::string(f[0]), r)) s.front[Index(r)] = std::string(rest);
  }
}

const char* DockRegionName(DockRegion region) {
  switch (region) {
    case DockRegion::Top: return "top";
    case DockRegion::Left: return "left";
    case DockRegion::Right: return "right";
    case DockRegion::Bottom: return "bottom";
    case DockRegion::Centre: return "centre";
  }
  // Reached only by a value cast from outside the enum.
  return "centre";
}

// Searches DockRegionName's own spellings, so the two directions cannot drift apart.
bool DockRegionFromName(const std::string& name, DockRegion& region) {
  for (int i = 0; i < 5; ++i) {
    if (name == DockRegionName(static_cast<DockRegion>(i))) {
      region = static_cast<DockRegion>(i);
      return true;
    }
  }
  return false;
}
