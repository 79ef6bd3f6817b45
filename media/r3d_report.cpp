/*
 * Turns the RED status report into JSON, supplies this build's fixed report and keeps the display
 * GPU's names in one mutex-guarded slot.
 */
#include "media/r3d_report.h"

namespace R3DGpuLogic {

nlohmann::json ToJson(const Report& r) {
  nlohmann::json j = nlohmann::json::object();
  j["sdk"] = r.sdk;
  j["sdk_ready"] = r.sdk_ready;
  j["sdk_status"] = r.sdk_status;
  j["tried"] = r.tried;
  j["available"] = r.available;
  j["platform"] = r.platform;
  j["device"] = r.device;
  j["why"] = r.why;
  // A reason is shown only while the route is unavailable, so a stale one cannot contradict
  // available.
  j["reason"] = r.available ? std::string() : r.reason;
  j["last_failure"] = r.last_failure;
  j["devices"] = r.devices;
  j["frames_gpu"] = r.frames_gpu;
  j["frames_cpu"] = r.frames_cpu;
  j["frames_gpu_failed"] = r.frames_gpu_failed;
  return j;
}

namespace detail {
// Never deleted, so the mutex outlives static destruction.
DisplaySlot& Display() {
  static DisplaySlot* slot = new DisplaySlot;  // written from any thread until exit
  return *slot;
}
}  // namespace detail

void SetDisplayGpu(const std::string& vendor, const std::string& renderer) {
  detail::DisplaySlot& s = detail::Display();
  // Both names change under one lock and stay a pair.
  std::lock_guard<std::mutex> lock(s.mut);
  s.vendor = vendor;
  s.renderer = renderer;
}

}  // namespace R3DGpuLogic

namespace R3DDecoderBackend {
R3DGpuLogic::Report Report() {
  R3DGpuLogic::Report r;
  r.reason = "this build has no RED SDK: .r3d does not open";
  return r;
}
}  // namespace R3DDecoderBackend
