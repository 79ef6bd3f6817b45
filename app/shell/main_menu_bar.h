// The main window's menu bar: File, Edit, View, Playback, Color, Window and Help, drawn
// once per frame while the window is not fullscreen. The rectangles of the
// menu titles and of the items drawn on the last frame are kept for the
// "main_menu" status block, so that tests can click them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/loop_state.h"

struct MainMenuInputs {
  LoopState* st = nullptr;
  std::int64_t frame_count = 0;
  bool fullscreen = false;
  bool presentation = false;
  std::function<void()> quit;  // the window's normal close road
  // After the menus: the caption and window buttons, given where the menus end.
  std::function<void(float menus_end_x)> right_group;
};

// The log items of the Help menu (drawn between the help pages and
// "About..."); the main loop installs them.
void SetHelpMenuLogItems(std::function<void()> draw);
// The open Help menu's rectangle and the frame it was drawn at (-1 never).
struct HelpMenuRect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int frame = -1;
};
extern HelpMenuRect g_help_menu_rect;

// Draws the bar; nothing in fullscreen. Returns the bar's height (0 when
// not drawn).
float DrawMainMenuBar(const MainMenuInputs& in);

// Records the last drawn item's rectangle under `label` for "main_menu".
void NoteMenuBarItem(const std::string& label);

// "main_menu": drawn, frame, bar (its rectangle), open (the menu open on
// the last frame),
// titles and items (label -> [x0, y0, x1, y1]).
nlohmann::json MainMenuStatusJson();
