// The GPU YUV route of movie playback (a beta the user switches on): while it
// is live the movie decoders hand out "GYU1" planes and the render thread
// converts them on the graphics card. This is the route's process-wide state,
// the tagging of decoded frames with their route, the per-clip notes the
// status reports, the switch and the purge of planes frames. The render-side
// half (tick, uploads) is render/gpu_yuv_render.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "media/decoder_route_state.h"
#include "media/frame_data.h"

namespace gpu_yuv {

class GpuYuvConverter;

// 0 none noted, 1 planes (the card converts), 2 the processor converts.
enum class ClipRoute : int { kNone = 0, kPlanes = 1, kCpu = 2 };
const char* ClipRouteWord(ClipRoute r);  // "none", "planes", "cpu-rgb"
const char* StateWord(int state);        // "off", "starting", "ready", "unavailable", "disabled"

struct GpuYuvPlayback {
  struct Note {
    ClipRoute route = ClipRoute::kNone;
    std::string why;
    uint64_t stamp = 0;
  };

  std::atomic<bool> on{false};
  std::atomic<bool> wanted_by_decode{false};
  std::atomic<bool> live{false};
  std::atomic<bool> notice{false};
  std::atomic<int> state{0};
  std::atomic<uint64_t> frames_gpu{0};
  std::atomic<uint64_t> fallbacks{0};
  std::atomic<uint64_t> frames_planes{0};
  std::atomic<uint64_t> vram_bytes{0};
  std::atomic<uint64_t> staging_bytes{0};
  bool vram_changed = false;
  std::function<double()> clock;
  double last_used = 0.0;
  bool idle_timing = false;
  std::shared_ptr<GpuYuvConverter> converter;
  std::mutex reason_lock;  // the UI thread reads reason while the render thread writes it
  std::string reason;
  int failures_in_row = 0;
  bool gave_up = false;
  bool build_failed = false;
  bool version_refused = false;
  std::mutex notes_lock;
  std::map<std::string, Note> notes;
  uint64_t note_counter = 0;

  static double SteadySeconds();
  void NoteRoute(const std::string& key, ClipRoute route, const std::string& why);
  std::string Reason();
  void SetReason(const std::string& r);
};

// Builds a reply line of a route that is off: "Off (your choice): ..." or
// "Off by default (why): ...".
std::string OffLine(bool chosen, const std::string& why, const std::string& instead);

}  // namespace gpu_yuv

extern gpu_yuv::GpuYuvPlayback g_gpu_yuv;
extern std::atomic<bool> g_gpu_yuv_chosen;

// Decode threads: for every decoded movie frame before it is queued.
void GpuYuvTagFrame(gpu_yuv::DecoderPlanes& planes, FrameData& frame);

// The clip key of the movie a track shows, empty when it shows none.
std::string GpuYuvClipKey(bool track_b);
std::pair<gpu_yuv::ClipRoute, std::string> GpuYuvRouteOfTrack(bool track_b);

std::string GpuYuvPrefsLine();
bool SetGpuYuvUpload(bool on);
void GpuYuvDropPlanesFrames();

uint64_t GpuYuvRingBytesOf(const FrameData& frame);
uint64_t GpuYuvStagingBytes();

// Whether the hardware decode route's engine is ready (card-on). That route
// is not part of this build, so no decoder runs on the card.
bool GpuDecodeEngineReady();
