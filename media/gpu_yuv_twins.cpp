/*
 * Makes RGB copies of planes frames for readers on the processor side and keeps the latest one.
 * GpuYuvCpuTwinOf goes through Get, which starts a worker and returns null until a later call with
 * the same key finds the result. GpuYuvCpuTwinNowOf converts on the calling thread instead while
 * g_gpu_yuv_left_clicked is set. Both use the single store from GpuYuvReadersTwin, whereas
 * GpuYuvRgbForReader converts a bare buffer anew on each call and stores nothing.
 */
#include "media/gpu_yuv_twins.h"

#include <cstdio>
#include <cstring>

#include "app/core/thread_names.h"
#include "media/gpu_yuv_planes.h"
#include "media/redraw.h"

std::atomic<bool> g_gpu_yuv_left_clicked{false};

namespace gpu_yuv {

template <class Frame>
typename GpuYuvCpuTwin<Frame>::Shared GpuYuvCpuTwin<Frame>::Get(const std::string& k, Make make,
                                                               std::function<void()> on_done) {
  std::lock_guard<std::mutex> g(lock);
  // A finished attempt that made nothing is remembered too: done with a null result returns null
  // for that key without starting another worker.
  if (k == key && (result || done)) return result;
  // A request that arrives while the worker is busy is not queued; the caller has to ask again
  // later.
  if (!busy) {
    // Assigning to a joinable std::thread ends the program, so the finished worker is joined
    // first. It has already let go of the lock when busy is false, but may still be in on_done, so
    // on_done must not call into this store.
    if (worker.joinable()) worker.join();
    busy = true;
    worker = ThreadNames::StartNamedThread(thread_name, [this, k, make = std::move(make), on_done = std::move(on_done)] {
      Shared made;
      try {
        if (make) made = make();
      } catch (...) {
        made = nullptr;
      }
      {
        std::lock_guard<std::mutex> g2(lock);
        key = k;
        result = made;
        busy = false;
        done = true;
      }
      // Called after the result is stored and the lock released, so a reader it wakes can find the
      // twin.
      if (on_done) on_done();
    });
  }
  return nullptr;
}

template <class Frame>
typename GpuYuvCpuTwin<Frame>::Shared GpuYuvCpuTwin<Frame>::GetNow(const std::string& k, const Make& make) {
  {
    std::lock_guard<std::mutex> g(lock);
    // Unlike Get, this ignores a remembered failure and tries the conversion again.
    if (k == key && result) return result;
  }
  Shared made;
  try {
    if (make) made = make();
  } catch (...) {
    made = nullptr;
  }
  std::lock_guard<std::mutex> g(lock);
  // A busy worker will overwrite the slot when it ends, so the result is then only returned and
  // not kept.
  if (made && !busy) {
    key = k;
    result = made;
    done = true;
  }
  return made;
}

// The member definitions live in this source file, so another Frame type would need its own
// instantiation here to link.
template class GpuYuvCpuTwin<FrameData>;

}  // namespace gpu_yuv

gpu_yuv::GpuYuvCpuTwin<FrameData>& GpuYuvReadersTwin() {
  static gpu_yuv::GpuYuvCpuTwin<FrameData> twin;
  return twin;
}

std::string GpuProResTwinKey(const FrameData& f) {
  char scale[32];
  // Six decimals are kept, so scales that differ only beyond them give the same text; 0.5 becomes
  // "0.500000".
  std::snprintf(scale, sizeof scale, "%.6f", static_cast<double>(f.scale));
  return f.id.path + "|" + std::to_string(f.id.frame) + "|" + std::to_string(f.id.layer) + "|" + scale + "|" +
         std::to_string(reinterpret_cast<std::uintptr_t>(f.pixels.get()));
}

namespace {

bool Covers(const FrameData& f) { return f.pixels && f.pixels->size() >= f.byte_count && f.byte_count > 0; }

// The work of one planes twin: it keeps its own reference to the buffer and
// copies of the frame's identity, so the source frame may go meanwhile.
std::function<SharedFrame()> PlanesTwinMaker(const FrameData& f, int threads) {
  SharedPixels pixels = f.pixels;
  const std::uint64_t bytes = f.byte_count;
  const FrameID id = f.id;
  const float scale = f.scale;
  return [pixels, bytes, id, scale, threads]() -> SharedFrame {
    auto rgb = std::make_shared<PixelBuffer>();
    int w = 0, h = 0;
    if (!gpu_yuv::CpuRgbFromPlanes(pixels->data(), static_cast<size_t>(bytes), *rgb, w, h, threads)) return nullptr;
    SharedFrame t = MakeFrame();
    t->id = id;
    t->state = FrameData::kComplete;
    t->width = w;
    t->height = h;
    t->gl_type = GlType::kUnsignedByte;
    t->gpu_tag = GpuTag::kNone;
    t->scale = scale;
    t->byte_count = rgb->size();
    t->pixels = std::move(rgb);
    t->from_movie = true;
    t->has_alpha = false;
    return t;
  };
}

// Runs on the worker thread; the redraw gives readers a chance to ask again for the twin that was
// not ready.
void WakeForTwin() { RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Other); }

}  // namespace

// Null can mean not ready yet, failed, or not a planes frame, and the caller cannot tell which.
SharedFrame GpuYuvCpuTwinOf(const SharedFrame& frame) {
  if (!frame) return nullptr;
  // "GPR1" frames get their twins from the ProRes route, which this build
  // does not hand out; none can arrive.
  if (frame->gpu_tag == GpuTag::kYuvPlanes && Covers(*frame)) {
    return GpuYuvReadersTwin().Get(GpuProResTwinKey(*frame), PlanesTwinMaker(*frame, 2), WakeForTwin);
  }
  return nullptr;
}

SharedFrame GpuYuvCpuTwinNowOf(const SharedFrame& frame) {
  if (!g_gpu_yuv_left_clicked.load()) return GpuYuvCpuTwinOf(frame);
  if (!frame) return nullptr;
  if (frame->gpu_tag == GpuTag::kYuvPlanes && Covers(*frame)) {
    return GpuYuvReadersTwin().GetNow(GpuProResTwinKey(*frame),
                                      PlanesTwinMaker(*frame, gpu_yuv::HalfTheHardwareThreads()));
  }
  return nullptr;
}

// has_alpha, gl_type and tag change only after a successful conversion, so on null they still
// describe the caller's buffer.
SharedPixels GpuYuvRgbForReader(SharedPixels pixels, bool& has_alpha, std::uint32_t& gl_type, std::uint32_t& tag) {
  if (!pixels) return nullptr;
  if (tag == GpuTag::kProResPacket) return nullptr;  // no packet reader in this build
  if (tag == GpuTag::kYuvPlanes) {
    if (pixels->size() < gpu_yuv::kHeaderBytes) return nullptr;
    gpu_yuv::YuvPlanesHeader h;
    std::memcpy(&h, pixels->data(), sizeof h);
    // The fields are checked before FillLayout uses them as shift counts and sizes. The buffer may
    // be longer than its payload, so the exact length is worked out from the header and then
    // passed on.
    if (!gpu_yuv::LayoutIsValid(h)) return nullptr;
    gpu_yuv::YuvPlanesHeader re = h;
    std::uint64_t total = 0;
    if (!gpu_yuv::FillLayout(re, total) || pixels->size() < total) return nullptr;
    if (!gpu_yuv::ReadPlanesHeader(pixels->data(), static_cast<size_t>(total), h)) return nullptr;
    auto rgb = std::make_shared<PixelBuffer>();
    int w = 0, hh = 0;
    if (!gpu_yuv::CpuRgbFromPlanes(pixels->data(), static_cast<size_t>(total), *rgb, w, hh, 1)) return nullptr;
    has_alpha = false;
    gl_type = GlType::kUnsignedByte;
    tag = GpuTag::kNone;
    return rgb;
  }
  return pixels;
}
