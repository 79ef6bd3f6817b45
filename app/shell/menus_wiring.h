// Puts the main menu bar and the system file dialogs into the running
// player: the dialogs' starter, the start-up warning, and the bar drawn
// each interface frame.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "app/loop_state.h"
#include <nlohmann/json.hpp>

struct GLFWwindow;

// Once, when the loop is built: the system file dialogs over the window.
void InstallMenus(GLFWwindow* window);
// The "top_bar" status block.
nlohmann::json TopBarStatusJson();
// Once per interface frame, after NewFrame and before the dock pass: the
// fullscreen and presentation requests, the menu bar, the top bar's height.
void DrawMenusPass(GLFWwindow* window, LoopState& st, std::int64_t frame_count);
// Inside the viewport window after the picture: its right-click menu.
void ViewportMenusPass(GLFWwindow* window, LoopState& st, bool* flip_v, const std::string& movie_path,
                       std::function<void(std::int32_t row)> switch_row);
// After the dock pass: the top bar in its rectangle.
void DrawTopBarPass();
