// The window's screen modes: fullscreen asked through a latch and applied at
// the start of a frame (the window put back, and maximised again when it was,
// afterwards), presentation mode on top of it, the window buttons and caption
// of the menu bar, and the pointer hidden over a still picture.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "app/loop_state.h"

struct GLFWwindow;

// Asking the window manager to maximise again after fullscreen: a few tries,
// 0.4 s apart.
struct RemaximiseWatch {
  bool active = false;
  double next = 0.0;
  int count = 0;
};
struct RemaximiseStep {
  bool ask_again = false;
  std::string log;  // "" when nothing is said
};
RemaximiseStep StepRemaximise(RemaximiseWatch& w, double now, bool maximised);

struct PresentationRecord {
  bool on = false;
  bool was_fullscreen = false;
  double start = 0.0;
  bool controls_shown = false;
};
struct PresentationStep {
  int fullscreen = -1;  // -1 nothing, 0 leave, 1 enter
  bool entered = false;
  bool left = false;
};
// One frame's presentation handling: `request` (-1, 0, 1) is consumed by the
// caller; `fullscreen` is the window's state, `enter_pending` a pending ask
// to enter fullscreen. Presentation also ends when fullscreen ended by other
// means.
PresentationStep StepPresentation(PresentationRecord& p, int request, bool fullscreen, bool enter_pending,
                                  double now);

// Whether presentation's controls show: a recent pointer move, not in the
// first 0.3 s, no tool; `held` (button down, popup open) keeps them.
bool PresentationControlsShown(const PresentationRecord& p, double now, double last_move, bool tool_active,
                               bool held);
// Whether the pointer hides over the picture.
bool HidePointerOverPicture(bool presentation_on, bool tool_active, bool controls_shown, double now,
                            double last_move);

// The caption of the menu bar: the playlist file's stem, else the current
// row's file name, else the folder of the sequence, else the movie's file
// name, else "Vestrel Review".
std::string WindowCaption(const std::string& playlist_path, const std::string& row_path,
                          const std::string& sequence_first_frame, const std::string& movie_path);

// Once per frame before the interface: applies the fullscreen latch and
// the presentation request of `st`, and steps the re-maximise watch.
void WindowModesStep(GLFWwindow* window, LoopState& st);
// Enters or leaves fullscreen on the monitor under the window.
void SetFullscreen(GLFWwindow* window, bool on);
bool PresentationOn();
// Inside the menu bar after the menus: caption and window buttons.
void DrawMenuBarRightGroup(GLFWwindow* window, const std::string& caption, float menus_end_x);
// At the end of the viewport window: hides or restores the pointer.
void PointerOverPicture(GLFWwindow* window, bool viewport_hovered, bool tool_active);
// Adds "presentation", "presentation_controls" and "maximised" to the
// viewport block.
void AddWindowModesStatus(nlohmann::json& viewport, GLFWwindow* window);
