// The scopes' picture: the composited viewer picture is grabbed from the main
// window's framebuffer while the interface renders (a draw callback placed
// right after the picture), shrunk on the GPU to at most 512 pixels on its
// longer side, read back asynchronously through a pixel-pack buffer behind a
// fence, and analysed on the "vp-scopes" worker. The UI thread never waits
// for the GPU or the worker; results are handed over by swapping records.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "render/scope_math.h"
#include "render/stream_rect.h"

struct ImDrawList;
struct ImDrawCmd;

struct ScopeCaptureStatus {
  bool visible = false;
  bool gl_resources = false;
  bool worker = false;
  double hz_max = 0.0;
  std::uint64_t captures = 0;
  std::uint64_t computes = 0;
  std::int32_t source_width = 0;
  std::int32_t source_height = 0;
  std::int32_t computed_width = 0;
  std::int32_t computed_height = 0;
  double last_compute_ms = 0.0;
  double avg_compute_ms = 0.0;
  double render_cost_us = 0.0;
  double latency_ms = 0.0;
};

// The captured size of a picture rectangle: its longer side brought down to
// `max_edge`, the shorter one in proportion (at least 1).
void ScopeCaptureSize(std::int32_t max_edge, std::int32_t width, std::int32_t height, std::int32_t* out_w,
                      std::int32_t* out_h);
// Whether a capture is due at `now` after one at `last` with the rate limit.
bool ScopeCaptureDue(double now, double last, double rate_limit);

class ScopeCapture {
 public:
  ScopeCapture();
  ~ScopeCapture();
  ScopeCapture(const ScopeCapture&) = delete;
  ScopeCapture& operator=(const ScopeCapture&) = delete;

  void SetVisible(bool visible, std::uint32_t bits);
  bool Visible() const { return visible_; }
  bool GlUnavailable() const { return gl_unavailable_; }
  std::uint32_t RequestedBits() const { return requested_bits_; }
  // A readback in flight, a compute running, or results not yet taken: the
  // capture needs more composited frames to finish what it started.
  bool Busy();

  // The capture step, called from the draw callback with the picture's
  // framebuffer rectangle and the GLFW clock.
  void OnCompositedFrame(const StreamRect& rect, double now);
  void PumpReadback();
  bool EnsureGLResources(std::int32_t width, std::int32_t height);
  void ReleaseGLResources();

  bool PostJob(const std::uint8_t* pixels, std::int32_t width, std::int32_t height, double capture_time);
  bool SubmitForTest(const std::uint8_t* pixels, std::int32_t width, std::int32_t height);
  void WaitIdleForTest();

  void StartWorker();
  void StopWorker();

  bool TakeResults();
  void ClearResults() { has_results_ = false; }
  bool HasResults() const { return has_results_; }
  const ScopeResults& Taken() const { return taken_; }
  std::uint64_t TakenGeneration() const { return taken_generation_; }

  ScopeCaptureStatus GetStatus() const;
  void Shutdown();

  void SetRateLimitForTest(double hz) { rate_limit_ = hz; }
  double LastCaptureTime() const { return last_capture_time_; }

 private:
  void WorkerMain();
  void HideResources();

  std::int32_t max_edge_ = 512;
  double rate_limit_ = 15.0;
  double last_capture_time_ = -1e30;
  bool visible_ = false;
  std::uint32_t requested_bits_ = 15;
  bool gl_unavailable_ = false;
  unsigned fbo_ = 0;
  unsigned texture_ = 0;
  unsigned pbo_ = 0;
  std::int32_t tex_width_ = 0;
  std::int32_t tex_height_ = 0;
  void* fence_ = nullptr;
  std::int32_t readback_state_ = 0;
  std::int32_t readback_width_ = 0;
  std::int32_t readback_height_ = 0;
  double readback_time_ = 0.0;

  std::thread worker_;
  std::mutex job_mutex_;
  std::condition_variable job_cv_;
  bool stop_ = false;
  bool job_pending_ = false;
  std::atomic<bool> worker_busy_{false};
  std::vector<std::uint8_t> job_pixels_;
  std::int32_t job_width_ = 0;
  std::int32_t job_height_ = 0;
  std::uint32_t job_bits_ = 0;
  double job_time_ = 0.0;

  ScopeResults working_;
  ScopeResults published_;
  std::uint64_t published_generation_ = 0;
  ScopeResults taken_;
  bool has_results_ = false;
  std::uint64_t taken_generation_ = 0;

  std::atomic<std::uint64_t> captures_{0};
  std::atomic<std::uint64_t> computes_{0};
  std::int32_t last_source_width_ = 0;
  std::int32_t last_source_height_ = 0;
  std::atomic<std::int32_t> last_computed_width_{0};
  std::atomic<std::int32_t> last_computed_height_{0};

  mutable std::mutex stats_mutex_;
  double last_compute_ms_ = 0.0;
  double avg_compute_ms_ = 0.0;
  double avg_latency_ms_ = 0.0;
  double avg_capture_us_ = 0.0;
};

extern ScopeCapture g_scope_capture;

// The draw callback; its user data points at a copy of the picture's
// StreamRect kept until the frame has been rendered.
void ScopeCaptureDrawCallback(const ImDrawList* list, const ImDrawCmd* cmd);

// Appends the capture callback for the picture's framebuffer rectangle to
// `list`, followed by the interface's reset-render-state callback.
void AppendScopeCaptureCallback(ImDrawList* list, const StreamRect& rect);
