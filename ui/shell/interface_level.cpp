/*
 * Defines the interface's shared level and scale, both starting at 1.
 */
#include "ui/shell/interface_level.h"

std::atomic<int> g_ui_level{1};
std::atomic<float> g_dpi_scale{1.0f};
