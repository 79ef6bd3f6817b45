#include <gtest/gtest.h>

#include <sstream>

#include "ui/dock/dock_layout_state.h"

namespace {

DockLayoutState ThreePanels() {
  DockLayoutState s = FactoryDockLayout({}, {{"Media & Session", DockRegion::Left},
                                             {"Inspector & Tools", DockRegion::Right},
                                             {"Timeline & Version Board", DockRegion::Bottom}});
  for (DockPanelPlace& p : s.panels) p.present = true;
  return s;
}

DockFrameInputs Frame1280() {
  DockFrameInputs in;
  in.work = {0, 20, 1280, 700};
  in.frame_height = 19;
  in.window_padding_y = 8;
  return in;
}

// Regions never overlap and, with the gaps, tile the work area.
void ExpectTiles(const DockRects& r) {
  const DockArea& L = r.region[int(DockRegion::Left)];
  const DockArea& C = r.region[int(DockRegion::Centre)];
  const DockArea& R = r.region[int(DockRegion::Right)];
  const DockArea& B = r.region[int(DockRegion::Bottom)];
  const DockArea& T = r.region[int(DockRegion::Top)];
  const float left_end = L.w > 0 ? L.x + L.w + r.gap : r.space.x;
  EXPECT_FLOAT_EQ(C.x, left_end);
  const float right_start = R.w > 0 ? R.x - r.gap : r.space.x + r.space.w;
  EXPECT_FLOAT_EQ(C.x + C.w, right_start);
  EXPECT_FLOAT_EQ(C.y, r.space.y + T.h);
  const float bottom_start = B.h > 0 ? B.y - r.gap : r.space.y + r.space.h;
  EXPECT_FLOAT_EQ(C.y + C.h, bottom_start);
  if (B.h > 0) {
    EXPECT_FLOAT_EQ(B.y + B.h, r.space.y + r.space.h);
  }
}

TEST(DockLayoutState, FactoryRegionsAndFolding) {
  DockLayoutState s = ThreePanels();
  DockFrameInputs in = Frame1280();
  DockRects r = LayOutDock(s, in);
  EXPECT_FLOAT_EQ(r.region[int(DockRegion::Left)].w, 256.0f);  // 20 % of 1280
  EXPECT_FLOAT_EQ(r.region[int(DockRegion::Right)].w, 256.0f);
  EXPECT_FLOAT_EQ(r.region[int(DockRegion::Right)].x, 1280.0f - 256.0f);
  EXPECT_GT(r.region[int(DockRegion::Bottom)].h, 100.0f);
  EXPECT_EQ(r.region[int(DockRegion::Top)].h, 0.0f);
  ExpectTiles(r);

  // A top bar takes its band; a closed or floating panel folds its region.
  in.top_bar_px = 40;
  FindPlace(s, "Inspector & Tools")->open = false;
  FindPlace(s, "Timeline & Version Board")->floating = true;
  r = LayOutDock(s, in);
  EXPECT_FLOAT_EQ(r.region[int(DockRegion::Top)].h, 40.0f);
  EXPECT_EQ(r.region[int(DockRegion::Right)].w, 0.0f);
  EXPECT_EQ(r.region[int(DockRegion::Bottom)].h, 0.0f);
  EXPECT_EQ(r.splitter[int(DockSplit::Right)].w, 0.0f);
  EXPECT_FLOAT_EQ(r.region[int(DockRegion::Centre)].h, 700.0f - 40.0f);
  ExpectTiles(r);

  // A place read from a file for a panel this build lacks draws nothing.
  DockLayoutState lone;
  lone.panels.push_back({"Gone", DockRegion::Left, true, false, {}, false});
  r = LayOutDock(lone, in);
  EXPECT_EQ(r.region[int(DockRegion::Left)].w, 0.0f);
  EXPECT_FLOAT_EQ(r.region[int(DockRegion::Centre)].w, 1280.0f);
}

TEST(DockLayoutState, DraggedSplitsLandWhereThePointerIsAndKeepTheCentre) {
  DockLayoutState s = ThreePanels();
  const DockFrameInputs in = Frame1280();
  DockRects r = LayOutDock(s, in);
  s.split_px[int(DockSplit::Left)] = DraggedSplitPx(DockSplit::Left, r, 402.0f);
  s.split_px[int(DockSplit::Right)] = DraggedSplitPx(DockSplit::Right, r, 1002.0f);
  s.split_px[int(DockSplit::Bottom)] = DraggedSplitPx(DockSplit::Bottom, r, 502.0f);
  r = LayOutDock(s, in);
  // The splitter's band is centred on the pointer.
  const DockArea& ls = r.splitter[int(DockSplit::Left)];
  const DockArea& rs = r.splitter[int(DockSplit::Right)];
  const DockArea& bs = r.splitter[int(DockSplit::Bottom)];
  EXPECT_FLOAT_EQ(ls.x + 0.5f * ls.w, 402.0f);
  EXPECT_FLOAT_EQ(rs.x + 0.5f * rs.w, 1002.0f);
  EXPECT_FLOAT_EQ(bs.y + 0.5f * bs.h, 502.0f);
  ExpectTiles(r);

  // Dragged past everything, the centre keeps its minimum and no region
  // goes below its own.
  s.split_px[int(DockSplit::Left)] = 5000.0f;
  s.split_px[int(DockSplit::Right)] = 5000.0f;
  s.split_px[int(DockSplit::Bottom)] = 0.0f;
  r = LayOutDock(s, in);
  EXPECT_GE(r.region[int(DockRegion::Centre)].w, 60.0f);
  EXPECT_GE(r.region[int(DockRegion::Right)].w, 60.0f);
  EXPECT_GE(r.region[int(DockRegion::Bottom)].h, 60.0f);
  ExpectTiles(r);

  // An untouched split follows the window; a dragged one keeps its pixels.
  s = ThreePanels();
  s.split_px[int(DockSplit::Left)] = 300.0f;
  DockFrameInputs wide = in;
  wide.work.w = 2400;
  r = LayOutDock(s, wide);
  EXPECT_FLOAT_EQ(r.region[int(DockRegion::Left)].w, 300.0f);
  EXPECT_FLOAT_EQ(r.region[int(DockRegion::Right)].w, 360.0f);
}

TEST(DockLayoutState, DropBands) {
  DockLayoutState s = ThreePanels();
  DockFrameInputs in = Frame1280();  // work area 0,20 1280 x 700
  in.top_bar_px = 40;
  const DockRects r = LayOutDock(s, in);
  const float bottom_y = r.region[int(DockRegion::Bottom)].y;
  struct Case {
    float x, y;
    bool docks;
    DockRegion region;
  } cases[] = {
      {100, 300, true, DockRegion::Left},
      {1200, 300, true, DockRegion::Right},
      {640, bottom_y + 5, true, DockRegion::Bottom},
      {100, bottom_y + 5, true, DockRegion::Bottom},  // the bottom band spans the width
      {640, 300, false, DockRegion::Centre},          // over the viewer
      {640, 40, false, DockRegion::Centre},           // over the top bar
      {-5, 300, false, DockRegion::Centre},           // outside
  };
  for (const Case& c : cases) {
    DockRegion got = DockRegion::Centre;
    EXPECT_EQ(DropRegionAt(r, c.x, c.y, got), c.docks) << c.x << "," << c.y;
    if (c.docks) {
      EXPECT_EQ(got, c.region) << c.x << "," << c.y;
    }
  }
  // A folded side still takes drops at its edge, not in the middle.
  FindPlace(s, "Inspector & Tools")->open = false;
  const DockRects folded = LayOutDock(s, in);
  DockRegion got = DockRegion::Centre;
  EXPECT_TRUE(DropRegionAt(folded, 1270, 300, got));
  EXPECT_EQ(got, DockRegion::Right);
  EXPECT_FALSE(DropRegionAt(folded, 1100, 300, got));
}

TEST(DockLayoutState, MoveFloatAndTabs) {
  DockLayoutState s = ThreePanels();
  EXPECT_EQ(FrontTab(s, DockRegion::Left), "Media & Session");
  EXPECT_TRUE(MovePlace(s, "Inspector & Tools", DockRegion::Left));
  EXPECT_EQ(RegionTabs(s, DockRegion::Left), (std::vector<std::string>{"Media & Session", "Inspector & Tools"}));
  EXPECT_EQ(FrontTab(s, DockRegion::Left), "Inspector & Tools");  // a moved panel comes to the front
  EXPECT_TRUE(RegionTabs(s, DockRegion::Right).empty());
  EXPECT_FALSE(MovePlace(s, "Inspector & Tools", DockRegion::Centre));
  EXPECT_FALSE(MovePlace(s, "Inspector & Tools", DockRegion::Top));
  EXPECT_FALSE(MovePlace(s, "Nobody", DockRegion::Left));

  // Floating keeps the given rectangle, or the kept one for an empty rectangle.
  EXPECT_TRUE(FloatPlace(s, "Inspector & Tools", {100, 120, 400, 300}));
  EXPECT_TRUE(FloatPlace(s, "Inspector & Tools", {}));
  EXPECT_FLOAT_EQ(FindPlace(s, "Inspector & Tools")->float_rect.w, 400.0f);
  EXPECT_EQ(FrontTab(s, DockRegion::Left), "Media & Session");  // the kept front tab left
  // Enlarged panels that move or float are put back.
  s.enlarged = "Media & Session";
  EXPECT_TRUE(FloatPlace(s, "Media & Session", {}));
  EXPECT_TRUE(s.enlarged.empty());

  // The factory layout puts every panel back, and keeps places of panels it does not know.
  s.panels.push_back({"Other", DockRegion::Bottom, false, true, {1, 2, 3, 4}, false});
  s.split_px[0] = 10;
  const DockLayoutState f = FactoryDockLayout(s, {{"Media & Session", DockRegion::Left},
                                                  {"Inspector & Tools", DockRegion::Right}});
  EXPECT_FALSE(FindPlace(f, "Inspector & Tools")->floating);
  EXPECT_EQ(FindPlace(f, "Inspector & Tools")->region, DockRegion::Right);
  EXPECT_TRUE(FindPlace(f, "Inspector & Tools")->present);
  EXPECT_FLOAT_EQ(FindPlace(f, "Other")->float_rect.h, 4.0f);
  EXPECT_LT(f.split_px[0], 0.0f);
}

TEST(DockLayoutState, SectionTextRoundTrips) {
  DockLayoutState s = ThreePanels();
  s.split_px[int(DockSplit::Left)] = 333;
  s.split_px[int(DockSplit::Bottom)] = 210;
  MovePlace(s, "Inspector & Tools", DockRegion::Bottom);
  s.panels.push_back({"Notes, drafts & more", DockRegion::Right, false, true, {10, 20, 300, 400}, true});
  s.front[int(DockRegion::Left)] = "Media & Session";
  s.enlarged = "Media & Session";
  const std::string text = DockSectionText(s);
  EXPECT_EQ(text.rfind("[VestrelDock][Layout]\n", 0), 0u) << text;
  EXPECT_EQ(text.find("Enlarged"), std::string::npos) << "an enlarged panel is not kept";
  EXPECT_EQ(text.substr(text.size() - 2), "\n\n");

  DockLayoutState back;
  std::istringstream in(text);
  std::string line;
  std::getline(in, line);  // the header is the toolkit's to read
  while (std::getline(in, line)) ReadDockSectionLine(back, line);
  EXPECT_FLOAT_EQ(back.split_px[int(DockSplit::Left)], 333.0f);
  EXPECT_LT(back.split_px[int(DockSplit::Right)], 0.0f);
  EXPECT_FLOAT_EQ(back.split_px[int(DockSplit::Bottom)], 210.0f);
  ASSERT_EQ(back.panels.size(), s.panels.size());
  for (size_t i = 0; i < s.panels.size(); ++i) {
    EXPECT_EQ(back.panels[i].id, s.panels[i].id);
    EXPECT_EQ(back.panels[i].region, s.panels[i].region);
    EXPECT_EQ(back.panels[i].open, s.panels[i].open);
    EXPECT_EQ(back.panels[i].floating, s.panels[i].floating);
    EXPECT_FLOAT_EQ(back.panels[i].float_rect.w, s.panels[i].float_rect.w);
    EXPECT_FALSE(back.panels[i].present);
  }
  EXPECT_EQ(back.front[int(DockRegion::Left)], "Media & Session");
  EXPECT_EQ(RegionTabs(back, DockRegion::Bottom).size(), 0u) << "nothing is present until registered";
}

TEST(DockLayoutState, MalformedLinesAreSkipped) {
  const char* bad[] = {
      "Split=left",                      // no size
      "Split=left,-5",                   // negative
      "Split=left,abc",                  // not a number
      "Split=middle,100",                // no such split
      "Panel=left,1,0,0,0,0,0",          // no name
      "Panel=centre,1,0,0,0,0,0,Viewer",  // the centre takes no tabs
      "Panel=left,2,0,0,0,0,0,X",        // not a flag
      "Panel=left,1,0,0,0,-1,0,X",       // negative size
      "Panel=left,1,0,nan,0,0,0,X",      // not finite
      "Front=nowhere,X",
      "Nonsense",
      "",
  };
  for (const char* line : bad) {
    DockLayoutState s;
    ReadDockSectionLine(s, line);
    EXPECT_TRUE(s.panels.empty()) << line;
    for (float v : s.split_px) EXPECT_LT(v, 0.0f) << line;
    for (const std::string& f : s.front) EXPECT_TRUE(f.empty()) << line;
  }
  // A later line for the same panel replaces the earlier one.
  DockLayoutState s;
  ReadDockSectionLine(s, "Panel=left,1,0,0,0,0,0,A");
  ReadDockSectionLine(s, "Panel=right,0,1,5,6,7,8,A");
  ASSERT_EQ(s.panels.size(), 1u);
  EXPECT_EQ(s.panels[0].region, DockRegion::Right);
  EXPECT_TRUE(s.panels[0].floating);
}

}  // namespace
