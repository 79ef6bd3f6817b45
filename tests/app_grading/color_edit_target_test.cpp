// The colour edit target's rules: which grades an edit, a paste or a stage
// switch reaches, what an input-space edit marks, and the panel's field rule.
#include <gtest/gtest.h>

#include "app/grading/color_edit_target.h"
#include "app/grading/color_panel.h"
#include "app/grading/color_panel_model.h"
#include "render/grade_drag.h"

namespace {

// Target 0 is track A, 1 is track B and 2 is both. The flags say which grade an edit on that
// target may change.
struct TargetCase {
  int target;
  bool a_changes;
  bool b_changes;
};

TEST(ColorEditTarget, EditsReachTheTracksOfTheTarget) {
  for (const TargetCase c : {TargetCase{0, true, false}, TargetCase{1, false, true}, TargetCase{2, true, true}}) {
    GradingParams a, b;
    ApplyColorEditsToGrades(c.target, {{ColorField::Exposure, 1.0f}, {ColorField::Saturation, 0.5f}}, a, b);
    // An untouched grade keeps its defaults, exposure 0 and saturation 1, so the values edited in
    // differ from both.
    EXPECT_EQ(a.exposure, c.a_changes ? 1.0f : 0.0f) << "target " << c.target;
    EXPECT_EQ(a.saturation, c.a_changes ? 0.5f : 1.0f) << "target " << c.target;
    EXPECT_EQ(b.exposure, c.b_changes ? 1.0f : 0.0f) << "target " << c.target;
  }
}

TEST(ColorEditTarget, EditsAreClampedAndWholeFieldsRounded) {
  GradingParams a, b;
  // Each value is limited to its field's range and whole-number fields are rounded to the nearest:
  // 2.6 becomes space 3, and the exposure of 99 stops at the field's maximum.
  ApplyColorEditsToGrades(0, {{ColorField::Exposure, 99.0f}, {ColorField::InputSpace, 2.6f}, {ColorField::Gamma, -3.0f}},
                          a, b);
  EXPECT_EQ(a.exposure, ColorFieldInfoOf(ColorField::Exposure).max);
  EXPECT_EQ(a.input_space, 3);
  EXPECT_EQ(a.gamma, ColorFieldInfoOf(ColorField::Gamma).min);
}

TEST(ColorEditTarget, InputSpaceOfTrackBNeverMarksTrackAsRow) {
  struct Case {
    int target;
    bool row;
    bool b;
  };
  for (const Case c : {Case{0, true, false}, Case{1, false, true}, Case{2, true, true}}) {
    GradingParams a, b;
    // The marks tell the caller whose input space was chosen by hand. The row's mark belongs to
    // track A, so an edit on B alone must leave it down, and target 2 raises both.
    const ColorEditMarks m = ApplyColorEditsToGrades(c.target, {{ColorField::InputSpace, 0.0f}}, a, b);
    EXPECT_EQ(m.row_chosen_clear_name, c.row) << "target " << c.target;
    EXPECT_EQ(m.track_b_chosen, c.b) << "target " << c.target;
  }
  // Other fields mark nothing.
  GradingParams a, b;
  const ColorEditMarks m = ApplyColorEditsToGrades(2, {{ColorField::DisplaySpace, 3.0f}}, a, b);
  EXPECT_FALSE(m.row_chosen_clear_name);
  EXPECT_FALSE(m.track_b_chosen);
}

TEST(ColorEditTarget, PasteKeepsEachTargetsChannelAndSpaces) {
  GradingParams copied;
  copied.exposure = 2.0f;
  copied.mask = 3;
  copied.input_space = 0;
  copied.display_space = 4;
  // A default curve has two points. Three here make it visible below whether the curves were
  // pasted along with the exposure.
  copied.curves.curves[0].count = 3;
  copied.curves.curves[0].points[2] = {0.5f, 0.7f};
  for (int target : {0, 1, 2}) {
    GradingParams a, b;
    a.mask = 1;
    a.input_space = 5;
    a.display_space = 2;
    b.mask = 2;
    b.input_space = 6;
    b.display_space = 7;
    PasteGradeOnGrades(target, copied, a, b);
    // Target 2 satisfies both conditions, so the paste reaches both grades.
    const bool to_a = target != 1, to_b = target != 0;
    EXPECT_EQ(a.exposure, to_a ? 2.0f : 0.0f) << target;
    EXPECT_EQ(b.exposure, to_b ? 2.0f : 0.0f) << target;
    EXPECT_EQ(a.curves.curves[0].count, to_a ? 3 : 2) << target;
    // The mask and the two spaces belong to the track and not to the look, so they keep their
    // values even on a grade that was pasted onto.
    EXPECT_EQ(a.mask, 1);
    EXPECT_EQ(a.input_space, 5);
    EXPECT_EQ(a.display_space, 2);
    EXPECT_EQ(b.mask, 2);
    EXPECT_EQ(b.input_space, 6);
    EXPECT_EQ(b.display_space, 7);
  }
}

TEST(ColorEditTarget, StageSwitchWithBothTracksFollowsTrackA) {
  GradingParams a, b;
  b.stages_off = 1u << 3;  // B's exposure off, A's on
  // A set bit means the stage is off. With both tracks as target, A's state decides and B is given
  // the same result. A is on here, so both go off; flipping each on its own would have switched B
  // on.
  ToggleStageOnGrades(2, 3, a, b);
  EXPECT_EQ(a.stages_off, 1u << 3);
  EXPECT_EQ(b.stages_off, 1u << 3);
  ToggleStageOnGrades(2, 3, a, b);
  EXPECT_EQ(a.stages_off, 0u);
  EXPECT_EQ(b.stages_off, 0u);
  // With B alone as target, A's bits stay as they are.
  ToggleStageOnGrades(1, 4, a, b);
  EXPECT_EQ(a.stages_off, 0u);
  EXPECT_EQ(b.stages_off, 1u << 4);
  ToggleStageOnGrades(0, 10, a, b);  // no such stage
  ToggleStageOnGrades(0, -1, a, b);
  EXPECT_EQ(a.stages_off, 0u);
}

TEST(ColorEditTarget, CopyTakesTrackAUnlessTheTargetIsBAlone) {
  GradingParams a, b;
  a.exposure = 1;
  b.exposure = 2;
  EXPECT_EQ(GradeToCopy(0, a, b).exposure, 1);
  EXPECT_EQ(GradeToCopy(1, a, b).exposure, 2);
  // With both tracks as target only one grade can be copied, and it is A's.
  EXPECT_EQ(GradeToCopy(2, a, b).exposure, 1);
}

TEST(ColorEditTarget, TargetWithBFallsBackToAWhenBIsEmpty) {
  g_color_panel.both = true;
  g_edit_target = 0;
  // The argument says whether track B holds something to edit. The call returns the target for the
  // current frame and only then falls back for later frames, so one frame never changes its target
  // halfway.
  EXPECT_EQ(ResolveColorEditTarget(true), 2);
  EXPECT_EQ(ColorEditTargetNow(), 2);
  // The frame keeps its old value; the next one edits A.
  EXPECT_EQ(ResolveColorEditTarget(false), 2);
  EXPECT_EQ(ColorEditTargetNow(), 0);
  g_edit_target = 1;
  // The same fallback applies to B alone: this frame still answers 1, while the stored target is
  // already 0 and the flag for both tracks is down.
  EXPECT_EQ(ResolveColorEditTarget(false), 1);
  EXPECT_EQ(g_edit_target, 0);
  EXPECT_FALSE(g_color_panel.both);
}

TEST(ColorEditTarget, PickersSayWhyTheyCannotPick) {
  EXPECT_EQ(ColorPickWhy(false, false, 0, true), "Load a clip first: a picker reads the pixel you click");
  // Only a target on track B needs a clip there. The last case has the same clips with target 0
  // and gives an empty text, which means that picking is possible.
  EXPECT_EQ(ColorPickWhy(true, false, 1, false), "Load a clip on track B first");
  EXPECT_EQ(ColorPickWhy(true, true, 1, false), "");
  EXPECT_EQ(ColorPickWhy(true, false, 0, false), "");
}

TEST(ColorPanelField, AnEqualValueMakesNoEditAndChangesAreClamped) {
  ColorPanelOutput out;
  // The new value is compared with the one in out.params, which starts at 0, so nothing is
  // recorded.
  EditFieldOn(out, ColorField::Exposure, 0.0f);
  EXPECT_TRUE(out.edits.empty());
  EditFieldOn(out, ColorField::Exposure, 50.0f);
  EditFieldOn(out, ColorField::DisplaySpace, 2.4f);
  ASSERT_EQ(out.edits.size(), 2u);
  EXPECT_EQ(out.edits[0].value, 20.0f);
  // The limited value goes into the params as well as into the edit list, so later calls compare
  // with what the panel now holds.
  EXPECT_EQ(out.params.exposure, 20.0f);
  EXPECT_EQ(out.edits[1].value, 2.0f);
  EXPECT_EQ(out.params.display_space, 2);
  EditFieldOn(out, ColorField::DisplaySpace, 2.2f);  // rounds to what it holds
  EXPECT_EQ(out.edits.size(), 2u);
}

TEST(ColorPanelField, LevelsHandlesStopShortOfEachOther) {
  using namespace ColorPanelDetail;
  // The handles keep a gap of 0.001, so black stops at 0.6 - 0.001 = 0.599 and white at 0.4 +
  // 0.001 = 0.401.
  EXPECT_FLOAT_EQ(LevelsBlackFromDrag(0.9f, 0.6f), 0.599f);
  EXPECT_FLOAT_EQ(LevelsBlackFromDrag(-0.5f, 0.6f), 0.0f);
  EXPECT_FLOAT_EQ(LevelsWhiteFromDrag(0.1f, 0.4f), 0.401f);
  EXPECT_FLOAT_EQ(LevelsWhiteFromDrag(1.5f, 0.4f), 1.0f);
  // The grey handle: the middle of the span is gamma 1, a quarter is 2.
  EXPECT_NEAR(LevelsGammaFromDrag(0.5f, 0.0f, 1.0f), 1.0f, 1e-5);
  // The handle lies at (0.35 - 0.2) / 0.6 = 0.25 of the span, and the gamma is log(0.25) /
  // log(0.5) = 2.
  EXPECT_NEAR(LevelsGammaFromDrag(0.35f, 0.2f, 0.8f), 2.0f, 1e-4);
  // A span of 0.00005 is too narrow to place a handle in. A negative result tells the caller that
  // there is no gamma to use.
  EXPECT_LT(LevelsGammaFromDrag(0.5f, 0.5f, 0.50005f), 0.0f);
  // The inverse of the drag: 0.2 + 0.6 * 0.5^2 = 0.35.
  EXPECT_NEAR(LevelsGreyPosition(0.2f, 0.8f, 2.0f), 0.35f, 1e-5);
  EXPECT_NEAR(LevelsGreyPosition(0.0f, 1.0f, 1.0f), 0.5f, 1e-6);
}

TEST(ColorPanelField, TipTextsFallBackToTheBuiltInOnes) {
  ColorPanelModel m;
  EXPECT_EQ(ColorPanelDetail::TipText(m, int(ColorTip::ResetAll)), "Reset All Grading");
  m.tip_texts[int(ColorTip::ResetAll)] = "Reset All Grading [Ctrl+R]";
  EXPECT_EQ(ColorPanelDetail::TipText(m, int(ColorTip::ResetAll)), "Reset All Grading [Ctrl+R]");
  // An index with no tip gives an empty text.
  EXPECT_EQ(ColorPanelDetail::TipText(m, 21), "");
  EXPECT_EQ(ColorPanelDetail::Join({"a", "b", "c"}, ", "), "a, b, c");
  EXPECT_EQ(ColorPanelDetail::Join({}, ", "), "");
}

}  // namespace

namespace {

// Each group has one bit, from the lowest: balance, tone, color, curves_gamma. The mask 0b1010 is
// therefore stored as tone and curves_gamma. Keeping keys instead of the number means the stored
// form does not depend on the bit order.
TEST(ColorPanelPrefs, FoldedGroupsByKeyBothWays) {
  using nlohmann::json;
  struct Case {
    uint32_t mask;
    json folded;
  } cases[] = {
      {0u, json::array()},
      {1u, json::array({"balance"})},
      {0b1010u, json::array({"tone", "curves_gamma"})},
      {0b1111u, json::array({"balance", "tone", "color", "curves_gamma"})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ColorPanelPrefsJson(c.mask), json({{"folded", c.folded}})) << c.mask;
    EXPECT_EQ(ColorPanelFoldedFrom(json{{"folded", c.folded}}), c.mask) << c.folded.dump();
  }
  // Unknown keys, other types and a missing block fold nothing.
  EXPECT_EQ(ColorPanelFoldedFrom(json{{"folded", {"tone", "nope", 3}}}), 0b10u);
  EXPECT_EQ(ColorPanelFoldedFrom(json{{"folded", "tone"}}), 0u);
  EXPECT_EQ(ColorPanelFoldedFrom(json::array()), 0u);
  EXPECT_EQ(ColorPanelFoldedFrom(json()), 0u);
}

}  // namespace
