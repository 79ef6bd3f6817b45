// The curves editor: master, R, G and B tone curves of the edited track on
// the ACEScct axis, with channel tabs, a graph where a click adds a point, a
// drag moves it and a right click removes it, the point fields, Reset and a
// hint line. A pure view and a controller that writes back to the target.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "color/grading_params.h"
#include "ui/shell/session_ui_rect.h"

struct CurvesViewState {
  int32_t channel = 0;
  int32_t selected_point = -1;
  int32_t dragged_point = -1;
  bool focused = false;
  std::string hint;  // a refusal shown in place of the usual hint
};

struct CurvesViewModel {
  float scale = 1.0f;
  float width = 394.0f;
  float height = 260.0f;
  bool editable = true;
};

struct CurvesViewOutput {
  bool changed = false;
  bool reset_clicked = false;
  bool focused = false;
  SessionUiRect graph;
  SessionUiRect tabs[4];
  SessionUiRect reset;
  SessionUiRect input_field, output_field;
  std::vector<SessionUiRect> points;
  std::string hint;
};

enum class CurveAdd { Added, OutOfRange, TooClose, Full };

constexpr const char* kCurvesHint = "Click: add a point · Right-click or Delete: remove it";
constexpr const char* kCurvesFullHint = "This curve holds 16 points, the most it can: remove one to add another";

// Inserts (x, y) in x order; `index` receives its slot when added.
CurveAdd CurveAddPoint(ToneCurve& curve, float x, float y, int* index);
// Removes an interior point; the end points stay.
bool CurveRemovePoint(ToneCurve& curve, int index);
// The nearest point within the ellipse of radii rx, ry around (x, y), or -1.
int CurveNearestPoint(const ToneCurve& curve, float x, float y, float rx, float ry);
std::string CurvesAxisText(float acescct);

CurvesViewOutput DrawCurvesEditor(CurveSet& set, CurvesViewState& state, const CurvesViewModel& model);
// The colour panel's Curves stage: the edited track's curves.
void DrawCurvesEditorOnTarget(CurvesViewState& state, float width, float height);

extern CurvesViewOutput g_curves_last;
extern int32_t g_curves_last_frame;
extern int32_t g_curves_focus_frame;
