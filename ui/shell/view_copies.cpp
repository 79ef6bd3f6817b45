/*
 * Keeps the list of open panel copies and works out their names, numbers and opening rectangles,
 * without touching the interface. OpenViewCopyIn ties it together: it takes the lowest free
 * number, gets a rectangle from PlaceViewCopy, appends the copy marked as waiting for placement,
 * and logs it. The kRows table supplies titles, keys and sizes throughout, and a window name built
 * from it can be parsed back into view and number. g_view_copies is the set the drawing side goes
 * through.
 */
#include "ui/shell/view_copies.h"

#include <algorithm>
#include <cmath>

#include "app/core/log.h"

ViewCopySet g_view_copies;
std::string g_view_copy_focus_request;

namespace {

// Indexed by the value of DockView, so the rows must stay in the order of the enum. The titles
// also serve to find the panels' own windows and to parse copy names.
constexpr DockViewRow kRows[kDockViewCount] = {
    {"Media & Session", "media-session", true, 420, 760, 320, 360},
    {"Inspector & Tools", "inspector", true, 420, 760, 320, 360},
    {"Timeline & Version Board", "timeline", true, 1280, 380, 640, 240},
    {"Contact Sheet 2D", "contact-sheet", true, 1200, 800, 480, 320},
    {"Review Session", "review-session", true, 1100, 110, 560, 100},
    {"Session Review", "session-review", true, 350, 400, 300, 260},
    {"Chat & Comms", "chat", true, 350, 450, 300, 300},
    {"Console", "console", true, 760, 400, 420, 200},
    {"Viewport", "viewport", false, 0, 0, 0, 0},
};

bool InTable(DockView view) {
  const int v = static_cast<int>(view);
  return v >= 0 && v < kDockViewCount;
}

bool Finite(const WindowRect& r) {
  return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.w) && std::isfinite(r.h);
}

// One axis of a copy's position: one step past the base, else one step
// before it, else the steps that fit, cycled by the copy's offset.
float PlaceAxis(float base, float start, float length, float inset, float size, int k, float step) {
  const float lo = start + inset;
  // When the window is larger than the room, hi would drop below lo; raising it to lo keeps the
  // range valid for the clamp, and the window starts at the inset.
  const float hi = std::max(lo, start + length - inset - size);
  float p = base + static_cast<float>(k) * step;
  // With a range of 24 to 1476, a base of 1460 and one step of 30, 1490 is too far, so the copy
  // goes to 1430.
  if (p < lo || p > hi) p = base - static_cast<float>(k) * step;
  if (p < lo || p > hi) {
    const int n = static_cast<int>(std::floor((hi - lo) / step));
    // With a range of 24 to 100 and a step of 30, n is 2 and three positions fit: 24, 54 and 84.
    // Copy offset 4 takes 4 % 3 = 1, which is 54. A range shorter than a step leaves only lo.
    p = lo + static_cast<float>(k % std::max(1, n + 1)) * step;
  }
  return std::round(std::clamp(p, lo, hi));
}

std::string Whole(float v) { return std::to_string(static_cast<long long>(std::llround(v))); }

}  // namespace

const DockViewRow& DockViewRowOf(DockView view) {
  return InTable(view) ? kRows[static_cast<int>(view)] : kRows[static_cast<int>(DockView::Viewport)];
}

bool DockViewFromKey(std::string_view key, DockView& view) {
  for (int i = 0; i < kDockViewCount; ++i) {
    if (key == kRows[i].key) {
      view = static_cast<DockView>(i);
      return true;
    }
  }
  return false;
}

std::string ViewCopyWindowName(DockView view, int number) {
  // An unknown view names the first panel, as a copy of the viewport cannot exist.
  const char* title = InTable(view) ? kRows[static_cast<int>(view)].title : kRows[0].title;
  return std::string(title) + " (Copy " + std::to_string(number) + ")";
}

bool ParseViewCopyWindowName(std::string_view name, DockView& view, int& number) {
  for (int i = 0; i < kDockViewCount; ++i) {
    if (!kRows[i].copyable) continue;
    const std::string head = std::string(kRows[i].title) + " (Copy ";
    // The exact length leaves room for one digit and the bracket, so "(Copy 10)" and "(Copy 02)"
    // are refused. It also comes first so that the digit read below lies inside the name.
    if (name.size() != head.size() + 2 || name.substr(0, head.size()) != head || name.back() != ')') continue;
    const char digit = name[head.size()];
    // Works on a single digit, so kMaxCopiesPerView must stay below 10.
    if (digit < '1' || digit > '0' + kMaxCopiesPerView) continue;
    view = static_cast<DockView>(i);
    number = digit - '0';
    return true;
  }
  return false;
}

bool WindowRectInside(const WindowRect& inner, const WindowRect& outer) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
         inner.y + inner.h <= outer.y + outer.h;
}

int ViewCopySet::CountOf(DockView view) const {
  return static_cast<int>(std::count_if(copies_.begin(), copies_.end(), [view](const ViewCopy& c) { return c.view == view; }));
}

// Numbers freed by closing are used again: with copies 1 and 3 open, the next one is 2.
int ViewCopySet::LowestFreeNumber(DockView view) const {
  for (int n = 1; n <= kMaxCopiesPerView; ++n) {
    const bool used = std::any_of(copies_.begin(), copies_.end(),
                                  [&](const ViewCopy& c) { return c.view == view && c.number == n; });
    if (!used) return n;
  }
  return 0;
}

// Does not check for duplicates; OpenViewCopyIn avoids them by asking for a free number first. The
// reference, like the pointer from Find, is good only until the list next changes.
ViewCopy& ViewCopySet::Append(const ViewCopy& copy) {
  copies_.push_back(copy);
  return copies_.back();
}

ViewCopy* ViewCopySet::Find(DockView view, int number) {
  for (ViewCopy& c : copies_)
    if (c.view == view && c.number == number) return &c;
  return nullptr;
}

bool ViewCopySet::Close(DockView view, int number) {
  const auto it = std::find_if(copies_.begin(), copies_.end(),
                               [&](const ViewCopy& c) { return c.view == view && c.number == number; });
  if (it == copies_.end()) return false;
  copies_.erase(it);
  return true;
}

int ViewCopySet::CloseAll() {
  const int n = static_cast<int>(copies_.size());
  copies_.clear();
  return n;
}

CopyPlacement PlaceViewCopy(DockView view, int number, float scale, const WindowRect& area_in,
                            const PanelWindowFacts& original) {
  float s = scale, m = 0.0f, c = 0.0f;
  // The scale is brought into 0.5 to 4, and an unusable one counts as 1. The margin m is 24 and
  // the step c is 30 at scale 1; at 1.25 they round to 30 and 38.
  if (!std::isfinite(s) || s <= 0.0f) {
    s = 1.0f;
    m = 24.0f;
    c = 30.0f;
  } else if (s < 0.5f) {
    s = 0.5f;
    m = 12.0f;
    c = 15.0f;
  } else if (s > 4.0f) {
    s = 4.0f;
    m = 96.0f;
    c = 120.0f;
  } else {
    m = std::round(24.0f * s);
    c = std::round(30.0f * s);
  }
  WindowRect area = area_in;
  if (!Finite(area) || area.w <= 0.0f || area.h <= 0.0f) area = {0.0f, 0.0f, std::round(1280.0f * s), std::round(720.0f * s)};
  // The margin shrinks to an eighth of the shorter side in a tiny area: a height of 100 gives 12
  // instead of 24.
  const float e = std::min(std::floor(std::min(area.w, area.h) / 8.0f), m);
  const float max_w = std::max(1.0f, area.w - 2.0f * e);
  const float max_h = std::max(1.0f, area.h - 2.0f * e);
  const DockViewRow& row = DockViewRowOf(view);
  // The minimum gives way to the area, so a copy is never forced wider or higher than the room.
  const float min_w = std::min(std::round(row.min_w * s), max_w);
  const float min_h = std::min(std::round(row.min_h * s), max_h);

  const WindowRect& o = original.rect;
  const float cx = o.x + o.w * 0.5f, cy = o.y + o.h * 0.5f;
  // The original only serves as a model if it was just drawn, is neither hidden nor collapsed, and
  // has its centre inside the area. One that is mostly on another monitor therefore counts as
  // absent.
  const bool usable = original.exists && original.active_recently && !original.hidden && !original.collapsed &&
                      Finite(o) && o.w > 0.0f && o.h > 0.0f && cx >= area.x && cx <= area.x + area.w &&
                      cy >= area.y && cy <= area.y + area.h;
  CopyPlacement out;
  out.from_original = usable;
  float want_w = 0.0f, want_h = 0.0f, base_x = 0.0f, base_y = 0.0f;
  if (usable) {
    want_w = o.w;
    want_h = o.h;
    base_x = o.x;
    base_y = o.y;
  } else {
    want_w = std::round(row.default_w * s);
    want_h = std::round(row.default_h * s);
    base_x = area.x + (area.w - want_w) * 0.5f;
    base_y = area.y + (area.h - want_h) * 0.5f;
  }
  // Media & Session wants 420 by 760 at scale 1. In a 1280 by 720 area the height is cut to 720 -
  // 48 = 672, and the first default copy lands at 430, 24.
  out.rect.w = std::round(std::min(max_w, std::max(min_w, want_w)));
  out.rect.h = std::round(std::min(max_h, std::max(min_h, want_h)));
  // A copy of a visible panel never covers it exactly; the first copy placed
  // by default is centred.
  const int k = usable ? number : number - 1;
  out.rect.x = PlaceAxis(base_x, area.x, area.w, e, out.rect.w, k, c);
  out.rect.y = PlaceAxis(base_y, area.y, area.h, e, out.rect.h, k, c);
  return out;
}

int OpenViewCopyIn(ViewCopySet& set, DockView view, float scale, const WindowRect& area,
                   const PanelWindowFacts& original) {
  // Refusals come before anything is changed, so a result of 0 leaves the set as it was and logs
  // nothing.
  if (!InTable(view) || !DockViewRowOf(view).copyable) return 0;
  const int number = set.LowestFreeNumber(view);
  if (number == 0) return 0;
  const CopyPlacement place = PlaceViewCopy(view, number, scale, area, original);
  ViewCopy copy;
  copy.view = view;
  copy.number = number;
  copy.place_pending = true;
  copy.rect = place.rect;
  set.Append(copy);
  LogMsg("[Window] New window " + ViewCopyWindowName(view, number) + " at " + Whole(place.rect.x) + "," +
         Whole(place.rect.y) + " " + Whole(place.rect.w) + "x" + Whole(place.rect.h) +
         (place.from_original ? " (from the original)" : " (default size)"));
  return number;
}
