// The "window" block of "status": the main OS window's size, position,
// full screen, its monitor's work area and the interface scale.
#pragma once

#include <nlohmann/json.hpp>

#include <vector>

struct GLFWwindow;
struct StatusBlockBuilders;

struct MonitorFacts {
  bool has_mode = false;
  int x = 0, y = 0, w = 0, h = 0;              // the video mode's rectangle
  int work_x = 0, work_y = 0, work_w = 0, work_h = 0;
  float scale = 1.0f;                           // its content scale
};

struct WindowFacts {
  int w = 0, h = 0;      // screen coordinates
  int fb_w = 0, fb_h = 0;
  int x = 0, y = 0;      // the content area on the desktop
  bool maximized = false;
  bool fullscreen = false;
  MonitorFacts fullscreen_monitor;  // when full screen
  std::vector<MonitorFacts> monitors;
  int primary = -1;      // index into monitors, -1 none
  float ui_scale = 1.0f;
  float font_scale = 1.0f;  // the scale the fonts were built at
};

nlohmann::json WindowStatusFromFacts(const WindowFacts& facts);
// The facts read from GLFW for `window`.
WindowFacts ReadWindowFacts(GLFWwindow* window);
nlohmann::json WindowStatusJson(GLFWwindow* window);

// Registers the "window" block.
void RegisterWindowStatusBlock(StatusBlockBuilders& blocks, GLFWwindow* window);
