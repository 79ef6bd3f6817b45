/*
 * Hooks the viewer grading program into ImGui's rendering of the picture quad and keeps the state
 * that draw reads. The view state has to be copied into gdata before the draw data is rendered,
 * because the callback reads gdata only when ImGui reaches its command. The callback settles the
 * CDL fields first, then takes the projection from the draw data and lets BindViewerProgramForDraw
 * do the binding. ViewerStateBytes flattens the same state, so that two turns can be compared byte
 * for byte.
 */
#include "render/grading_callback.h"

#include "app/core/log.h"
#include "render/cdl_live.h"
#include "render/viewer_program_key.h"

#include <imgui.h>

#include <cstdio>

std::function<bool()> g_grading_before_after;
std::function<void()> g_grading_cdl_refresh;

namespace {
bool g_first_call = true;
GLint g_interface_program = 0;
}  // namespace

void CustomGradingCallback(const ImDrawList*, const ImDrawCmd* cmd) {
  if (!cmd) return;
  GradingData* data = static_cast<GradingData*>(cmd->UserCallbackData);
  if (!data) return;
  // Only the live state has its CDL fields decided here; another GradingData is drawn with the
  // fields it came with.
  if (data == &gdata) {
    if (g_grading_cdl_refresh)
      g_grading_cdl_refresh();
    else
      CdlRefreshLive();
  }
  // Read before the viewer program is bound below, or the log would compare that program with
  // itself.
  if (g_first_call && glGetIntegerv_ext) glGetIntegerv_ext(GL_CURRENT_PROGRAM, &g_interface_program);
  const ImDrawData* dd = ImGui::GetDrawData();
  // The 1 by 1 size keeps the projection's divisions finite when there is no draw data.
  float L = 0, T = 0, W = 1, H = 1;
  if (dd) {
    L = dd->DisplayPos.x;
    T = dd->DisplayPos.y;
    W = dd->DisplaySize.x;
    H = dd->DisplaySize.y;
  }
  const bool before_after = g_grading_before_after && g_grading_before_after();
  GLuint p = BindViewerProgramForDraw(data, L, T, W, H, before_after);
  if (g_first_call) {
    g_first_call = false;
    auto loc = [](GLuint prog, const char* name) {
      return (prog && glGetAttribLocation_ext) ? glGetAttribLocation_ext(prog, name) : -1;
    };
    GLuint ui = static_cast<GLuint>(g_interface_program);
    char line[160];
    std::snprintf(line, sizeof line,
                  "[Shader] viewer program attribs pos=%d uv=%d col=%d; ImGui's pos=%d uv=%d col=%d",
                  loc(p, "Position"), loc(p, "UV"), loc(p, "Color"), loc(ui, "Position"), loc(ui, "UV"),
                  loc(ui, "Color"));
    LogMsg(line);
  }
}

void SyncViewportGradeState(const ViewerViewState& v) {
  gdata.ab_mode = v.ab_mode ? 1 : 0;
  gdata.texture_b = (v.track_b_shown && v.track_b_texture) ? v.track_b_texture : GetBlackTexture();
  // The shader shows B where the wipe position, 0 to 1 across the picture, exceeds this value: 2
  // leaves A everywhere, -1 gives B everywhere.
  gdata.ab_swipe = v.ab_view == 0 ? 2.0f : v.ab_view == 2 ? -1.0f : v.ab_swipe;
  gdata.ab_angle = v.ab_angle;
  gdata.flip_h = v.flip_h;
  gdata.flip_v = v.flip_v;
  gdata.rotation = v.rotation;
  gdata.grade_a.mask = v.channel_a;
  gdata.grade_b.mask = v.channel_b;
  g_viewer_compare.ab_view = v.ab_view;
}

namespace {

template <class T>
void Put(std::vector<std::uint8_t>& out, const T& v) {
  // Raw bytes include padding, whose content is not fixed, so a struct with gaps must be put field
  // by field.
  const auto* p = reinterpret_cast<const std::uint8_t*>(&v);
  out.insert(out.end(), p, p + sizeof(T));
}

}  // namespace

void ViewerStateBytes(std::vector<std::uint8_t>& out) {
  out.clear();
  const GradingData& g = gdata;
  // GradingParams has no gaps, so its bytes are its values.
  Put(out, g.grade_a);
  Put(out, g.grade_b);
  Put(out, g.program);
  const OcioViewerProgram* ocio = g.ocio_program.get();
  // The pointer alone would miss a program that becomes ready inside the same object.
  Put(out, ocio);
  Put(out, ocio ? ocio->program : 0u);
  Put(out, ocio ? ocio->ready : false);
  Put(out, g.cdl_a_on);
  Put(out, g.cdl_b_on);
  for (const CdlLogic::Cdl* c : {&g.cdl_a, &g.cdl_b}) {
    Put(out, c->slope);
    Put(out, c->offset);
    Put(out, c->power);
    Put(out, c->saturation);
  }
  Put(out, g.lut3d_on);
  Put(out, g.lut3d_texture);
  Put(out, g.lut3d_domain_min);
  Put(out, g.lut3d_domain_max);
  Put(out, g.texture_b);
  Put(out, g.ab_mode);
  Put(out, g.ab_swipe);
  Put(out, g.ab_angle);
  Put(out, g.flip_h);
  Put(out, g.flip_v);
  Put(out, g.rotation);
  const ViewerCompareState& c = g_viewer_compare;
  Put(out, c.show_clipping);
  Put(out, c.ab_view);
  Put(out, c.ab_difference);
  Put(out, c.ab_true_difference);
  Put(out, c.ab_difference_gain);
  Put(out, g_grading_before_after ? g_grading_before_after() : false);
  Put(out, g_viewer_program_reduced);
}
