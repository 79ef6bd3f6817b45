/*
 * Checks the layout of the metadata panel as plain arithmetic, without drawing anything. A panel
 * size, measured text widths and a mode go in; placed elements, column positions and a fold level
 * come out. The fold level rises as the width shrinks, and overflow is reported when even level 4
 * is too wide. The tests share one input with fixed text widths, so the expected pixels follow
 * from those numbers.
 */
#include <gtest/gtest.h>

#include "ui/panels/metadata_plan.h"

namespace {

MetadataPlanInput Input(float width, bool ab, int mode) {
  MetadataPlanInput in;
  in.width = width;
  in.height = 600;
  in.scale = 1;
  in.ab_mode = ab;
  in.mode = mode;
  in.search_w = 120;
  in.segment_w = 110;
  in.diff_w = 130;
  in.key_title_w = 24;
  in.a_title_w = 60;
  in.b_title_w = 60;
  return in;
}

// Null means the plan left the element out, which is how the tests see that it is hidden. The
// pointer goes into the plan's own list, so the plan must outlive it.
const MdPlaced* Find(const MetadataPlan& p, MdElement k) {
  for (const MdPlaced& e : p.elements)
    if (e.kind == k) return &e;
  return nullptr;
}

TEST(MetadataPlan, CompareOffFitsAtLevelZeroWithOneColumn) {
  // Inner width 170 + 8 + 120 is the least level 0 needs.
  const MetadataPlan p = PlanMetadata(Input(298 + 28, false, 0));
  EXPECT_EQ(p.fold, 0);
  EXPECT_FALSE(p.overflows);
  EXPECT_EQ(p.columns, 1);
  EXPECT_EQ(Find(p, MdElement::segment), nullptr);
  EXPECT_EQ(Find(p, MdElement::diff_only), nullptr);
  EXPECT_EQ(Find(p, MdElement::head_b), nullptr);
  ASSERT_NE(Find(p, MdElement::head_a), nullptr);
  EXPECT_EQ(p.a_x, 14 + 170 + 8);
  EXPECT_EQ(p.b_x, -1);
  // One pixel less goes straight to level 2: level 1 only moves the segment and the check box, and
  // compare off has neither.
  EXPECT_EQ(PlanMetadata(Input(297 + 28, false, 0)).fold, 2);
}

TEST(MetadataPlan, FoldsStepByStepAsThePanelNarrows) {
  struct Case {
    float width;
    int fold;
    bool overflows;
  } cases[] = {
      {900, 0, false},  // search, segment and check box on one row
      {500, 1, false},  // segment and check box under the search field
      {400, 2, false},  // a narrow key column
      {280, 3, false},  // values under their keys
      {200, 4, false},  // segment and check box on rows of their own
      {140, 4, true},   // narrower than the search field: nothing fits
  };
  for (const Case& c : cases) {
    const MetadataPlan p = PlanMetadata(Input(c.width, true, 2));
    EXPECT_EQ(p.fold, c.fold) << c.width;
    EXPECT_EQ(p.overflows, c.overflows) << c.width;
    EXPECT_EQ(p.stacked, c.fold >= 3) << c.width;
    EXPECT_EQ(p.columns, 2);
  }
  const MetadataPlan wide = PlanMetadata(Input(900, true, 2));
  EXPECT_EQ(Find(wide, MdElement::segment)->y, Find(wide, MdElement::search)->y);
  EXPECT_EQ(Find(wide, MdElement::diff_only)->y, 12);
  EXPECT_NE(Find(wide, MdElement::head_b), nullptr);
  const MetadataPlan l4 = PlanMetadata(Input(200, true, 2));
  EXPECT_GT(Find(l4, MdElement::diff_only)->y, Find(l4, MdElement::segment)->y);
}

TEST(MetadataPlan, StackedTitlesWrapAndRowsStartLower) {
  MetadataPlanInput in = Input(300, true, 2);
  in.a_title_w = 120;
  in.b_title_w = 120;
  bool fits = true;
  // Level 3 is asked for directly, so the test does not depend on the width at which the panel
  // would choose it.
  const MetadataPlan p = PlanMetadataAt(in, 3, fits);
  const MdPlaced* a = Find(p, MdElement::head_a);
  const MdPlaced* b = Find(p, MdElement::head_b);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->y, p.head_top);
  EXPECT_EQ(b->y, p.head_top + 20);
  EXPECT_EQ(b->x, 14);
  EXPECT_EQ(p.rows_top, p.head_top + 40);
  EXPECT_EQ(p.head_h, 40);
}

TEST(MetadataPlan, ModeBPutsOneColumnWhereAWouldBe) {
  const MetadataPlan p = PlanMetadata(Input(900, true, 1));
  EXPECT_EQ(p.columns, 1);
  EXPECT_EQ(p.a_x, -1);
  EXPECT_EQ(p.b_x, 14 + 170 + 8);
  EXPECT_EQ(Find(p, MdElement::head_a), nullptr);
  EXPECT_NE(Find(p, MdElement::head_b), nullptr);
  EXPECT_EQ(Find(p, MdElement::diff_only), nullptr);
}

TEST(MetadataPlan, RowsHeightNeverNegativeAndScaleRounds) {
  MetadataPlanInput in = Input(900, false, 0);
  in.height = 30;
  const MetadataPlan p = PlanMetadata(in);
  EXPECT_EQ(p.rows_h, 0);
  in.scale = 1.5f;
  in.height = 600;
  const MetadataPlan q = PlanMetadata(in);
  // 26 * 1.5 = 39. A scale of 0 counts as 1, which gives 26 again below.
  EXPECT_EQ(q.line_h, 39);
  EXPECT_EQ(q.group_h, 42);
  EXPECT_EQ(q.matrix_h, 27);
  in.scale = 0;
  EXPECT_EQ(PlanMetadata(in).line_h, 26);
}

}  // namespace
