// The metadata view drawn in a window-less interface frame: what it reports
// drawn, and what clicks on its segment, stars, group headers and grid
// toggles ask for.
#include <gtest/gtest.h>

#include <imgui.h>

#include <cstdio>
#include <functional>

#include "ui/panels/metadata_view.h"

namespace {

using metadata_view_detail::FitText;
using metadata_view_detail::MatrixLines;

// Gives each test its own ImGui context and draws the view one frame at a time. The view state
// lives in the fixture, so folded groups, opened grids and the search text carry over from frame
// to frame within a test.
class MetadataViewFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(1200, 900);
    io.DeltaTime = 1.0f / 60.0f;
    // Without a file name ImGui neither reads nor writes window settings, so no run affects the
    // next.
    io.IniFilename = nullptr;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    // Asking for the pixels builds the font atlas, which NewFrame needs and which a renderer would
    // otherwise do.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  }
  void TearDown() override { ImGui::DestroyContext(); }

  // One frame with the pointer at `mouse` and the left button as `down`.
  MetadataViewOut Frame(const MetadataViewModel& m, float width, ImVec2 mouse = ImVec2(-1, -1), bool down = false) {
    // The mouse is set before NewFrame, because that call works out presses and releases from the
    // change since the last frame.
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = mouse;
    io.MouseDown[0] = down;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(width, 900));
    ImGui::Begin("meta", nullptr, ImGuiWindowFlags_NoDecoration);
    MetadataViewOut out = DrawMetadataView(state, m);
    ImGui::End();
    ImGui::Render();
    return out;
  }
  // Press and release over two frames at the middle of a rectangle.
  MetadataViewOut Click(const MetadataViewModel& m, float width, const SessionUiRect& r) {
    const ImVec2 at((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2);
    // The first frame lets ImGui see the pointer over the item before the press. Its buttons
    // answer on release by default, so the last frame's output is the one returned.
    Frame(m, width, at, false);
    Frame(m, width, at, true);
    return Frame(m, width, at, false);
  }

  MetadataViewState state;
  // The maps share only "compression", with different values. The nine numbers of "cam" make it a
  // 3x3 matrix.
  MetadataMap a{{"compression", "zip"}, {"vestrel:test", "value"}, {"cam", "1 0 0 0 1 0 0 0 1"}};
  MetadataMap b{{"compression", "piz"}, {"comment", "movie"}};
  MetadataPins pins;
  // The model only points at the fixture's maps and pins, so a test can point it at another map,
  // which must outlive the frame.
  MetadataViewModel Model(bool ab, int mode) {
    MetadataViewModel m;
    m.scale = 1;
    m.ab_mode = ab;
    m.mode = mode;
    m.map_a = &a;
    m.map_b = &b;
    m.pins = &pins;
    return m;
  }
  // The pointer goes into the output's row list, so it must be looked up again once that output is
  // assigned anew.
  static const MetadataRowUi* Row(const MetadataViewOut& o, const std::string& key) {
    for (const MetadataRowUi& r : o.row_ui)
      if (r.key == key) return &r;
    return nullptr;
  }
};

TEST_F(MetadataViewFrame, CompareOffShowsAOnlyWithoutTheSwitch) {
  // Mode 2 asks for both sides, but compare off wins and leaves A's three keys.
  const MetadataViewOut o = Frame(Model(false, 2), 500);
  EXPECT_EQ(o.plan.columns, 1);
  EXPECT_FALSE(o.element_rects[int(MdElement::segment)].drawn);
  EXPECT_FALSE(o.element_rects[int(MdElement::diff_only)].drawn);
  EXPECT_TRUE(o.element_rects[int(MdElement::search)].drawn);
  EXPECT_TRUE(o.element_rects[int(MdElement::rows)].drawn);
  ASSERT_EQ(o.row_ui.size(), 3u);
  EXPECT_EQ(Row(o, "comment"), nullptr);
  EXPECT_TRUE(Row(o, "cam")->matrix_a.drawn);  // a grid toggle, not a text field
  EXPECT_TRUE(Row(o, "compression")->value_a.drawn);
  EXPECT_FALSE(Row(o, "compression")->value_b.drawn);
}

TEST_F(MetadataViewFrame, SegmentClicksReportOnlyAnotherMode) {
  MetadataViewOut o = Frame(Model(true, 2), 700);
  ASSERT_TRUE(o.segment_rects[0].drawn);
  EXPECT_EQ(o.plan.columns, 2);
  // The model still says mode 2 in each click, as the view only reports the pick and leaves it to
  // the caller to apply.
  EXPECT_EQ(Click(Model(true, 2), 700, o.segment_rects[0]).chosen_mode, 0);
  EXPECT_EQ(Click(Model(true, 2), 700, o.segment_rects[1]).chosen_mode, 1);
  EXPECT_EQ(Click(Model(true, 2), 700, o.segment_rects[2]).chosen_mode, -1);  // already in force
}

TEST_F(MetadataViewFrame, StarsHeadersAndGridsAnswerClicks) {
  MetadataViewOut o = Frame(Model(false, 0), 500);
  const MetadataRowUi* test = Row(o, "vestrel:test");
  ASSERT_TRUE(test && test->star.drawn);
  o = Click(Model(false, 0), 500, test->star);
  EXPECT_TRUE(o.pin_toggle);
  EXPECT_EQ(o.pin_key, "vestrel:test");

  // A header click folds its group at once: its rows are no longer drawn.
  ASSERT_FALSE(o.group_ui.empty());
  // A copy, because the next click replaces the output that holds the group.
  const MetadataGroupUi other = o.group_ui.back();
  EXPECT_EQ(other.group, 4);
  o = Click(Model(false, 0), 500, other.head);
  EXPECT_TRUE(state.collapsed[4]);
  EXPECT_EQ(Row(o, "vestrel:test"), nullptr);
  // The folded group keeps its header, so a click there opens it again.
  o = Click(Model(false, 0), 500, o.group_ui.back().head);
  EXPECT_FALSE(state.collapsed[4]);

  // The grid toggle opens the 3x3 grid, and the row grows by three lines.
  const MetadataRowUi* cam = Row(o, "cam");
  ASSERT_TRUE(cam && cam->matrix_a.drawn);
  const float closed_h = cam->row.y1 - cam->row.y0;
  // The result is dropped on purpose: assigning it to o would replace the rows that cam points
  // into.
  Click(Model(false, 0), 500, cam->matrix_a);
  EXPECT_EQ(state.expanded.count("cam"), 1u);
  o = Frame(Model(false, 0), 500);
  cam = Row(o, "cam");
  EXPECT_FLOAT_EQ(cam->row.y1 - cam->row.y0, closed_h + 3 * o.plan.matrix_h);
}

TEST_F(MetadataViewFrame, EmptyTextsAndNarrowPanels) {
  MetadataMap none;
  MetadataViewModel m = Model(true, 1);
  m.map_b = &none;
  EXPECT_EQ(Frame(m, 500).empty, 2);
  std::snprintf(state.search, sizeof state.search, "%s", "nothing-like-this");
  EXPECT_EQ(Frame(Model(false, 0), 500).empty, 3);
  // The search text is part of the state and would still filter the next frames.
  state.search[0] = '\0';
  EXPECT_TRUE(Frame(Model(true, 2), 120).plan.overflows);
  EXPECT_TRUE(Frame(Model(true, 2), 260).plan.stacked);
}

TEST(MetadataViewText, FitTextAndGridLines) {
  ImGui::CreateContext();
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  ImFont* f = ImGui::GetIO().Fonts->Fonts[0];
  EXPECT_EQ(FitText(f, 13, "short", 1000), "short");
  EXPECT_EQ(FitText(f, 13, "short", 0), "");
  const std::string cut = FitText(f, 13, "a rather long key that will not fit", 60);
  // These three bytes are the ellipsis in UTF-8, and its width counts towards the 60 pixels too.
  EXPECT_EQ(cut.substr(cut.size() - 3), "\xE2\x80\xA6");
  EXPECT_LE(f->CalcTextSizeA(13, 1e9f, 0, cut.c_str()).x, 60);
  // Never cuts inside a UTF-8 character.
  const std::string e = FitText(f, 13, "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 25);
  // The text is made of two-byte characters, so without the three-byte ellipsis an odd length
  // would mean a split one.
  EXPECT_EQ((e.size() - 3) % 2, 0u);
  ImGui::DestroyContext();

  // Each column is right-aligned to its widest number and two spaces stand between columns. Here
  // the widths are 1, 4 for "-1.5" and 2 for "10".
  EXPECT_EQ(MatrixLines("[1 0 0 0 -1.5 0 0 0 10]"),
            (std::vector<std::string>{"1     0   0", "0  -1.5   0", "0     0  10"}));
  EXPECT_EQ(MatrixLines("1 2 3").size(), 0u);
  EXPECT_EQ(MatrixLines("1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16").size(), 4u);
}

}  // namespace
