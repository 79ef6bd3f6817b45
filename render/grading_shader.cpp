/*
 * Builds the viewer's GLSL program and feeds it for each draw of the picture. The fragment text is
 * spliced from several parts, compiled with the CDL and, if the driver refuses it, compiled once
 * more without. Start-up may only keep the texts and leave the full build pending;
 * BindViewerProgramForDraw then draws with an OCIO or reduced program and forces the full build
 * when neither is there. The setters write to the program in use, so they run after glUseProgram,
 * and all of this needs a current GL context. The texture units are shared out by hand: 0 picture,
 * 1 track B, 2 view LUT, 3 curves.
 */
#include "render/grading_shader.h"

#include "color/builtin_matrices.h"

#include "app/core/log.h"
#include "color/hue_ranges.h"
#include "render/viewer_program_key.h"
#include "render/viewport_curves.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

// Each marker must match its line in kGradingFragmentText character for character, since the
// splice looks for the exact string.
const char* const kMatrixMarker = "// [built-in matrices: BuiltinMatrices::GlslConstants]";
const char* const kCurveMarker = "// [curves stage: kCurveGlsl, CurveMath]";
const char* const kHueRangeMarker = "// [hue ranges stage: kHueRangeGlsl, HueRangeMath]";

GradingData gdata;
ViewerCompareState g_viewer_compare;
std::string g_grading_vs_text;
std::string g_grading_fs_text;
bool g_viewer_cdl_in_shader = false;
GLuint g_viewer_program_bound = 0;

// Each marker is searched for in the text as already changed, because an earlier replacement moves
// the later ones. A marker that is not found is passed over without a message; as it is a GLSL
// comment, the gap shows up only when the compiler meets a call such as ApplyCurves with no
// definition.
std::string SplicedGradingFragmentText() {
  std::string text = kGradingFragmentText;
  size_t at = text.find(kMatrixMarker);
  if (at != std::string::npos) text.replace(at, std::strlen(kMatrixMarker), BuiltinMatrices::GlslConstants());
  at = text.find(kCurveMarker);
  if (at != std::string::npos) text.replace(at, std::strlen(kCurveMarker), kCurveGlsl);
  at = text.find(kHueRangeMarker);
  if (at != std::string::npos) text.replace(at, std::strlen(kHueRangeMarker), kHueRangeGlsl);
  return text;
}

namespace ViewerShaderLogic {
// The define goes on the line after #version, because GLSL allows no other directive before that
// one. It removes the CDL uniforms, ApplyCdl and its calls together. A text with no complete
// #version line gives an empty string, which CompileGradingShader takes as nothing to retry.
std::string WithoutCdl(const std::string& text) {
  size_t v = text.find("#version");
  if (v == std::string::npos) return {};
  size_t eol = text.find('\n', v);
  if (eol == std::string::npos) return {};
  std::string out = text;
  out.insert(eol + 1, "        #define VR_NO_CDL\n");
  return out;
}
}  // namespace ViewerShaderLogic

namespace {

// Falls back when the entry point is not loaded or the driver returns null or an empty text, so a
// report can be written in each case.
std::string GlText(GLenum e, const char* fallback) {
  if (!glGetString_ptr) return fallback;
  const GLubyte* s = glGetString_ptr(e);
  if (!s || !*s) return fallback;
  return reinterpret_cast<const char*>(s);
}

void Report(const ShaderLogFn& log, const char* what, bool with_cdl, const std::string& info) {
  if (!log) return;
  log(std::string("[Shader Error] ") + what + " (viewer, " + (with_cdl ? "with" : "without") + " the CDL) on " +
      GlText(GL_RENDERER, "unknown GPU") + " (" + GlText(GL_VENDOR, "unknown vendor") + "):\n" +
      (info.empty() ? "(the driver gave no log)" : info));
}

using DeleteShaderFn = void (*)(GLuint);

void DeleteShader(GLuint s) {
  // The lookup happens once, on the first call, and GLFW needs a current context for it.
  static auto fn = reinterpret_cast<DeleteShaderFn>(glfwGetProcAddress("glDeleteShader"));
  if (fn && s) fn(s);
}

void DeleteProgram(GLuint p) {
  static auto fn = reinterpret_cast<DeleteShaderFn>(glfwGetProcAddress("glDeleteProgram"));
  if (fn && p) fn(p);
}

// Returns a shader the caller must delete, or 0 with the driver's message in info; a refused
// shader is already deleted here.
GLuint CompileStage(GLenum kind, const std::string& text, std::string& info) {
  GLuint s = glCreateShader_ext(kind);
  const char* src = text.c_str();
  glShaderSource_ext(s, 1, &src, nullptr);
  glCompileShader_ext(s);
  GLint ok = 0;
  glGetShaderiv_ext(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char buf[4096] = {};
    GLsizei n = 0;
    glGetShaderInfoLog_ext(s, sizeof buf, &n, buf);
    // The count GL gives leaves out the terminator, so it is the exact text length; a longer log
    // is cut to the buffer.
    info.assign(buf, static_cast<size_t>(std::max(0, n)));
    DeleteShader(s);
    return 0;
  }
  return s;
}

}  // namespace

// Compiles both stages and links them; the caller owns the program returned, and 0 means failure
// with the stages already released. with_cdl only words the report and does not change the text,
// so it has to agree with the text passed in.
GLuint BuildViewerProgram(const std::string& vs_text, const std::string& fs_text, bool with_cdl,
                          const ShaderLogFn& log) {
  std::string info;
  GLuint vs = CompileStage(GL_VERTEX_SHADER, vs_text, info);
  if (!vs) {
    Report(log, "Vertex shader compilation failed", with_cdl, info);
    return 0;
  }
  GLuint fs = CompileStage(GL_FRAGMENT_SHADER, fs_text, info);
  if (!fs) {
    Report(log, "Fragment shader compilation failed", with_cdl, info);
    DeleteShader(vs);
    return 0;
  }
  GLuint prog = glCreateProgram_ext();
  glAttachShader_ext(prog, vs);
  glAttachShader_ext(prog, fs);
  // Attribute locations take effect at link time, so they are set before it. The numbers 0, 1 and
  // 2 are the ones BindViewerProgramForDraw uses for its vertex layout.
  glBindAttribLocation_ext(prog, 0, "Position");
  glBindAttribLocation_ext(prog, 1, "UV");
  glBindAttribLocation_ext(prog, 2, "Color");
  glLinkProgram_ext(prog);
  GLint ok = 0;
  glGetProgramiv_ext(prog, GL_LINK_STATUS, &ok);
  if (!ok) {
    char buf[4096] = {};
    GLsizei n = 0;
    glGetProgramInfoLog_ext(prog, sizeof buf, &n, buf);
    Report(log, "Program linking failed", with_cdl, std::string(buf, static_cast<size_t>(std::max(0, n))));
    DeleteProgram(prog);
    DeleteShader(vs);
    DeleteShader(fs);
    return 0;
  }
  // GL keeps a deleted shader alive while it is attached, so the linked program is unaffected and
  // the stages go when it goes.
  DeleteShader(vs);
  DeleteShader(fs);
  return prog;
}

// Tries the full text, then the text without the CDL, and keeps the fragment text that built. If
// both are refused, the full text is kept, the CDL flag is false and 0 is returned.
GLuint CompileGradingShader() {
  std::string fs = SplicedGradingFragmentText();
  ShaderLogFn log = [](const std::string& line) { LogMsg(line); };
  GLuint prog = BuildViewerProgram(kGradingVertexText, fs, true, log);
  bool first_ok = prog != 0;
  std::string kept = fs;
  if (!prog) {
    std::string no_cdl = ViewerShaderLogic::WithoutCdl(fs);
    if (!no_cdl.empty()) prog = BuildViewerProgram(kGradingVertexText, no_cdl, false, log);
    if (prog) {
      LogMsg("[Shader] viewer program rebuilt without the CDL (driver refused it)");
      kept = no_cdl;
    } else {
      LogMsg("[Shader] viewer program refused twice: the picture is drawn without the grade (plain image)");
    }
  }
  g_grading_vs_text = kGradingVertexText;
  g_grading_fs_text = kept;
  // True only when the first try succeeded, so a program from the retry is recorded as having no
  // CDL.
  g_viewer_cdl_in_shader = first_ok;
  return prog;
}

namespace {
bool g_viewer_program_pending = false;
}  // namespace

void PrepareGradingShaderTexts() {
  g_grading_vs_text = kGradingVertexText;
  g_grading_fs_text = SplicedGradingFragmentText();
  // Reduced builds carry the CDL until the full build says the driver refuses it.
  g_viewer_cdl_in_shader = true;
  g_viewer_program_pending = true;
}

bool ViewerProgramPending() { return g_viewer_program_pending; }

GLuint BuildPendingViewerProgram() {
  if (!g_viewer_program_pending) return gdata.program;
  // Cleared before the compile, so a refused program is not compiled again on every draw; later
  // calls return the stored 0.
  g_viewer_program_pending = false;
  gdata.program = CompileGradingShader();
  if (!gdata.program) LogMsg("[Shader] the viewer program did not build: the picture is drawn ungraded");
  return gdata.program;
}

namespace {

// A uniform the program lacks has location -1, which GL ignores. That lets the same calls serve
// builds whose stages, and so their uniforms, were left out.
void U1i(GLuint p, const char* n, int v) { glUniform1i_ext(glGetUniformLocation_ext(p, n), v); }
void U1f(GLuint p, const char* n, float v) { glUniform1f_ext(glGetUniformLocation_ext(p, n), v); }
void U3f(GLuint p, const char* n, float a, float b, float c) { glUniform3f_ext(glGetUniformLocation_ext(p, n), a, b, c); }

void TrackUniforms(GLuint p, const GradingParams& g, char t) {
  // Joins base and track letter, "Gamma" and 'B' giving "GammaB". The buffer is reused by the next
  // call, so the result must be consumed at once and not stored.
  auto name = [t](const char* base) {
    static thread_local char buf[64];
    std::snprintf(buf, sizeof buf, "%s%c", base, t);
    return buf;
  };
  U1f(p, name("Exposure"), g.exposure);
  U1f(p, name("Gamma"), g.gamma);
  U3f(p, name("RGBMult"), g.rgb[0], g.rgb[1], g.rgb[2]);
  U1f(p, name("Brightness"), g.brightness);
  U1f(p, name("Contrast"), g.contrast);
  U1f(p, name("InBlack"), g.in_black);
  U1f(p, name("InWhite"), g.in_white);
  U1f(p, name("InGamma"), g.in_gamma);
  U1f(p, name("OutBlack"), g.out_black);
  U1f(p, name("OutWhite"), g.out_white);
  U1f(p, name("Hue"), g.hue);
  U1f(p, name("Saturation"), g.saturation);
  U1i(p, name("ChannelMask"), g.mask);
  U1i(p, name("InputSpace"), g.input_space);
  U1i(p, name("DisplaySpace"), g.display_space);
  U1f(p, name("Temp"), g.white_balance_temp);
  U1f(p, name("Tint"), g.white_balance_tint);
  U3f(p, name("Offset"), g.offset[0], g.offset[1], g.offset[2]);
  U1i(p, name("StagesOff"), static_cast<int>(g.stages_off));
}

void HueRangeUniforms(GLuint p, const GradingParams& g, char t) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "HueRangesOn%c", t);
  // Neutral ranges switch the whole stage off in the shader, which saves its hue search for each
  // pixel.
  U1i(p, buf, HueRangesNeutral(g.hue_ranges) ? 0 : 1);
  for (int i = 0; i < 6; ++i) {
    // Array elements are addressed by their full name, for example "HueRangeA[3]"; the count of
    // six matches the array size in kHueRangeGlsl.
    std::snprintf(buf, sizeof buf, "HueRange%c[%d]", t, i);
    const HueRange& r = g.hue_ranges.ranges[i];
    U3f(p, buf, r.hue, r.saturation, r.lightness);
  }
  std::snprintf(buf, sizeof buf, "HueLightness%c", t);
  U1f(p, buf, g.hue_ranges.lightness);
}

}  // namespace

void SetViewportGradeUniforms(GLuint p, const GradingParams& a, const GradingParams& b) {
  TrackUniforms(p, a, 'A');
  TrackUniforms(p, b, 'B');
  HueRangeUniforms(p, a, 'A');
  HueRangeUniforms(p, b, 'B');
}

void SetViewportCurves(GLuint p, const GradingParams& a, const GradingParams& b) {
  ViewportCurves& vc = g_viewport_curves;
  // The tables and the texture are refreshed first, because the uniforms below are read from them.
  vc.Update(a.curves, b.curves);
  U1i(p, "CurveLUT", 3);
  // Size and top come from A's table but the shader applies them to both rows, so both tables have
  // to be laid out alike.
  U1i(p, "CurveLutSize", vc.table_a.size);
  // The shader reads texel i + 1 with i at most width - 2; a width below 2 would make i negative.
  U1i(p, "CurveLutWidth", std::max({vc.table_a.width, vc.table_b.width, 2}));
  U1f(p, "CurveLutTop", vc.table_a.top);
  const CurveLut* tables[2] = {&vc.table_a, &vc.table_b};
  const GradingParams* grades[2] = {&a, &b};
  const char* on_names[2] = {"CurvesOnA", "CurvesOnB"};
  const char* lo_names[2] = {"CurveLoSlopeA", "CurveLoSlopeB"};
  const char* hi_names[2] = {"CurveHiSlopeA", "CurveHiSlopeB"};
  for (int t = 0; t < 2; ++t) {
    const CurveLut& l = *tables[t];
    bool identity = CurveSetIsIdentity(grades[t]->curves);
    // The value is a bit mask, 1 red, 2 green and 4 blue, so 5 curves red and blue only; 0 skips
    // the stage.
    U1i(p, on_names[t], (identity || l.neutral) ? 0 : l.on);
    U3f(p, lo_names[t], l.lo[0], l.lo[1], l.lo[2]);
    U3f(p, hi_names[t], l.hi[0], l.hi[1], l.hi[2]);
  }
  glActiveTexture_ext(GL_TEXTURE3);
  glBindTexture_ext(GL_TEXTURE_2D, vc.texture);
  // Unit 0 is made active again because the interface binds its textures on the active unit and
  // the picture is sampled from 0.
  glActiveTexture_ext(GL_TEXTURE0);
}

// A null pointer switches that track's CDL off. Its other uniforms then keep old values, which the
// shader does not read while CdlOn is 0.
void SetViewportCdlUniforms(GLuint p, const CdlLogic::Cdl* a, const CdlLogic::Cdl* b) {
  const CdlLogic::Cdl* cdls[2] = {a, b};
  const char t[2] = {'A', 'B'};
  char buf[32];
  for (int i = 0; i < 2; ++i) {
    std::snprintf(buf, sizeof buf, "CdlOn%c", t[i]);
    U1i(p, buf, cdls[i] ? 1 : 0);
    if (!cdls[i]) continue;
    const CdlLogic::Cdl& c = *cdls[i];
    std::snprintf(buf, sizeof buf, "CdlSlope%c", t[i]);
    U3f(p, buf, float(c.slope[0]), float(c.slope[1]), float(c.slope[2]));
    std::snprintf(buf, sizeof buf, "CdlOffset%c", t[i]);
    U3f(p, buf, float(c.offset[0]), float(c.offset[1]), float(c.offset[2]));
    std::snprintf(buf, sizeof buf, "CdlPower%c", t[i]);
    U3f(p, buf, float(c.power[0]), float(c.power[1]), float(c.power[2]));
    std::snprintf(buf, sizeof buf, "CdlSat%c", t[i]);
    U1f(p, buf, float(c.saturation));
  }
}

// A single black texel that gives the LUT sampler a valid 3D texture when no view LUT is bound. It
// is made on first use, kept for later draws, and the previous 3D binding is put back.
GLuint GetDummyLUT3D() {
  static GLuint tex = 0;
  if (tex) return tex;
  const float black[3] = {0, 0, 0};
  GLint previous = 0;
  if (glGetIntegerv_ext) glGetIntegerv_ext(GL_TEXTURE_BINDING_3D, &previous);
  glGenTextures_ext(1, &tex);
  glBindTexture_ext(GL_TEXTURE_3D, tex);
  // The default minifying filter expects mipmaps and would leave this one-level texture
  // incomplete.
  glTexParameteri_ext(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri_ext(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri_ext(GL_TEXTURE_3D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri_ext(GL_TEXTURE_3D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri_ext(GL_TEXTURE_3D, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
  glTexImage3D_ext(GL_TEXTURE_3D, 0, GL_RGB32F, 1, 1, 1, 0, GL_RGB, GL_FLOAT, black);
  glBindTexture_ext(GL_TEXTURE_3D, static_cast<GLuint>(previous));
  return tex;
}

// Returns a static copy that the next call overwrites, so it serves one draw at a time and the
// live grades stay untouched. Everything outside the two grades, such as the CDL and view LUT
// fields, is carried over unchanged.
GradingData* GradeShownThisDraw(const GradingData* data) {
  static GradingData copy;
  copy = *data;
  for (GradingParams* g : {&copy.grade_a, &copy.grade_b}) {
    GradingParams n;
    n.mask = g->mask;
    n.input_space = g->input_space;
    n.display_space = g->display_space;
    // Bits 0 and 9 are the input and display switches the shader tests as 1 and 512. A value of
    // 515 becomes 513: bit 1 is dropped, as the stage it switches is neutral now.
    n.stages_off = g->stages_off & ((1u << 0) | (1u << 9));
    *g = n;
  }
  return &copy;
}

GLuint BindViewerProgramForDraw(GradingData* data, float L, float T, float W, float H, bool before_after) {
  if (!data) return 0;
  if (before_after) data = GradeShownThisDraw(data);
  const bool ocio = data->ocio_program && data->ocio_program->ready && data->ocio_program->program;
  const GLuint black = GetBlackTexture();
  const bool diff = data->ab_mode == 1 && g_viewer_compare.ab_view == 1 && g_viewer_compare.ab_difference &&
                    data->texture_b != 0 && data->texture_b != black;
  GLuint p = ocio ? data->ocio_program->program : data->program;
  // A copy of gdata made before the full build carries no program yet.
  if (!p && (ocio || !g_viewer_program_pending)) return 0;
  // ViewerProgramFor may give 0, in which case p keeps the full program, or stays 0 and leads to
  // the pending build below.
  if (!ocio && g_viewer_program_reduced) {
    if (const GLuint reduced = ViewerProgramFor(ViewerProgramKeyFor(*data, diff))) p = reduced;
  }
  // Nothing reduced to draw with yet: the full program is needed now.
  if (!p) p = BuildPendingViewerProgram();
  if (!p) return 0;
  glUseProgram_ext(p);
  if (glVertexAttribPointer_ext && glEnableVertexAttribArray_ext) {
    for (GLuint i = 0; i < 3; ++i) glEnableVertexAttribArray_ext(i);
    // The layout of ImGui's 20-byte vertex: position at 0, UV at 8, colour at 16 as four bytes
    // scaled so that 255 becomes 1.0. The offsets count from the vertex buffer bound at this
    // moment.
    glVertexAttribPointer_ext(0, 2, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<void*>(0));
    glVertexAttribPointer_ext(1, 2, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<void*>(8));
    glVertexAttribPointer_ext(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, 20, reinterpret_cast<void*>(16));
  }
  g_viewer_program_bound = p;
  const float R = L + W, B = T + H;
  // Column-major orthographic matrix with y pointing down. With L = 0 and W = 1920, x = 0 gives
  // -1, 960 gives 0 and 1920 gives 1; with T = 0 and H = 1080, y = 0 gives 1 and 1080 gives -1.
  const float proj[16] = {2.0f / (R - L), 0, 0, 0, 0, 2.0f / (T - B), 0, 0, 0, 0, -1, 0,
                          (R + L) / (L - R), (T + B) / (B - T), 0, 1};
  glUniformMatrix4fv_ext(glGetUniformLocation_ext(p, "ProjMtx"), 1, GL_FALSE, proj);
  U1i(p, "Texture", 0);
  SetViewportGradeUniforms(p, data->grade_a, data->grade_b);
  SetViewportCurves(p, data->grade_a, data->grade_b);
  SetViewportCdlUniforms(p, data->cdl_a_on ? &data->cdl_a : nullptr, data->cdl_b_on ? &data->cdl_b : nullptr);
  U1i(p, "ABMode", data->ab_mode);
  U1f(p, "ABSwipe", data->ab_swipe);
  // Degrees to radians: 0 gives the direction (1, 0), a wipe along the picture's x, and 90 gives
  // (0, 1), along its y.
  float a = data->ab_angle * 0.017453292f;
  glUniform2f_ext(glGetUniformLocation_ext(p, "ABDirectionVec"), std::cos(a), std::sin(a));
  U1i(p, "FlipH", data->flip_h ? 1 : 0);
  U1i(p, "FlipV", data->flip_v ? 1 : 0);
  U1i(p, "Rotation", data->rotation);
  U1i(p, "ShowClipping", g_viewer_compare.show_clipping ? 1 : 0);
  U1i(p, "ABDifference", diff ? 1 : 0);
  if (diff) {
    U1f(p, "ABDiffThreshold", 0.02f);
    U3f(p, "ABDiffColour", 1, 0, 1);
    U1i(p, "ABDiffTrue", g_viewer_compare.ab_true_difference ? 1 : 0);
    U1f(p, "ABDiffGain", std::clamp(g_viewer_compare.ab_difference_gain, 1.0f, 16.0f));
  }
  U1i(p, "TextureB", 1);
  glActiveTexture_ext(GL_TEXTURE1);
  glBindTexture_ext(GL_TEXTURE_2D, (data->ab_mode == 1 && data->texture_b) ? data->texture_b : black);
  // The view LUT is not applied on top of an OCIO program.
  U1i(p, "ApplyLUT3D", (data->lut3d_on && !ocio) ? 1 : 0);
  U1i(p, "LUT3D", 2);
  U3f(p, "LUT3DDomainMin", data->lut3d_domain_min[0], data->lut3d_domain_min[1], data->lut3d_domain_min[2]);
  U3f(p, "LUT3DDomainMax", data->lut3d_domain_max[0], data->lut3d_domain_max[1], data->lut3d_domain_max[2]);
  glActiveTexture_ext(GL_TEXTURE2);
  glBindTexture_ext(GL_TEXTURE_3D, (data->lut3d_on && data->lut3d_texture) ? data->lut3d_texture : GetDummyLUT3D());
  glActiveTexture_ext(GL_TEXTURE0);
  if (ocio) {
    const OcioViewerProgram& op = *data->ocio_program;
    // The three lists are read in step and the loop ends with the shortest, so an entry without
    // its target or unit is not bound.
    for (size_t i = 0; i < op.textures.size() && i < op.targets.size() && i < op.units.size(); ++i) {
      glActiveTexture_ext(GL_TEXTURE0 + op.units[i]);
      glBindTexture_ext(op.targets[i], op.textures[i]);
    }
    glActiveTexture_ext(GL_TEXTURE0);
  }
  return p;
}
