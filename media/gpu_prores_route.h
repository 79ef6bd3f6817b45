// The GPU ProRes route's process-wide state: handing ProRes packets to a
// decoder on the graphics card. This build has no Vulkan decoder, so a route
// switched on ends "unavailable" at its first render tick and the processor
// decodes ProRes as always.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace gpu_prores {

struct GpuProResPlayback {
  std::atomic<bool> on{false};
  std::atomic<bool> live{false};
  std::atomic<int> state{0};  // 0 off, 1 starting, 2 ready, 3 unavailable, 4 off until the next start
  std::atomic<uint64_t> frames_gpu{0};
  std::atomic<uint64_t> fallbacks{0};
  std::atomic<uint64_t> frames_packets{0};
  std::atomic<uint64_t> vulkan_devices_created{0};
  std::mutex lock;  // guards reason
  std::string reason;

  std::string Reason();
};

// What a track's clip took: whether it is noted, whether on the card, why.
struct TrackRoute {
  bool noted = false;
  bool on_card = false;
  std::string why;
};

}  // namespace gpu_prores

extern gpu_prores::GpuProResPlayback g_gpu_prores;

// Render thread, first inside the GPU YUV route's tick.
void GpuProResRenderTick();
bool SetGpuProResDecode(bool on);
std::string GpuProResPrefsLine();
gpu_prores::TrackRoute GpuProResRouteOfTrack(bool track_b);
