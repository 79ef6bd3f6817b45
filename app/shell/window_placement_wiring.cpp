/*
 * Restores the main window's saved place at start and records the live one when the configuration
 * is saved. Both directions pass through g_window_placement: the start step fills it from the
 * session configuration and has StartWindowFor plan against the monitors' work areas, and the save
 * step refreshes it from the live window before writing it back. The start step comes first,
 * because a save without a window writes whatever g_window_placement holds.
 */
#include "app/shell/window_placement_wiring.h"
#include "app/core/session_config_file.h"

#include <GLFW/glfw3.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/core/atomic_file.h"
#include "app/core/log.h"
#include "app/core/profile.h"
#include "app/prefs/session_config_keys.h"
#include "ui/shell/window_placement.h"

namespace {

// A Wayland client cannot place its own window; the compositor does.
bool CanPositionWindows() {
#if GLFW_VERSION_MAJOR > 3 || (GLFW_VERSION_MAJOR == 3 && GLFW_VERSION_MINOR >= 4)
  // glfwGetPlatform exists from GLFW 3.4 on, hence the version guard; it reports the platform
  // chosen at run time, so GLFW must already be initialised.
  return glfwGetPlatform() != GLFW_PLATFORM_WAYLAND;
#else
  return true;  // this toolkit build speaks X11 only
#endif
}

const nlohmann::json& ReadSessionConfig() { return SessionConfigAtStart(); }

std::vector<PixelRect> WorkAreas() {
  std::vector<PixelRect> areas;
  int count = 0;
  GLFWmonitor** list = glfwGetMonitors(&count);
  for (int i = 0; i < count; ++i) {
    PixelRect r;
    glfwGetMonitorWorkarea(list[i], &r.x, &r.y, &r.w, &r.h);
    // An area without width or height cannot hold a window and is left out; with no monitor the
    // list comes back empty.
    if (r.w > 0 && r.h > 0) areas.push_back(r);
  }
  return areas;
}

std::string RectText(int x, int y, int w, int h) {
  return std::to_string(w) + " x " + std::to_string(h) + " at " + std::to_string(x) + "," + std::to_string(y);
}

}  // namespace

bool PlaceMainWindowAtStart(GLFWwindow* window, GLFWmonitor* monitor) {
  g_window_placement = WindowPlacementFromProfile(ReadSessionConfig());
  const StartWindowPlan plan = StartWindowFor(g_window_placement, WorkAreas());
  // Without a window the placement is still loaded and the maximize choice still reported.
  if (!window) return plan.maximize;
  const bool positions = CanPositionWindows();
  if (plan.place) {
    glfwSetWindowSize(window, plan.w, plan.h);
    // The size applies on every platform; only the position is skipped where the compositor
    // decides it.
    if (positions) glfwSetWindowPos(window, plan.x, plan.y);
    LogMsg("[Window] the main window starts at its saved place: " + RectText(plan.x, plan.y, plan.w, plan.h) +
           (plan.maximize ? ", maximized" : ""));
    return plan.maximize;
  }
  const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
  if (mode && positions) {
    int mx = 0, my = 0;
    glfwGetMonitorPos(monitor, &mx, &my);
    // The constants stand for the window's present size, which this path does not set. A 1920 x
    // 1080 monitor at 1920,0 gives 2240,180.
    glfwSetWindowPos(window, mx + (mode->width - 1280) / 2, my + (mode->height - 720) / 2);
  }
  if (g_window_placement.valid)
    LogMsg("[Window] the saved place of the main window is off every monitor: it starts maximized");
  return plan.maximize;
}

void SaveMainWindowPlacement(GLFWwindow* window) {
  if (window) {
    LiveWindowFacts live;
    live.visible = glfwGetWindowAttrib(window, GLFW_VISIBLE) == GLFW_TRUE;
    live.iconified = glfwGetWindowAttrib(window, GLFW_ICONIFIED) == GLFW_TRUE;
    live.maximized = glfwGetWindowAttrib(window, GLFW_MAXIMIZED) == GLFW_TRUE;
    // GLFW returns a monitor here only for a fullscreen window; a windowed one gives null.
    live.fullscreen = glfwGetWindowMonitor(window) != nullptr;
    glfwGetWindowPos(window, &live.x, &live.y);
    glfwGetWindowSize(window, &live.w, &live.h);
    RefreshWindowPlacement(g_window_placement, live);
  }
  nlohmann::json members = nlohmann::json::object();
  WindowPlacementToProfile(members, g_window_placement);
  // With no members to store, the configuration file is left untouched.
  if (members.empty()) return;
  // A configuration that is not a JSON object is the user's to mend: the
  // save refuses to write over it.
  SaveSessionConfigMembers(members);
}
