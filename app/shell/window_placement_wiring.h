// The main window's placement between runs: placed from "window" of the
// session configuration before it is first shown, and the live window taken
// back into it when the configuration is saved.
#pragma once

struct GLFWwindow;
struct GLFWmonitor;

// Reads "window" of the profile's session configuration into
// g_window_placement and sizes and places the hidden window from it; without
// a usable placement a 1280 x 720 window is centred on `monitor` (may be
// null). True when the window is to start maximized.
bool PlaceMainWindowAtStart(GLFWwindow* window, GLFWmonitor* monitor);

// Takes the live window into g_window_placement and writes its "window" into
// the profile's session configuration, leaving the other settings as they are.
void SaveMainWindowPlacement(GLFWwindow* window);
