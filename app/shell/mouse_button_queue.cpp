/*
 * Spreads mouse button changes that arrive between two frames over the following frames. The GLFW
 * callback appends to one queue per button, and the frame feed moves the oldest change of each
 * into ImGui's state, asking for another redraw while more wait. The input query looks at the same
 * queues without taking anything.
 */
#include "app/shell/mouse_button_queue.h"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include "media/redraw.h"

namespace {
MouseButtonQueue g_mouse_buttons;
// Bounds a queue nobody drains (no frames while the window is hidden).
constexpr size_t kMostChanges = 16;
}  // namespace

// With press, release queued for left and press for right, the first call gives both presses and
// returns true; the second gives the left release and returns false.
bool StepMouseButtons(MouseButtonQueue& q, bool down[3]) {
  bool more = false;
  for (int b = 0; b < 3; ++b) {
    if (q.changes[b].empty()) continue;
    down[b] = q.changes[b].front();
    q.changes[b].pop_front();
    more = more || !q.changes[b].empty();
  }
  return more;
}

void QueueMouseButtonEvent(GLFWwindow*, int button, int action, int) {
  if (button < 0 || button > 2 || (action != GLFW_PRESS && action != GLFW_RELEASE)) return;
  std::deque<bool>& q = g_mouse_buttons.changes[button];
  // A full queue loses its oldest change, so the state the button ends in is kept.
  if (q.size() >= kMostChanges) q.pop_front();
  q.push_back(action == GLFW_PRESS);
}

void FeedQueuedMouseButtons() {
  if (!ImGui::GetCurrentContext()) return;
  ImGuiIO& io = ImGui::GetIO();
  // Starts from what the back end read, so a button with nothing queued is written back unchanged.
  bool down[3] = {io.MouseDown[0], io.MouseDown[1], io.MouseDown[2]};
  const bool more = StepMouseButtons(g_mouse_buttons, down);
  for (int b = 0; b < 3; ++b) io.MouseDown[b] = down[b];
  if (more) RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Input);
}

bool InterfaceInputQueued() {
  for (const std::deque<bool>& q : g_mouse_buttons.changes)
    if (!q.empty()) return true;
  if (!ImGui::GetCurrentContext()) return false;
  const ImGuiIO& io = ImGui::GetIO();
  if (!io.InputQueueCharacters.empty() || io.MouseWheel != 0.0f || io.MouseWheelH != 0.0f) return true;
  // A key's duration is negative when it was up at the last frame.
  for (int k = 0; k < IM_ARRAYSIZE(io.KeysDown); ++k)
    if (io.KeysDown[k] != (io.KeysDownDuration[k] >= 0.0f)) return true;
  return false;
}
