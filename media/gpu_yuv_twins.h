// Processor twins of GPU-route frames: RGB copies of "GYU1" (and, once the
// ProRes route exists, "GPR1") frames for everything on the processor side
// that reads pixels. Twins are made one at a time on "vp-yuv-cpu-twin" and
// the latest one is kept, so the UI thread never converts.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "media/frame_data.h"

namespace gpu_yuv {

template <class Frame>
class GpuYuvCpuTwin {
 public:
  using Shared = std::shared_ptr<Frame>;
  using Make = std::function<Shared()>;

  explicit GpuYuvCpuTwin(const char* thread = "vp-yuv-cpu-twin") : thread_name(thread) {}
  ~GpuYuvCpuTwin() {
    if (worker.joinable()) worker.join();
  }

  // The twin when ready; none while a worker makes it (or another key's).
  Shared Get(const std::string& k, Make make, std::function<void()> on_done);
  // Makes the twin on the calling thread when it is not held.
  Shared GetNow(const std::string& k, const Make& make);

  const char* thread_name;
  std::mutex lock;
  std::string key;
  Shared result;
  bool busy = false;
  bool done = false;
  std::thread worker;
};

}  // namespace gpu_yuv

// The stores of the running player, made on first use.
gpu_yuv::GpuYuvCpuTwin<FrameData>& GpuYuvReadersTwin();

// "path|frame|layer|scale|buffer" of a frame: the same decoded frame always
// gives the same key, two decodes of one frame never do.
std::string GpuProResTwinKey(const FrameData& frame);

SharedFrame GpuYuvCpuTwinOf(const SharedFrame& frame);
SharedFrame GpuYuvCpuTwinNowOf(const SharedFrame& frame);

// Set by the UI thread for the frame in which the left button was clicked:
// readers then want their answer at once.
extern std::atomic<bool> g_gpu_yuv_left_clicked;

// For readers of a pixel buffer and its tag: a "GYU1" buffer comes back as a
// new RGB24 buffer (tag 0, 8-bit, no alpha); other tags pass through; none
// when the buffer cannot be read.
SharedPixels GpuYuvRgbForReader(SharedPixels pixels, bool& has_alpha, std::uint32_t& gl_type, std::uint32_t& tag);
