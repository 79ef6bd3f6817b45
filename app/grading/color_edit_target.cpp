/*
 * Routes grading edits to track A's grade, track B's or both, by a target of 0, 1 or 2. The
 * functions ending in OnGrades change only the grades handed to them. ApplyColorEditsToTarget and
 * PasteGradeOnTarget read the target from the panel state, pass in the live grades of gdata and
 * then update the flags that go with them.
 */
#include "app/grading/color_edit_target.h"

#include <cmath>

#include "render/grade_drag.h"
#include "render/grade_state.h"
#include "color/input_space_detect.h"
#include "playlist/playlist_manager.h"
#include "render/grading_shader.h"

ColorPanelState g_color_panel;
std::string g_color_panel_notice;

int ColorEditTargetNow() {
  // The A+B flag wins over g_edit_target, whatever that holds.
  if (g_color_panel.both) return 2;
  return g_edit_target == 1 ? 1 : 0;
}

int ResolveColorEditTarget(bool track_b_has_clip) {
  const int target = ColorEditTargetNow();
  if (target != 0 && !track_b_has_clip) {
    g_color_panel.both = false;
    g_edit_target = 0;
  }
  return target;
}

namespace {

void WriteEdit(GradingParams& g, const ColorEdit& e) {
  const float v = ColorFieldClamp(e.field, e.value);
  // Rounding comes after the clamp and only for integer fields: an in-range 2.6 is stored as 3
  // there and as 2.6 elsewhere.
  ColorFieldSet(g, e.field, ColorFieldInfoOf(e.field).integer ? std::round(v) : v);
}

bool HasA(int target) { return target != 1; }
bool HasB(int target) { return target == 1 || target == 2; }

}  // namespace

ColorEditMarks ApplyColorEditsToGrades(int target, const std::vector<ColorEdit>& edits, GradingParams& a,
                                       GradingParams& b) {
  ColorEditMarks m;
  // Edits are applied in list order, so the last one for a field wins.
  for (const ColorEdit& e : edits) {
    if (HasA(target)) {
      WriteEdit(a, e);
      m.changed_a = true;
    }
    if (HasB(target)) {
      WriteEdit(b, e);
      m.changed_b = true;
    }
    if (e.field != ColorField::InputSpace) continue;
    // Track B's space is its own: choosing it never marks track A's row.
    if (HasA(target)) m.row_chosen_clear_name = true;
    if (HasB(target)) m.track_b_chosen = true;
  }
  return m;
}

void PasteGradeOnGrades(int target, const GradingParams& copied, GradingParams& a, GradingParams& b) {
  auto paste = [&copied](GradingParams& g) {
    // The result is built in a copy because the target's own mask and spaces must be read before
    // the target is overwritten.
    GradingParams n = copied;
    n.mask = g.mask;
    n.input_space = g.input_space;
    n.display_space = g.display_space;
    g = n;
  };
  if (HasA(target)) paste(a);
  if (HasB(target)) paste(b);
}

void ToggleStageOnGrades(int target, int stage, GradingParams& a, GradingParams& b) {
  // Keeps the shift below in range; another stage number changes nothing.
  if (stage < 0 || stage > 9) return;
  const uint32_t bit = 1u << stage;
  if (target == 2) {
    // Read before the loop, which changes A's bits. With A off and B on, both end up on, where
    // flipping each would keep them apart.
    const bool a_off = (a.stages_off & bit) != 0;
    for (GradingParams* g : {&a, &b}) g->stages_off = a_off ? (g->stages_off & ~bit) : (g->stages_off | bit);
  } else {
    GradingParams& g = target == 1 ? b : a;
    g.stages_off ^= bit;
  }
}

const GradingParams& GradeToCopy(int target, const GradingParams& a, const GradingParams& b) {
  return target == 1 ? b : a;
}

void ApplyColorEditsToTarget(const std::vector<ColorEdit>& edits) {
  if (edits.empty()) return;
  const ColorEditMarks m = ApplyColorEditsToGrades(ColorEditTargetNow(), edits, gdata.grade_a, gdata.grade_b);
  // Raised only when track A's grade was written; an edit of B alone leaves it as it was.
  if (m.changed_a) g_grading_set_externally.exchange(true);
  const int32_t row = g_current_playlist_idx.load();
  if (m.row_chosen_clear_name && row >= 0 && static_cast<size_t>(row) < g_playlist.size())
    g_playlist.MarkColorSpaceChosenByUser(static_cast<size_t>(row), true);
  if (m.track_b_chosen) {
    g_track_b_space_name = ColorSpaceNames::ColorSpaceNameTag{};
    g_track_b_space_user_set = true;
  }
}

void PasteGradeOnTarget() {
  if (!g_cs_has_copied_grading) return;
  const int target = ColorEditTargetNow();
  PasteGradeOnGrades(target, g_cs_copied_grading, gdata.grade_a, gdata.grade_b);
  if (target != 1) g_grading_set_externally.exchange(true);
}
