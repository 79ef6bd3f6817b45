// The real mouse buttons, one change a frame. This ImGui reads a button's
// state once a frame, so a press and release (or a whole double-click) that
// the window system delivers between two frames of a busy player would reach
// the interface as one click or none. The window's button events are queued
// as they come and given to the interface in order, one change a frame.
#pragma once

#include <deque>

struct GLFWwindow;

struct MouseButtonQueue {
  std::deque<bool> changes[3];  // left, right, middle: the states to give, oldest first
};

// One frame: for each button with a change waiting, `down` takes the oldest
// one; a button without one keeps what the back end read. True when changes
// still wait for the next frames.
bool StepMouseButtons(MouseButtonQueue& q, bool down[3]);

// The window's mouse-button callback (install before the interface's back
// end, which chains to it).
void QueueMouseButtonEvent(GLFWwindow* window, int button, int action, int mods);
// Once a frame between the back end's NewFrame and ImGui::NewFrame.
void FeedQueuedMouseButtons();

// Input the interface has not taken yet: queued button changes, typed
// characters, a wheel turn, or a key pressed or released since the last
// frame. Pointer motion is not counted: it changes what is hovered, nothing
// that a short wait would hold back.
bool InterfaceInputQueued();
