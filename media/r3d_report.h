// What remains of the RED route in a build without the RED SDK: its report
// for the "r3d_gpu" status block, and the record of the GPU that drives the
// display, kept for a decode route to choose its device.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace R3DGpuLogic {

struct Report {
  bool sdk = false;
  bool sdk_ready = false;
  std::string sdk_status;
  bool tried = false;
  bool available = false;
  std::string platform;
  std::string device;
  std::string why;
  std::string reason;
  std::string last_failure;
  std::vector<std::string> devices;
  std::uint64_t frames_gpu = 0;
  std::uint64_t frames_cpu = 0;
  std::uint64_t frames_gpu_failed = 0;
};

nlohmann::json ToJson(const Report& r);
// Any thread; replaces the earlier values.
void SetDisplayGpu(const std::string& vendor, const std::string& renderer);

namespace detail {
struct DisplaySlot {
  std::mutex mut;
  std::string vendor;
  std::string renderer;
};
DisplaySlot& Display();
}  // namespace detail

}  // namespace R3DGpuLogic

namespace R3DDecoderBackend {
// This build's report: nothing tried, and why .r3d does not open.
R3DGpuLogic::Report Report();
}  // namespace R3DDecoderBackend
