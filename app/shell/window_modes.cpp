/*
 * Runs the window's fullscreen, maximised and presentation states and draws the right end of the
 * menu bar. WindowModesStep takes the requests out of LoopState, lets StepPresentation and
 * StepRemaximise decide, and carries out their answers through GLFW; those two get the time and
 * the window's state as arguments and make no window calls. PointerOverPicture notes when the
 * mouse last moved, which WindowModesStep uses to show the presentation controls, and their
 * visibility in turn decides whether the pointer hides.
 */
#include "app/shell/window_modes.h"

#include <imgui.h>

#include <GLFW/glfw3.h>

#include <cmath>
#include <filesystem>

#include "app/core/log.h"
#include "app/shell/main_menu_bar.h"
#include "app/shell/view_mode_wiring.h"
#include "ui/shell/interface_level.h"
#include "media/redraw.h"

namespace {

// Where the window was before it went fullscreen. `known` turns true on the first switch made
// through SetFullscreen; until then the numbers mean nothing.
struct WindowedPlace {
  int x = 0, y = 0, w = 0, h = 0;
  bool maximised = false;
  bool known = false;
};

WindowedPlace g_windowed;
RemaximiseWatch g_remaximise;
PresentationRecord g_presentation;
double g_last_move = 0.0;
// Far from any real position, so the first one seen counts as a move.
float g_last_mouse_x = -1e30f, g_last_mouse_y = -1e30f;

// The monitor holding the window's centre; the primary one when none does.
GLFWmonitor* MonitorUnder(GLFWwindow* window) {
  int wx = 0, wy = 0, ww = 0, wh = 0;
  glfwGetWindowPos(window, &wx, &wy);
  glfwGetWindowSize(window, &ww, &wh);
  const int cx = wx + ww / 2, cy = wy + wh / 2;
  int count = 0;
  GLFWmonitor** monitors = glfwGetMonitors(&count);
  for (int i = 0; i < count; ++i) {
    int mx = 0, my = 0;
    glfwGetMonitorPos(monitors[i], &mx, &my);
    const GLFWvidmode* mode = glfwGetVideoMode(monitors[i]);
    // The far edges are excluded, so a centre at x = 1920 between two side-by-side monitors 1920
    // wide belongs to the second one alone.
    if (mode && cx >= mx && cx < mx + mode->width && cy >= my && cy < my + mode->height) return monitors[i];
  }
  return glfwGetPrimaryMonitor();
}

float Nearest(float v) { return std::round(v); }

}  // namespace

// Follows up a maximise request, since a window manager may ignore or delay it. SetFullscreen sets
// the first check 0.2 s after leaving fullscreen; if each one fails, requests go out at about 0.2,
// 0.6 and 1.0 s, and the check at 1.4 s gives up.
RemaximiseStep StepRemaximise(RemaximiseWatch& w, double now, bool maximised) {
  RemaximiseStep s;
  if (!w.active || now < w.next) return s;
  if (maximised) {
    w.active = false;
    // Silent when the first request was enough.
    if (w.count > 0) s.log = "[Fullscreen] maximised again after " + std::to_string(w.count) + " more request(s)";
    return s;
  }
  if (w.count >= 3) {
    w.active = false;
    s.log = "[Fullscreen] the window manager did not maximise the window again: left as it is";
    return s;
  }
  ++w.count;
  w.next = now + 0.4;
  s.ask_again = true;
  s.log = "[Fullscreen] not maximised again yet: asking the window manager again";
  return s;
}

PresentationStep StepPresentation(PresentationRecord& p, int request, bool fullscreen, bool enter_pending,
                                  double now) {
  PresentationStep s;
  // Fullscreen was lost by another route, so the presentation ends with it. A pending switch to
  // fullscreen holds this off. When SetFullscreen finds no monitor to fill, the next pass ends the
  // presentation here.
  if (p.on && !fullscreen && !enter_pending) {
    p.on = false;
    p.controls_shown = false;
    s.left = true;
  }
  if (request != 0 && request != 1) return s;
  const bool want = request == 1;
  if (want && !p.on) {
    p.on = true;
    p.controls_shown = false;
    // Remembered so that leaving the presentation returns to fullscreen or to a window, whichever
    // it was started from.
    p.was_fullscreen = fullscreen;
    p.start = now;
    if (!fullscreen) s.fullscreen = 1;
    s.entered = true;
    // If the block above ended a presentation in this same call, the new start replaces that and
    // just the entry is reported.
    s.left = false;
  } else if (!want && p.on) {
    p.on = false;
    p.controls_shown = false;
    if (!p.was_fullscreen) s.fullscreen = 0;
    s.left = true;
  }
  return s;
}

// Moves in the first 0.3 s are ignored, so the mouse movement around the start does not bring the
// controls up. With a start at 10.0, a move at 10.2 does nothing, while one at 10.5 shows them
// until 13.5. `held` keeps controls up past that time but does not bring them up.
bool PresentationControlsShown(const PresentationRecord& p, double now, double last_move, bool tool_active,
                               bool held) {
  if (!p.on || tool_active) return false;
  if (p.controls_shown && held) return true;
  return last_move >= p.start + 0.3 && now - last_move < 3.0;
}

bool HidePointerOverPicture(bool presentation_on, bool tool_active, bool controls_shown, double now,
                            double last_move) {
  // In a presentation the pointer goes as soon as the controls do. With a tool active, or outside
  // a presentation, it goes after 3 s without movement.
  if (presentation_on && !tool_active && !controls_shown) return true;
  return now - last_move > 3.0;
}

// The first path that is not empty wins. A playlist loses its extension, so "day1.vpl" shows as
// "day1"; a sequence is named after its folder, so "sh010/f.0001.exr" shows as "sh010".
std::string WindowCaption(const std::string& playlist_path, const std::string& row_path,
                          const std::string& sequence_first_frame, const std::string& movie_path) {
  namespace fs = std::filesystem;
  if (!playlist_path.empty()) return fs::path(playlist_path).stem().string();
  if (!row_path.empty()) return fs::path(row_path).filename().string();
  if (!sequence_first_frame.empty()) return fs::path(sequence_first_frame).parent_path().filename().string();
  if (!movie_path.empty()) return fs::path(movie_path).filename().string();
  return "Vestrel Review";
}

void SetFullscreen(GLFWwindow* window, bool on) {
  if (!window) return;
  const bool now = glfwGetWindowMonitor(window) != nullptr;
  if (on == now) return;
  if (on) {
    // The state, position and size are read before glfwSetWindowMonitor, which replaces them with
    // the monitor's.
    g_windowed.maximised = glfwGetWindowAttrib(window, GLFW_MAXIMIZED) == GLFW_TRUE;
    glfwGetWindowPos(window, &g_windowed.x, &g_windowed.y);
    glfwGetWindowSize(window, &g_windowed.w, &g_windowed.h);
    g_windowed.known = true;
    // Drops a watch left from an earlier exit, which could otherwise ask to maximise the window
    // while it is fullscreen.
    g_remaximise = RemaximiseWatch{};
    GLFWmonitor* monitor = MonitorUnder(window);
    const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
    if (!mode) {
      LogMsg("[Fullscreen] no monitor to fill: the window stays as it is");
      return;
    }
    glfwSetWindowMonitor(window, monitor, 0, 0, mode->width, mode->height, mode->refreshRate);
    LogMsg("[Fullscreen] on, " + std::to_string(mode->width) + "x" + std::to_string(mode->height));
    return;
  }
  const WindowedPlace w = g_windowed;
  // The fixed place and size serve a window that became fullscreen without passing through here,
  // so nothing was kept. GLFW ignores the refresh rate of 0 in windowed mode.
  glfwSetWindowMonitor(window, nullptr, w.known ? w.x : 100, w.known ? w.y : 100, w.known ? w.w : 1280,
                       w.known ? w.h : 720, 0);
  LogMsg("[Fullscreen] off");
  if (w.known && w.maximised) {
    glfwMaximizeWindow(window);
    g_remaximise = RemaximiseWatch{true, glfwGetTime() + 0.2, 0};
  }
}

bool PresentationOn() { return g_presentation.on; }

// Once a pass, in this order: the presentation may ask for a fullscreen change, that change is
// made, and then the maximise watch and the controls are brought up to date.
void WindowModesStep(GLFWwindow* window, LoopState& st) {
  if (!window) return;
  const double now = glfwGetTime();
  const int request = st.presentation_request;
  // Reset as soon as it is read, so one request acts once.
  st.presentation_request = -1;
  const bool fullscreen = glfwGetWindowMonitor(window) != nullptr;
  const PresentationStep ps = StepPresentation(g_presentation, request, fullscreen, st.pending_fullscreen == 1, now);
  // Written over any pending value, so the presentation's wish wins in this pass.
  if (ps.fullscreen >= 0) st.pending_fullscreen = ps.fullscreen;
  if (ps.entered) {
    LogMsg("[Presentation] on");
    // An active tool would keep the controls hidden, as PresentationControlsShown returns false
    // for one.
    st.active_tool = -1;
    if (!st.playing) st.playing = true;
  }
  if (ps.left) LogMsg("[Presentation] off");

  if (st.pending_fullscreen != -1) {
    SetFullscreen(window, st.pending_fullscreen == 1);
    st.pending_fullscreen = -1;
  }
  // `now` was read before SetFullscreen, so a watch started in this pass is not yet due and waits
  // for a later one.
  const RemaximiseStep rs = StepRemaximise(g_remaximise, now, glfwGetWindowAttrib(window, GLFW_MAXIMIZED) == GLFW_TRUE);
  if (!rs.log.empty()) LogMsg(rs.log);
  if (rs.ask_again) glfwMaximizeWindow(window);
  // Without input the loop may be idle, so the next check needs a wake-up of its own.
  if (g_remaximise.active) RedrawLogic::WakeAt(g_remaximise.next);

  if (g_presentation.on) {
    const ImGuiIO& io = ImGui::GetIO();
    const bool held = io.MouseDown[0] || ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId);
    g_presentation.controls_shown =
        PresentationControlsShown(g_presentation, now, g_last_move, st.active_tool >= 0, held);
    // Slightly past the 3 s limit, so the pass it causes finds the time run out: a move at 20.0
    // wakes the loop at 23.05.
    if (g_presentation.controls_shown) RedrawLogic::WakeAt(g_last_move + 3.05);
  }
}

// Draws into the current window, which has to be the menu bar. `menus_end_x` is measured from the
// window's left edge, like the caption's x: a caption of 200 in a bar of 1600 starts at 700.
void DrawMenuBarRightGroup(GLFWwindow* window, const std::string& caption, float menus_end_x) {
  if (!window) return;
  const float bar_w = ImGui::GetWindowWidth();
  const float frame_h = ImGui::GetFrameHeight();
  const ImVec2 bar_pos = ImGui::GetWindowPos();
  const float reserved = ViewModeReservedWidth(bar_pos.x + bar_w, ImGui::GetFrameCount());
  const float cw = ImGui::CalcTextSize(caption.c_str()).x;
  const float x = Nearest((bar_w - cw) * 0.5f);
  // A caption that does not fit between the menus and the buttons is not
  // drawn at all rather than clipped.
  if (x > menus_end_x && x + cw < bar_w - reserved) {
    ImGui::SetCursorPosX(x);
    ImGui::SetCursorPosY((frame_h - ImGui::GetFontSize()) * 0.5f);
    ImGui::TextUnformatted(caption.c_str());
  }
  {
    const float scale = g_dpi_scale.load();
    // Four scaled pixels are left free above and below, but the height stays at least 2 over the
    // font size. A frame of 30 at scale 1 with a font of 16 gives max(18, 22) = 22.
    const float h = Nearest(std::max(ImGui::GetFontSize() + 2.0f, frame_h - 8.0f * scale));
    DrawViewModeControlInBar(bar_pos.x + ImGui::GetCursorPosX(), ImGui::GetWindowHeight(), h);
  }
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const bool maximised = glfwGetWindowAttrib(window, GLFW_MAXIMIZED) == GLFW_TRUE;
  struct Button {
    const char* id;
    int kind;  // 0 minimise, 1 maximise or restore, 2 close
  };
  const Button buttons[] = {{"##MinimizeBtn", 0}, {"##MaxRestoreBtn", 1}, {"##CloseBtn", 2}};
  const ImU32 text = ImGui::GetColorU32(ImGuiCol_Text);
  for (int i = 0; i < 3; ++i) {
    const Button& b = buttons[i];
    // Three buttons 40 wide in a strip of 130 leave 10 free at the edge: in a bar of 1600 they
    // start at 1470, 1510 and 1550.
    ImGui::SetCursorPos(ImVec2(bar_w - 130.0f + 40.0f * i, 0.0f));
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered,
                          b.kind == 2 ? ImVec4(0.78f, 0.16f, 0.14f, 1.0f) : ImVec4(1.0f, 1.0f, 1.0f, 0.12f));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive,
                          b.kind == 2 ? ImVec4(0.62f, 0.12f, 0.10f, 1.0f) : ImVec4(1.0f, 1.0f, 1.0f, 0.20f));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
    const bool clicked = ImGui::Button(b.id, ImVec2(40.0f, frame_h));
    NoteMenuBarItem(b.id);
    ImGui::PopStyleVar();
    ImGui::PopStyleColor(3);
    // The glyphs are drawn by hand over a button without a visible label, placed from the
    // rectangle of the item just submitted.
    const ImVec2 a = ImGui::GetItemRectMin();
    const float cx = a.x + 20.0f, cy = Nearest(a.y + frame_h * 0.5f);
    if (b.kind == 0) {
      dl->AddLine(ImVec2(cx - 6.0f, cy), ImVec2(cx + 6.0f, cy), text, 1.0f);
    } else if (b.kind == 1) {
      if (!maximised) {
        dl->AddRect(ImVec2(cx - 4.5f, cy - 4.5f), ImVec2(cx + 4.5f, cy + 4.5f), text, 0.0f, 0, 1.0f);
      } else {
        dl->AddRect(ImVec2(cx - 3.0f, cy - 5.0f), ImVec2(cx + 5.0f, cy + 3.0f), text, 0.0f, 0, 1.0f);
        dl->AddRect(ImVec2(cx - 5.0f, cy - 3.0f), ImVec2(cx + 3.0f, cy + 5.0f), text, 0.0f, 0, 1.0f);
      }
    } else {
      dl->AddLine(ImVec2(cx - 5.0f, cy - 5.0f), ImVec2(cx + 5.0f, cy + 5.0f), text, 1.0f);
      dl->AddLine(ImVec2(cx - 5.0f, cy + 5.0f), ImVec2(cx + 5.0f, cy - 5.0f), text, 1.0f);
    }
    if (!clicked) continue;
    if (b.kind == 0) glfwIconifyWindow(window);
    if (b.kind == 1) {
      // Uses the state read before the loop, so the click does what the drawn glyph showed.
      if (maximised)
        glfwRestoreWindow(window);
      else
        glfwMaximizeWindow(window);
    }
    // Sets GLFW's close flag and nothing more; the window lives on until the main loop acts on it.
    if (b.kind == 2) glfwSetWindowShouldClose(window, GLFW_TRUE);
  }
}

void PointerOverPicture(GLFWwindow* window, bool viewport_hovered, bool tool_active) {
  if (!window) return;
  const ImGuiIO& io = ImGui::GetIO();
  const double now = glfwGetTime();
  // Noted wherever the pointer is, not just over the picture, so a move elsewhere also restarts
  // the 3 s count and can bring up the presentation controls.
  if (io.MousePos.x != g_last_mouse_x || io.MousePos.y != g_last_mouse_y) {
    g_last_mouse_x = io.MousePos.x;
    g_last_mouse_y = io.MousePos.y;
    g_last_move = now;
  }
  const bool hide = viewport_hovered && HidePointerOverPicture(g_presentation.on, tool_active,
                                                               g_presentation.controls_shown, now, g_last_move);
  // The platform back end hides the system pointer for this cursor.
  if (hide) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_None);
  } else if (viewport_hovered && now - g_last_move <= 3.0) {
    // Wakes the loop when the pointer is due to hide.
    RedrawLogic::WakeAt(g_last_move + 3.05);
  }
}

void AddWindowModesStatus(nlohmann::json& viewport, GLFWwindow* window) {
  viewport["presentation"] = g_presentation.on;
  viewport["presentation_controls"] = g_presentation.controls_shown;
  // Without a window this is false; the other two values come from the presentation record and
  // need none.
  viewport["maximised"] = window && glfwGetWindowAttrib(window, GLFW_MAXIMIZED) == GLFW_TRUE;
}
