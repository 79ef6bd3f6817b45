// The viewer's GL frame path for real under Mesa: entry points, the pixel
// buffer upload, the grading program drawn into a float framebuffer and
// compared pixel by pixel with the CPU grade on the same frame.
#include "gl_test_context.h"

#include "color/cpu_grade.h"
#include "color/cube_lut.h"
#include "color/ocio_config.h"
#include "color/ocio_display.h"
#include "render/ocio_gpu_program.h"
#include "render/gl_ext.h"
#include "render/grading_callback.h"
#include "render/grading_shader.h"
#include "render/persistent_pbo.h"
#include "render/viewer_program_key.h"
#include "render/viewport_curves.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

class ViewerGl : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ctx_ = SharedGlContext(); }
  static void TearDownTestSuite() {
    ctx_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(ctx_ && ctx_->ok()) << "no display or no GL context: run under scripts/with-display.sh";
  }
  static GlTestContext* ctx_;
};
GlTestContext* ViewerGl::ctx_ = nullptr;

// The test frame: ramps of grey and of each primary, negatives, values above
// one, saturated and pastel colours, and one NaN and one infinite pixel.
constexpr int kW = 32, kH = 12;
std::vector<float> TestFrame() {
  std::vector<float> px(size_t(kW) * kH * 4);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      float t = x / float(kW - 1);
      float* p = &px[(size_t(y) * kW + x) * 4];
      float r, g, b;
      switch (y) {
        case 0: r = g = b = t; break;
        case 1: r = t; g = b = 0.05f; break;
        case 2: g = t; r = b = 0.05f; break;
        case 3: b = t; r = g = 0.05f; break;
        case 4: r = g = b = t * 4.0f; break;                      // above one
        case 5: r = t - 0.1f; g = 0.5f * t - 0.02f; b = 0.01f; break;  // negatives
        case 6: r = 0.9f * t; g = 0.6f * (1 - t); b = 0.3f; break;
        case 7: r = 0.5f + 0.4f * std::sin(t * 6.28f); g = 0.5f + 0.4f * std::cos(t * 6.28f); b = 0.5f; break;
        case 8: r = 0.18f; g = 0.18f + 0.5f * t; b = 0.18f + 0.2f * (1 - t); break;
        case 9: r = std::pow(t, 3.0f) * 2; g = std::pow(t, 0.5f); b = t * t; break;
        case 10: r = 1 - t; g = t; b = 0.5f * t; break;
        default: r = 0.3f; g = 0.2f + 0.02f * x; b = 0.9f - 0.02f * x; break;
      }
      p[0] = r;
      p[1] = g;
      p[2] = b;
      p[3] = 1.0f;
    }
  }
  px[(size_t(11) * kW + 3) * 4 + 1] = std::numeric_limits<float>::quiet_NaN();
  px[(size_t(11) * kW + 4) * 4 + 0] = std::numeric_limits<float>::infinity();
  return px;
}

using GenFn = void (*)(GLsizei, GLuint*);
using BindFn = void (*)(GLenum, GLuint);

struct FloatTarget {
  GLuint tex = 0, fbo = 0;
  explicit FloatTarget(int w, int h) {
    glGenTextures_ext(1, &tex);
    glBindTexture_ext(GL_TEXTURE_2D, tex);
    glTexImage2D_ext(GL_TEXTURE_2D, 0, GL_RGBA32F, w, h, 0, GL_RGBA, GL_FLOAT, nullptr);
    glTexParameteri_ext(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri_ext(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glGenFramebuffers_ext(1, &fbo);
    glBindFramebuffer_ext(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D_ext(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
  }
  ~FloatTarget() {
    glBindFramebuffer_ext(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers_ext(1, &fbo);
    glDeleteTextures_ext(1, &tex);
  }
};

// Draws the picture texture through the viewer program as the interface
// would (its vertex layout: position, uv, colour bytes; 20-byte stride) into
// a float framebuffer; returns the pixels top row first.
std::vector<float> DrawThroughViewer(GradingData& data, GLuint picture, int w, int h) {
  FloatTarget target(w, h);
  glViewport_ptr(0, 0, w, h);
  glClearColor_ptr(0, 0, 0, 0);
  glClear_ptr(GL_COLOR_BUFFER_BIT);
  struct Vtx {
    float x, y, u, v;
    uint8_t c[4];
  };
  const Vtx quad[4] = {{0, 0, 0, 0, {255, 255, 255, 255}},
                       {float(w), 0, 1, 0, {255, 255, 255, 255}},
                       {0, float(h), 0, 1, {255, 255, 255, 255}},
                       {float(w), float(h), 1, 1, {255, 255, 255, 255}}};
  static auto genVertexArrays = reinterpret_cast<GenFn>(glfwGetProcAddress("glGenVertexArrays"));
  static auto bindVertexArray = reinterpret_cast<void (*)(GLuint)>(glfwGetProcAddress("glBindVertexArray"));
  GLuint vao = 0, vbo = 0;
  genVertexArrays(1, &vao);
  bindVertexArray(vao);
  glGenBuffers_ext(1, &vbo);
  glBindBuffer_ext(GL_ARRAY_BUFFER, vbo);
  glBufferData_ext(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
  glActiveTexture_ext(GL_TEXTURE0);
  glBindTexture_ext(GL_TEXTURE_2D, picture);
  GLuint bound = BindViewerProgramForDraw(&data, 0, 0, float(w), float(h), false);
  EXPECT_NE(bound, 0u);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  std::vector<float> out(size_t(w) * h * 4);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_FLOAT, out.data());
  glUseProgram_ext(0);
  glDeleteBuffers_ext(1, &vbo);
  bindVertexArray(0);
  // Framebuffer rows run bottom up; the quad put texture row 0 at the top.
  std::vector<float> top_first(out.size());
  for (int y = 0; y < h; ++y)
    std::memcpy(&top_first[size_t(y) * w * 4], &out[size_t(h - 1 - y) * w * 4], size_t(w) * 4 * sizeof(float));
  return top_first;
}

int Code(float v) {
  if (!(v == v)) return 0;
  return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

struct GradeCase {
  std::string name;
  GradingParams grade;
  bool with_cdl = false;
  CdlLogic::Cdl cdl;
  bool with_lut = false;
};

std::vector<GradeCase> GradeTable() {
  std::vector<GradeCase> cases;
  auto add = [&](const std::string& name, auto&& edit) {
    GradeCase c;
    c.name = name;
    edit(c);
    cases.push_back(c);
  };
  add("neutral", [](GradeCase&) {});
  for (int s = 0; s <= 7; ++s)
    add("input_space_" + std::to_string(s), [s](GradeCase& c) { c.grade.input_space = s; });
  for (int d = 0; d <= 7; ++d)
    add("display_space_" + std::to_string(d), [d](GradeCase& c) { c.grade.display_space = d; });
  add("white_balance_offset", [](GradeCase& c) {
    c.grade.white_balance_temp = 0.4f;
    c.grade.white_balance_tint = -0.3f;
    c.grade.offset[0] = 0.02f;
    c.grade.offset[2] = -0.03f;
  });
  add("rgb_gain", [](GradeCase& c) {
    c.grade.rgb[0] = 1.4f;
    c.grade.rgb[1] = 0.8f;
    c.grade.rgb[2] = 1.1f;
  });
  add("exposure", [](GradeCase& c) { c.grade.exposure = -1.3f; });
  add("levels", [](GradeCase& c) {
    c.grade.in_black = 0.05f;
    c.grade.in_white = 0.8f;
    c.grade.in_gamma = 1.6f;
    c.grade.out_black = 0.02f;
    c.grade.out_white = 0.95f;
  });
  add("brightness_contrast", [](GradeCase& c) {
    c.grade.brightness = 0.05f;
    c.grade.contrast = 1.3f;
  });
  add("hue_saturation", [](GradeCase& c) {
    c.grade.hue = 35;
    c.grade.saturation = 1.4f;
  });
  add("hue_ranges", [](GradeCase& c) {
    c.grade.hue_ranges.ranges[0].hue = 20;
    c.grade.hue_ranges.ranges[2].saturation = 1.6f;
    c.grade.hue_ranges.ranges[4].lightness = -0.4f;
    c.grade.hue_ranges.ranges[5].lightness = 0.3f;
    c.grade.hue_ranges.lightness = 0.1f;
  });
  add("curves", [](GradeCase& c) {
    CurveSanitize({{0, 0.02f}, {0.35f, 0.3f}, {0.6f, 0.7f}, {1, 0.97f}}, c.grade.curves.curves[0]);
    CurveSanitize({{0, 0}, {0.5f, 0.58f}, {1, 1}}, c.grade.curves.curves[1]);
    CurveSanitize({{0, 0.05f}, {1, 0.9f}}, c.grade.curves.curves[3]);
  });
  add("gamma", [](GradeCase& c) { c.grade.gamma = 1.8f; });
  add("cdl", [](GradeCase& c) {
    c.with_cdl = true;
    c.cdl.slope[0] = 1.15;
    c.cdl.slope[2] = 0.9;
    c.cdl.offset[1] = 0.02;
    c.cdl.power[0] = 1.1;
    c.cdl.power[2] = 0.85;
    c.cdl.saturation = 0.75;
  });
  add("view_lut_with_domain", [](GradeCase& c) { c.with_lut = true; });
  add("stages_off", [](GradeCase& c) {
    c.grade.exposure = 2;
    c.grade.gamma = 2.2f;
    c.grade.contrast = 1.5f;
    c.grade.stages_off = (1u << 3) | (1u << 5) | (1u << 0);
  });
  add("display_off", [](GradeCase& c) {
    c.grade.exposure = 0.5f;
    c.grade.stages_off = 1u << 9;
  });
  add("everything_log_in", [](GradeCase& c) {
    c.grade.input_space = 6;
    c.grade.display_space = 2;
    c.grade.exposure = 0.7f;
    c.grade.saturation = 0.8f;
    c.grade.gamma = 1.1f;
    c.grade.rgb[2] = 0.9f;
    c.grade.hue_ranges.ranges[1].hue = -15;
    CurveSanitize({{0, 0}, {0.5f, 0.45f}, {1, 1}}, c.grade.curves.curves[0]);
  });
  return cases;
}

// A 9-point LUT of a smooth colour twist over the domain 0..1 on red, 0..2
// on green and -0.1..1 on blue.
CubeLut TestLut() {
  CubeLut lut;
  const int n = 9;
  lut.size = n;
  lut.domain_max[1] = 2.0f;
  lut.domain_min[2] = -0.1f;
  for (int b = 0; b < n; ++b)
    for (int g = 0; g < n; ++g)
      for (int r = 0; r < n; ++r) {
        float fr = r / float(n - 1), fg = g / float(n - 1), fb = b / float(n - 1);
        lut.values.push_back(0.8f * fr + 0.2f * fg * fg);
        lut.values.push_back(std::sqrt(fg) * 0.9f + 0.1f * fb);
        lut.values.push_back(fb * fb * 0.7f + 0.3f * fr);
      }
  return lut;
}

GLuint UploadLut3D(const CubeLut& lut) {
  GLuint tex = 0;
  glGenTextures_ext(1, &tex);
  glBindTexture_ext(GL_TEXTURE_3D, tex);
  glTexParameteri_ext(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri_ext(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri_ext(GL_TEXTURE_3D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri_ext(GL_TEXTURE_3D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri_ext(GL_TEXTURE_3D, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
  glPixelStorei_ext(GL_UNPACK_ALIGNMENT, 4);
  glTexImage3D_ext(GL_TEXTURE_3D, 0, GL_RGB32F, lut.size, lut.size, lut.size, 0, GL_RGB, GL_FLOAT,
                   lut.values.data());
  glBindTexture_ext(GL_TEXTURE_3D, 0);
  return tex;
}

TEST_F(ViewerGl, EntryPointsAndProbe) {
  EXPECT_EQ(GLEntryPointCount(), 56);
  EXPECT_EQ(ResolvedGLEntryPointCount(), 56);
  ProbeGpuCapabilities();
  EXPECT_TRUE(g_gl_bptc_supported);  // Mesa offers GL 4.5
  EXPECT_FALSE(g_is_intel_gpu);
  EXPECT_TRUE(g_gpu_shares_ram.load());  // llvmpipe draws from system memory
  GLuint black = GetBlackTexture();
  EXPECT_NE(black, 0u);
  EXPECT_EQ(GetBlackTexture(), black);
  int w = -1, h = -1;
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(ReadTextureRGBA8(black, w, h, bytes));
  EXPECT_EQ(w, 1);
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0, 0, 0, 255}));
  GLuint empty = 0;
  glGenTextures_ext(1, &empty);
  w = h = -7;
  EXPECT_FALSE(ReadTextureRGBA8(empty, w, h, bytes));
  EXPECT_EQ(w, -7);
  glDeleteTextures_ext(1, &empty);
}

TEST(GlCapabilities, BptcRule) {
  struct Case {
    const char* version;
    const char* ext;
    bool want;
  } cases[] = {
      {"4.2 Mesa 22", "", true},
      {"4.1 NVIDIA", "GL_ARB_foo", false},
      {"3.3", "GL_EXT_texture_compression_bptc", true},
      {"OpenGL ES 3.2", "GL_ARB_texture_compression_bptc", true},
      {"OpenGL ES 3.2", nullptr, false},
      {nullptr, nullptr, false},
      {"5.0", nullptr, true},
  };
  for (const Case& c : cases) EXPECT_EQ(GlSupportsBptc(c.version, c.ext), c.want) << (c.version ? c.version : "null");
}

TEST(GlCapabilities, TransparentEdgeFill) {
  // A transparent pixel between an opaque red and a half-transparent blue
  // takes their mean; one with no visible neighbour becomes grey 59.
  std::vector<uint8_t> px = {255, 0, 0, 255, 9, 9, 9, 0, 0, 0, 255, 128, 0, 0, 0, 0, 1, 1, 1, 0, 1, 1, 1, 0};
  // 6 x 1 image: R, T, B(128), T, T, T
  FillTransparentEdges(px.data(), 6, 1);
  EXPECT_EQ(px[4], 127);
  EXPECT_EQ(px[6], 127);
  EXPECT_EQ(px[7], 0);
  EXPECT_EQ(px[12 + 2], 255);  // next to blue only
  EXPECT_EQ(px[20], 59);
  EXPECT_EQ(px[23], 0);
}

TEST_F(ViewerGl, PersistentBufferUploadPaths) {
  const int w = 1920, h = 1080;
  std::vector<uint8_t> frame(size_t(w) * h * 4);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>((i * 7) ^ (i >> 11));
  PersistentPBO pbo;
  TrackTexture tex;
  PlainFrame f{frame.data(), frame.size(), w, h, GL_UNSIGNED_BYTE, true, 0, 1.0f};
  ASSERT_TRUE(UploadFrameToTexture(&pbo, f, tex));
  EXPECT_TRUE(pbo.persistent);
  EXPECT_EQ(pbo.capacity, 8294400u);
  EXPECT_EQ(pbo.slot, 1);
  int rw = 0, rh = 0;
  std::vector<uint8_t> back;
  ASSERT_TRUE(ReadTextureRGBA8(tex.texture, rw, rh, back));
  EXPECT_EQ(back, frame);

  // A second, changed frame goes through the other slot.
  for (size_t i = 0; i < frame.size(); i += 4) frame[i] = static_cast<uint8_t>(255 - frame[i]);
  ASSERT_TRUE(UploadFrameToTexture(&pbo, f, tex));
  EXPECT_EQ(pbo.slot, 0);
  ASSERT_TRUE(ReadTextureRGBA8(tex.texture, rw, rh, back));
  EXPECT_EQ(back, frame);

  // One byte more grows both buffers to the next 4 KiB step.
  std::vector<uint8_t> bigger(8294401, 3);
  pbo.Upload(bigger.data(), bigger.size());
  EXPECT_EQ(pbo.capacity, 8298496u);
  pbo.FenceCurrent();
  glBindBuffer_ext(GL_PIXEL_UNPACK_BUFFER, 0);

  // A fence that does not signal in time: the slot is never written over;
  // the upload takes a freshly specified buffer and the picture is right.
  auto real_wait = glClientWaitSync_ext;
  glClientWaitSync_ext = [](GLsync, GLbitfield, GLuint64) -> GLenum { return GL_TIMEOUT_EXPIRED; };
  PersistentPBO slow;
  TrackTexture slow_tex;
  ASSERT_TRUE(UploadFrameToTexture(&slow, f, slow_tex));
  ASSERT_TRUE(UploadFrameToTexture(&slow, f, slow_tex));
  void* mapping_before = slow.mapped[1];
  ASSERT_NE(mapping_before, nullptr);
  for (size_t i = 1; i < frame.size(); i += 4) frame[i] = static_cast<uint8_t>(frame[i] + 1);
  ASSERT_TRUE(UploadFrameToTexture(&slow, f, slow_tex));  // slot 1 again: its fence "never" signals
  glClientWaitSync_ext = real_wait;
  EXPECT_EQ(slow.streamed_after_timeout, 1u);
  ASSERT_TRUE(ReadTextureRGBA8(slow_tex.texture, rw, rh, back));
  EXPECT_EQ(back, frame);
  ASSERT_TRUE(UploadFrameToTexture(&slow, f, slow_tex));  // re-created and mapped again
  EXPECT_TRUE(slow.persistent);

  // Without immutable storage every upload re-specifies a stream buffer.
  auto real_storage = glBufferStorage_ext;
  glBufferStorage_ext = nullptr;
  PersistentPBO plain;
  TrackTexture plain_tex;
  ASSERT_TRUE(UploadFrameToTexture(&plain, f, plain_tex));
  glBufferStorage_ext = real_storage;
  EXPECT_FALSE(plain.persistent);
  ASSERT_TRUE(ReadTextureRGBA8(plain_tex.texture, rw, rh, back));
  EXPECT_EQ(back, frame);
  // Straight from memory, as on Intel GPUs.
  TrackTexture direct;
  ASSERT_TRUE(UploadFrameToTexture(nullptr, f, direct));
  ASSERT_TRUE(ReadTextureRGBA8(direct.texture, rw, rh, back));
  EXPECT_EQ(back, frame);
  for (GLuint t : {tex.texture, slow_tex.texture, plain_tex.texture, direct.texture}) glDeleteTextures_ext(1, &t);
}

TEST_F(ViewerGl, ProgramBuildReportsAndComposerContract) {
  std::vector<std::string> lines;
  ShaderLogFn log = [&](const std::string& l) { lines.push_back(l); };
  GLuint bad = BuildViewerProgram(kGradingVertexText, "#version 130\nvoid main() { nonsense; }\n", true, log);
  EXPECT_EQ(bad, 0u);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("[Shader Error] Fragment shader compilation failed (viewer, with the CDL) on ", 0), 0u)
      << lines[0];
  EXPECT_EQ(ViewerShaderLogic::WithoutCdl("no version"), "");
  EXPECT_EQ(ViewerShaderLogic::WithoutCdl("#version 130"), "");
  EXPECT_EQ(ViewerShaderLogic::WithoutCdl("#version 130\nx\n"), "#version 130\n        #define VR_NO_CDL\nx\n");

  GLuint prog = CompileGradingShader();
  ASSERT_NE(prog, 0u);
  EXPECT_TRUE(g_viewer_cdl_in_shader);
  // The no-CDL text builds too (the retry path), without the CDL uniforms.
  GLuint no_cdl = BuildViewerProgram(kGradingVertexText, ViewerShaderLogic::WithoutCdl(g_grading_fs_text), false, log);
  ASSERT_NE(no_cdl, 0u);
  EXPECT_EQ(glGetUniformLocation_ext(no_cdl, "CdlSlopeA"), -1);
  EXPECT_NE(glGetUniformLocation_ext(prog, "CdlSlopeA"), -1);
  auto count = [](const std::string& hay, const std::string& needle) {
    int n = 0;
    for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
    return n;
  };
  for (const char* s : {"void main()", "colorA.rgb = ToLinearACEScg(colorA.rgb, InputSpaceA);",
                        "colorB.rgb = ToLinearACEScg(colorB.rgb, InputSpaceB);",
                        "colorA.rgb = FromLinearACEScg(colorA.rgb, DisplaySpaceA);",
                        "colorB.rgb = FromLinearACEScg(colorB.rgb, DisplaySpaceB);"})
    EXPECT_EQ(count(g_grading_fs_text, s), 1) << s;
  EXPECT_EQ(count(g_grading_fs_text, kCurveMarker), 0);
  EXPECT_EQ(count(g_grading_fs_text, kHueRangeMarker), 0);
}

// The heart of the viewer: for every stage the GPU and CPU grade agree, with
// the full program and with its reduced build for the case's settings; and
// the two builds draw the same picture.
TEST_F(ViewerGl, GpuGradeMatchesCpuGradeForEveryStage) {
  GLuint prog = CompileGradingShader();
  ASSERT_NE(prog, 0u);
  std::vector<float> frame = TestFrame();
  PersistentPBO pbo;
  TrackTexture picture;
  PlainFrame f{frame.data(), frame.size() * sizeof(float), kW, kH, GL_FLOAT, true, 0, 1.0f};
  ASSERT_TRUE(UploadFrameToTexture(&pbo, f, picture));
  glBindTexture_ext(GL_TEXTURE_2D, picture.texture);
  glTexParameteri_ext(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri_ext(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  CubeLut lut = TestLut();
  GLuint lut_tex = UploadLut3D(lut);

  // Tolerance: two 8-bit codes per channel (GL's own rounding plus the
  // driver's approximations of pow/log2 and its 3D filtering weights).
  const int kTolerance = 2;
  for (const GradeCase& c : GradeTable()) {
    GradingData data;
    data.program = prog;
    data.grade_a = c.grade;
    data.cdl_a_on = c.with_cdl;
    data.cdl_a = c.cdl;
    data.lut3d_on = c.with_lut;
    data.lut3d_texture = c.with_lut ? lut_tex : 0;
    std::copy_n(lut.domain_min, 3, data.lut3d_domain_min);
    std::copy_n(lut.domain_max, 3, data.lut3d_domain_max);
    std::vector<float> gpu[2];
    for (int reduced = 0; reduced < 2; ++reduced) {
      g_viewer_program_reduced = reduced == 1;
      gpu[reduced] = DrawThroughViewer(data, picture.texture, kW, kH);
      if (reduced) {
        EXPECT_NE(g_viewer_program_bound, prog) << c.name;
      } else {
        EXPECT_EQ(g_viewer_program_bound, prog) << c.name;
      }
      const std::vector<float>& out = gpu[reduced];
      int worst = 0, worst_at = -1;
      for (int i = 0; i < kW * kH; ++i) {
        float p[3] = {frame[i * 4], frame[i * 4 + 1], frame[i * 4 + 2]};
        CleanBadRgb(p);
        CPUVec3 cpu = ApplyGradeStages({p[0], p[1], p[2]}, c.grade, 0, 9, nullptr, c.with_cdl ? &c.cdl : nullptr,
                                       false, c.with_lut ? &lut : nullptr);
        const float cv[3] = {cpu.x, cpu.y, cpu.z};
        for (int k = 0; k < 3; ++k) {
          int d = std::abs(Code(cv[k]) - Code(out[i * 4 + k]));
          if (d > worst) {
            worst = d;
            worst_at = i * 4 + k;
          }
        }
        EXPECT_EQ(out[i * 4 + 3], 1.0f);
      }
      EXPECT_LE(worst, kTolerance) << c.name << (reduced ? " (reduced build)" : " (full program)") << ": pixel "
                                   << worst_at / 4 << " channel " << worst_at % 4 << " gpu " << out[worst_at];
    }
    // What a reduced build leaves out are neutral parts, so both builds give
    // the same values, up to the driver's own approximation of pow. Near 0
    // the display encodings' pow (1/2.4) turns a residue of 4e-8 into 9e-4:
    // a quarter of an 8-bit code is the bound, far below any wrong stage.
    float most = 0;
    for (size_t i = 0; i < gpu[0].size(); ++i) {
      const float a = gpu[0][i], b = gpu[1][i];
      if (std::isfinite(a) && std::isfinite(b)) most = std::max(most, std::fabs(a - b) / std::max(1.0f, std::fabs(a)));
    }
    EXPECT_LE(most, 1e-3f) << c.name;
  }
  g_viewer_program_reduced = true;
  glDeleteTextures_ext(1, &lut_tex);
  glDeleteTextures_ext(1, &picture.texture);
}

// The OCIO viewer program (stages generated by OCIO spliced into the grading
// shader) against the CPU twin of the same build, with grades on top.
TEST_F(ViewerGl, OcioProgramMatchesItsCpuTwin) {
  ASSERT_NE(CompileGradingShader(), 0u);
  using namespace OcioConfigLogic;
  using namespace OcioDisplayLogic;
  OcioLoadResult cfg = LoadOcioConfig(
      {OcioSource::File, std::string(VP_FIXTURES) + "/ocio/cg-config-v1.0.0_aces-v1.3_ocio-v2.1.ocio"}, 1);
  ASSERT_TRUE(cfg.ok) << cfg.error;
  std::vector<float> frame = TestFrame();
  TrackTexture picture;
  ASSERT_TRUE(UploadFrameToTexture(nullptr, {frame.data(), frame.size() * 4, kW, kH, GL_FLOAT, true, 0, 1}, picture));
  glBindTexture_ext(GL_TEXTURE_2D, picture.texture);
  glTexParameteri_ext(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri_ext(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  struct Case {
    std::string name;
    std::string input_space;  // OCIO input stage; empty: the built-in input of the grade
    std::string view;
    std::string look;
    GradingParams grade;
    std::string lut;
  };
  std::vector<Case> cases;
  GradingParams neutral;
  cases.push_back({"srgb_texture_sdr_video", "sRGB - Texture", "ACES 1.0 - SDR Video", "", neutral, ""});
  GradingParams graded;
  graded.exposure = 0.6f;
  graded.saturation = 1.3f;
  graded.gamma = 1.2f;
  graded.rgb[2] = 0.85f;
  CurveSanitize({{0, 0}, {0.45f, 0.5f}, {1, 1}}, graded.curves.curves[0]);
  graded.hue_ranges.ranges[0].hue = 15;
  cases.push_back({"graded_acescct_in", "ACEScct", "ACES 1.0 - SDR Video", "", graded, ""});
  GradingParams builtin_in = graded;
  builtin_in.input_space = 1;  // the built-in sRGB decode stands in for the OCIO input
  cases.push_back({"builtin_input_untonemapped", "", "Un-tone-mapped", "", builtin_in, ""});
  // A view LUT read by OCIO: its 3D texture travels with the program.
  cases.push_back({"view_lut_through_ocio", "sRGB - Texture", "Un-tone-mapped", "", graded,
                   std::string(VP_FIXTURES) + "/lut/iridas_3d.cube"});
  for (const Case& c : cases) {
    OcioDisplayRequest req;
    OcioBridge bridge = ChooseOcioBridge(cfg.summary);
    req.bridgeSpace = bridge.space;
    req.bridgeViaAces2065 = bridge.viaAces2065;
    req.view = {"sRGB - Display", c.view, c.look};
    req.trackA.inputSpace = c.input_space;
    req.lutPath = c.lut;
    OcioProgramBuild build = BuildOcioProgram(cfg.config.get(), req);
    ASSERT_TRUE(build.ok) << c.name << ": " << build.error;
    if (!c.lut.empty()) {
      bool has3d = false;
      for (const auto& l : build.luts) has3d |= l.is3d;
      EXPECT_TRUE(has3d) << c.name;
    }
    std::vector<std::string> log;
    auto prog = OcioProgramFromBuild(build, g_grading_vs_text, g_grading_fs_text,
                                     [&](const std::string& l) { log.push_back(l); }, false);
    ASSERT_TRUE(prog->ready) << c.name << ": " << prog->error << (log.empty() ? "" : log.back());
    GradingData data;
    data.program = 0;  // only the OCIO program can draw
    data.ocio_program = prog;
    data.grade_a = c.grade;
    std::vector<float> gpu = DrawThroughViewer(data, picture.texture, kW, kH);
    std::vector<float> cpu = frame;
    GradingParams g = c.grade;
    CurveLut lut = BakeCurveLut(g.curves, kCurveLutEntries);
    GradePixelsWithTwin(cpu.data(), kW * kH, g, &lut, *build.twinA, nullptr, false);
    int worst = 0, at = 0;
    for (int i = 0; i < kW * kH * 4; ++i) {
      if (i % 4 == 3) continue;
      int d = std::abs(Code(cpu[i]) - Code(gpu[i]));
      if (d > worst) {
        worst = d;
        at = i;
      }
    }
    // OCIO's GPU path may bake parts of a view into LUTs the CPU computes
    // exactly: three 8-bit codes.
    EXPECT_LE(worst, 3) << c.name << ": pixel " << at / 4 << " cpu " << cpu[at] << " gpu " << gpu[at];
  }
  glDeleteTextures_ext(1, &picture.texture);
}

namespace {

// The picture quad drawn through the interface's own road: a draw callback
// before it, the OpenGL 3 back end renders. Returns the read-back pixels.
std::vector<float> DrawThroughInterface(GLuint texture) {
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(float(kW), float(kH));
  io.IniFilename = nullptr;
  EXPECT_TRUE(ImGui_ImplOpenGL3_Init("#version 130"));
  ViewerViewState view;
  SyncViewportGradeState(view);
  FloatTarget target(kW, kH);
  glViewport_ptr(0, 0, kW, kH);
  ImGui_ImplOpenGL3_NewFrame();
  ImGui::NewFrame();
  ImDrawList* list = ImGui::GetBackgroundDrawList();
  list->AddCallback(CustomGradingCallback, &gdata);
  list->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(texture)), ImVec2(0, 0),
                 ImVec2(float(kW), float(kH)));
  list->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
  ImGui::Render();
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  std::vector<float> out(size_t(kW) * kH * 4);
  glReadPixels(0, 0, kW, kH, GL_RGBA, GL_FLOAT, out.data());
  ImGui_ImplOpenGL3_Shutdown();
  ImGui::DestroyContext();
  return out;
}

// The largest 8-bit code difference between `out` and the CPU grade of
// `frame` with gdata's grade of track A.
int WorstAgainstCpuGrade(const std::vector<float>& frame, const std::vector<float>& out) {
  int worst = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const float* src = &frame[(size_t(y) * kW + x) * 4];
      float p[3] = {src[0], src[1], src[2]};
      CleanBadRgb(p);
      CPUVec3 c = ApplyGradeStages({p[0], p[1], p[2]}, gdata.grade_a, 0, 9, nullptr, nullptr, false);
      const float* g = &out[(size_t(kH - 1 - y) * kW + x) * 4];
      worst = std::max({worst, std::abs(Code(c.x) - Code(g[0])), std::abs(Code(c.y) - Code(g[1])),
                        std::abs(Code(c.z) - Code(g[2]))});
    }
  return worst;
}

TrackTexture NearestTestPicture(const std::vector<float>& frame) {
  TrackTexture picture;
  EXPECT_TRUE(UploadFrameToTexture(nullptr, {frame.data(), frame.size() * 4, kW, kH, GL_FLOAT, true, 0, 1}, picture));
  glBindTexture_ext(GL_TEXTURE_2D, picture.texture);
  glTexParameteri_ext(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri_ext(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  return picture;
}

}  // namespace

// The interface's own road: a draw callback before the picture quad, the
// OpenGL 3 back end renders, the picture comes out graded.
TEST_F(ViewerGl, InterfaceDrawCallbackGradesThePictureQuad) {
  GLuint prog = CompileGradingShader();
  ASSERT_NE(prog, 0u);
  std::vector<float> frame = TestFrame();
  TrackTexture picture = NearestTestPicture(frame);
  gdata = GradingData{};
  gdata.program = prog;
  gdata.grade_a.exposure = 0.75f;
  gdata.grade_a.saturation = 0.6f;
  std::vector<float> out = DrawThroughInterface(picture.texture);
  // The draw took the reduced build for this grade, made from the full text.
  EXPECT_NE(g_viewer_program_bound, 0u);
  EXPECT_EQ(g_viewer_program_bound, ViewerProgramFor(ViewerProgramKeyFor(gdata, false)));
  EXPECT_LE(WorstAgainstCpuGrade(frame, out), 2);
  glDeleteTextures_ext(1, &picture.texture);
}

// Start-up keeps only the texts: the first picture is graded by its reduced
// build while the full program is still pending; the full one is built after
// it and the pictures stay the same. A draw that has no reduced build (here:
// reduced builds off) builds the full program on the spot.
TEST_F(ViewerGl, FirstPictureIsGradedBeforeTheFullProgramIsBuilt) {
  std::vector<float> frame = TestFrame();
  TrackTexture picture = NearestTestPicture(frame);
  gdata = GradingData{};
  PrepareGradingShaderTexts();
  ASSERT_TRUE(ViewerProgramPending());
  ASSERT_EQ(gdata.program, 0u);
  gdata.grade_a.exposure = 0.75f;
  gdata.grade_a.saturation = 0.6f;
  const std::vector<float> first = DrawThroughInterface(picture.texture);
  EXPECT_TRUE(ViewerProgramPending());
  EXPECT_EQ(gdata.program, 0u);
  EXPECT_EQ(g_viewer_program_bound, ViewerProgramFor(ViewerProgramKeyFor(gdata, false)));
  EXPECT_LE(WorstAgainstCpuGrade(frame, first), 2);

  const GLuint full = BuildPendingViewerProgram();
  ASSERT_NE(full, 0u);
  EXPECT_EQ(gdata.program, full);
  EXPECT_FALSE(ViewerProgramPending());
  EXPECT_TRUE(g_viewer_cdl_in_shader);
  EXPECT_EQ(BuildPendingViewerProgram(), full);  // once only
  const std::vector<float> later = DrawThroughInterface(picture.texture);
  EXPECT_EQ(later, first);

  gdata.program = 0;
  PrepareGradingShaderTexts();
  g_viewer_program_reduced = false;
  const std::vector<float> unreduced = DrawThroughInterface(picture.texture);
  g_viewer_program_reduced = true;
  EXPECT_FALSE(ViewerProgramPending());
  EXPECT_NE(gdata.program, 0u);
  EXPECT_EQ(g_viewer_program_bound, gdata.program);
  EXPECT_LE(WorstAgainstCpuGrade(frame, unreduced), 2);
  glDeleteTextures_ext(1, &picture.texture);
}

TEST_F(ViewerGl, ChannelViewsWipeFlipsAndClipping) {
  GLuint prog = CompileGradingShader();
  ASSERT_NE(prog, 0u);
  // A 4 x 2 picture: left half red 0.8 / alpha 0.5, right half blue.
  std::vector<float> a(4 * 2 * 4, 0.0f);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) {
      float* p = &a[(y * 4 + x) * 4];
      if (x < 2) {
        p[0] = 0.8f;
        p[3] = 0.5f;
      } else {
        p[2] = 0.6f;
        p[3] = 1.0f;
      }
    }
  TrackTexture ta, tb;
  ASSERT_TRUE(UploadFrameToTexture(nullptr, {a.data(), a.size() * 4, 4, 2, GL_FLOAT, true, 0, 1}, ta));
  std::vector<float> b(4 * 2 * 4, 0.25f);
  ASSERT_TRUE(UploadFrameToTexture(nullptr, {b.data(), b.size() * 4, 4, 2, GL_FLOAT, true, 0, 1}, tb));
  for (GLuint t : {ta.texture, tb.texture}) {
    glBindTexture_ext(GL_TEXTURE_2D, t);
    glTexParameteri_ext(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri_ext(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  }
  // Both builds: the full program and the reduced one for each setting.
  for (int reduced = 0; reduced < 2; ++reduced) {
    SCOPED_TRACE(reduced ? "reduced build" : "full program");
    g_viewer_program_reduced = reduced == 1;
    GradingData d;
    d.program = prog;
    d.grade_a.input_space = 0;
    d.grade_a.display_space = 0;
    d.grade_b = d.grade_a;
    auto px = [](const std::vector<float>& img, int x, int y, int k) { return img[(y * 4 + x) * 4 + k]; };

    d.grade_a.mask = 4;  // alpha as grey
    std::vector<float> out = DrawThroughViewer(d, ta.texture, 4, 2);
    EXPECT_NEAR(px(out, 0, 0, 0), 0.5f, 1e-6);
    EXPECT_NEAR(px(out, 3, 0, 1), 1.0f, 1e-6);
    d.grade_a.mask = 5;  // luma
    out = DrawThroughViewer(d, ta.texture, 4, 2);
    EXPECT_NEAR(px(out, 3, 1, 0), 0.0722f * 0.6f, 1e-5);
    d.grade_a.mask = 0;

    d.flip_h = true;
    out = DrawThroughViewer(d, ta.texture, 4, 2);
    EXPECT_NEAR(px(out, 0, 0, 2), 0.6f, 1e-6);  // blue now on the left
    d.flip_h = false;

    // Wipe: ABSwipe 2 shows A everywhere, -1 shows B everywhere.
    d.ab_mode = 1;
    d.texture_b = tb.texture;
    d.ab_swipe = -1.0f;
    out = DrawThroughViewer(d, ta.texture, 4, 2);
    EXPECT_NEAR(px(out, 0, 0, 0), 0.25f, 1e-6);
    d.ab_swipe = 2.0f;
    out = DrawThroughViewer(d, ta.texture, 4, 2);
    EXPECT_NEAR(px(out, 0, 0, 0), 0.8f, 1e-6);
    d.ab_swipe = 0.5f;  // angle 0: right half shows B
    out = DrawThroughViewer(d, ta.texture, 4, 2);
    EXPECT_NEAR(px(out, 0, 0, 0), 0.8f, 1e-6);
    EXPECT_NEAR(px(out, 3, 0, 0), 0.25f, 1e-6);
    // Track B's own grade, then the true difference of what is displayed.
    d.grade_b.exposure = 1.0f;
    d.ab_swipe = -1.0f;
    out = DrawThroughViewer(d, ta.texture, 4, 2);
    EXPECT_NEAR(px(out, 0, 0, 0), 0.5f, 1e-6);
    g_viewer_compare.ab_difference = true;
    g_viewer_compare.ab_true_difference = true;
    out = DrawThroughViewer(d, ta.texture, 4, 2);
    g_viewer_compare.ab_difference = false;
    g_viewer_compare.ab_true_difference = false;
    EXPECT_NEAR(px(out, 0, 0, 0), 0.3f, 1e-6);  // |0.8 - 0.5|
    EXPECT_NEAR(px(out, 0, 0, 1), 0.5f, 1e-6);
    d.grade_b.exposure = 0.0f;
    d.ab_mode = 0;

    g_viewer_compare.show_clipping = true;
    d.grade_a.exposure = 1.0f;  // red 1.6: clipped
    d.grade_a.offset[2] = -0.1f;  // left half blue below zero
    out = DrawThroughViewer(d, ta.texture, 4, 2);
    g_viewer_compare.show_clipping = false;
    EXPECT_EQ(px(out, 0, 0, 0), 1.0f);
    EXPECT_EQ(px(out, 0, 0, 2), 0.0f);
    EXPECT_NEAR(px(out, 3, 0, 2), 1.0f, 1e-6);  // (0.6 - 0.1) x 2 is exactly 1: not clipped
    EXPECT_EQ(px(out, 3, 0, 0), 0.0f);
  }
  g_viewer_program_reduced = true;
  glDeleteTextures_ext(1, &ta.texture);
  glDeleteTextures_ext(1, &tb.texture);
}

TEST_F(ViewerGl, CurveTextureUploadsOnlyOnChange) {
  ViewportCurves vc;
  vc.Update(CurveSet{}, CurveSet{});
  EXPECT_EQ(vc.uploads, 1);
  vc.Update(CurveSet{}, CurveSet{});
  EXPECT_EQ(vc.uploads, 1);
  CurveSet red;
  CurveSanitize({{0, 0}, {0.5f, 0.7f}, {1, 1}}, red.curves[1]);
  vc.Update(CurveSet{}, red);
  EXPECT_EQ(vc.uploads, 2);
  EXPECT_EQ(vc.texture_width, 1536);
  std::vector<float> rows(size_t(1536) * 2 * 4);
  glBindTexture_ext(GL_TEXTURE_2D, vc.texture);
  glGetTexImage_ext(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, rows.data());
  EXPECT_EQ(rows[700 * 4], 0.0f);                       // track A neutral: row 0 zero
  EXPECT_NE(rows[(1536 + 700) * 4], 0.0f);              // track B's red residual
  EXPECT_FLOAT_EQ(rows[(1536 + 700) * 4], vc.table_b.table[700 * 4]);
}

}  // namespace
