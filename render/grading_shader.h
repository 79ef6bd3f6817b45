// The viewer grading program: its texts, its build (with one retry without the
// CDL), the draw data it reads and the uniforms set on every draw.
#pragma once

#include "color/cdl.h"
#include "color/grading_params.h"
#include "render/gl_ext.h"
#include "render/ocio_gpu_program.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

extern const char* const kGradingVertexText;
extern const char* const kGradingFragmentText;
extern const char* const kCurveGlsl;
extern const char* const kHueRangeGlsl;

extern const char* const kMatrixMarker;
extern const char* const kCurveMarker;
extern const char* const kHueRangeMarker;

// A built OCIO viewer program: drawn instead of the built-in one when ready.
using OcioViewerProgram = OcioGpuProgram;

struct GradingData {
  GradingParams grade_a;
  GradingParams grade_b;
  GLuint program = 0;
  std::shared_ptr<OcioViewerProgram> ocio_program;
  bool cdl_a_on = false;
  bool cdl_b_on = false;
  CdlLogic::Cdl cdl_a;
  CdlLogic::Cdl cdl_b;
  bool lut3d_on = false;
  GLuint lut3d_texture = 0;
  // The view LUT's domain (".cube" DOMAIN_MIN/DOMAIN_MAX), applied before sampling.
  float lut3d_domain_min[3] = {0, 0, 0};
  float lut3d_domain_max[3] = {1, 1, 1};
  GLuint texture_b = 0;
  int32_t ab_mode = 0;
  float ab_swipe = 2.0f;
  float ab_angle = 0.0f;
  bool flip_h = false;
  bool flip_v = false;
  int32_t rotation = 0;
};

extern GradingData gdata;

// Compare-view switches owned by the compare and viewer subsystems; the draw
// reads them as they stand.
struct ViewerCompareState {
  bool show_clipping = false;
  int ab_view = 1;  // 0 A alone, 1 wipe, 2 B alone
  bool ab_difference = false;
  bool ab_true_difference = false;
  float ab_difference_gain = 1.0f;
};
extern ViewerCompareState g_viewer_compare;

extern std::string g_grading_vs_text;
extern std::string g_grading_fs_text;
extern bool g_viewer_cdl_in_shader;
extern GLuint g_viewer_program_bound;

using ShaderLogFn = std::function<void(const std::string&)>;

// The main fragment text with both stage texts spliced in at their markers.
std::string SplicedGradingFragmentText();
GLuint CompileGradingShader();

// The start-up's share of the viewer program: the kept texts only, so that the
// first picture is drawn by the reduced build its settings need (compiled on
// first use) and the full program, which only a refused reduced build draws
// with, is compiled once that picture is on screen. UI thread only.
void PrepareGradingShaderTexts();
// True from PrepareGradingShaderTexts until BuildPendingViewerProgram.
bool ViewerProgramPending();
// Builds the full program into gdata's `program` when it is still pending
// (logging a refusal as the start-up does); returns gdata's program.
GLuint BuildPendingViewerProgram();
GLuint BuildViewerProgram(const std::string& vertex_text, const std::string& fragment_text, bool with_cdl,
                          const ShaderLogFn& log);

namespace ViewerShaderLogic {
std::string WithoutCdl(const std::string& text);
}

void SetViewportGradeUniforms(GLuint program, const GradingParams& a, const GradingParams& b);
void SetViewportCurves(GLuint program, const GradingParams& a, const GradingParams& b);
void SetViewportCdlUniforms(GLuint program, const CdlLogic::Cdl* a, const CdlLogic::Cdl* b);
GLuint GetDummyLUT3D();

// The Before/After copy: each grade neutral but its channel view, spaces and
// the input/display stage switches.
GradingData* GradeShownThisDraw(const GradingData* data);

// Binds the program of `data` (the OCIO one when ready) and sets every uniform
// and texture unit for one draw of the picture. The display rectangle is the
// projection's (L, T, width, height). Returns the program bound, 0 for none.
// The interface's draw callback wraps this with its own projection.
GLuint BindViewerProgramForDraw(GradingData* data, float display_x, float display_y, float display_w,
                                float display_h, bool before_after);
