/*
 * Tests the status icons in their three forms: strokes in a unit square, SVG text made from the
 * same kind of shape, and drawing into an ImGui draw list. The shapes are checked first, then the
 * exact SVG markup, then that an icon outside the clip rectangle adds no vertices.
 */
#include <gtest/gtest.h>

#include "tests/ui_shell/headless_ui.h"
#include "ui/panels/status_icons.h"

// Status 1 is the check and 2 the cross; every other value tried, 7 and -1 included, falls back to
// the clock of status 0.
TEST(StatusIcons, ShapesByStatus) {
  struct Case {
    int status;
    size_t strokes;
    float width;
    const char* svg_class;
  };
  for (const Case& c : {Case{0, 2, 0.11f, "status-icon-clock"}, Case{1, 1, 0.15f, "status-icon-check"},
                        Case{2, 2, 0.15f, "status-icon-cross"}, Case{7, 2, 0.11f, "status-icon-clock"},
                        Case{-1, 2, 0.11f, "status-icon-clock"}}) {
    const StatusIconShape s = StatusIconShapeFor(c.status);
    EXPECT_EQ(s.strokes.size(), c.strokes) << c.status;
    EXPECT_FLOAT_EQ(s.width, c.width) << c.status;
    EXPECT_NE(StatusIconSvg(c.status, 12, "#fff").find(c.svg_class), std::string::npos) << c.status;
  }
  const StatusIconShape clock = StatusIconShapeFor(0);
  // The ring has 20 points, 18 degrees apart, at radius 0.4 around (0.5, 0.5). Point 0 is at the
  // right, and point 5 is 5 * 18 = 90 degrees on.
  ASSERT_EQ(clock.strokes[0].points.size(), 20u);
  EXPECT_TRUE(clock.strokes[0].closed);
  EXPECT_NEAR(clock.strokes[0].points[0].x, 0.9f, 1e-6);
  EXPECT_NEAR(clock.strokes[0].points[0].y, 0.5f, 1e-6);
  EXPECT_NEAR(clock.strokes[0].points[5].y, 0.9f, 1e-6);  // a quarter turn, y downwards
  EXPECT_FALSE(clock.strokes[1].closed);
}

TEST(StatusIcons, SvgText) {
  // Unit coordinates and the stroke width are multiplied by 100 to fit the viewBox, so 0.15
  // becomes 15. An open stroke becomes a polyline and a closed one, like the clock's ring, a
  // polygon.
  EXPECT_EQ(StatusIconSvg(1, 14, "#2a2"),
            "<svg class='status-icon status-icon-check' width='14' height='14' viewBox='0 0 100 100' "
            "style='vertical-align:-0.15em' aria-hidden='true' fill='none' stroke='#2a2' stroke-width='15' "
            "stroke-linecap='round' stroke-linejoin='round'><polyline points='14.0,54.0 40.0,78.0 86.0,24.0'/></svg>");
  const std::string cross = StatusIconSvg(2, 10, "red");
  EXPECT_NE(cross.find("<polyline points='22.0,22.0 78.0,78.0'/><polyline points='78.0,22.0 22.0,78.0'/>"),
            std::string::npos);
  const std::string clock = StatusIconSvg(0, 10, "red");
  EXPECT_NE(clock.find("stroke-width='11'"), std::string::npos);
  EXPECT_NE(clock.find("<polygon points='90.0,50.0 "), std::string::npos);
  EXPECT_NE(clock.find("<polyline points='50.0,27.0 50.0,50.0 67.0,60.0'/></svg>"), std::string::npos);
}

TEST(StatusIcons, OutsideTheClipDrawsNothing) {
  uitest::HeadlessUi ui(ImVec2(400, 300));
  ImGui::NewFrame();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(200, 200));
  ImGui::Begin("icons");
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // Passing false replaces the window's own clip rectangle instead of intersecting with it, so the
  // edges below are exactly 10 and 100.
  dl->PushClipRect(ImVec2(10, 10), ImVec2(100, 100), false);
  const int before = dl->VtxBuffer.Size;
  DrawStatusIcon(dl, ImVec2(100, 20), 16, IM_COL32_WHITE, 1);  // at the right edge
  // Touching an edge is not enough to draw: -6 + 16 = 10 only meets the top edge, while -5 + 16 =
  // 11 passes it by one pixel.
  DrawStatusIcon(dl, ImVec2(20, -6), 16, IM_COL32_WHITE, 1);   // wholly above
  EXPECT_EQ(dl->VtxBuffer.Size, before);
  DrawStatusIcon(dl, ImVec2(20, -5), 16, IM_COL32_WHITE, 1);  // one pixel inside
  EXPECT_GT(dl->VtxBuffer.Size, before);
  dl->PopClipRect();
  ImGui::End();
  ImGui::EndFrame();
}
