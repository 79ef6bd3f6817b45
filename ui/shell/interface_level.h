// The interface's level and scale as the panels read them. This build has
// one level (the complete one) and draws at scale 1; the skin and the level
// switch set them once they exist.
#pragma once

#include <atomic>

// 0 is the essential level; anything above it the complete level.
extern std::atomic<int> g_ui_level;
extern std::atomic<float> g_dpi_scale;
