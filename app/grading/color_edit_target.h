// Which track the grading tools edit (A, B or both), the colour panel's
// notice line, and the operations that change the live grades of gdata
// through that choice (the grade clipboard is in render/grade_state).
#pragma once

#include <string>
#include <vector>

#include "color/grading_params.h"

struct ColorPanelState {
  bool both = false;
  bool before_after = false;
  int picker = -1;  // -1 none, 0 black, 1 grey, 2 white
};

extern ColorPanelState g_color_panel;
extern std::string g_color_panel_notice;

// 0 A, 1 B, 2 A+B, from g_color_panel.both and g_edit_target.
int ColorEditTargetNow();
// Falls back to A when the target includes B and B holds no clip; returns
// the target as it was before the fall-back (the value this frame keeps).
int ResolveColorEditTarget(bool track_b_has_clip);

// What an input-space edit asks of the row and of track B's remembered name.
struct ColorEditMarks {
  bool row_chosen_clear_name = false;  // track A's row: chosen by the user, name forgotten
  bool track_b_chosen = false;         // track B: name forgotten, chosen by the user
  bool changed_a = false;
  bool changed_b = false;
};

// The edits written into the grades of the target (0 A, 1 B, 2 A+B).
ColorEditMarks ApplyColorEditsToGrades(int target, const std::vector<ColorEdit>& edits, GradingParams& a,
                                       GradingParams& b);
// The copied grade onto the target's grades; each keeps its channel view and
// its input and display spaces.
void PasteGradeOnGrades(int target, const GradingParams& copied, GradingParams& a, GradingParams& b);
// Stage s switched on the target's grades: with A+B track B follows track A.
void ToggleStageOnGrades(int target, int stage, GradingParams& a, GradingParams& b);
// The grade a copy takes: B's for target B, else A's.
const GradingParams& GradeToCopy(int target, const GradingParams& a, const GradingParams& b);

// The same on gdata, with the row and track B marks carried out.
void ApplyColorEditsToTarget(const std::vector<ColorEdit>& edits);
void PasteGradeOnTarget();
