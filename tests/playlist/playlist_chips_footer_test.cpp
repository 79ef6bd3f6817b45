// The skinned chips and footer: their layout plans from known text widths,
// the status bar's shares, and the views drawn in a window-less interface
// frame, recording the rectangles the status reports.
#include "playlist/playlist_chips_footer.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <numeric>

#include "ui_shell/headless_ui.h"

namespace {

// Every character 6 px wide at 12 px, scaled with the size.
float Measure(const std::string& t, float px) { return static_cast<float>(t.size()) * 6.0f * px / 12.0f; }

// The label is planned with the total in both places, so its room does not depend on how many
// clips are shown. Fourteen characters at 6 px give 84 px, although the shown count was never set
// here.
TEST(PlaylistChips, WidthsAndLabel) {
  PlaylistChipsModel m;
  const std::array<float, 4> w = PlaylistChipWidths(m, Measure);
  EXPECT_EQ(w, (std::array<float, 4>{38, 62, 92, 68}));  // 20 + 6 per letter
  m.scale = 2.0f;
  EXPECT_EQ(PlaylistChipWidths(m, Measure)[0], 76);  // 2 * 20 + 3 letters at 24 px
  PlaylistChipsModel f;
  EXPECT_EQ(PlaylistChipLabelWidth(f, Measure), 0.0f);  // All: no label planned
  f.filter = 2;
  f.total = 12;
  EXPECT_EQ(PlaylistChipLabelWidth(f, Measure), Measure("12 of 12 shown", 12));
}

TEST(PlaylistChips, InlineWhenTheSearchKeepsItsWidthElseWrapping) {
  // Gaps are 8 px, so the first chip starts at 150 + 8 = 158 and the last ends at 376 + 68 = 444,
  // exactly the room. An inline plan reports zero rows because the chips need none of their own.
  const std::array<float, 4> w = {40, 62, 92, 68};
  // 262 + 4 gaps = 294; 150 left for the field from 444.
  PlaylistChipsPlan p = PlanPlaylistChips(w, 0.0f, 444.0f, 1.0f);
  EXPECT_TRUE(p.inline_row);
  EXPECT_EQ(p.search_width, 150.0f);
  EXPECT_EQ(p.chip_x, (std::vector<float>{158, 206, 276, 376}));
  EXPECT_EQ(p.chip_row, (std::vector<int32_t>{0, 0, 0, 0}));
  EXPECT_EQ(p.row_count, 0);

  // One pixel less would leave the field 149 px. The field then takes the whole width and the
  // chips start again from zero on a row below it.
  p = PlanPlaylistChips(w, 0.0f, 443.0f, 1.0f);
  EXPECT_FALSE(p.inline_row);
  EXPECT_EQ(p.search_width, 443.0f);
  EXPECT_EQ(p.chip_x, (std::vector<float>{0, 48, 118, 218}));
  EXPECT_EQ(p.row_count, 1);

  // Narrow: chip by chip onto new rows; the label flows after them.
  p = PlanPlaylistChips(w, 50.0f, 120.0f, 1.0f);
  // In 120 px the second chip ends at 110. The third would end at 118 + 92 = 210 and the fourth,
  // after a 92 px chip, at 168, so each opens a row.
  EXPECT_EQ(p.chip_x, (std::vector<float>{0, 48, 0, 0}));
  EXPECT_EQ(p.chip_row, (std::vector<int32_t>{0, 0, 1, 2}));
  EXPECT_EQ(p.label_row, 3);  // 76 + 50 > 120
  EXPECT_EQ(p.label_x, 0.0f);
  EXPECT_EQ(p.row_count, 4);
}

TEST(PlaylistFooter, BarSharesFillTheRoom) {
  struct Case {
    const char* what;
    int32_t counts[3];
    std::array<float, 3> widths;
  };
  // Gaps come off before the shares are taken: counts 3, 0, 1 in 100 px leave 98, of which 73.5
  // rounds to 74 and the last drawn segment gets the remaining 24.
  const Case cases[] = {
      {"no shots, no segments", {0, 0, 0}, {0, 0, 0}},
      {"one status fills the bar", {0, 5, 0}, {0, 100, 0}},
      {"the last drawn takes the remainder", {1, 1, 1}, {32, 32, 32}},
      {"gaps only between drawn segments", {3, 0, 1}, {74, 0, 24}},
  };
  for (const Case& c : cases) {
    std::array<float, 3> w = PlaylistBarSegmentWidths(c.counts, 100.0f, 2.0f);
    EXPECT_EQ(w, c.widths) << c.what;
    int drawn = 0;
    for (int i = 0; i < 3; ++i) drawn += c.counts[i] > 0;
    if (drawn > 0) {
      EXPECT_EQ(std::accumulate(w.begin(), w.end(), 0.0f) + 2.0f * (drawn - 1), 100.0f) << c.what;
    }
  }
}

TEST(PlaylistFooter, LinesAndWords) {
  PlaylistFooterModel m;
  m.counts[0] = 2;
  // 1.25 is exact in binary, so rounding to one decimal is a tie that goes to the even digit, 1.2.
  m.need_gb = 1.25;
  m.available_gb = 8.0;
  EXPECT_EQ(PlaylistFooterRamText(m), "Needs 1.2 GB · 8.0 GB available");
  const std::string counts = "Pending 2 · Approved 0 · Not Approved 0";
  // The 16 is the least gap between the two texts. Measure counts bytes, so a middle dot weighs
  // two characters, which does no harm while both sides measure alike.
  const float one_line = 16 + Measure(counts, 12) + Measure(PlaylistFooterRamText(m), 12);
  EXPECT_EQ(PlaylistFooterLines(m, one_line, Measure), 1);
  EXPECT_EQ(PlaylistFooterLines(m, one_line - 1, Measure), 2);
  m.unmeasured = 3;
  EXPECT_EQ(PlaylistFooterRamText(m), "Needs 1.2 GB · 8.0 GB available  +3 not measured");
  EXPECT_EQ(PlaylistFooterLines(m, one_line, Measure), 2);  // the note needs room too
  EXPECT_NE(PlaylistUnmeasuredTip(3).find("3 clip(s) could not be opened"), std::string::npos);
  EXPECT_NE(PlaylistRamBudgetTip(120).find("Videos longer than 120 s stream"), std::string::npos);
}

// One interface frame without a display: the views lay out and record.
class HeadlessFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx = uitest::CreateHeadlessContext(ImVec2(800, 600));
    ImGui::NewFrame();
    // Position and size apply to the next Begin, so they must be set before it.
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(500, 400));
    ImGui::Begin("Playlist");
  }
  void TearDown() override {
    // Window, frame and context close in the reverse order of their opening.
    ImGui::End();
    ImGui::EndFrame();
    ImGui::DestroyContext(ctx);
  }
  ImGuiContext* ctx = nullptr;
};

TEST_F(HeadlessFrame, ChipsDrawWherePlannedAndLabelOnlyWhenFiltered) {
  PlaylistChipsModel m;
  PlaylistTextMeasure measure = [](const std::string& t, float px) {
    return ImGui::GetFont()->CalcTextSizeA(px, 1e9f, 0.0f, t.c_str()).x;
  };
  // Planning and drawing must use the same font measure, or the recorded rectangles would not sit
  // where the plan puts them.
  PlaylistChipsPlan plan = PlanPlaylistChips(PlaylistChipWidths(m, measure), 0.0f, 480.0f, 1.0f);
  PlaylistChipsOutput out = DrawPlaylistChips(m, plan, 10.0f, 20.0f);
  EXPECT_EQ(out.clicked, -1);
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(out.chip_rects[i].drawn) << i;
    EXPECT_EQ(out.chip_rects[i].x0, 10.0f + plan.chip_x[static_cast<size_t>(i)]) << i;
    EXPECT_EQ(out.chip_rects[i].y1 - out.chip_rects[i].y0, 32.0f);
  }
  EXPECT_FALSE(out.label_rect.drawn);
  m.filter = 3;
  m.shown = 2;
  m.total = 5;
  // The plan is made again because the filter now gives the label a width.
  plan = PlanPlaylistChips(PlaylistChipWidths(m, measure), PlaylistChipLabelWidth(m, measure), 480.0f, 1.0f);
  out = DrawPlaylistChips(m, plan, 10.0f, 100.0f);
  ASSERT_TRUE(out.label_rect.drawn);
  EXPECT_EQ(out.label_rect.x0, 10.0f + plan.label_x);
}

TEST_F(HeadlessFrame, FooterRecordsItsPieces) {
  PlaylistFooterModel m;
  PlaylistFooterOutput out = DrawPlaylistFooter(m, 400.0f);
  EXPECT_TRUE(out.footer_rect.drawn);
  EXPECT_TRUE(out.bar_rect.drawn);
  for (const SessionUiRect& r : out.segment_rects) EXPECT_FALSE(r.drawn);  // 0 / 0 / 0
  EXPECT_FALSE(out.unmeasured_rect.drawn);
  m.counts[1] = 4;
  m.unmeasured = 2;
  out = DrawPlaylistFooter(m, 400.0f);
  EXPECT_FALSE(out.segment_rects[0].drawn);
  ASSERT_TRUE(out.segment_rects[1].drawn);
  // With a single status counted there are no gaps, so its segment spans all 400 px.
  EXPECT_EQ(out.segment_rects[1].x1 - out.segment_rects[1].x0, 400.0f);
  EXPECT_TRUE(out.unmeasured_rect.drawn);
  EXPECT_TRUE(out.ram_rect.drawn);
  EXPECT_GE(out.lines, 1);
  // The half pixel allows for rounding of the text position.
  EXPECT_LE(out.ram_rect.x1, out.footer_rect.x1 + 0.5f);
}

}  // namespace
