/*
 * Gets the driver to compile the interface's shaders on a worker thread while the UI thread draws
 * the picture sections first. StartInterfaceShaderWarmup collects the program and font atlas and
 * starts the worker, which draws one quad in each of two contexts sharing the window's objects.
 * DrawPicturesBeforeFirstDrawing then renders a filtered copy of the draw data and waits a bounded
 * time for the first quad. Both threads meet in one Warmup record under its mutex. The device
 * objects must exist before the start, and FinishInterfaceShaderWarmup joins the worker at the
 * end.
 */
#include "render/shader_warmup.h"

#include <GLFW/glfw3.h>
#include <imgui_impl_opengl3.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "app/core/log.h"
#include "app/core/thread_names.h"
#include "render/gl_ext.h"

// Last: the X headers' macros (None, Status, Bool) would reach the others.
#include <GL/glx.h>

// GLFW's native access; its header would need the X extension headers too.
extern "C" Display* glfwGetX11Display(void);
extern "C" GLXContext glfwGetGLXContext(GLFWwindow* window);

namespace {

using Clock = std::chrono::steady_clock;
// An upper bound on the delay: when it runs out, the first drawing goes ahead and leaves the
// worker running.
constexpr double kMaxWaitSeconds = 0.5;
constexpr int kTargetSize = 16;

double MsSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// The mutex guards what the worker reports: finished, failure and worker_ms. The flag started is
// set before the thread exists.
struct Warmup {
  std::mutex mutex;
  std::condition_variable cv;
  std::thread worker;
  bool started = false;
  // Set once the atlas quad is done, while the worker may still be busy with the second one, so it
  // does not mean that the thread has ended; joining does.
  bool finished = false;  // the worker is done (or failed)
  bool first_drawing_done = false;
  std::string failure;
  double worker_ms = 0;
  double waited_ms = 0;
  int pictures_first = 0;
};

// Never destroyed: an exit that skips the close must not meet a joinable
// worker in a destructor.
Warmup& State() {
  static Warmup* w = new Warmup;
  return *w;
}

bool IsOnce(const OnceCallbacks& once, ImDrawCallback cb) {
  return std::find(once.begin(), once.end(), cb) != once.end();
}

// The interface back end's program: bound while it runs a callback.
void ReadProgram(const ImDrawList*, const ImDrawCmd* cmd) {
  glGetIntegerv(GL_CURRENT_PROGRAM, static_cast<GLint*>(cmd->UserCallbackData));
}

// Renders a made-up frame whose single command is a callback. The back end binds its program
// before it runs commands, so ReadProgram can read the name into the local variable. The result
// stays 0 if the callback is not reached.
GLuint InterfaceProgram() {
  GLint program = 0;
  ImDrawList list(nullptr);
  ImDrawCmd cmd;
  cmd.ClipRect = ImVec4(0, 0, 1, 1);
  cmd.UserCallback = &ReadProgram;
  cmd.UserCallbackData = &program;
  list.CmdBuffer.push_back(cmd);
  ImDrawList* lists[] = {&list};
  ImDrawData data;
  data.Valid = true;
  data.CmdLists = lists;
  data.CmdListsCount = 1;
  data.DisplayPos = ImVec2(0, 0);
  // The size must not be zero, because the back end returns early for an empty framebuffer and the
  // callback would not run.
  data.DisplaySize = ImVec2(1, 1);
  data.FramebufferScale = ImVec2(1, 1);
  ImGui_ImplOpenGL3_RenderDrawData(&data);
  return GLuint(program);
}

// The cast hides any mismatch, so F has to be the exact type of the function named.
template <class F>
F Proc(const char* name) {
  return reinterpret_cast<F>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
}

// The worker's entry points, looked up for itself: the process table is
// filled for the UI thread's use.
struct WorkerGl {
  PFNGLGENVERTEXARRAYSPROC GenVertexArrays = Proc<PFNGLGENVERTEXARRAYSPROC>("glGenVertexArrays");
  PFNGLBINDVERTEXARRAYPROC BindVertexArray = Proc<PFNGLBINDVERTEXARRAYPROC>("glBindVertexArray");
  PFNGLDELETEVERTEXARRAYSPROC DeleteVertexArrays = Proc<PFNGLDELETEVERTEXARRAYSPROC>("glDeleteVertexArrays");
  PFNGLGENBUFFERSPROC GenBuffers = Proc<PFNGLGENBUFFERSPROC>("glGenBuffers");
  PFNGLBINDBUFFERPROC BindBuffer = Proc<PFNGLBINDBUFFERPROC>("glBindBuffer");
  PFNGLBUFFERDATAPROC BufferData = Proc<PFNGLBUFFERDATAPROC>("glBufferData");
  PFNGLDELETEBUFFERSPROC DeleteBuffers = Proc<PFNGLDELETEBUFFERSPROC>("glDeleteBuffers");
  PFNGLGENFRAMEBUFFERSPROC GenFramebuffers = Proc<PFNGLGENFRAMEBUFFERSPROC>("glGenFramebuffers");
  PFNGLBINDFRAMEBUFFERPROC BindFramebuffer = Proc<PFNGLBINDFRAMEBUFFERPROC>("glBindFramebuffer");
  PFNGLFRAMEBUFFERTEXTURE2DPROC FramebufferTexture2D = Proc<PFNGLFRAMEBUFFERTEXTURE2DPROC>("glFramebufferTexture2D");
  PFNGLCHECKFRAMEBUFFERSTATUSPROC CheckFramebufferStatus =
      Proc<PFNGLCHECKFRAMEBUFFERSTATUSPROC>("glCheckFramebufferStatus");
  PFNGLDELETEFRAMEBUFFERSPROC DeleteFramebuffers = Proc<PFNGLDELETEFRAMEBUFFERSPROC>("glDeleteFramebuffers");
  PFNGLUSEPROGRAMPROC UseProgram = Proc<PFNGLUSEPROGRAMPROC>("glUseProgram");
  PFNGLGETUNIFORMLOCATIONPROC GetUniformLocation = Proc<PFNGLGETUNIFORMLOCATIONPROC>("glGetUniformLocation");
  PFNGLGETATTRIBLOCATIONPROC GetAttribLocation = Proc<PFNGLGETATTRIBLOCATIONPROC>("glGetAttribLocation");
  PFNGLUNIFORM1IPROC Uniform1i = Proc<PFNGLUNIFORM1IPROC>("glUniform1i");
  PFNGLUNIFORMMATRIX4FVPROC UniformMatrix4fv = Proc<PFNGLUNIFORMMATRIX4FVPROC>("glUniformMatrix4fv");
  PFNGLENABLEVERTEXATTRIBARRAYPROC EnableVertexAttribArray =
      Proc<PFNGLENABLEVERTEXATTRIBARRAYPROC>("glEnableVertexAttribArray");
  PFNGLVERTEXATTRIBPOINTERPROC VertexAttribPointer = Proc<PFNGLVERTEXATTRIBPOINTERPROC>("glVertexAttribPointer");
  PFNGLBLENDEQUATIONPROC BlendEquation = Proc<PFNGLBLENDEQUATIONPROC>("glBlendEquation");
  PFNGLBLENDFUNCSEPARATEPROC BlendFuncSeparate = Proc<PFNGLBLENDFUNCSEPARATEPROC>("glBlendFuncSeparate");
  PFNGLACTIVETEXTUREPROC ActiveTexture = Proc<PFNGLACTIVETEXTUREPROC>("glActiveTexture");

  // A pointer added above has to be added here too: DrawAsTheInterface tests this once and then
  // calls the functions without further checks.
  bool Complete() const {
    return GenVertexArrays && BindVertexArray && DeleteVertexArrays && GenBuffers && BindBuffer && BufferData &&
           DeleteBuffers && GenFramebuffers && BindFramebuffer && FramebufferTexture2D && CheckFramebufferStatus &&
           DeleteFramebuffers && UseProgram && GetUniformLocation && GetAttribLocation && Uniform1i &&
           UniformMatrix4fv && EnableVertexAttribArray && VertexAttribPointer && BlendEquation && BlendFuncSeparate &&
           ActiveTexture;
  }
};

// A small 8-bit texture as the thumbnails and strips are (its size is not
// a power of two, as theirs are not), sampled as they are.
GLuint PictureTexture() {
  GLuint t = 0;
  glGenTextures(1, &t);
  glBindTexture(GL_TEXTURE_2D, t);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // The storage is left without pixels, since the quad's colours are never looked at; what counts
  // is the format and the sampling state. The caller owns the texture and has to delete it.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 3, 3, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  return t;
}

// One quad drawn as the interface back end draws (its program, vertex
// layout and blending) with `texture` on unit 0, into a target of the
// window's format, as the interface framebuffer is made.
std::string DrawAsTheInterface(const WorkerGl& gl, GLuint program, GLuint texture) {
  // Tested before anything is created, so this return has nothing to clean up.
  if (!gl.Complete()) return "an entry point is missing";
  GLuint target = 0, fbo = 0, vao = 0, buffers[2] = {};
  glGenTextures(1, &target);
  glBindTexture(GL_TEXTURE_2D, target);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kTargetSize, kTargetSize, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
  gl.GenFramebuffers(1, &fbo);
  gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
  gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
  std::string failure;
  // From here on a failure is noted rather than returned, so that the deletions at the end run on
  // both paths.
  if (gl.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) failure = "no framebuffer";
  const GLint pos = gl.GetAttribLocation(program, "Position");
  const GLint uv = gl.GetAttribLocation(program, "UV");
  const GLint col = gl.GetAttribLocation(program, "Color");
  // A location of -1 means the program has no such input; it must not reach the casts to GLuint
  // below.
  if (failure.empty() && (pos < 0 || uv < 0 || col < 0)) failure = "the interface program has other inputs";
  if (failure.empty()) {
    const float s = float(kTargetSize);
    const ImDrawVert vertices[4] = {{ImVec2(0, 0), ImVec2(0, 0), 0xffffffffu},
                                    {ImVec2(s, 0), ImVec2(1, 0), 0xffffffffu},
                                    {ImVec2(s, s), ImVec2(1, 1), 0xffffffffu},
                                    {ImVec2(0, s), ImVec2(0, 1), 0xffffffffu}};
    const ImDrawIdx indices[6] = {0, 1, 2, 0, 2, 3};
    gl.GenVertexArrays(1, &vao);
    // The vertex array comes first because it records the element buffer binding and the attribute
    // layout. Vertex arrays and framebuffers are not shared between contexts, so the worker has to
    // make its own.
    gl.BindVertexArray(vao);
    gl.GenBuffers(2, buffers);
    gl.BindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    gl.BufferData(GL_ARRAY_BUFFER, sizeof vertices, vertices, GL_STREAM_DRAW);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof indices, indices, GL_STREAM_DRAW);
    gl.EnableVertexAttribArray(GLuint(pos));
    gl.EnableVertexAttribArray(GLuint(uv));
    gl.EnableVertexAttribArray(GLuint(col));
    gl.VertexAttribPointer(GLuint(pos), 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert),
                           reinterpret_cast<void*>(offsetof(ImDrawVert, pos)));
    gl.VertexAttribPointer(GLuint(uv), 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert),
                           reinterpret_cast<void*>(offsetof(ImDrawVert, uv)));
    // The colour is four bytes, normalised so that 255 reaches the shader as 1.0.
    gl.VertexAttribPointer(GLuint(col), 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(ImDrawVert),
                           reinterpret_cast<void*>(offsetof(ImDrawVert, col)));
    // Drivers may compile variants of a shader for the state it is used with, so blending and the
    // tests are set before the draw.
    glEnable(GL_BLEND);
    gl.BlendEquation(GL_FUNC_ADD);
    gl.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glEnable(GL_SCISSOR_TEST);
    glViewport(0, 0, kTargetSize, kTargetSize);
    glScissor(0, 0, kTargetSize, kTargetSize);
    gl.UseProgram(program);
    // Column by column, pixel coordinates to clip space with y pointing down: for a side of 16, x
    // = 16 gives 16 * 0.125 - 1 = 1 and y = 16 gives -2 + 1 = -1.
    const float ortho[16] = {2.0f / s, 0, 0, 0, 0, -2.0f / s, 0, 0, 0, 0, -1, 0, -1, 1, 0, 1};
    gl.UniformMatrix4fv(gl.GetUniformLocation(program, "ProjMtx"), 1, GL_FALSE, ortho);
    gl.Uniform1i(gl.GetUniformLocation(program, "Texture"), 0);
    gl.ActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glDrawElements(GL_TRIANGLES, 6, sizeof(ImDrawIdx) == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT, nullptr);
    // Waits until the draw has really been carried out; without it success could be reported while
    // the driver still had the work queued.
    glFinish();
    gl.UseProgram(0);
  }
  gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
  // The vertex array and buffers exist only if the draw was reached, hence the tests.
  if (vao) gl.DeleteVertexArrays(1, &vao);
  if (buffers[0]) gl.DeleteBuffers(2, buffers);
  gl.DeleteFramebuffers(1, &fbo);
  glDeleteTextures(1, &target);
  return failure;
}

// The interface's draws with the font atlas (`first_done` is called then),
// then as the thumbnails and strips are drawn, after the first picture. Each
// in a context of its own of the window's configuration that shares its
// objects, current without a drawable: the driver's cache keeps only the
// first shader a context compiles for a program where another finds it.
std::string WorkerMain(Display* display, GLXContext share, GLuint program, GLuint atlas,
                       const std::function<void(const std::string&)>& first_done) {
  int id = 0;
  // The configuration is looked up by the ID of the window's own context, so the new contexts
  // match it.
  if (glXQueryContext(display, share, GLX_FBCONFIG_ID, &id) != Success) return "the window's configuration is unknown";
  const int wanted[] = {GLX_FBCONFIG_ID, id, None};
  int count = 0;
  GLXFBConfig* configs = glXChooseFBConfig(display, DefaultScreen(display), wanted, &count);
  if (!configs || count < 1) {
    // An empty but non-null array still has to be freed.
    if (configs) XFree(configs);
    return "the window's configuration is unknown";
  }
  // The handle is copied out first; XFree releases just the array that held it.
  const GLXFBConfig config = configs[0];
  XFree(configs);
  using CreateContext = GLXContext (*)(Display*, GLXFBConfig, GLXContext, Bool, const int*);
  const auto create = Proc<CreateContext>("glXCreateContextAttribsARB");
  // Version 3.0 is the lowest that may be made current without a drawable, which the loop below
  // depends on.
  const int attributes[] = {GLX_CONTEXT_MAJOR_VERSION_ARB, 3, GLX_CONTEXT_MINOR_VERSION_ARB, 0, None};
  // GLX entry points do not depend on a context, so one lookup before the loop serves both
  // contexts.
  const WorkerGl gl;
  // 0: the atlas; 1: a thumbnail's picture.
  for (int step = 0; step < 2; ++step) {
    GLXContext context = create ? create(display, config, share, True, attributes) : nullptr;
    if (!context) return "no shared context";
    std::string failure;
    if (!glXMakeContextCurrent(display, None, None, context)) {
      failure = "the shared context cannot be made current";
    } else {
      const GLuint texture = step == 0 ? atlas : PictureTexture();
      failure = DrawAsTheInterface(gl, program, texture);
      // The atlas belongs to the interface and must survive; the picture's texture goes while its
      // context is still current.
      if (texture != atlas) glDeleteTextures(1, &texture);
      // A context that is still current is not destroyed until it is released, so it is let go
      // first.
      glXMakeContextCurrent(display, None, None, nullptr);
    }
    glXDestroyContext(display, context);
    if (!failure.empty()) return failure;
    // Success is announced after the first step, so the UI thread does not wait for the second.
    if (step == 0) first_done("");
  }
  return "";
}

// Ends the wait in DrawPicturesBeforeFirstDrawing. It also runs on the UI thread when the start
// fails, so that the wait returns at once instead of using up its limit.
void Finished(Warmup& w, const std::string& failure, double ms) {
  {
    std::lock_guard<std::mutex> lock(w.mutex);
    w.failure = failure;
    w.worker_ms = ms;
    w.finished = true;
  }
  // Notified after the lock is dropped, so the woken thread can take the mutex straight away.
  w.cv.notify_all();
}

}  // namespace

// Keeps just the picture sections, each running from a callback not listed in `once` to the next
// render state reset. Draw, callback, draw, draw, reset, draw becomes callback, draw, draw, reset,
// with commands at 2. Null data gives an empty result.
void BuildPicturesOnly(const ImDrawData* d, const OnceCallbacks& once, PictureDrawing& out) {
  out.pointers.clear();
  out.commands = 0;
  out.data = ImDrawData();
  if (!d) return;
  // Copies the display position, size and scale; the totals and list pointers are replaced below
  // with those of the filtered lists.
  out.data = *d;
  out.data.TotalIdxCount = 0;
  out.data.TotalVtxCount = 0;
  while (int(out.lists.size()) < d->CmdListsCount) out.lists.push_back(std::make_unique<ImDrawList>(nullptr));
  for (int i = 0; i < d->CmdListsCount; ++i) {
    const ImDrawList* l = d->CmdLists[i];
    ImDrawList* o = out.lists[size_t(i)].get();
    // The buffers are copied whole, because the kept commands still address them by their original
    // offsets.
    o->VtxBuffer = l->VtxBuffer;
    o->IdxBuffer = l->IdxBuffer;
    o->CmdBuffer.resize(0);
    o->Flags = l->Flags;
    int open_at = -1;  // the section's first command in `o`, -1 outside one
    int drawn = 0;
    for (const ImDrawCmd& c : l->CmdBuffer) {
      // Tested before the general callback case, since the reset marker is itself a non-null
      // callback.
      if (c.UserCallback == ImDrawCallback_ResetRenderState) {
        if (open_at >= 0 && drawn > 0) {
          // The reset stays in the copy, so the state a section sets does not leak into what
          // follows.
          o->CmdBuffer.push_back(c);
          out.commands += drawn;
        } else if (open_at >= 0) {
          o->CmdBuffer.resize(open_at);  // a section that draws nothing
        }
        open_at = -1;
        drawn = 0;
        continue;
      }
      if (c.UserCallback) {
        if (open_at >= 0) o->CmdBuffer.resize(open_at);  // a section never reset
        open_at = -1;
        drawn = 0;
        // Draws after a skipped callback are dropped as well, since no section is open until
        // another callback starts one.
        if (IsOnce(once, c.UserCallback)) continue;
        // Noted before the push, so that cutting back to this size removes the opening callback
        // too.
        open_at = o->CmdBuffer.Size;
        o->CmdBuffer.push_back(c);
        continue;
      }
      if (open_at < 0) continue;
      o->CmdBuffer.push_back(c);
      ++drawn;
    }
    // A section still open at the end of the list is cut, as its state would not be reset.
    if (open_at >= 0) o->CmdBuffer.resize(open_at);
    out.data.TotalIdxCount += o->IdxBuffer.Size;
    out.data.TotalVtxCount += o->VtxBuffer.Size;
    out.pointers.push_back(o);
  }
  // Taken after the loop, because adding pointers may move the array. The result points into
  // `out`, so it is good only while out.pointers and out.lists stay unchanged.
  out.data.CmdLists = out.pointers.data();
  out.data.CmdListsCount = int(out.pointers.size());
}

void ClampFontAtlasToEdge() {
  const auto texture = static_cast<GLuint>(reinterpret_cast<std::intptr_t>(ImGui::GetIO().Fonts->TexID));
  // Zero means the atlas has not been uploaded yet.
  if (texture == 0) return;
  // The caller's texture binding is saved here and put back at the end.
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, GLuint(bound));
}

// The order matters: the atlas texture exists only once the device objects are made.
// StartInterfaceShaderWarmup reports a failure if it finds no program or atlas, so this has to
// come first.
void MakeInterfaceDeviceObjects() {
  ImGui_ImplOpenGL3_CreateDeviceObjects();
  ClampFontAtlasToEdge();
}

void StartInterfaceShaderWarmup(GLFWwindow* window) {
  Warmup& w = State();
  // Runs once. A null window leaves started false, so the status stays "off" and a later call can
  // still start it.
  if (w.started || !window) return;
  w.started = true;
  Display* display = glfwGetX11Display();
  GLXContext share = glfwGetGLXContext(window);
  const GLuint program = InterfaceProgram();
  const auto atlas = static_cast<GLuint>(reinterpret_cast<std::intptr_t>(ImGui::GetIO().Fonts->TexID));
  if (!display || !share || !program || !atlas) {
    Finished(w, "the window has no GLX context or the interface no program", 0);
    return;
  }
  // The worker's context reads the atlas and program as they stand now.
  glFlush();
  try {
    // The record may be captured by reference because it is never destroyed; the handles go in by
    // value, as this function returns while the worker runs.
    w.worker = ThreadNames::StartNamedThread("vp-gl-warm", [&w, display, share, program, atlas] {
      const auto t0 = Clock::now();
      bool told = false;
      const auto first_done = [&](const std::string& failure) {
        told = true;
        Finished(w, failure, MsSince(t0));
      };
      const std::string failure = WorkerMain(display, share, program, atlas, first_done);
      // Reports a failure that came before the first quad was done. A failure in the second step
      // is not recorded, because success has been announced by then.
      if (!told) first_done(failure);
    });
  } catch (const std::exception&) {
    // Warming up is optional, so a thread that cannot be started becomes a reported failure and
    // the program carries on.
    Finished(w, "no worker", 0);
  }
}

void DrawPicturesBeforeFirstDrawing(const ImDrawData* data, const OnceCallbacks& once) {
  Warmup& w = State();
  // Acts on the first drawing after a start; later frames return here.
  if (!w.started || w.first_drawing_done) return;
  w.first_drawing_done = true;
  static PictureDrawing pictures;
  BuildPicturesOnly(data, once, pictures);
  // The picture sections into a small framebuffer made as the interface's
  // is, of the window's format.
  InterfaceFramebuffer target;
  GLint bound = 0;
  // The framebuffer bound by the caller is noted so that it can be bound again after the pictures
  // are drawn.
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
  if (pictures.commands > 0 && target.Begin(kTargetSize, kTargetSize)) {
    ImGui_ImplOpenGL3_RenderDrawData(&pictures.data);
    w.pictures_first = pictures.commands;
    glBindFramebuffer_ext(GL_FRAMEBUFFER, GLuint(bound));
  }
  target.Release();
  // Frees the copied vertex and index buffers, which are not needed again.
  pictures = PictureDrawing();
  const auto t0 = Clock::now();
  std::unique_lock<std::mutex> lock(w.mutex);
  // The pictures are drawn before this wait, so the worker has that time as well. The wait gives
  // up the mutex so that Finished can take it, and returns at once if finished is already set.
  w.cv.wait_for(lock, std::chrono::duration<double>(kMaxWaitSeconds), [&w] { return w.finished; });
  w.waited_ms = MsSince(t0);
  char line[200];
  if (!w.finished)
    std::snprintf(line, sizeof line, "[Shader] the interface's shaders were still compiling ahead after %.0f ms",
                  w.waited_ms);
  else if (!w.failure.empty())
    std::snprintf(line, sizeof line, "[Shader] the interface's shaders were not compiled ahead: %s",
                  w.failure.c_str());
  else
    std::snprintf(line, sizeof line,
                  "[Shader] the interface's shaders compiled ahead on vp-gl-warm in %.0f ms; %d picture "
                  "commands drawn first; the first drawing waited %.0f ms",
                  w.worker_ms, w.pictures_first, w.waited_ms);
  // The line is formatted under the lock because it reads the worker's failure text; logging it
  // needs no lock.
  lock.unlock();
  LogMsg(line);
}

void FinishInterfaceShaderWarmup() {
  Warmup& w = State();
  // Waits for the second quad too. Call it before the window's context and display go away, since
  // the worker uses both; a second call, or one without a worker, does nothing.
  if (w.worker.joinable()) w.worker.join();
}

nlohmann::json InterfaceShaderWarmupStatus() {
  Warmup& w = State();
  std::lock_guard<std::mutex> lock(w.mutex);
  nlohmann::json j = nlohmann::json::object();
  // A failure carries its reason, as in "failed: no worker". "done" can appear while the second
  // quad is still being drawn.
  j["state"] = !w.started           ? std::string("off")
               : !w.finished        ? std::string("compiling")
               : w.failure.empty() ? std::string("done")
                                   : "failed: " + w.failure;
  j["worker_ms"] = w.worker_ms;
  j["waited_ms"] = w.waited_ms;
  j["pictures_first"] = w.pictures_first;
  return j;
}
