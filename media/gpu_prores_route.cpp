#include "media/gpu_prores_route.h"

#include "app/core/log.h"
#include "media/gpu_yuv_playback.h"

gpu_prores::GpuProResPlayback g_gpu_prores;

std::string gpu_prores::GpuProResPlayback::Reason() {
  std::lock_guard<std::mutex> g(lock);
  return reason;
}

void GpuProResRenderTick() {
  gpu_prores::GpuProResPlayback& p = g_gpu_prores;
  // Without a Vulkan decoder the set-up ends at once; the state stays until
  // the program restarts.
  if (p.on.load() && p.state.load() == 0) {
    {
      std::lock_guard<std::mutex> g(p.lock);
      p.reason = "this build has no Vulkan support";
    }
    p.state.store(3);
    LogMsg("[GPU ProRes] unavailable: " + p.Reason());
  }
}

bool SetGpuProResDecode(bool on) {
  gpu_prores::GpuProResPlayback& p = g_gpu_prores;
  if (p.on.load() == on) return on;
  p.on.store(on);
  if (!on) p.live.store(false);
  LogMsg(std::string("[GPU ProRes] GPU ProRes decode (beta) turned ") + (on ? "on" : "off"));
  return !on;
}

std::string GpuProResPrefsLine() {
  gpu_prores::GpuProResPlayback& p = g_gpu_prores;
  if (!p.on.load()) return "Off: the processor decodes ProRes.";
  const int s = p.state.load();
  if (s == 3) return "Unavailable on this computer: " + p.Reason();
  if (s == 4) return "Off until the next start: " + p.Reason();
  return "Starting...";
}

gpu_prores::TrackRoute GpuProResRouteOfTrack(bool track_b) {
  if (GpuYuvClipKey(track_b).empty()) return {};
  if (!g_gpu_prores.on.load()) return {true, false, "the beta is off"};
  // No packet is ever handed out without an engine, so nothing is noted.
  return {};
}
