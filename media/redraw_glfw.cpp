/*
 * Gathers monitor and window facts from GLFW for the refresh-rate choice made in RedrawLogic,
 * remembers the swap interval last applied, and wraps GLFW's event calls as plain functions for
 * the event pump. The pump is a set of bare function pointers, so the caller's input test is
 * parked in a file-level variable that one of the wrappers reads.
 */
#include "media/redraw_glfw.h"

#include <GLFW/glfw3.h>

#include <vector>

namespace {

// -1 equals neither setting, 0 nor 1, so the first ApplyVSync call with either one reaches GLFW.
int g_applied_interval = -1;
bool (*g_input_queued)() = nullptr;

double Now() { return glfwGetTime(); }
void Poll() { glfwPollEvents(); }
void WaitTimeout(double s) { glfwWaitEventsTimeout(s); }
bool InputQueued() { return g_input_queued && g_input_queued(); }

}  // namespace

int DisplayRefreshHz(GLFWwindow* window) {
  int count = 0;
  GLFWmonitor** monitors = glfwGetMonitors(&count);
  std::vector<RedrawLogic::MonitorFacts> facts;
  int primary = -1, fullscreen = -1;
  GLFWmonitor* prim = glfwGetPrimaryMonitor();
  GLFWmonitor* full = window ? glfwGetWindowMonitor(window) : nullptr;
  for (int i = 0; i < count; ++i) {
    RedrawLogic::MonitorFacts m;
    glfwGetMonitorPos(monitors[i], &m.x, &m.y);
    if (const GLFWvidmode* mode = glfwGetVideoMode(monitors[i])) {
      m.has_mode = true;
      m.width = mode->width;
      m.height = mode->height;
      m.refresh_hz = mode->refreshRate;
    }
    // Both indexes stay -1 without a match; a window that is not fullscreen has a null monitor,
    // which equals no entry here.
    if (monitors[i] == prim) primary = i;
    if (monitors[i] == full) fullscreen = i;
    facts.push_back(m);
  }
  int x = 0, y = 0, w = 0, h = 0;
  if (window) {
    glfwGetWindowPos(window, &x, &y);
    glfwGetWindowSize(window, &w, &h);
  }
  return RedrawLogic::PickRefreshHz(window != nullptr, x, y, w, h, fullscreen, facts.data(), int(facts.size()),
                                    primary);
}

void ApplyVSync(int wanted) {
  if (wanted == g_applied_interval) return;
  glfwSwapInterval(wanted);
  g_applied_interval = wanted;
}

void PostRedrawEmptyEvent() { glfwPostEmptyEvent(); }

void InstallWakePoster() { RedrawLogic::WakePoster().store(&PostRedrawEmptyEvent); }
void RemoveWakePoster() { RedrawLogic::WakePoster().store(nullptr); }

RedrawLogic::EventPump GlfwEventPump(bool (*input_queued)()) {
  // There is one slot per process, so a later call also changes the test behind pumps handed out
  // earlier.
  g_input_queued = input_queued;
  return {&Now, &Poll, &WaitTimeout, &InputQueued};
}
