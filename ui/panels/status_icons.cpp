/*
 * Keeps the geometry of the status icons in one place, as strokes in a unit square, and renders it
 * in two ways. StatusIconShapeFor supplies the strokes; DrawStatusIcon scales them to pixels for
 * ImGui, and StatusIconSvg scales them by 100 into SVG text. An edited point therefore changes
 * both outputs.
 */
#include "ui/panels/status_icons.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

StatusIconShape StatusIconShapeFor(int32_t status) {
  StatusIconShape s;
  if (status == 1) {
    s.strokes.push_back({{{0.14f, 0.54f}, {0.40f, 0.78f}, {0.86f, 0.24f}}, false});
    s.width = 0.15f;
  } else if (status == 2) {
    s.strokes.push_back({{{0.22f, 0.22f}, {0.78f, 0.78f}}, false});
    s.strokes.push_back({{{0.78f, 0.22f}, {0.22f, 0.78f}}, false});
    s.width = 0.15f;
  } else {
    StatusIconStroke rim;
    rim.closed = true;
    // Twenty points approximate a circle of radius 0.4 about the centre. Half the line width,
    // 0.055, brings its reach to 0.455, still inside the square.
    for (int j = 0; j < 20; ++j) {
      const double a = j * 2.0 * M_PI / 20.0;
      rim.points.push_back({static_cast<float>(0.5 + 0.4 * std::cos(a)), static_cast<float>(0.5 + 0.4 * std::sin(a))});
    }
    s.strokes.push_back(std::move(rim));
    s.strokes.push_back({{{0.5f, 0.27f}, {0.5f, 0.5f}, {0.67f, 0.6f}}, false});
    s.width = 0.11f;
  }
  return s;
}

void DrawStatusIcon(ImDrawList* dl, ImVec2 pos, float size, ImU32 colour, int32_t status) {
  if (!dl) return;
  const ImVec4 clip = dl->_ClipRectStack.Size > 0 ? dl->_ClipRectStack.back() : dl->_CmdHeader.ClipRect;
  // Skips icons wholly outside the clip rectangle before any points are computed.
  if (pos.x >= clip.z || pos.y >= clip.w || pos.x + size <= clip.x || pos.y + size <= clip.y) return;
  // Built once: the icons are drawn in every row of every frame.
  static const StatusIconShape shapes[3] = {StatusIconShapeFor(0), StatusIconShapeFor(1), StatusIconShapeFor(2)};
  // An unknown status uses the clock, as StatusIconShapeFor does.
  const StatusIconShape& shape = shapes[(status >= 0 && status <= 2) ? status : 0];
  // Lines never get thinner than one pixel: a clock of size 8 would have 0.88 and is drawn with 1.
  const float thickness = std::max(shape.width * size, 1.0f);
  for (const StatusIconStroke& st : shape.strokes) {
    // The rim, with 20 points, is the longest stroke. Points beyond 24 would be dropped here, so
    // enlarge the array before adding more.
    ImVec2 pts[24];
    const int n = std::min<int>(static_cast<int>(st.points.size()), 24);
    for (int i = 0; i < n; ++i) pts[i] = ImVec2(pos.x + st.points[i].x * size, pos.y + st.points[i].y * size);
    dl->AddPolyline(pts, n, colour, st.closed ? ImDrawFlags_Closed : ImDrawFlags_None, thickness);
  }
}

std::string StatusIconSvg(int32_t status, int32_t size_px, const std::string& colour) {
  const StatusIconShape shape = StatusIconShapeFor(status);
  const char* name = status == 1 ? "check" : status == 2 ? "cross" : "clock";
  const std::string px = std::to_string(size_px);
  char buf[64];
  // The view box is 100 wide, so a width of 0.15 is written as 15.
  std::snprintf(buf, sizeof buf, "%.0f", shape.width * 100.0);
  std::string out = std::string("<svg class='status-icon status-icon-") + name + "' width='" + px + "' height='" + px +
                    "' viewBox='0 0 100 100' style='vertical-align:-0.15em' aria-hidden='true' fill='none' stroke='" +
                    colour + "' stroke-width='" + buf + "' stroke-linecap='round' stroke-linejoin='round'>";
  for (const StatusIconStroke& st : shape.strokes) {
    // A polygon joins its last point to the first by itself; a polyline stays open.
    out += st.closed ? "<polygon points='" : "<polyline points='";
    for (size_t i = 0; i < st.points.size(); ++i) {
      std::snprintf(buf, sizeof buf, "%.1f,%.1f", st.points[i].x * 100.0, st.points[i].y * 100.0);
      if (i) out += ' ';
      out += buf;
    }
    out += "'/>";
  }
  return out + "</svg>";
}
