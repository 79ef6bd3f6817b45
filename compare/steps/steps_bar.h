// The Steps bar's model: one button per step, the "+" menu's entries with
// the reasons they are refused, the line's mark; and where the bar goes so
// it sits below what the viewer already shows at its top.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "compare/steps/steps_stack.h"

namespace StepsBar {

struct Button {
  std::string name;
  std::string tip;
  bool on_screen = false;
  bool clock = false;
};

struct Model {
  std::vector<Button> buttons;
  std::array<bool, 3> menu_enabled{};
  std::array<std::string, 3> menu_reason;
  std::string line_mark;
  int line = -1;
};

struct Cache {
  Model model;
  std::uint64_t generation = 0;
  std::uint64_t align_generation = 0;
  int line = -1;
  int playlist_size = -1;
  bool valid = false;
  int builds = 0;
};

// `open_playlist_refusal`: why "Open playlist..." cannot be offered; empty
// when it can.
Model BarFor(const StepsStack::Stack& stack, const StepsStack::Alignment& alignment, int line, int playlist_rows,
             const std::string& open_playlist_refusal = std::string());

struct Box {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
// The bar of `width` x `height` at (x, y), pushed down `gap` below every
// obstacle it overlaps, pass after pass, at most one pass more than there
// are obstacles.
Box PlaceBar(float x, float y, float width, float height, float gap, const std::vector<Box>& obstacles);

}  // namespace StepsBar
