/*
 * Checks the status of the paint tools and the paint bar. The first tests are tables over pure
 * functions: tool names, the eraser factor, frame age, window order and size text. The BarRecords
 * tests fill the global records that the views normally write, then read them through
 * PaintBarStatusJson, which takes no arguments. With no interface running the current frame is 0,
 * so a record with frame 0 is fresh. Because the records are global, the fixture resets them
 * around each test.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "app/review/paint_bar_drawn.h"
#include "app/shell/debug_input.h"
#include "app/status/status_paint_bar.h"
#include "app/status/status_paint_over.h"
#include "ui/shell/interface_level.h"
#include "ui/shell/theme_palette.h"

using nlohmann::json;

namespace {

// The shape matters only for tool 3, where 1 is a circle and the other values tried, -1 included,
// fall back to "Square". Tool numbers outside 0 to 6 give "Select".
TEST(PaintOverStatus, ToolNamesFollowTheToolAndShapeKind) {
  const struct {
    int tool, shape;
    const char* name;
  } cases[] = {{0, 0, "Draw"},         {1, 0, "Text"},   {2, 1, "Arrow"}, {3, 0, "Square"}, {3, 1, "Circle"},
               {3, 2, "Square"},       {3, -1, "Square"}, {4, 0, "Laser"}, {5, 0, "Eraser"}, {6, 0, "Color Picker"},
               {-1, 0, "Select"},      {7, 0, "Select"}, {-5, 1, "Select"}};
  for (const auto& c : cases) EXPECT_STREQ(PaintToolStatusName(c.tool, c.shape), c.name) << c.tool << "/" << c.shape;
}

// Pressures up to 0.05, negative ones included, give the lowest factor, and those above 1 stop at
// 1. A sample that is absent, not touching or without pressure gives the full factor.
TEST(PaintOverStatus, EraserFactorComesFromThePressureInSinglePrecision) {
  // The flags default to a pen that is present, touching and reporting pressure, so a row names a
  // flag only up to the one it switches off.
  auto pen = [](float pressure, bool has = true, bool contact = true, bool present = true) {
    PenSample s;
    s.present = present;
    s.contact = contact;
    s.has_pressure = has;
    s.pressure = pressure;
    return s;
  };
  // Results are compared as written text. The long 0.3 is the float 0.3f widened to double, which
  // is how nlohmann::json stores a float. The NaN row must read "1.0": a NaN passed on would be
  // written as null.
  const struct {
    PenSample sample;
    std::string written;
  } cases[] = {
      {pen(0.0f), "0.30000001192092896"},
      {pen(-2.0f), "0.30000001192092896"},
      {pen(0.05f), "0.30000001192092896"},
      {pen(0.2f), json(0.369f).dump()},
      {pen(0.5f), json(0.635f).dump()},
      {pen(0.9f), json(0.932f).dump()},
      {pen(1.0f), "1.0"},
      {pen(3.0f), "1.0"},
      {pen(0.2f, false), "1.0"},   // no pressure, whatever the field holds
      {pen(0.2f, true, false), "1.0"},  // not touching
      {pen(0.2f, true, true, false), "1.0"},
      {pen(std::numeric_limits<float>::quiet_NaN()), "1.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sample.pressure);
    EXPECT_EQ(json(PenEraserFactor(c.sample)).dump(), c.written);
  }
  // Guards the table itself: if float and double printed alike, the rows above could not tell
  // which precision was used.
  EXPECT_NE(json(0.369f).dump(), json(0.369).dump()) << "the factor is written from single precision";
}

// The last argument is a count of frames that includes the current one. With 3, a record from 98
// passes at frame 100 because 100 - 98 is below 3, and one from 97 fails.
TEST(PaintOverStatus, DrawnMeansOneOfTheLastFramesAndNeverDrawnIsNot) {
  EXPECT_TRUE(PaintDrawnWithin(100, 100, 3));
  EXPECT_TRUE(PaintDrawnWithin(100, 98, 3)) << "two frames before now";
  EXPECT_FALSE(PaintDrawnWithin(100, 97, 3)) << "three frames before now";
  EXPECT_TRUE(PaintDrawnWithin(100, 99, 2)) << "the quick menu one frame before";
  EXPECT_FALSE(PaintDrawnWithin(100, 98, 2)) << "the quick menu two frames before";
  // Frame 0 is the risky moment for the marker: a value as close as -1 would be one frame old and
  // pass as drawn.
  EXPECT_FALSE(PaintDrawnWithin(0, kPaintNeverDrawn, 3));
  EXPECT_FALSE(PaintDrawnWithin(1, kPaintNeverDrawn, 3)) << "no overflow near the start";
}

// Looks at the last bar and the last picture in the list. The bar must come after the picture with
// no 0 between them; without a picture the stretch starts at the back, and without a bar the order
// holds. In {2, 0, 1, 2} the last bar directly follows the picture, so the earlier 0 does not
// count.
TEST(PaintOverStatus, OrderHoldsOnlyWithNothingOrdinaryBetweenPictureAndBar) {
  const struct {
    std::vector<int> classes;  // 0 other, 1 picture, 2 bar; back to front
    bool holds;
    const char* why;
  } cases[] = {
      {{}, true, "no windows"},
      {{0, 1, 0}, true, "no bar"},
      {{0, 1, 2}, true, "right above the picture"},
      {{0, 1, 2, 0}, true, "a tooltip or other window in front of the bar"},
      {{1, 0, 2}, false, "an ordinary window between picture and bar"},
      {{2, 1}, false, "the bar behind the picture"},
      {{1, 1, 2}, true, "the last picture window counts"},
      {{1, 2, 1}, false, "a picture window in front of the bar"},
      {{2}, true, "no picture, nothing before the bar"},
      {{0, 2}, false, "no picture, an ordinary window before the bar"},
      {{2, 0, 1, 2}, true, "the last bar counts"},
  };
  for (const auto& c : cases) EXPECT_EQ(PaintBarOrderHolds(c.classes), c.holds) << c.why;
}

// The rows fit size * 2.4 * width / 1920: size 4 gives 9.6 at 1920 wide and 9.6 * 1080 / 1920 =
// 5.4 at 1080 wide. A picture width of 0 or 1 gives the same text as 1920x1080.
TEST(PaintBarStatus, SizeTextOnThePictureAndNames) {
  const struct {
    float size;
    int w, h;
    const char* text;
  } cases[] = {{3.3333333f, 1920, 1080, "8"}, {3.3333333f, 1440, 1080, "6"}, {4.0f, 1920, 1080, "9.6"},
               {4.0f, 1080, 1920, "5.4"},     {4.0f, 1, 1, "9.6"},           {4.0f, 0, 1080, "9.6"},
               {10.0f, 1080, 1080, "13.5"}};
  for (const auto& c : cases) EXPECT_EQ(PaintBarSizeText(c.size, c.w, c.h).text, c.text) << c.size << " " << c.w << "x" << c.h;
  EXPECT_FLOAT_EQ(PaintBarSizeText(4.0f, 1080, 1920).size_1080p, 5.4f);
  EXPECT_STREQ(PaintBarKindName(0), "tool");
  EXPECT_STREQ(PaintBarKindName(13), "select_mode");
  EXPECT_STREQ(PaintBarKindName(14), "clear");
  // A kind far outside the range gets the same name as 14, not an empty one.
  EXPECT_STREQ(PaintBarKindName(99), "clear");
  EXPECT_STREQ(PaintBarGroupName(3), "display");
  EXPECT_STREQ(PaintBarGroupName(4), "history");
}

// The bar records as the views leave them; no interface runs, so now is 0.
struct BarRecords : ::testing::Test {
  // Resetting before as well as after keeps a test independent of whatever ran earlier and leaves
  // clean globals behind.
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  // Leaves g_paint_bar_items alone, so a test that fills that map has to empty it.
  static void Reset() {
    g_paint_bar_drawn = PaintBarDrawn();
    g_paint_tool_box_drawn = PaintToolBoxDrawn();
    g_essential_paint_row_drawn = EssentialPaintRowDrawn();
    g_dpi_scale.store(1.0f);
    // Dark selects the skinned bar, which needs a fresh plan; the classic test switches the theme
    // itself.
    SetCurrentThemeMode(ThemeMode::Dark);
  }
};

// The tool box has a record of its own and can be drawn without the bar. It then counts as outside
// the bar, whose lists are empty arrays and whose rectangles are null.
TEST_F(BarRecords, NeverPlacedReportsEmptyBarMembersEvenWithTheToolBoxDrawn) {
  g_paint_tool_box_drawn.frame = 0;
  g_paint_tool_box_drawn.rect = {10, 10, 40, 40, 1};
  const json b = PaintBarStatusJson();
  EXPECT_FALSE(b["drawn"].get<bool>());
  EXPECT_TRUE(b["rect"].is_null());
  EXPECT_EQ(b["popovers"], json::array());
  EXPECT_EQ(b["items"], json::array());
  EXPECT_TRUE(b["tool_box"]["drawn"].get<bool>());
  EXPECT_FALSE(b["tool_box"]["inside_bar"].get<bool>());
  EXPECT_TRUE(b["essential_row"].is_null());
  EXPECT_TRUE(b["history"].is_null());
  EXPECT_TRUE(b["close"].is_null());
  EXPECT_EQ(b["clipboard"]["copied_frame"], -1);
}

TEST_F(BarRecords, SkinnedPlanGivesRectCloseItemsAndHistory) {
  g_dpi_scale.store(1.5f);
  PaintBarDrawn& bar = g_paint_bar_drawn;
  // The bar and its plan carry separate frames, and the skinned bar needs both to be recent.
  bar.frame = bar.plan_frame = 0;
  bar.origin = {100.0f, 50.0f};
  bar.plan.width = 400.0f;
  bar.plan.height = 60.0f;
  bar.plan.closeX = 370.0f;
  bar.plan.closeWidth = 20.0f;
  // The last two numbers are an offset from the bar's origin and a width, already in pixels: 100 +
  // 40 = 140 to 200, with no scaling by 1.5.
  bar.plan.slots = {{3, 2, 40.0f, 60.0f}, {11, 4, 300.0f, 30.0f}};
  bar.popovers = {"color", "hold"};
  bar.history = {1, 0, 2, 3, 0, 4};
  g_paint_tool_box_drawn.frame = 0;
  g_paint_tool_box_drawn.rect = {100, 50, 140, 110, 1};
  json b = PaintBarStatusJson();
  ASSERT_TRUE(b["drawn"].get<bool>()) << b.dump();
  EXPECT_EQ(b["rect"], json::array({100.0f, 50.0f, 500.0f, 110.0f}));
  // Only the vertical placement follows the scale: the top is 50 + 6 * 1.5 = 59 and the height 34
  // * 1.5 = 51, so the bottom is 110.
  EXPECT_EQ(b["close"], json::array({470.0f, 59.0f, 490.0f, 110.0f})) << "y0 round(50 + 9), height round(51)";
  ASSERT_EQ(b["items"].size(), 2u);
  EXPECT_EQ(b["items"][0]["item"], "size");
  EXPECT_EQ(b["items"][0]["group"], "settings");
  EXPECT_EQ(b["items"][0]["rect"], json::array({140.0f, 59.0f, 200.0f, 110.0f}));
  EXPECT_EQ(b["items"][1]["group"], "history");
  EXPECT_EQ(b["popovers"], json::array({"color", "hold"}));
  EXPECT_TRUE(b["tool_box"]["inside_bar"].get<bool>()) << "edges on the bar's edges count as inside";
  EXPECT_EQ(b["history"]["undo"], "available");
  EXPECT_EQ(b["history"]["redo"], "unavailable");
  EXPECT_EQ(b["history"]["clear"], "hovered");
  EXPECT_EQ(b["history"]["strokes"], 4);

  // One pixel past the bar's right edge at 500 is enough to be outside.
  g_paint_tool_box_drawn.rect.x1 = 501.0f;
  EXPECT_FALSE(PaintBarStatusJson()["tool_box"]["inside_bar"].get<bool>());
  bar.plan_frame = kPaintNeverDrawn;
  EXPECT_FALSE(PaintBarStatusJson()["drawn"].get<bool>()) << "skinned, the plan must be fresh too";
}

// The classic bar has no plan, so the plan fields are filled with values that must not show
// through: fits is false here but reported as true, and the labels are reported as not shown.
TEST_F(BarRecords, ClassicThemeHasNoPlanMembersAndListsItsControlsInside) {
  SetCurrentThemeMode(ThemeMode::Classic);
  PaintBarDrawn& bar = g_paint_bar_drawn;
  bar.frame = 0;
  bar.rect = {5, 6, 300, 50, 1};
  bar.moved = true;
  bar.plan.fits = false;
  bar.plan.toolNameShown = bar.plan.labelsShown = true;
  bar.plan.closeWidth = 20.0f;
  bar.plan.slots = {{0, 0, 0.0f, 30.0f}};
  const json b = PaintBarStatusJson();
  EXPECT_FALSE(b["skinned"].get<bool>());
  EXPECT_TRUE(b["drawn"].get<bool>()) << "no plan needed";
  EXPECT_EQ(b["rect"], json::array({5.0f, 6.0f, 300.0f, 50.0f})) << "the bar window's rectangle";
  EXPECT_FALSE(b["tool_name_shown"].get<bool>());
  EXPECT_FALSE(b["labels_shown"].get<bool>());
  EXPECT_TRUE(b["fits"].get<bool>());
  EXPECT_FALSE(b["grip"]["drawn"].get<bool>());
  EXPECT_TRUE(b["grip"]["rect"].is_null());
  EXPECT_TRUE(b["close"].is_null());
  EXPECT_EQ(b["items"], json::array());
  EXPECT_TRUE(b["place"]["moved"].get<bool>()) << "dragged by its edge";
  ASSERT_TRUE(b["history"].is_object());
  EXPECT_TRUE(b["history"]["clear"].is_null()) << "no clear button in the classic bar";

  // Its controls in row order, those drawn lately inside the bar only.
  g_paint_bar_items["##Undo"] = {{200, 10, 240, 48, 1}, 0};
  // Of the four controls, ##Redo is dropped because frame -10 is too old, and ##C0 because x 400
  // lies beyond the bar's right edge at 300.
  g_paint_bar_items["##Draw"] = {{10, 10, 40, 48, 1}, 0};
  g_paint_bar_items["##Redo"] = {{250, 10, 290, 48, 1}, -10};
  g_paint_bar_items["##C0"] = {{400, 10, 420, 30, 1}, 0};
  const json items = PaintBarStatusJson()["items"];
  ASSERT_EQ(items.size(), 2u) << items.dump();
  EXPECT_EQ(items[0]["name"], "##Draw");
  // The item name is derived from the widget's id, here "##Draw"; the skinned bar takes it from
  // the slot's kind.
  EXPECT_EQ(items[0]["item"], "draw");
  EXPECT_EQ(items[0]["group"], "tool");
  EXPECT_EQ(items[1]["name"], "##Undo");
  EXPECT_EQ(items[1]["group"], "history");
  EXPECT_EQ(items[1]["rect"], json::array({200.0f, 10.0f, 240.0f, 48.0f}));
  // The fixture's reset does not cover this map, so without this line the entries would carry over
  // into later tests.
  g_paint_bar_items.clear();
}

// Controls are keyed by kind, so the second undo replaces the first: 10 + 40 = 50 to 80.
// Vertically 20.4 + 6 rounds to 26, and a height of 34 ends at 60.
TEST_F(BarRecords, EssentialRowKeepsTheLaterControlOfAKind) {
  g_dpi_scale.store(1.0f);
  EssentialPaintRowDrawn& row = g_essential_paint_row_drawn;
  row.frame = 0;
  row.origin = {10.0f, 20.4f};
  row.controls = {{9, 4, 0.0f, 30.0f}, {9, 4, 40.0f, 30.0f}, {2, 1, 80.0f, 20.0f}};
  json r = PaintBarStatusJson()["essential_row"];
  ASSERT_TRUE(r.is_object());
  // Three controls give two keys because two are of the same kind; presets that were not placed
  // add no key.
  EXPECT_EQ(r.size(), 2u) << r.dump();
  EXPECT_EQ(r["undo"], json::array({50.0f, 26.0f, 80.0f, 60.0f}));
  EXPECT_FALSE(r.contains("presets"));
  // Once the presets have a position and a width their key appears, measured from the same origin:
  // 110 to 134.
  row.presets_x = 100.0f;
  row.presets_width = 24.0f;
  EXPECT_EQ(PaintBarStatusJson()["essential_row"]["presets"], json::array({110.0f, 26.0f, 134.0f, 60.0f}));
}

}  // namespace
