/*
 * Moves one picture at a time through a GPU shrink and readback, a copy into job_pixels_, and
 * ComputeScopes on a worker thread. OnCompositedFrame drives the GL half and needs the context
 * current; it first collects a finished readback, then may start the next. readback_state_ (0
 * idle, 1 in flight) and worker_busy_ keep the stages from overlapping, which is what lets the job
 * fields be filled without a lock. Results travel from working_ to published_ to taken_ by swaps
 * under job_mutex_. Nothing is captured until SetVisible(true), and hiding joins the worker and
 * frees the GL objects.
 */
#include "render/scope_capture.h"

#include <imgui.h>

#include <GLFW/glfw3.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>

#include "app/core/thread_names.h"
#include "render/gl_ext.h"

ScopeCapture g_scope_capture;

namespace {

// Used for durations and latency. The rate limit runs on the caller's clock instead, so values
// from the two must not be mixed.
double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A running mean that gives the newest value a tenth of the weight: 10 followed by 20 becomes 11.
// An average of zero or less means no sample yet, so the first value is taken whole.
double Average(double avg, double value) { return avg <= 0.0 ? value : 0.1 * value + 0.9 * avg; }

// The six entry points the shared table does not hold.
struct PrivateGl {
  bool ready = false;
  void (*ReadPixels)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*) = nullptr;
  void (*BlitFramebuffer)(GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLbitfield, GLenum) = nullptr;
  GLenum (*CheckFramebufferStatus)(GLenum) = nullptr;
  void (*Enable)(GLenum) = nullptr;
  void (*Disable)(GLenum) = nullptr;
  GLboolean (*IsEnabled)(GLenum) = nullptr;
};
PrivateGl g_gl;

// glfwGetProcAddress needs a current GL context on the calling thread.
template <class T>
bool Resolve(T& fn, const char* name) {
  fn = reinterpret_cast<T>(glfwGetProcAddress(name));
  return fn != nullptr;
}

bool SharedEntryPointsPresent() {
  return glGenBuffers_ext && glBindBuffer_ext && glBufferData_ext && glMapBufferRange_ext && glUnmapBuffer_ext &&
         glDeleteBuffers_ext && glFenceSync_ext && glClientWaitSync_ext && glDeleteSync_ext &&
         glGenFramebuffers_ext && glBindFramebuffer_ext && glFramebufferTexture2D_ext && glDeleteFramebuffers_ext &&
         glGenTextures_ext && glBindTexture_ext && glTexImage2D_ext && glTexParameteri_ext && glDeleteTextures_ext &&
         glGetIntegerv_ext && glPixelStorei_ext;
}

// Once ready the table stays; a failure is tried again next time.
bool EnsureGlTable() {
  if (g_gl.ready) return true;
  if (!SharedEntryPointsPresent()) return false;
  bool ok = Resolve(g_gl.ReadPixels, "glReadPixels");
  // The lookup stands before "&& ok" so that it still runs after an earlier one has failed.
  ok = Resolve(g_gl.BlitFramebuffer, "glBlitFramebuffer") && ok;
  ok = Resolve(g_gl.CheckFramebufferStatus, "glCheckFramebufferStatus") && ok;
  ok = Resolve(g_gl.Enable, "glEnable") && ok;
  ok = Resolve(g_gl.Disable, "glDisable") && ok;
  ok = Resolve(g_gl.IsEnabled, "glIsEnabled") && ok;
  g_gl.ready = ok;
  return ok;
}

GLint GetInt(GLenum what) {
  // A failed query leaves the variable untouched, so the result is then 0.
  GLint v = 0;
  glGetIntegerv_ext(what, &v);
  return v;
}

}  // namespace

// Never enlarges. With an edge of 512, 1920x1080 becomes 512x288, and 4000x2 would round to a
// height of 0 but is held at 1. An edge below 1 gives 0x0, which OnCompositedFrame takes as
// nothing to capture.
void ScopeCaptureSize(std::int32_t max_edge, std::int32_t width, std::int32_t height, std::int32_t* out_w,
                      std::int32_t* out_h) {
  std::int32_t w = width, h = height;
  const std::int32_t longer = std::max(width, height);
  if (max_edge < 1) {
    w = h = 0;
  } else if (longer > max_edge) {
    const double f = double(max_edge) / double(longer);
    if (width >= height) {
      w = max_edge;
      h = std::max(1, std::int32_t(std::floor(f * double(height) + 0.5)));
    } else {
      h = max_edge;
      w = std::max(1, std::int32_t(std::floor(f * double(width) + 0.5)));
    }
  }
  *out_w = w;
  *out_h = h;
}

// At 15 Hz the gap is about 0.0667 s; the tiny slack keeps rounding from delaying a frame that
// arrives exactly on time. A rate of zero, below zero or NaN means never due.
bool ScopeCaptureDue(double now, double last, double rate_limit) {
  if (!(rate_limit > 0.0)) return false;
  return now - last >= 1.0 / rate_limit - 1e-9;
}

ScopeCapture::ScopeCapture() = default;

ScopeCapture::~ScopeCapture() {
  // No GL here: the context is gone at exit.
  if (worker_.joinable()) {
    {
      std::lock_guard<std::mutex> lock(job_mutex_);
      stop_ = true;
    }
    job_cv_.notify_all();
    // Destroying a std::thread that is still joinable would terminate the program.
    worker_.join();
  }
}

void ScopeCapture::SetVisible(bool visible, std::uint32_t bits) {
  // Stored before the early return, so a new choice of scopes takes effect while the scopes stay
  // visible.
  requested_bits_ = bits;
  if (visible == visible_) return;
  visible_ = visible;
  if (visible) {
    // Showing the scopes again is what permits another attempt after a GL failure.
    gl_unavailable_ = false;
    return;
  }
  StopWorker();
  HideResources();
  // Puts the last capture far in the past, so the first frame after the next show is due at once.
  last_capture_time_ = -1e30;
}

void ScopeCapture::HideResources() {
  if (fence_ && glDeleteSync_ext) glDeleteSync_ext(static_cast<GLsync>(fence_));
  fence_ = nullptr;
  ReleaseGLResources();
}

// May be called repeatedly and before GL is loaded: each delete checks both the object and its
// entry point, and the names are zeroed afterwards. A readback in flight is dropped.
void ScopeCapture::ReleaseGLResources() {
  if (fence_ && glDeleteSync_ext) glDeleteSync_ext(static_cast<GLsync>(fence_));
  fence_ = nullptr;
  if (pbo_ && glDeleteBuffers_ext) glDeleteBuffers_ext(1, &pbo_);
  if (fbo_ && glDeleteFramebuffers_ext) glDeleteFramebuffers_ext(1, &fbo_);
  if (texture_ && glDeleteTextures_ext) glDeleteTextures_ext(1, &texture_);
  pbo_ = fbo_ = texture_ = 0;
  tex_width_ = tex_height_ = 0;
  readback_state_ = 0;
}

// Keeps the current target when the size matches and otherwise rebuilds texture, framebuffer and
// pack buffer together. A new size discards any readback in flight, so OnCompositedFrame calls
// this only when idle.
bool ScopeCapture::EnsureGLResources(std::int32_t width, std::int32_t height) {
  if (fbo_) {
    if (tex_width_ == width && tex_height_ == height) return true;
    if (gl_unavailable_) return false;
    ReleaseGLResources();
  } else {
    if (gl_unavailable_) return false;
    if (pbo_) ReleaseGLResources();
  }
  if (!EnsureGlTable()) {
    gl_unavailable_ = true;
    return false;
  }
  // These bindings belong to the interface renderer, which is in the middle of its draw list, so
  // they are put back before returning.
  const GLint old_tex = GetInt(GL_TEXTURE_BINDING_2D);
  const GLint old_draw = GetInt(GL_DRAW_FRAMEBUFFER_BINDING);
  const GLint old_pack = GetInt(GL_PIXEL_PACK_BUFFER_BINDING);

  glGenTextures_ext(1, &texture_);
  glBindTexture_ext(GL_TEXTURE_2D, texture_);
  glTexImage2D_ext(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri_ext(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri_ext(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glGenFramebuffers_ext(1, &fbo_);
  glBindFramebuffer_ext(GL_DRAW_FRAMEBUFFER, fbo_);
  glFramebufferTexture2D_ext(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
  // Must be asked while fbo_ is still bound, since the check looks at the bound draw framebuffer.
  const bool complete = g_gl.CheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glGenBuffers_ext(1, &pbo_);
  glBindBuffer_ext(GL_PIXEL_PACK_BUFFER, pbo_);
  // Four bytes per pixel: 512x288 needs 589824 bytes. Starting from GLsizeiptr keeps the product
  // from being computed in 32 bits on 64-bit builds.
  glBufferData_ext(GL_PIXEL_PACK_BUFFER, GLsizeiptr(width) * height * 4, nullptr, GL_STREAM_READ);

  glBindTexture_ext(GL_TEXTURE_2D, GLuint(old_tex));
  glBindFramebuffer_ext(GL_DRAW_FRAMEBUFFER, GLuint(old_draw));
  glBindBuffer_ext(GL_PIXEL_PACK_BUFFER, GLuint(old_pack));
  tex_width_ = width;
  tex_height_ = height;
  readback_state_ = 0;
  // Handled after the bindings are restored, so a failure leaves the caller's GL state as it was.
  if (!complete) {
    ReleaseGLResources();
    gl_unavailable_ = true;
    return false;
  }
  return true;
}

void ScopeCapture::OnCompositedFrame(const StreamRect& rect, double now) {
  if (!visible_) return;
  const double start = SteadySeconds();
  if (!EnsureGlTable()) {
    gl_unavailable_ = true;
    return;
  }
  const GLint old_read = GetInt(GL_READ_FRAMEBUFFER_BINDING);
  const GLint old_draw = GetInt(GL_DRAW_FRAMEBUFFER_BINDING);
  const GLint old_pack = GetInt(GL_PIXEL_PACK_BUFFER_BINDING);
  const GLint old_align = GetInt(GL_PACK_ALIGNMENT);
  const GLint old_row = GetInt(GL_PACK_ROW_LENGTH);
  const GLint old_skip_rows = GetInt(GL_PACK_SKIP_ROWS);
  const GLint old_skip_px = GetInt(GL_PACK_SKIP_PIXELS);
  const GLint old_tex = GetInt(GL_TEXTURE_BINDING_2D);
  const bool scissor = g_gl.IsEnabled(GL_SCISSOR_TEST) == GL_TRUE;

  // Runs before the capture test so that a finished readback frees the pack buffer. If it posts a
  // job, worker_busy_ then holds back the next capture.
  PumpReadback();

  if (readback_state_ == 0 && !worker_busy_.load() && rect.width > 0 && rect.height > 0 &&
      ScopeCaptureDue(now, last_capture_time_, rate_limit_)) {
    std::int32_t w = 0, h = 0;
    ScopeCaptureSize(max_edge_, rect.width, rect.height, &w, &h);
    if (w > 0 && h > 0 && EnsureGLResources(w, h)) {
      // A blit is clipped by the scissor test, and the interface sets a scissor rectangle for its
      // draw commands.
      g_gl.Disable(GL_SCISSOR_TEST);
      glBindFramebuffer_ext(GL_DRAW_FRAMEBUFFER, fbo_);
      // The framebuffer being drawn into at this point holds the composited picture, so it becomes
      // the blit source.
      glBindFramebuffer_ext(GL_READ_FRAMEBUFFER, GLuint(old_draw));
      g_gl.BlitFramebuffer(rect.x, rect.y, rect.x + rect.width, rect.y + rect.height, 0, 0, w, h,
                           GL_COLOR_BUFFER_BIT, GL_LINEAR);
      glBindFramebuffer_ext(GL_READ_FRAMEBUFFER, fbo_);
      glBindBuffer_ext(GL_PIXEL_PACK_BUFFER, pbo_);
      // These settings make each row exactly w * 4 bytes with no gaps, as PostJob's single copy
      // expects.
      glPixelStorei_ext(GL_PACK_ALIGNMENT, 4);
      glPixelStorei_ext(GL_PACK_ROW_LENGTH, 0);
      glPixelStorei_ext(GL_PACK_SKIP_ROWS, 0);
      glPixelStorei_ext(GL_PACK_SKIP_PIXELS, 0);
      // With a pack buffer bound the null pointer means offset 0 in that buffer, and the call need
      // not wait for the pixels.
      g_gl.ReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
      GLsync fence = glFenceSync_ext(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
      // Without a fence nothing is recorded: the state stays idle and the capture time unchanged,
      // so a later frame tries again.
      if (fence) {
        fence_ = fence;
        readback_state_ = 1;
        readback_width_ = w;
        readback_height_ = h;
        readback_time_ = start;
        last_capture_time_ = now;
        captures_.fetch_add(1);
        last_source_width_ = rect.width;
        last_source_height_ = rect.height;
      }
    }
  }

  // Restored even when no capture started, because PumpReadback may have changed the pack buffer
  // binding.
  glBindFramebuffer_ext(GL_READ_FRAMEBUFFER, GLuint(old_read));
  glBindFramebuffer_ext(GL_DRAW_FRAMEBUFFER, GLuint(old_draw));
  glBindBuffer_ext(GL_PIXEL_PACK_BUFFER, GLuint(old_pack));
  glPixelStorei_ext(GL_PACK_ALIGNMENT, old_align);
  glPixelStorei_ext(GL_PACK_ROW_LENGTH, old_row);
  glPixelStorei_ext(GL_PACK_SKIP_ROWS, old_skip_rows);
  glPixelStorei_ext(GL_PACK_SKIP_PIXELS, old_skip_px);
  glBindTexture_ext(GL_TEXTURE_2D, GLuint(old_tex));
  if (scissor) {
    g_gl.Enable(GL_SCISSOR_TEST);
  } else {
    g_gl.Disable(GL_SCISSOR_TEST);
  }

  // CPU time spent in this call, including the state queries; the GPU's own work is not in it.
  const double cost_us = (SteadySeconds() - start) * 1e6;
  std::lock_guard<std::mutex> lock(stats_mutex_);
  avg_capture_us_ = Average(avg_capture_us_, cost_us);
}

void ScopeCapture::PumpReadback() {
  if (readback_state_ != 1 || !fence_ || worker_busy_.load()) return;
  // A zero timeout only polls. The flush bit makes sure the fence reaches the GPU, as an unflushed
  // one might never signal.
  const GLenum r = glClientWaitSync_ext(static_cast<GLsync>(fence_), GL_SYNC_FLUSH_COMMANDS_BIT, 0);
  if (r != GL_ALREADY_SIGNALED && r != GL_CONDITION_SATISFIED) return;
  glDeleteSync_ext(static_cast<GLsync>(fence_));
  fence_ = nullptr;
  glBindBuffer_ext(GL_PIXEL_PACK_BUFFER, pbo_);
  const GLsizeiptr bytes = GLsizeiptr(readback_width_) * readback_height_ * 4;
  void* mapped = glMapBufferRange_ext(GL_PIXEL_PACK_BUFFER, 0, bytes, GL_MAP_READ_BIT);
  if (mapped) {
    // PostJob copies the pixels before it returns, so the buffer can be unmapped right after.
    PostJob(static_cast<const std::uint8_t*>(mapped), readback_width_, readback_height_, readback_time_);
    glUnmapBuffer_ext(GL_PIXEL_PACK_BUFFER);
  }
  // Also reached when mapping failed: that picture is lost, but the next capture can start.
  readback_state_ = 0;
}

// Refuses a job while one is running instead of queueing it. The job fields are written without
// the mutex because an idle worker does not touch them; setting job_pending_ under the mutex then
// makes them visible to it.
bool ScopeCapture::PostJob(const std::uint8_t* pixels, std::int32_t width, std::int32_t height,
                           double capture_time) {
  if (worker_busy_.load() || width <= 0 || height <= 0 || !pixels) return false;
  StartWorker();
  const std::size_t bytes = std::size_t(width) * std::size_t(height) * 4;
  job_pixels_.resize(bytes);
  std::memcpy(job_pixels_.data(), pixels, bytes);
  job_width_ = width;
  job_height_ = height;
  job_time_ = capture_time;
  // The histogram is computed whatever was requested. The bits are copied here, so later changes
  // do not reach a running job.
  job_bits_ = requested_bits_ | kScopeHistogram;
  // Raised before the job is announced. The other way round, a quick worker could clear the flag
  // first and leave it stuck at true.
  worker_busy_.store(true);
  {
    std::lock_guard<std::mutex> lock(job_mutex_);
    job_pending_ = true;
  }
  job_cv_.notify_one();
  return true;
}

bool ScopeCapture::SubmitForTest(const std::uint8_t* pixels, std::int32_t width, std::int32_t height) {
  return PostJob(pixels, width, height, SteadySeconds());
}

void ScopeCapture::WaitIdleForTest() {
  while (worker_busy_.load()) std::this_thread::yield();
}

void ScopeCapture::StartWorker() {
  if (worker_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(job_mutex_);
    // StopWorker leaves this flag set, and a new thread would exit at once if it were not cleared.
    stop_ = false;
    job_pending_ = false;
  }
  worker_ = ThreadNames::StartNamedThread("vp-scopes", [this] { WorkerMain(); });
}

// Blocks until a running compute has finished; that result is still published.
void ScopeCapture::StopWorker() {
  if (!worker_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(job_mutex_);
    // Set under the mutex so the worker cannot miss the wake-up between testing its condition and
    // going to sleep.
    stop_ = true;
  }
  job_cv_.notify_all();
  worker_.join();
  std::lock_guard<std::mutex> lock(job_mutex_);
  job_pending_ = false;
  // A job dropped before the worker picked it up never clears the flag itself, and PostJob would
  // then refuse every later job.
  worker_busy_.store(false);
}

void ScopeCapture::WorkerMain() {
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(job_mutex_);
      job_cv_.wait(lock, [this] { return stop_ || job_pending_; });
      if (stop_) return;
      job_pending_ = false;
    }
    const double t0 = SteadySeconds();
    ScopeImage image;
    image.pixels = job_pixels_.data();
    image.width = job_width_;
    image.height = job_height_;
    image.stride = std::int64_t(job_width_) * 4;
    image.layout = kScopeRgba8;
    ScopeOptions options;
    options.scopes = job_bits_;
    // Runs with no lock held, so the UI thread waits at most for a swap and never for a compute.
    ComputeScopes(image, options, working_);
    const double t1 = SteadySeconds();
    {
      std::lock_guard<std::mutex> lock(job_mutex_);
      // working_ gets an older record back, whose buffers the next compute can reuse.
      std::swap(working_, published_);
      ++published_generation_;
    }
    {
      std::lock_guard<std::mutex> lock(stats_mutex_);
      last_compute_ms_ = (t1 - t0) * 1000.0;
      avg_compute_ms_ = Average(avg_compute_ms_, last_compute_ms_);
      avg_latency_ms_ = Average(avg_latency_ms_, (t1 - job_time_) * 1000.0);
    }
    last_computed_width_.store(job_width_);
    last_computed_height_.store(job_height_);
    computes_.fetch_add(1);
    // Cleared last: from here on the UI thread may overwrite the job fields read above.
    worker_busy_.store(false);
  }
}

bool ScopeCapture::Busy() {
  if (readback_state_ == 1 || worker_busy_.load()) return true;
  std::lock_guard<std::mutex> lock(job_mutex_);
  return published_generation_ != taken_generation_;
}

// Hands over the newest record: with generation 7 published and 5 taken, 6 is skipped. A reference
// from Taken() stays valid but shows the new contents afterwards.
bool ScopeCapture::TakeResults() {
  std::lock_guard<std::mutex> lock(job_mutex_);
  if (published_generation_ == taken_generation_) return false;
  std::swap(published_, taken_);
  has_results_ = true;
  taken_generation_ = published_generation_;
  return true;
}

// The lock covers the timings only. Visibility, GL names and source size are plain fields, so this
// belongs on the thread that drives the capture.
ScopeCaptureStatus ScopeCapture::GetStatus() const {
  ScopeCaptureStatus s;
  s.visible = visible_;
  s.gl_resources = fbo_ != 0 || pbo_ != 0;
  s.worker = worker_.joinable();
  s.hz_max = rate_limit_;
  s.captures = captures_.load();
  s.computes = computes_.load();
  s.source_width = last_source_width_;
  s.source_height = last_source_height_;
  s.computed_width = last_computed_width_.load();
  s.computed_height = last_computed_height_.load();
  std::lock_guard<std::mutex> lock(stats_mutex_);
  s.last_compute_ms = last_compute_ms_;
  s.avg_compute_ms = avg_compute_ms_;
  s.render_cost_us = avg_capture_us_;
  s.latency_ms = avg_latency_ms_;
  return s;
}

// Deletes GL objects, so call it while the context still exists; the destructor only joins the
// worker.
void ScopeCapture::Shutdown() {
  visible_ = false;
  StopWorker();
  HideResources();
}

void ScopeCaptureDrawCallback(const ImDrawList*, const ImDrawCmd* cmd) {
  if (!cmd || !cmd->UserCallbackData) return;
  g_scope_capture.OnCompositedFrame(*static_cast<const StreamRect*>(cmd->UserCallbackData), glfwGetTime());
}

void AppendScopeCaptureCallback(ImDrawList* list, const StreamRect& rect) {
  // One copy is enough: a frame is rendered before the next one is built. A
  // fixed address also keeps an unchanged frame's draw data byte for byte
  // the same, so an idle player still keeps its picture on screen.
  static StreamRect slot;
  slot = rect;
  list->AddCallback(ScopeCaptureDrawCallback, &slot);
  list->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
}
