/*
 * Builds what the Steps bar shows and works out where it sits. BarFor reads the stack, the
 * alignment and the playlist's size and writes tips, menu states and refusal texts into a fresh
 * Model. PlaceBar is separate geometry on plain boxes, and neither one keeps state.
 */
#include "compare/steps/steps_bar.h"

namespace StepsBar {

Model BarFor(const StepsStack::Stack& stack, const StepsStack::Alignment& alignment, int line, int playlist_rows,
             const std::string& open_playlist_refusal) {
  Model m;
  for (std::size_t i = 0; i < stack.steps.size(); ++i) {
    const StepsStack::Step& s = stack.steps[i];
    Button b;
    b.name = s.name;
    b.tip = s.name + ": " + std::to_string(s.rows.size()) + (s.rows.size() == 1 ? " shot" : " shots");
    b.on_screen = static_cast<int>(i) == stack.current;
    b.clock = static_cast<int>(i) == stack.clock;
    if (b.clock) b.tip += " \xC2\xB7 the playlist on screen";
    m.buttons.push_back(std::move(b));
  }
  // A full stack refuses both ways of adding with one reason, before the clock and the playlist
  // are looked at; entry 2 is decided on its own below.
  if (stack.steps.size() >= static_cast<std::size_t>(StepsStack::kMaxSteps)) {
    const std::string full = "a stack holds " + std::to_string(StepsStack::kMaxSteps) + " steps at most";
    m.menu_enabled[0] = m.menu_enabled[1] = false;
    m.menu_reason[0] = m.menu_reason[1] = full;
  } else {
    if (stack.clock >= 0) {
      m.menu_reason[0] = "the playlist on screen is a step already";
    } else if (playlist_rows < 1) {
      m.menu_reason[0] = "the playlist is empty";
    } else {
      m.menu_enabled[0] = true;
    }
    m.menu_enabled[1] = open_playlist_refusal.empty();
    m.menu_reason[1] = open_playlist_refusal;
  }
  m.menu_enabled[2] = playlist_rows >= 1;
  if (!m.menu_enabled[2]) m.menu_reason[2] = "the playlist is empty";
  m.line = line;
  if (line >= 0) m.line_mark = StepsStack::LineMarkText(stack, alignment, line);
  return m;
}

Box PlaceBar(float x, float y, float width, float height, float gap, const std::vector<Box>& obstacles) {
  Box bar{x, y, x + width, y + height};
  if (width <= 0.0f) return bar;
  bool moved = true;
  // Moving below one obstacle can land the bar on another tested earlier, so passes repeat until
  // one moves nothing. A bar at 0 to 20 over an obstacle at 0 to 30 with gap 4 goes to 34 to 54.
  for (std::size_t pass = 0; moved && pass <= obstacles.size(); ++pass) {
    moved = false;
    for (const Box& o : obstacles) {
      if (o.x1 - o.x0 <= 0.0f || o.y1 - o.y0 <= 0.0f) continue;
      if (bar.x0 < o.x1 && bar.x1 > o.x0 && bar.y0 < o.y1 && bar.y1 > o.y0) {
        bar.y0 = o.y1 + gap;
        bar.y1 = bar.y0 + height;
        moved = true;
      }
    }
  }
  return bar;
}

}  // namespace StepsBar
