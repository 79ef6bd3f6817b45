// Dragging the viewer toolbar's grip, frame by frame without a display.
#include <gtest/gtest.h>
#include <imgui.h>

#include "ui/essential/viewer_toolbar.h"
#include "ui_shell/headless_ui.h"

namespace {

struct MouseFrame {
  float x, y;
  bool down;
};

// Runs the frames and returns the toolbar offset the last one left.
ImVec2 DragFrames(const std::vector<MouseFrame>& frames, SessionUiRect* grip_out = nullptr) {
  uitest::HeadlessUi ui(ImVec2(1280, 720));
  EssentialToolbarModel m;
  m.top = 40;
  m.centre_x = 640;
  m.has_picture = true;
  auto run = [&](float x, float y, bool down) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(x, y);
    io.MouseDown[0] = down;
    ImGui::NewFrame();
    const EssentialToolbarOutput out = DrawEssentialViewerToolbar(m);
    ImGui::Render();
    m.prefs = out.prefs;
    return out;
  };
  // Two quiet frames place the toolbar, the grip is where they drew it.
  run(5, 700, false);
  const EssentialToolbarOutput placed = run(5, 700, false);
  if (grip_out) *grip_out = placed.grip;
  const float gx = 0.5f * (placed.grip.x0 + placed.grip.x1), gy = 0.5f * (placed.grip.y0 + placed.grip.y1);
  for (const MouseFrame& f : frames) run(gx + f.x, gy + f.y, f.down);
  run(5, 700, false);
  return ImVec2(m.prefs.offset[0], m.prefs.offset[1]);
}

TEST(EssentialToolbarGrip, ADragMovesTheToolbarByThePointersWayFromThePress) {
  struct Case {
    const char* what;
    std::vector<MouseFrame> frames;  // relative to the grip's centre
    ImVec2 want;
  } cases[] = {
      {"steady drag", {{0, 0, true}, {10, 5, true}, {20, 10, true}, {40, 20, true}, {40, 20, false}}, {40, 20}},
      // The pointer came from far away in the frame it pressed.
      {"jump onto the grip as it presses", {{0, 0, true}, {40, 20, true}, {40, 20, false}}, {40, 20}},
      // The last move and the release reached the same frame.
      {"released in the frame of its last move", {{0, 0, true}, {10, 5, true}, {40, 20, false}}, {40, 20}},
      {"a click that does not move", {{0, 0, true}, {0, 0, false}}, {0, 0}},
  };
  for (const Case& c : cases) {
    SessionUiRect grip;
    const ImVec2 off = DragFrames(c.frames, &grip);
    ASSERT_TRUE(grip.drawn) << c.what;
    EXPECT_NEAR(off.x, c.want.x, 0.01f) << c.what;
    EXPECT_NEAR(off.y, c.want.y, 0.01f) << c.what;
  }
}

}  // namespace
