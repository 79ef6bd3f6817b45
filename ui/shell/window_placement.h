// Where the main window comes back: its last normal rectangle and whether
// it was maximized, kept as "window" in the session configuration, and the
// decision that fits that record to the monitors that exist at start.
// Pure code.
#pragma once

#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

struct WindowPlacement {
  bool valid = false;
  std::int32_t x = 0, y = 0, w = 0, h = 0;  // the last normal rectangle
  bool maximized = true;
  std::int32_t max_x = 0, max_y = 0;  // where it stood while maximized
};

struct PixelRect {
  std::int32_t x = 0, y = 0, w = 0, h = 0;
};

struct StartWindowPlan {
  bool place = false;
  std::int32_t x = 0, y = 0, w = 0, h = 0;
  bool maximize = true;
};

extern WindowPlacement g_window_placement;

// Sets config["window"] when the placement is valid; leaves it alone otherwise.
void WindowPlacementToProfile(nlohmann::json& config, const WindowPlacement& placement);
// Valid only when every member is present, of its type and in range.
WindowPlacement WindowPlacementFromProfile(const nlohmann::json& config);

// The live main window as the session configuration writer sees it.
struct LiveWindowFacts {
  bool visible = false, iconified = false, maximized = false, fullscreen = false;
  std::int32_t x = 0, y = 0, w = 0, h = 0;
};
// Takes the live window into the kept placement before it is saved. A hidden,
// iconified or fullscreen window tells nothing about where the user keeps it,
// so the placement stays as it was.
void RefreshWindowPlacement(WindowPlacement& placement, const LiveWindowFacts& live);

// The first size, position and maximized state for the saved placement
// and the monitors' work areas.
StartWindowPlan StartWindowFor(const WindowPlacement& placement, const std::vector<PixelRect>& work_areas);
