/*
 * Reports the window's size, position, monitor and scaling. ReadWindowFacts queries GLFW and fills
 * a plain struct, and WindowStatusFromFacts derives the JSON from it without calling GLFW. The
 * font scale is remembered on the first read, which is why registration makes one read before any
 * status is asked for.
 */
#include "app/status/status_window.h"

#include <GLFW/glfw3.h>

#include <cmath>

#include "app/status/status_reply.h"
#include "ui/shell/interface_level.h"

using nlohmann::json;

json WindowStatusFromFacts(const WindowFacts& f) {
  json fs_monitor = nullptr;
  if (f.fullscreen) {
    const MonitorFacts& m = f.fullscreen_monitor;
    fs_monitor = json{{"rect", json::array({m.x, m.y, m.w, m.h})}, {"scale", m.scale}};
  }
  // The monitor under the window's centre, else the primary one.
  const int cx = f.x + f.w / 2, cy = f.y + f.h / 2;
  // Right and bottom edges are exclusive, so neighbouring monitors never both claim a point. A
  // window at x 1800 and 400 wide has its centre at 2000, which falls on a monitor starting at
  // 1920. Monitors without a video mode are skipped, as their size was never read.
  const MonitorFacts* mon = nullptr;
  for (const MonitorFacts& m : f.monitors) {
    if (!m.has_mode) continue;
    if (cx >= m.x && cx < m.x + m.w && cy >= m.y && cy < m.y + m.h) {
      mon = &m;
      break;
    }
  }
  // Reached when the centre lies off every usable monitor; the index is checked because there may
  // be no primary one.
  if (!mon && f.primary >= 0 && f.primary < static_cast<int>(f.monitors.size())) mon = &f.monitors[f.primary];
  json work = nullptr;
  if (mon && mon->work_w >= 1 && mon->work_h >= 1) work = json::array({mon->work_x, mon->work_y, mon->work_w, mon->work_h});
  // Both scales are rounded to whole percents before they are compared, so 1.25 gives 125 and a
  // tiny float difference doesn't ask for a restart.
  const long ui = std::lround(100.0 * f.ui_scale);
  const long font = std::lround(100.0 * f.font_scale);
  return json{{"size", json::array({f.w, f.h})},
              {"framebuffer", json::array({f.fb_w, f.fb_h})},
              {"pos", json::array({f.x, f.y})},
              {"maximized", f.maximized},
              {"fullscreen", f.fullscreen},
              {"fullscreen_monitor", fs_monitor},
              {"present_through_dwm", json{{"on", false}, {"reason", "off"}, {"tool", ""}}},
              {"work_area", work},
              {"ui_scale", f.ui_scale},
              {"ui_scale_percent", ui},
              {"font_scale_percent", font},
              {"restart_for_fonts", font != ui}};
}

namespace {

MonitorFacts FactsOf(GLFWmonitor* m) {
  MonitorFacts f;
  if (!m) return f;
  glfwGetMonitorPos(m, &f.x, &f.y);
  // GLFW returns null here on failure; has_mode then keeps its default and the size is left
  // unread.
  if (const GLFWvidmode* mode = glfwGetVideoMode(m)) {
    f.has_mode = true;
    f.w = mode->width;
    f.h = mode->height;
  }
  glfwGetMonitorWorkarea(m, &f.work_x, &f.work_y, &f.work_w, &f.work_h);
  float sx = 1.0f, sy = 1.0f;
  glfwGetMonitorContentScale(m, &sx, &sy);
  f.scale = sx;
  return f;
}

// The fonts of this build are built once at start-up, at the scale of that moment.
float g_font_scale_at_start = -1.0f;

}  // namespace

WindowFacts ReadWindowFacts(GLFWwindow* window) {
  WindowFacts f;
  // A negative value means not noted yet. Later calls leave it alone, so a change of scale shows
  // up as a difference from ui_scale.
  if (g_font_scale_at_start < 0.0f) g_font_scale_at_start = g_dpi_scale.load();
  f.ui_scale = g_dpi_scale.load();
  f.font_scale = g_font_scale_at_start;
  // Without a window only the two scales are filled, which is all that registration needs.
  if (!window) return f;
  glfwGetWindowSize(window, &f.w, &f.h);
  glfwGetFramebufferSize(window, &f.fb_w, &f.fb_h);
  glfwGetWindowPos(window, &f.x, &f.y);
  f.maximized = glfwGetWindowAttrib(window, GLFW_MAXIMIZED) != 0;
  // GLFW gives a monitor only for a full-screen window, so null means windowed.
  GLFWmonitor* full = glfwGetWindowMonitor(window);
  f.fullscreen = full != nullptr;
  if (full) f.fullscreen_monitor = FactsOf(full);
  int count = 0;
  // The array belongs to GLFW and must not be freed here.
  GLFWmonitor** list = glfwGetMonitors(&count);
  GLFWmonitor* primary = glfwGetPrimaryMonitor();
  for (int i = 0; i < count; ++i) {
    f.monitors.push_back(FactsOf(list[i]));
    if (list[i] == primary) f.primary = i;
  }
  return f;
}

json WindowStatusJson(GLFWwindow* window) { return WindowStatusFromFacts(ReadWindowFacts(window)); }

// The window handle is kept by the builder, so the window must outlive it. These GLFW queries are
// limited to the main thread, so the block has to be built there.
void RegisterWindowStatusBlock(StatusBlockBuilders& blocks, GLFWwindow* window) {
  ReadWindowFacts(nullptr);  // notes the scale the fonts are built at
  blocks.Set("window", [window] { return WindowStatusJson(window); });
}
