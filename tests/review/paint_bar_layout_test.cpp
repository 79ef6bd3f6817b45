// The paint bar's layout, the variant that fits, keeping the bar inside the
// viewer, typed values and preset names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "review/paint_bar_layout.h"

namespace I = PaintBarItem;

namespace {

// Turns a plan into one line of text, with a space between slots of one group and a bar where the
// group changes, so order and grouping are compared at once.
std::string Kinds(const PaintBarPlan& plan) {
  // Indexed by the numeric kind, so the order must follow the PaintBarItem values and not the
  // order on the bar. A new kind needs its name here, or the lookup runs past the end.
  static const char* names[] = {"Tool",         "Eraser", "Color", "Size", "Opacity", "Softness", "TextOptions",
                                "OnionSkin",    "ShowDrawings", "Undo", "Redo", "ClearFrame", "Hold", "SelectMode"};
  std::string out;
  for (std::size_t i = 0; i < plan.slots.size(); ++i) {
    if (i > 0) out += plan.slots[i].group == plan.slots[i - 1].group ? " " : " | ";
    out += names[plan.slots[i].kind];
  }
  return out;
}

// Every gap the layout promises, checked on any plan.
void ExpectGaps(const PaintBarPlan& plan, float s, const std::string& what) {
  // Counts the group changes met so far, which is also the index of the separator that belongs to
  // the next one.
  std::size_t sep = 0;
  for (std::size_t i = 1; i < plan.slots.size(); ++i) {
    const PaintBarSlot& a = plan.slots[i - 1];
    const PaintBarSlot& b = plan.slots[i];
    const float right = a.x + a.width;
    if (a.group == b.group) {
      // Positions are rounded to whole pixels, so a gap may be off by half a pixel: 17 * 1.25 =
      // 21.25 cannot be met exactly.
      EXPECT_NEAR(b.x - right, 4 * s, 0.51f) << what << " before slot " << i;
    } else {
      EXPECT_NEAR(b.x - right, 17 * s, 0.51f) << what << " before slot " << i;
      ASSERT_LT(sep, plan.separators.size()) << what;
      EXPECT_NEAR(plan.separators[sep] - right, 8 * s, 0.51f) << what << " separator " << sep;
      ++sep;
    }
  }
  // Catches a surplus separator, such as one after the last slot.
  EXPECT_EQ(sep, plan.separators.size()) << what;
}

}  // namespace

// Worked from the left: inset 6, grip 14 and a gap of 4 put Tool at 24. It ends at 74, so Eraser
// starts at 78 and ends at 112. Color opens a new group at 112 + 17 = 129, with the separator at
// 112 + 8 = 120. The last slot ends at 514, and the inset makes the width 520.
TEST(LayPaintBar, PlainBarAtScaleOne) {
  const PaintBarPlan plan = LayPaintBar(PaintBarMeasures{}, false, false);
  const struct {
    std::uint32_t kind;
    float x, w;
  } want[] = {{I::Tool, 24, 50},      {I::Eraser, 78, 34},       {I::Color, 129, 50},  {I::Size, 196, 16},
              {I::Opacity, 216, 16},  {I::Softness, 236, 16},    {I::Hold, 256, 26},   {I::OnionSkin, 299, 50},
              {I::ShowDrawings, 353, 34}, {I::Undo, 404, 34},    {I::Redo, 442, 34},   {I::ClearFrame, 480, 34}};
  ASSERT_EQ(plan.slots.size(), std::size(want));
  for (std::size_t i = 0; i < std::size(want); ++i) {
    EXPECT_EQ(plan.slots[i].kind, want[i].kind) << i;
    EXPECT_EQ(plan.slots[i].x, want[i].x) << i;
    EXPECT_EQ(plan.slots[i].width, want[i].w) << i;
  }
  EXPECT_EQ(plan.separators, (std::vector<float>{120, 187, 290, 395}));
  EXPECT_EQ(plan.width, 520);
  EXPECT_EQ(plan.height, 46);
  EXPECT_EQ(plan.inset, 6);
  EXPECT_EQ(plan.gripWidth, 14);
  EXPECT_TRUE(plan.fits);
  EXPECT_FALSE(plan.toolNameShown);
  EXPECT_FALSE(plan.labelsShown);
  // LayPaintBar leaves the presets and close buttons unplaced; PlanSkinPaintBar is what adds them.
  EXPECT_EQ(plan.presetsX + plan.presetsWidth + plan.closeX + plan.closeWidth, 0);
}

TEST(LayPaintBar, OrderGroupsAndGapsAtEveryScale) {
  PaintBarMeasures m;
  // Text widths are pixels already measured, so they are added without being scaled. The fractions
  // make rounding matter even at scale 1.
  m.toolNameWidth = 41.3f;
  m.labelWidth[0] = 27.0f;
  m.labelWidth[1] = 49.6f;
  m.labelWidth[2] = 52.2f;
  m.valueWidth[0] = 33.1f;
  m.valueWidth[1] = 38.7f;
  m.valueWidth[2] = 30.0f;
  m.withTextOptions = true;
  m.withSelectMode = true;
  for (float s : {1.0f, 1.25f, 1.5f, 2.0f, 0.75f}) {
    m.scale = s;
    const std::string what = "scale " + std::to_string(s);
    const PaintBarPlan plan = LayPaintBar(m, true, true);
    EXPECT_EQ(Kinds(plan),
              "Tool Eraser SelectMode | Color | Size Opacity Softness Hold TextOptions | OnionSkin ShowDrawings | "
              "Undo Redo ClearFrame")
        << what;
    ExpectGaps(plan, s, what);
    // Each part is rounded by itself before adding. At scale 0.75 that gives 5 + 11 + 3 = 19,
    // while rounding the sum of 24 * 0.75 would give 18.
    EXPECT_EQ(plan.slots[0].x, std::round(6 * s) + std::round(14 * s) + std::round(4 * s)) << what;
    // A shown name adds its own width and 6 units more than the bare 50: at scale 1, 56 + 41.3
    // rounds to 97.
    EXPECT_EQ(plan.slots[0].width, std::round(56 * s + 41.3f)) << what;
    EXPECT_EQ(plan.slots[2].width, std::round(68 * s)) << what;
    // Select mode is on, so Size is slot 4. A label adds its width and 6 units to the bare 16: at
    // scale 1, 22 + 27 + 33.1 rounds to 82, against 49 without it.
    EXPECT_EQ(plan.slots[4].width, std::round(22 * s + 27.0f + 33.1f)) << what;  // Size with its label
    const PaintBarSlot& last = plan.slots.back();
    EXPECT_EQ(plan.width, std::round(last.x + last.width + 6 * s)) << what;
    EXPECT_EQ(plan.height, std::round(46 * s)) << what;

    // Without labels and name only the tool and the sliders narrow.
    const PaintBarPlan bare = LayPaintBar(m, false, false);
    // The slots are compared by index below, so both plans must hold the same number.
    ASSERT_EQ(bare.slots.size(), plan.slots.size());
    EXPECT_EQ(bare.slots[0].width, std::round(50 * s)) << what;
    EXPECT_EQ(bare.slots[4].width, std::round(16 * s + 33.1f)) << what;
    EXPECT_EQ(bare.slots[1].width, plan.slots[1].width) << what;
    ExpectGaps(bare, s, what);
  }
  // The optional items leave no trace when off.
  m.scale = 1;
  m.withTextOptions = false;
  m.withSelectMode = false;
  EXPECT_EQ(Kinds(LayPaintBar(m, true, true)),
            "Tool Eraser | Color | Size Opacity Softness Hold | OnionSkin ShowDrawings | Undo Redo ClearFrame");
}

TEST(FitPaintBar, DropsLabelsThenTheToolNameAsRoomRunsOut) {
  PaintBarMeasures m;
  m.toolNameWidth = 40;
  m.labelWidth[0] = m.labelWidth[1] = m.labelWidth[2] = 50;
  m.valueWidth[0] = m.valueWidth[1] = m.valueWidth[2] = 30;
  for (float s : {1.0f, 1.5f, 2.0f}) {
    m.scale = s;
    const float full = LayPaintBar(m, true, true).width;
    const float named = LayPaintBar(m, true, false).width;
    const float bare = LayPaintBar(m, false, false).width;
    // The rooms below are derived from these widths, and the expected answers make sense only if
    // each variant is narrower than the one before.
    ASSERT_LT(named, full);
    ASSERT_LT(bare, named);
    // A room equal to a variant's width is enough, and one pixel less moves on to the next
    // variant. When even the barest is too wide, it is still returned, with fits false.
    const struct {
      float room;
      bool name, labels, fits;
    } cases[] = {
        {full + 100, true, true, true}, {full, true, true, true},     {full - 1, true, false, true},
        {named, true, false, true},     {named - 1, false, false, true}, {bare, false, false, true},
        {bare - 1, false, false, false}, {0, false, false, false},
    };
    for (const auto& c : cases) {
      const PaintBarPlan p = FitPaintBar(m, c.room);
      const std::string what = "scale " + std::to_string(s) + " room " + std::to_string(c.room);
      EXPECT_EQ(p.toolNameShown, c.name) << what;
      EXPECT_EQ(p.labelsShown, c.labels) << what;
      EXPECT_EQ(p.fits, c.fits) << what;
      EXPECT_EQ(p.slots.size(), 12u) << what;  // nothing but labels and the name is ever dropped
    }
  }
}

// On each axis the position is held between corner + margin and corner + area - margin - bar: 800
// - 10 - 100 = 690 for the plain area, 200 + 400 - 15 - 100 = 485 for the shifted one. For a bar
// too large the upper bound falls below the lower, and the lower wins.
TEST(PaintBarKeptInside, ClampsEachAxisToTheAreaLessTheMargin) {
  const struct {
    PaintBarXY pos, bar, corner, area;
    float margin;
    PaintBarXY want;
  } cases[] = {
      {{50, 60}, {100, 40}, {0, 0}, {800, 600}, 10, {50, 60}},
      {{-30, -5}, {100, 40}, {0, 0}, {800, 600}, 10, {10, 10}},
      {{900, 700}, {100, 40}, {0, 0}, {800, 600}, 10, {690, 550}},
      {{300, 200}, {100, 40}, {200, 100}, {400, 300}, 15, {300, 200}},
      {{700, 50}, {100, 40}, {200, 100}, {400, 300}, 15, {485, 115}},
      // A bar larger than the area sits at the corner plus the margin.
      {{400, 400}, {1000, 40}, {20, 30}, {800, 600}, 10, {30, 400}},
      {{400, 400}, {100, 900}, {20, 30}, {800, 600}, 10, {400, 40}},
  };
  for (const auto& c : cases) {
    const PaintBarXY got = PaintBarKeptInside(c.pos, c.bar, c.corner, c.area, c.margin);
    EXPECT_EQ(got.x, c.want.x) << c.pos.x << "," << c.pos.y;
    EXPECT_EQ(got.y, c.want.y) << c.pos.x << "," << c.pos.y;
  }
}

// Spaces and tabs around the number are dropped and a comma counts as the decimal point.
// Hexadecimal and exponents are read, but units, a second number, infinities and NaN are refused.
// A refused text leaves value 0 and clamped false.
TEST(ParsePaintTypedValue, ReadsBareNumbersOnly) {
  const struct {
    // A std::string and not a C string, because one case has a zero byte after the 5 and would
    // otherwise end there and pass as a plain 5.
    std::string text;
    float lo, hi;
    bool ok;
    float value;
    // True when the number was read but had to be held to lo or hi, so ok is true as well.
    bool clamped;
  } cases[] = {
      {" 42 ", 0, 100, true, 42, false},
      {"\t42\t", 0, 100, true, 42, false},
      {"4,5", 0, 100, true, 4.5f, false},
      {"12,5 ", 0, 100, true, 12.5f, false},
      {"-0,25", -1, 1, true, -0.25f, false},
      {"1e9", 0, 100, true, 100, true},
      {"-7", 0, 100, true, 0, true},
      {"1e3", 0, 5000, true, 1000, false},
      {"0x10", 0, 100, true, 16, false},
      {"0x1p-2", 0, 100, true, 0.25f, false},
      {"+3.", 0, 100, true, 3, false},
      {".5", 0, 100, true, 0.5f, false},
      {"1e300", 0, 100, true, 100, true},  // beyond float: narrowed, then held
      {"-1e300", 0, 100, true, 0, true},
      {"1e400", 0, 100, false, 0, false},  // beyond double: an infinity
      {"50%", 0, 100, false, 0, false},
      {"50 %", 0, 100, false, 0, false},
      {"px 50", 0, 100, false, 0, false},
      {"5 0", 0, 100, false, 0, false},
      {"1,5,5", 0, 100, false, 0, false},
      {"", 0, 100, false, 0, false},
      {"   ", 0, 100, false, 0, false},
      {"abc", 0, 100, false, 0, false},
      {"inf", 0, 100, false, 0, false},
      {"-Infinity", 0, 100, false, 0, false},
      {"NaN", 0, 100, false, 0, false},
      {std::string("5\0x", 3), 0, 100, false, 0, false},
  };
  for (const auto& c : cases) {
    const PaintTypedValue r = ParsePaintTypedValue(c.text, c.lo, c.hi);
    EXPECT_EQ(r.ok, c.ok) << "'" << c.text << "'";
    EXPECT_FLOAT_EQ(r.value, c.value) << "'" << c.text << "'";
    EXPECT_EQ(r.clamped, c.clamped) << "'" << c.text << "'";
  }
}

// Blanks at both ends go first, then the name is cut to 40 bytes, moving back to the start of a
// character if needed, and spaces the cut left at the end go last.
TEST(PaintBarPresetName, TrimsAndCutsWithoutSplittingACharacter) {
  EXPECT_EQ(PaintBarPresetName("  Red pen  "), "Red pen");
  EXPECT_EQ(PaintBarPresetName("\t Notes\t"), "Notes");
  EXPECT_EQ(PaintBarPresetName("    "), "");
  EXPECT_EQ(PaintBarPresetName(""), "");
  EXPECT_EQ(PaintBarPresetName(std::string(40, 'a')), std::string(40, 'a'));
  EXPECT_EQ(PaintBarPresetName(std::string(41, 'a')), std::string(40, 'a'));
  // Bytes 40 and 41 hold "é": the cut goes before it.
  const std::string accent = std::string(39, 'a') + "\xC3\xA9" + "bcd";
  // The literal above is split before "bcd" because a hex escape swallows every hex digit that
  // follows it. The size, 39 + 2 + 3, confirms the bytes came out as meant.
  ASSERT_EQ(accent.size(), 44u);
  EXPECT_EQ(PaintBarPresetName(accent + "e"), std::string(39, 'a'));
  // The cut leaves a space at the end: it goes too (a tab would stay).
  EXPECT_EQ(PaintBarPresetName(std::string(38, 'a') + "  bbbb"), std::string(38, 'a'));
  // The tab is byte 40 and survives, as the trim after the cut takes spaces alone, unlike the
  // first trim.
  EXPECT_EQ(PaintBarPresetName(std::string(39, 'a') + "\tbbbb"), std::string(39, 'a') + "\t");
  // Continuation bytes all the way: nothing is left.
  std::string cont;
  // UTF-8 continuation bytes without a lead byte: stepping back from the cut finds no character
  // start and must stop at the beginning of the text.
  for (int i = 0; i < 45; ++i) cont += '\x80';
  EXPECT_EQ(PaintBarPresetName(cont), "");
}

// The name asked for is trimmed before the search, but case counts, so "Notes" and "notes" are two
// presets. No match, an empty name and an empty list give -1.
TEST(PaintBarPresetIndex, FindsTheNormalisedNameByCase) {
  std::vector<PaintBarPreset> presets(3);
  presets[0].name = "Red pen";
  presets[1].name = "Notes";
  presets[2].name = "notes";
  EXPECT_EQ(PaintBarPresetIndex(presets, "Notes"), 1);
  EXPECT_EQ(PaintBarPresetIndex(presets, "notes"), 2);
  EXPECT_EQ(PaintBarPresetIndex(presets, "  Red pen\t"), 0);
  EXPECT_EQ(PaintBarPresetIndex(presets, "RED PEN"), -1);
  EXPECT_EQ(PaintBarPresetIndex(presets, ""), -1);
  EXPECT_EQ(PaintBarPresetIndex({}, "Notes"), -1);
}
