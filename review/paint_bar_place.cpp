/*
 * Extends the fitted plan with two trailing buttons, computes starting places for the bar, and
 * moves it off obstacles. Widths flow from PlanSkinPaintBar into the placing functions as a plain
 * size. KeepPaintBarOffViewControl deals with the selection first and the view control second, and
 * only it carries state between calls, in the memory its caller passes in. Its candidate places
 * sit exactly one gap away from an obstacle, which the strict comparisons in Near count as clear.
 */
#include "review/paint_bar_place.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

float Round(float v) { return std::round(v); }

}  // namespace

// The shape type matters only for tool 3, where 1 is the circle and anything else the square.
std::string PaintBarToolName(std::int32_t tool, std::int32_t shape_type) {
  switch (tool) {
    case 0:
      return "Brush";
    case 1:
      return "Text";
    case 2:
      return "Arrow";
    case 3:
      return shape_type == 1 ? "Circle" : "Square";
    case 4:
      return "Laser";
    case 5:
      return "Eraser";
    case 6:
      return "Color Picker";
    default:
      return "Select";
  }
}

PaintBarPlan PlanSkinPaintBar(const PaintBarMeasures& m, float available) {
  const float s = m.scale > 0.0f ? m.scale : 1.0f;
  // Exactly what the trailing part adds to the plan's width, taken off before fitting so that the
  // plan's fits flag covers the whole bar.
  const float trailing = m.scale > 0.0f ? Round(51 * s) + Round(34 * s) + Round(4 * s) : 89.0f;
  PaintBarPlan plan = FitPaintBar(m, available - trailing);
  const float w = plan.width;
  const float button = Round(34 * s);
  const float gap = Round(4 * s);
  // Drops the 6s right padding to get back to the last item's edge, then adds the 8s gap. At scale
  // 1 a plan 500 wide gets its separator at 502, the buttons at 511 and 549, and a new width of
  // 589, which is 89 more.
  const float after = w - Round(6 * s) + 8 * s;
  plan.separators.push_back(Round(after));
  const float p = Round(9 * s + after);
  plan.presetsX = p;
  plan.presetsWidth = button;
  plan.closeX = p + button + gap;
  plan.closeWidth = button;
  plan.width = Round(p + 2 * button + gap + 6 * s);
  return plan;
}

PaintBarXY PaintBarDefaultPlace(const PaintBarDefaultInput& in) {
  const float s = in.scale;
  const float usable_bottom = in.areaCorner.y + in.areaSize.y - std::max(0.0f, in.timelineOver);
  float x = Round(in.areaCorner.x + (in.areaSize.x - in.barSize.x) / 2);
  const float low = in.windowLeft + 8 * s;
  const float high = in.windowRight - in.barSize.x - 8 * s;
  x = std::max(low, std::min(x, high));  // the left bound wins
  // The top bound wins too: a bar too tall for the usable height stays 8s below the area's top.
  const float y = std::max(in.areaCorner.y + 8 * s, Round(usable_bottom - in.barSize.y - 16 * s));
  return {x, y};
}

PaintBarXY ClassicPaintBarFirstPlace(PaintBarXY corner, PaintBarXY size, float timeline_over, float scale) {
  const float s = scale > 0 ? scale : 1.0f;
  const float x = corner.x + (size.x - 450 * s) * 0.5f;
  const float y = corner.y + size.y - std::max(0.0f, timeline_over) - 60 * s;
  return {std::max(x, corner.x + 10), std::max(y, corner.y + 10)};
}

namespace {

struct Box {
  float x0, y0, x1, y1;
};

Box BarAt(PaintBarXY p, PaintBarXY size) { return {p.x, p.y, p.x + size.x, p.y + size.y}; }

// Within `u` of the rectangle on all four sides.
bool Near(const Box& bar, const PaintBarRect& r, float u) {
  // Strict on every side, so a bar exactly `u` away is not near, and with `u` at 0 touching edges
  // do not count.
  return bar.x0 < r.x1 + u && bar.x1 > r.x0 - u && bar.y0 < r.y1 + u && bar.y1 > r.y0 - u;
}

bool NearHorizontally(const Box& bar, const PaintBarRect& r, float u) {
  return bar.x0 < r.x1 + u && bar.x1 > r.x0 - u;
}

bool InsideAxis(float p, float size, float start, float extent, float margin) {
  return p >= start + margin && p + size <= start + extent - margin;
}

}  // namespace

PaintBarClearPlace KeepPaintBarOffViewControl(PaintBarAvoidance& memory, PaintBarXY pos, PaintBarXY size,
                                        PaintBarXY corner, PaintBarXY area, bool user_placed,
                                        const PaintBarObstacles& ob, float scale) {
  const float u = Round(4 * scale);
  const float margin = 10 * scale;
  const bool view = ob.viewControlCounts;
  PaintBarClearPlace out{pos, false};

  if (!user_placed && ob.selectionBoxDrawn) {
    // While the selection is being dragged, the bar stays where it was last held, without any
    // test, so it does not jump about as the box moves.
    if (ob.selectionGesture && memory.holding) {
      out.position = memory.held;
      return out;
    }
    // Extra room around the selection box, 22 at scale 1 and never under 11.
    const float grow = 22 * std::max(scale, 0.5f);
    const PaintBarRect sel{ob.selectionBox.x0 - grow, ob.selectionBox.y0 - grow, ob.selectionBox.x1 + grow,
                           ob.selectionBox.y1 + grow};
    const auto clear = [&](PaintBarXY p) {
      const Box b = BarAt(p, size);
      return !Near(b, sel, u) && !(view && Near(b, ob.viewControl, u));
    };
    if (clear(pos)) {
      // A place that is already clear is held too, so a gesture starting next has somewhere to
      // stay.
      memory.holding = true;
      memory.held = pos;
      return out;
    }
    // The obstacles the bar covers first, then the others.
    std::vector<PaintBarRect> order;
    const Box here = BarAt(pos, size);
    std::vector<PaintBarRect> all{sel};
    if (view) all.push_back(ob.viewControl);
    for (const PaintBarRect& r : all)
      if (Near(here, r, u)) order.push_back(r);
    for (const PaintBarRect& r : all)
      if (!Near(here, r, u)) order.push_back(r);
    // Below, above, then left of each obstacle; the first place inside the area and clear of both
    // obstacles wins.
    for (const PaintBarRect& r : order) {
      const PaintBarXY below{pos.x, r.y1 + u};
      const PaintBarXY above{pos.x, r.y0 - u - size.y};
      const PaintBarXY left{r.x0 - u - size.x, pos.y};
      const bool below_ok = InsideAxis(below.y, size.y, corner.y, area.y, margin) && clear(below);
      const bool above_ok = InsideAxis(above.y, size.y, corner.y, area.y, margin) && clear(above);
      const bool left_ok = InsideAxis(left.x, size.x, corner.x, area.x, margin) &&
                           InsideAxis(left.y, size.y, corner.y, area.y, margin) && clear(left);
      const PaintBarXY* taken = below_ok ? &below : above_ok ? &above : left_ok ? &left : nullptr;
      if (taken) {
        memory.holding = true;
        memory.held = *taken;
        out.position = *taken;
        return out;
      }
    }
    // No place was free. Unless the bar shares columns with the view control, it stays put over
    // the selection; otherwise the view control's own handling below takes over.
    if (!(view && NearHorizontally(here, ob.viewControl, u))) {
      if (!view) {
        memory.holding = true;
        memory.held = pos;
      }
      return out;
    }
  } else if (!ob.selectionBoxDrawn) {
    // Forgotten once the selection is gone, so the next gesture cannot return to an old place.
    memory.holding = false;
    memory.held = {};
  }

  if (!view) return out;
  const Box here = BarAt(pos, size);
  if (user_placed) {
    // The user's place wins; the view control gives way.
    if (Near(here, ob.viewControl, 0.0f)) out.viewConflict = true;
    return out;
  }
  if (!Near(here, ob.viewControl, u)) return out;
  const PaintBarRect& v = ob.viewControl;
  const PaintBarXY below{pos.x, v.y1 + u};
  const PaintBarXY above{pos.x, v.y0 - u - size.y};
  const PaintBarXY left{v.x0 - u - size.x, pos.y};
  // These places are checked against the area only, not the selection. With the view control from
  // 100 to 140, a gap of 4 and a bar 46 high, the bar goes to 144, or else to 50.
  if (InsideAxis(below.y, size.y, corner.y, area.y, margin)) {
    out.position = below;
  } else if (InsideAxis(above.y, size.y, corner.y, area.y, margin)) {
    out.position = above;
  } else if (InsideAxis(left.x, size.x, corner.x, area.x, margin) &&
             InsideAxis(pos.y, size.y, corner.y, area.y, margin)) {
    out.position = left;
  } else {
    out.viewConflict = true;
  }
  return out;
}
