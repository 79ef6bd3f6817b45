#include "compare/ab_labels.h"

#include <gtest/gtest.h>

namespace {

TEST(AbLabels, WipeCoordinateFollowsAngleFlipsAndRotation) {
  struct Case {
    float u, v, angle;
    bool fh, fv;
    int rot;
    float want;
  } cases[] = {
      {0.25f, 0.9f, 0, false, false, 0, 0.25f},  // 0 degrees: u
      {0.25f, 0.9f, 90, false, false, 0, 0.9f},  // 90 degrees: v
      {0.25f, 0.9f, 0, true, false, 0, 0.75f},   // mirrored
      {0.25f, 0.9f, 90, false, true, 0, 0.1f},   // flipped
      {0.25f, 0.9f, 0, false, false, 1, 0.9f},   // quarter turn: su = v
      {0.25f, 0.9f, 0, false, false, 3, 0.1f},   // three quarters: su = 1 - v
      {1.0f, 1.0f, 45, false, false, 0, 1.0f},   // corner to corner on the diagonal
      {0.0f, 0.0f, 180, false, false, 0, 1.0f},  // reversed: B on the left
  };
  for (const Case& c : cases)
    EXPECT_NEAR(ViewportWipeT(c.u, c.v, c.angle, c.fh, c.fv, c.rot), c.want, 1e-5)
        << c.u << "," << c.v << " at " << c.angle << " rot " << c.rot;
}

TEST(AbLabels, BSideCentre) {
  float cx = -1, cy = -1;
  ASSERT_TRUE(ViewportBSideCentre(0.5f, 0, false, false, 0, &cx, &cy));
  EXPECT_NEAR(cx, 0.75f, 1e-5);
  EXPECT_NEAR(cy, 0.5f, 1e-5);
  ASSERT_TRUE(ViewportBSideCentre(0.5f, 0, true, false, 0, &cx, &cy));  // mirrored: B on the left
  EXPECT_NEAR(cx, 0.25f, 1e-5);
  ASSERT_TRUE(ViewportBSideCentre(0.5f, 90, false, false, 0, &cx, &cy));
  EXPECT_NEAR(cx, 0.5f, 1e-5);
  EXPECT_NEAR(cy, 0.75f, 1e-5);
  // Under 32 samples on B's side: no centre, the outputs untouched.
  cx = cy = -1;
  EXPECT_FALSE(ViewportBSideCentre(0.99f, 0, false, false, 0, &cx, &cy));
  EXPECT_FLOAT_EQ(cx, -1);
  EXPECT_TRUE(ViewportBSideCentre(0.96f, 0, false, false, 0, &cx, &cy));  // one column of 32
}

AbLabelInput Input(int view) {
  AbLabelInput in;
  in.ab_mode = true;
  in.view = view;
  in.picture_w = 800;
  in.picture_h = 400;
  in.viewport_right = 800;
  in.viewport_bottom = 400;
  in.a_w = in.b_w = 100;
  in.a_h = in.b_h = 30;
  in.margin = 10;
  return in;
}

TEST(AbLabels, PlacementByView) {
  AbLabelPlacement p = PlaceAbLabels(Input(1));
  ASSERT_TRUE(p.a.placed && p.b.placed);
  EXPECT_FLOAT_EQ(p.a.x, 10);  // A left of the vertical wipe
  EXPECT_FLOAT_EQ(p.a.y, 10);
  EXPECT_FLOAT_EQ(p.b.x, 690);  // B right of it
  EXPECT_FLOAT_EQ(p.b.y, 10);

  AbLabelInput down = Input(1);
  down.wipe_angle = 90;  // A on top, B below
  p = PlaceAbLabels(down);
  ASSERT_TRUE(p.a.placed && p.b.placed);
  EXPECT_FLOAT_EQ(p.a.y, 10);
  EXPECT_FLOAT_EQ(p.b.y, 360);

  p = PlaceAbLabels(Input(0));
  EXPECT_TRUE(p.a.placed);
  EXPECT_FALSE(p.b.placed);
  p = PlaceAbLabels(Input(2));
  EXPECT_FALSE(p.a.placed);
  ASSERT_TRUE(p.b.placed);
  EXPECT_FLOAT_EQ(p.b.x, 10);

  // The picture scrolled half out of the viewport: the visible part counts.
  AbLabelInput scrolled = Input(2);
  scrolled.viewport_left = 300;
  scrolled.viewport_top = 100;
  p = PlaceAbLabels(scrolled);
  ASSERT_TRUE(p.b.placed);
  EXPECT_FLOAT_EQ(p.b.x, 310);
  EXPECT_FLOAT_EQ(p.b.y, 110);
}

TEST(AbLabels, NothingPlacedWithoutRoomOrCompare) {
  AbLabelInput tight = Input(2);
  tight.viewport_bottom = 49;  // 30 + 2 x 10 does not fit in 49
  EXPECT_FALSE(PlaceAbLabels(tight).b.placed);
  tight.viewport_bottom = 50;
  EXPECT_TRUE(PlaceAbLabels(tight).b.placed);

  AbLabelInput off = Input(1);
  off.ab_mode = false;
  const AbLabelPlacement p = PlaceAbLabels(off);
  EXPECT_FALSE(p.a.placed || p.b.placed);

  // The wipe at the far right leaves B no corner wholly on its side.
  AbLabelInput edge = Input(1);
  edge.wipe_position = 0.95f;
  EXPECT_FALSE(PlaceAbLabels(edge).b.placed);
  EXPECT_TRUE(PlaceAbLabels(edge).a.placed);
}

TEST(AbLabels, Texts) {
  const std::string name45(45, 'n');
  EXPECT_EQ(AbLabelText(0, name45, true, 40), "A  " + std::string(37, 'n') + "...");
  EXPECT_EQ(AbLabelText(0, "shot.mov", false, 40), "A");
  EXPECT_EQ(AbLabelText(0, "", true, 40), "A");
  EXPECT_EQ(AbLabelText(1, "shot.mov", true, 40), "B  shot.mov");
  EXPECT_EQ(AbLabelText(5, "x", true, 40), "A  x");
  EXPECT_EQ(AbTrackLabelText(1, "v003", "shot.mov", false, 40), "B v003");
  EXPECT_EQ(AbTrackLabelText(1, "", "shot.mov", false, 40), "B");
  EXPECT_EQ(AbTrackLabelText(1, "v003", "shot.mov", true, 40), "B v003  shot.mov");
}

TEST(AbLabels, ModesAndFade) {
  int m = -1;
  EXPECT_TRUE(ParseAbLabelMode("Never", &m));
  EXPECT_EQ(m, 2);
  EXPECT_TRUE(ParseAbLabelMode("ALWAYS", &m));
  EXPECT_EQ(m, 0);
  EXPECT_FALSE(ParseAbLabelMode("sometimes", &m));
  EXPECT_EQ(m, 0);
  EXPECT_STREQ(AbLabelModeName(7), "interaction");

  struct Case {
    int mode;
    bool near;
    double idle;
    float want;
  } cases[] = {
      {0, false, 100, 1}, {2, true, 0, 0},   {1, false, 1.5, 1}, {1, false, 1.7, 0.5f},
      {1, false, 1.9, 0}, {1, true, 100, 1}, {1, false, 0, 1},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(AbLabelAlpha(c.mode, c.near, c.idle), c.want, 1e-6) << c.mode << " " << c.idle;
}

TEST(AbLabels, ModeAndViewWords) {
  const struct {
    bool view;  // ParseAbView, else ParseAbLabelMode
    const char* word;
    int want;  // -1 refused
  } cases[] = {
      {false, "Interaction", 1}, {false, "iNtErAcTiOn", 1}, {false, "interact", -1}, {false, "never ", -1},
      {false, "", -1},           {true, "a", 0},            {true, "WIPE", 1},       {true, "B", 2},
      {true, "Wipe", 1},         {true, "side by side", -1}, {true, "difference", -1}, {true, "", -1},
  };
  for (const auto& c : cases) {
    int got = 42;
    const bool ok = c.view ? ParseAbView(c.word, &got) : ParseAbLabelMode(c.word, &got);
    EXPECT_EQ(ok, c.want >= 0) << "'" << c.word << "'";
    EXPECT_EQ(got, c.want >= 0 ? c.want : 42) << "a refused word leaves the value: '" << c.word << "'";
  }
}

}  // namespace

TEST(AbLabelsKeepClear, TheWipeLabelsTakeAnotherCornerThanTheViewSwitch) {
  AbLabelInput in = Input(1);
  in.keep_clear.push_back({680, 0, 800, 40});  // the view switch over B's top-right corner
  AbLabelPlacement p = PlaceAbLabels(in);
  ASSERT_TRUE(p.a.placed && p.b.placed);
  EXPECT_FLOAT_EQ(p.a.x, 10);
  EXPECT_FLOAT_EQ(p.a.y, 10);
  EXPECT_FLOAT_EQ(p.b.x, 690);  // the bottom-right corner instead
  EXPECT_FLOAT_EQ(p.b.y, 360);
  // Touching is not overlapping: a control ending where the box starts.
  in.keep_clear = {{0, 0, 800, 10}};
  p = PlaceAbLabels(in);
  EXPECT_FLOAT_EQ(p.b.y, 10);
  // With both of B's corners taken, B shows nowhere rather than under a control.
  in.keep_clear = {{680, 0, 800, 40}, {680, 350, 800, 400}};
  p = PlaceAbLabels(in);
  EXPECT_FALSE(p.b.placed);
  EXPECT_TRUE(p.a.placed);
}
