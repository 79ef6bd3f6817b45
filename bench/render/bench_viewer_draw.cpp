// The grading draw of one viewer frame: a 1080p and a UHD picture drawn into
// the default 1280 x 720 window through the full viewer program, through its
// reduced build for the same settings, and through a plain textured program
// (the floor: sampling and writing the pixels). Prints wall and processor
// milliseconds per draw, the first draw with each program (build and the
// driver's own compile), and a neutral and a graded setting.
#include "color/grading_params.h"
#include "render/gl_ext.h"
#include "render/grading_shader.h"
#include "render/persistent_pbo.h"
#include "render/viewer_program_key.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Counts the processor time of all threads in the process, including those a GL driver starts
// here, so the figure per draw can be higher than the wall time.
double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Linked with the grading vertex shader, so its two inputs must keep the names and types which
// that shader writes.
const char* const kPlainFragment = R"(#version 130
uniform sampler2D Texture;
in vec2 Frag_UV;
in vec4 Frag_Color;
out vec4 Out_Color;
void main() { Out_Color = Frag_Color * texture(Texture, Frag_UV.st); }
)";

// A picture-sized rectangle in pixel units with texture coordinates from 0 to 1. Make needs a
// current context and leaves the vertex array and buffer bound; Run's own draw code binds neither
// of them.
struct Quad {
  GLuint vao = 0, vbo = 0;
  void Make(float w, float h) {
    struct Vtx {
      float x, y, u, v;
      unsigned char c[4];
    };
    // Corner order for a triangle strip: vertices 0-1-2 and 1-2-3 form the two halves of the
    // rectangle. Another order would leave part of it undrawn.
    const Vtx q[4] = {{0, 0, 0, 0, {255, 255, 255, 255}},
                      {w, 0, 1, 0, {255, 255, 255, 255}},
                      {0, h, 0, 1, {255, 255, 255, 255}},
                      {w, h, 1, 1, {255, 255, 255, 255}}};
    using GenFn = void (*)(GLsizei, GLuint*);
    // Looked up once, on the first call, which is why a context must already be current by then.
    static auto gen = reinterpret_cast<GenFn>(glfwGetProcAddress("glGenVertexArrays"));
    static auto bind = reinterpret_cast<void (*)(GLuint)>(glfwGetProcAddress("glBindVertexArray"));
    gen(1, &vao);
    bind(vao);
    glGenBuffers_ext(1, &vbo);
    glBindBuffer_ext(GL_ARRAY_BUFFER, vbo);
    glBufferData_ext(GL_ARRAY_BUFFER, sizeof q, q, GL_STATIC_DRAW);
  }
};

struct Timing {
  double first_ms = 0;  // the first draw, with every build it needs
  double wall_ms = 0, cpu_ms = 0;
};

// Draws `n` frames into the window's back buffer; `bind` binds the program.
template <class BindFn>
Timing Run(GLFWwindow* win, GLuint picture, int n, BindFn bind) {
  Timing t;
  int fw = 0, fh = 0;
  glfwGetFramebufferSize(win, &fw, &fh);
  // One complete frame. The picture is bound to unit 0 before `bind` sets up the program, and the
  // closing glFinish keeps the work of one draw from spilling into the time of the next.
  auto draw = [&] {
    glViewport_ptr(0, 0, fw, fh);
    glClear_ptr(GL_COLOR_BUFFER_BIT);
    glActiveTexture_ext(GL_TEXTURE0);
    glBindTexture_ext(GL_TEXTURE_2D, picture);
    bind(float(fw), float(fh));
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glFinish();
  };
  // The first draw is timed by itself. It also serves as the warm-up, so builds and delayed driver
  // compiles stay out of the average over the `n` draws that follow.
  auto t0 = Clock::now();
  draw();
  t.first_ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  const double c0 = CpuSeconds();
  t0 = Clock::now();
  for (int i = 0; i < n; ++i) draw();
  t.wall_ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count() / n;
  // Seconds to milliseconds per draw: 0.6 s of processor time over 30 draws is 20 ms.
  t.cpu_ms = (CpuSeconds() - c0) * 1000.0 / n;
  return t;
}

// Fills the picture with noise from a fixed seed, so each run draws the same pixels. The unsigned
// product wraps by design, and the top byte is used because the low bits of such a generator
// repeat after short periods. The caller owns the returned texture and deletes it.
GLuint Picture(int w, int h) {
  std::vector<unsigned char> rgb(size_t(w) * h * 3);
  unsigned v = 12345;
  for (unsigned char& c : rgb) {
    v = v * 1103515245u + 12345u;
    c = static_cast<unsigned char>(v >> 24);
  }
  TrackTexture tex;
  PlainFrame f{rgb.data(), rgb.size(), w, h, GL_UNSIGNED_BYTE, false, 0, 1.0f};
  UploadFrameToTexture(nullptr, f, tex);
  return tex.texture;
}

}  // namespace

int main() {
  if (!glfwInit()) {
    std::printf("bench_viewer_draw: no display (run under scripts/with-display.sh)\n");
    return 0;
  }
  // Hints act only on windows created after them. GL 3.0 is the version that goes with the
  // `#version 130` of the plain shader.
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
  glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
  GLFWwindow* win = glfwCreateWindow(1280, 720, "draw bench", nullptr, nullptr);
  if (!win) {
    std::printf("bench_viewer_draw: no GL context\n");
    return 0;
  }
  glfwMakeContextCurrent(win);
  LoadGLExtensions();
  std::printf("viewer grading draw into 1280x720 on %s\n", reinterpret_cast<const char*>(glGetString_ptr(GL_RENDERER)));
  // Both programs are built once, outside the timed draws, and serve both picture sizes.
  const GLuint full = CompileGradingShader();
  const GLuint plain = BuildViewerProgram(kGradingVertexText, kPlainFragment, true, nullptr);
  if (!full || !plain) {
    std::printf("bench_viewer_draw: the programs did not build\n");
    return 1;
  }
  Quad quad;
  quad.Make(1280, 720);
  struct Setting {
    const char* name;
    GradingParams grade;
  };
  // The first setting keeps the default grade. The second moves exposure, saturation, gamma and
  // one hue range away from it.
  std::vector<Setting> settings(2);
  settings[0].name = "neutral sRGB";
  settings[1].name = "graded";
  settings[1].grade.exposure = 0.4f;
  settings[1].grade.saturation = 1.2f;
  settings[1].grade.gamma = 1.1f;
  settings[1].grade.hue_ranges.ranges[0].hue = 10;
  struct Size {
    const char* name;
    int w, h;
  } sizes[] = {{"1920x1080", 1920, 1080}, {"3840x2160", 3840, 2160}};
  const int n = 30;
  for (const Size& sz : sizes) {
    const GLuint picture = Picture(sz.w, sz.h);
    // The reduced switch is a global, so each bind function sets it for itself. Without the reset
    // here, the second picture size would start with the value `true` left by the last reduced run
    // of the first.
    const Timing floor = Run(win, picture, n, [&](float w, float h) {
      GradingData d;
      d.program = plain;
      g_viewer_program_reduced = false;
      BindViewerProgramForDraw(&d, 0, 0, w, h, false);
    });
    std::printf("  %s picture, plain textured draw: %6.2f ms wall %7.2f ms processor per draw (first draw %6.1f ms)\n",
                sz.name, floor.wall_ms, floor.cpu_ms, floor.first_ms);
    for (const Setting& s : settings) {
      Timing t[2];
      // The index doubles as the switch: t[0] holds the full program and t[1] the reduced one.
      for (int reduced = 0; reduced < 2; ++reduced) {
        t[reduced] = Run(win, picture, n, [&](float w, float h) {
          GradingData d;
          d.program = full;
          d.grade_a = s.grade;
          g_viewer_program_reduced = reduced == 1;
          BindViewerProgramForDraw(&d, 0, 0, w, h, false);
        });
      }
      // The last figure compares processor time, not wall time: 12 ms against 4 ms prints 3.00.
      // The lower bound on the divisor avoids a division by zero when the clock saw no time pass.
      std::printf("    %-13s full program %7.2f ms wall %7.2f ms processor (first draw %6.1f ms) | reduced %6.2f ms "
                  "wall %7.2f ms processor (first draw %6.1f ms) | full / reduced %.2f\n",
                  s.name, t[0].wall_ms, t[0].cpu_ms, t[0].first_ms, t[1].wall_ms, t[1].cpu_ms, t[1].first_ms,
                  t[0].cpu_ms / std::max(t[1].cpu_ms, 1e-6));
    }
    glDeleteTextures_ext(1, &picture);
  }
  const ViewerProgramBuildStats& b = ViewerProgramBuilds();
  std::printf("  reduced builds: %llu, %.1f ms each on average\n", static_cast<unsigned long long>(b.builds),
              b.builds ? b.build_ms / double(b.builds) : 0.0);
  glfwDestroyWindow(win);
  glfwTerminate();
  return 0;
}
