// The curves editor: master, R, G and B tone curves of the edited track on
// the ACEScct axis, with channel tabs, a graph where a click adds a point, a
// drag moves it and a right click removes it, the point fields, Reset and a
// hint line. A pure view and a controller that writes back to the target.
#pragma once

#include "ui/shell/theme_palette.h"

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
  const float* histogram_fallback = nullptr;  // drawn when the shown channel has none
  int32_t histogram_bins = 0;                 // drawn only above 1
  const float* histograms[4] = {nullptr, nullptr, nullptr, nullptr};  // master, R, G, B
  bool editable = true;
};

// What reaches the curves, measured on the decoded frame: ACEScct levels
// after the stages before the curves, 128 bins, master and per channel.
struct CurvesHistogram {
  int32_t bins = 0;  // 0: nothing measured
  std::vector<float> lists[4];
  int32_t samples = 0;
};
extern CurvesHistogram g_curves_histogram;
extern double g_curves_histogram_time;
// The frame number g_curves_histogram was measured on, -1 when none.
extern std::int32_t g_curves_histogram_frame;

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
// The role a curve is drawn in: 0 the master curve, 1 to 3 red, green, blue.
ThemeRole CurveLineRole(int channel);

class ColorTwin;
struct FrameData;
// Measures a frame through stages 0 to 6 of `grade`; an OCIO view's twin,
// when it has an input transform, takes the place of the input space as on
// screen. A frame without plain pixels gives an empty histogram.
CurvesHistogram MeasureCurvesHistogramOf(const FrameData* frame, const GradingParams& grade, const ColorTwin* twin);
// Once per frame: refreshes g_curves_histogram at most every 0.2 s while an
// editor was drawn in this or the previous frame.
void MeasureCurvesHistogram(const FrameData* frame);

CurvesViewOutput DrawCurvesEditor(CurveSet& set, CurvesViewState& state, const CurvesViewModel& model);
// The colour panel's Curves stage: the edited track's curves.
void DrawCurvesEditorOnTarget(CurvesViewState& state, float width, float height);

extern CurvesViewOutput g_curves_last;
extern int32_t g_curves_last_frame;
extern int32_t g_curves_focus_frame;
