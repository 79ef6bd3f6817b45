// A card's drawn-frame tile in a headless frame: a click asks for its frame,
// its cross shows only while the pointer is over the tile and asks to erase,
// and the strokes are drawn through the hook over the tile's rectangle.
#include <gtest/gtest.h>

#include "tests/ui_shell/headless_ui.h"
#include "ui/panels/notes_view.h"

namespace {

struct TileRun {
  uitest::HeadlessUi ui{ImVec2(800, 600)};
  NotesCardView card;
  NotesPaintView paint;
  std::vector<std::array<float, 4>> areas;
  NotesViewOutput Frame(ImVec2 mouse, bool down) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = mouse;
    io.MouseDown[0] = down;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(400, 300));
    ImGui::Begin("w", nullptr, ImGuiWindowFlags_NoTitleBar);
    ImGui::SetCursorScreenPos(ImVec2(20, 20));
    ImGui::BeginChild("ThumbGallery", ImVec2(300, 120), false, ImGuiWindowFlags_HorizontalScrollbar);
    NotesViewOutput out;
    out.paint_rects.emplace_back();
    out.cross_rects.emplace_back();
    out.paint_labels.emplace_back();
    NotesViewHooks hooks;
    hooks.paint_area = [this](int32_t, int32_t, float x, float y, float w, float h) { areas.push_back({x, y, w, h}); };
    NotesViewDetail::NotesPaint(card, paint, hooks, 1.0f, out);
    ImGui::EndChild();
    ImGui::End();
    ImGui::Render();
    return out;
  }
};

TEST(NotesPaintTile, GoesToItsFrameAndShowsItsCrossOnlyOverTheTile) {
  TileRun run;
  run.card.row = 3;
  run.paint.frame = 12;
  run.paint.label = "frame 12 \xC2\xB7 00:00:00:12";
  NotesViewOutput out;
  for (int i = 0; i < 3; ++i) out = run.Frame(ImVec2(600, 500), false);
  ASSERT_EQ(out.paint_rects[0].size(), 1u);
  const SessionUiRect t = out.paint_rects[0][0];
  EXPECT_EQ(t.x1 - t.x0, 150);
  EXPECT_EQ(t.y1 - t.y0, 84);
  EXPECT_EQ(out.cross_hover_count, 0) << "no cross away from the tile";
  ASSERT_FALSE(run.areas.empty());
  EXPECT_EQ(run.areas.back()[0], t.x0);
  EXPECT_EQ(run.areas.back()[2], 150);
  EXPECT_EQ(out.paint_labels[0][0], run.paint.label);

  // Over the tile: the cross shows; a click on the tile asks for its frame.
  const ImVec2 mid((t.x0 + t.x1) / 2, (t.y0 + t.y1) / 2);
  for (int i = 0; i < 3; ++i) out = run.Frame(mid, false);
  EXPECT_EQ(out.cross_hover_count, 1);
  run.Frame(mid, true);
  out = run.Frame(mid, false);
  EXPECT_EQ(out.goto_row, 3);
  EXPECT_EQ(out.goto_frame, 12);
  EXPECT_EQ(out.erase_row, -1);

  // A click on the cross asks to erase that frame, not to go there.
  const SessionUiRect x = out.cross_rects[0][0];
  const ImVec2 at((x.x0 + x.x1) / 2, (x.y0 + x.y1) / 2);
  for (int i = 0; i < 3; ++i) out = run.Frame(at, false);
  EXPECT_EQ(out.cross_hover_count, 1);
  run.Frame(at, true);
  out = run.Frame(at, false);
  EXPECT_EQ(out.erase_row, 3);
  EXPECT_EQ(out.erase_frame, 12);
  EXPECT_EQ(out.goto_row, -1);
}

}  // namespace
