// The window-system side of the render loop's wait: GLFW's event wait, empty
// events, monitor refresh rates and the swap interval.
#pragma once

#include "media/redraw.h"

struct GLFWwindow;

// Refresh rate of the monitor showing the window (the primary one without a
// window); never 0 (60 when unknown).
int DisplayRefreshHz(GLFWwindow* window);
// Applies the wanted swap interval (the vertical-sync setting, 0 or 1) when it
// differs from the one last applied. UI thread, with the context current.
void ApplyVSync(int wanted);
// Posts one empty GLFW event.
void PostRedrawEmptyEvent();
// Installs (or removes) PostRedrawEmptyEvent as the wake poster.
void InstallWakePoster();
void RemoveWakePoster();
// The UI thread's event pump over GLFW; `input_queued` tells whether the
// interface has input waiting (may be null).
RedrawLogic::EventPump GlfwEventPump(bool (*input_queued)());
