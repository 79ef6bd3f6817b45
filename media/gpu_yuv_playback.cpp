/*
 * Decides for each decoded movie frame whether it carries planes or processor-made RGB, and
 * reports that choice per clip. GpuYuvTagFrame reads the switches in g_gpu_yuv, checks the
 * payload, tags the frame and leaves a note through NoteRoute. GpuYuvRouteOfTrack and
 * GpuYuvPrefsLine read the notes back under the key that GpuYuvClipKey builds. SetGpuYuvUpload
 * changes the switch, forgets the notes and, when needed, has GpuYuvDropPlanesFrames remove tagged
 * frames from the cache. Notes and reason text have their own mutexes; the switches are atomics.
 */
#include "media/gpu_yuv_playback.h"

#include <chrono>
#include <cstring>

#include "app/core/log.h"
#include "media/decode_workers.h"
#include "media/gpu_decode_route.h"
#include "media/gpu_yuv_planes.h"
#include "media/movie_thread_a.h"
#include "media/movie_thread_b.h"
#include "media/ram_cache.h"
#include "media/redraw.h"

gpu_yuv::GpuYuvPlayback g_gpu_yuv;
// Set by any call of SetGpuYuvUpload, even one that repeats the current value; it selects the
// wording in OffLine.
std::atomic<bool> g_gpu_yuv_chosen{false};

namespace gpu_yuv {

const char* ClipRouteWord(ClipRoute r) {
  switch (r) {
    case ClipRoute::kPlanes: return "planes";
    case ClipRoute::kCpu: return "cpu-rgb";
    default: return "none";
  }
}

const char* StateWord(int s) {
  switch (s) {
    case 1: return "starting";
    case 2: return "ready";
    case 3: return "unavailable";
    case 4: return "disabled";
    default: return "off";
  }
}

// The steady clock never runs backwards, but its starting point is arbitrary, so only differences
// between two readings mean anything.
double GpuYuvPlayback::SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void GpuYuvPlayback::NoteRoute(const std::string& key, ClipRoute route, const std::string& why) {
  std::lock_guard<std::mutex> g(notes_lock);
  auto it = notes.find(key);
  // An unchanged note only gets a new stamp. Stamps come from a growing counter, so the smallest
  // one marks the clip noted longest ago.
  if (it != notes.end() && it->second.route == route && it->second.why == why) {
    it->second.stamp = ++note_counter;
    return;
  }
  // Only a new key can push another out. With 64 clips held, the 65th replaces the one with the
  // lowest stamp, while a changed route for a known clip overwrites its own entry.
  if (it == notes.end() && notes.size() >= 64) {
    auto oldest = notes.begin();
    for (auto i = notes.begin(); i != notes.end(); ++i)
      if (i->second.stamp < oldest->second.stamp) oldest = i;
    notes.erase(oldest);
  }
  notes[key] = Note{route, why, ++note_counter};
}

std::string GpuYuvPlayback::Reason() {
  std::lock_guard<std::mutex> g(reason_lock);
  return reason;
}

void GpuYuvPlayback::SetReason(const std::string& r) {
  std::lock_guard<std::mutex> g(reason_lock);
  reason = r;
}

std::string OffLine(bool chosen, const std::string& why, const std::string& instead) {
  if (chosen) return "Off (your choice): " + instead;
  return "Off by default (" + why + "): " + instead;
}

}  // namespace gpu_yuv

using gpu_yuv::ClipRoute;

// Works in two steps: the switches and the decoder's last state say whether planes may be
// expected, then the payload has to prove it. The armed flag lags one frame behind the switch,
// which covers frames decoded around a change.
void GpuYuvTagFrame(gpu_yuv::DecoderPlanes& planes, FrameData& frame) {
  gpu_decode::DecoderGpu& gpu = planes.gpu;
  // The track readers are the playback decoders.
  GpuDecodeNoteFrame(frame.id.path, gpu.on_card, true);
  const bool card_on = GpuDecodeEngineReady();
  const bool live_on = g_gpu_yuv.live.load() && g_gpu_yuv.on.load();
  bool expected = false;
  bool step1 = false;
  if (live_on) {
    step1 = true;
    gpu.wanted = card_on;
    // Uses armed as the previous call left it. The first frame after the route goes live is
    // therefore not expected to hold planes, unless the last one did, and is noted as "not armed
    // yet".
    expected = planes.armed || gpu.last_was_planes;
    planes.armed = true;
    if (planes.nonce == 0) planes.nonce = gpu_yuv::NewNonce();
  } else if (planes.armed || card_on) {
    gpu.wanted = card_on;
    // The route has just gone off, but this frame may have been decoded while it was armed, so it
    // is still checked once.
    if (planes.armed) {
      planes.armed = false;
      expected = true;
    } else {
      expected = gpu.last_was_planes;
    }
  } else {
    // Nothing is on and nothing is left to undo, so the frame and its clip's note stay as they
    // are.
    if (!gpu.wanted && !gpu.on_card) return;
    gpu.wanted = false;
    expected = gpu.last_was_planes;
  }

  const uint8_t* payload = nullptr;
  size_t length = 0;
  // The buffer may be larger than the frame, and ReadPlanesHeader wants the exact length, so
  // byte_count is passed and not the buffer's size.
  if (frame.pixels && frame.pixels->size() >= frame.byte_count) {
    payload = frame.pixels->data();
    length = static_cast<size_t>(frame.byte_count);
  }
  ClipRoute route = ClipRoute::kNone;
  std::string why;
  bool is_planes = false, deep = false;
  if (expected) {
    gpu_yuv::YuvPlanesHeader h;
    // The nonce ties the payload to this decoder: RGB pixels that happened to look like a header
    // would still have to match it. The size must also agree with the frame.
    if (planes.nonce != 0 && payload && gpu_yuv::ReadPlanesHeader(payload, length, h) && h.nonce == planes.nonce &&
        h.width == static_cast<uint32_t>(frame.width) && h.height == static_cast<uint32_t>(frame.height)) {
      is_planes = true;
      route = ClipRoute::kPlanes;
      deep = h.depth > 8;
    } else {
      route = ClipRoute::kCpu;
      if (planes.refusal >= 1 && planes.refusal <= 7) why = gpu_yuv::RefusalText(planes.refusal);
    }
  } else if (step1) {
    route = ClipRoute::kCpu;
    why = "not armed yet";
  }

  if (is_planes) {
    const bool from_card = gpu.last_was_planes;
    if (!from_card && !live_on) {
      g_gpu_yuv.notice.store(true);
      RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Decode);
    } else if (from_card && (!g_gpu_yuv.live.load() || (!g_gpu_yuv.on.load() && !card_on))) {
      g_gpu_yuv.notice.store(true);
    }
    frame.gpu_tag = GpuTag::kYuvPlanes;
    frame.has_alpha = false;
    // Depths above 8 are stored in two bytes per sample, so a 10-bit payload is marked as unsigned
    // short.
    frame.gl_type = deep ? GlType::kUnsignedShort : GlType::kUnsignedByte;
    g_gpu_yuv.frames_planes.fetch_add(1);
  }
  // kNone means nothing was learned, so an earlier note for the clip is kept.
  if (route != ClipRoute::kNone) g_gpu_yuv.NoteRoute(frame.id.path, route, why);
}

std::string GpuYuvClipKey(bool track_b) {
  const bool movie = track_b ? g_is_video_b.load() : g_is_video.load();
  if (!movie) return {};
  std::string path;
  {
    std::lock_guard<std::mutex> g(g_video_path_mut);
    path = track_b ? g_video_path_b : g_video_path;
  }
  if (path.empty()) return {};
  // Passing the path through FrameID gives the same form as frame.id.path, the key under which
  // GpuYuvTagFrame files its notes.
  return FrameID(path, 0).path;
}

// kNone covers both a track without a movie and a clip with no note yet. The key is built before
// notes_lock is taken, so the path mutex and this one are never held together.
std::pair<ClipRoute, std::string> GpuYuvRouteOfTrack(bool track_b) {
  if (!g_gpu_yuv.on.load()) return {ClipRoute::kCpu, "the beta is off"};
  const std::string key = GpuYuvClipKey(track_b);
  if (key.empty()) return {ClipRoute::kNone, {}};
  std::lock_guard<std::mutex> g(g_gpu_yuv.notes_lock);
  auto it = g_gpu_yuv.notes.find(key);
  if (it == g_gpu_yuv.notes.end()) return {ClipRoute::kNone, {}};
  return {it->second.route, it->second.why};
}

std::string GpuYuvPrefsLine() {
  if (!g_gpu_yuv.on.load())
    return gpu_yuv::OffLine(g_gpu_yuv_chosen.load(), "still being measured on more graphics cards",
                            "the processor converts movie frames to RGB.");
  const int s = g_gpu_yuv.state.load();
  if (s == 3) return "Unavailable on this graphics card: " + g_gpu_yuv.Reason();
  if (s == 4) return "Off until the next start: " + g_gpu_yuv.Reason();
  if (s == 2) {
    // Looks at the first track only; a movie on track B does not affect this line.
    const auto r = GpuYuvRouteOfTrack(false);
    if (r.first == ClipRoute::kPlanes) return "On: the graphics card converts the movie on screen to RGB.";
    if (r.first == ClipRoute::kCpu) return "On, but the processor converts the movie on screen: " + r.second + ".";
    return "On: ready; no movie on screen.";
  }
  return "Starting...";
}

bool SetGpuYuvUpload(bool on) {
  g_gpu_yuv_chosen.store(true);
  if (g_gpu_yuv.on.load() == on) return on;
  g_gpu_yuv.on.store(on);
  // The decode route can need live planes by itself, so live stays up while wanted_by_decode is
  // set.
  if (!on && !g_gpu_yuv.wanted_by_decode.load()) g_gpu_yuv.live.store(false);
  LogMsg(std::string("[GPU YUV] GPU YUV upload for movies (beta) turned ") + (on ? "on" : "off"));
  {
    std::lock_guard<std::mutex> g(g_gpu_yuv.notes_lock);
    // The notes describe routes taken under the old setting; the next tagged frames write new
    // ones.
    g_gpu_yuv.notes.clear();
  }
  if (!on && !GpuDecodeEngineReady()) GpuYuvDropPlanesFrames();
  return !on;
}

// Pending requests are cleared first, and both request mutexes are released before the cache's own
// is taken. Code that holds both request mutexes must lock them in this order to avoid a deadlock.
void GpuYuvDropPlanesFrames() {
  {
    std::lock_guard<std::mutex> a(g_req_mut);
    std::lock_guard<std::mutex> b(g_req_mut_b);
    g_requested_frames.clear();
    g_requested_frames_b.clear();
  }
  RAMCache* cache = g_ram_cache_ptr.load();
  if (!cache) return;
  std::lock_guard<std::mutex> lock(cache->mutex());
  // Runs with the cache mutex already held. Frames without the planes tag stay cached, and empty
  // entries are skipped.
  const size_t gone = cache->erase_entries_locked(
      [](const FrameID&, const SharedFrame& f) { return f && f->gpu_tag == GpuTag::kYuvPlanes; });
  if (gone > 0) {
    cache->drop_waiting_locked(0);
    cache->drop_waiting_locked(1);
  }
}

uint64_t GpuYuvRingBytesOf(const FrameData& f) {
  if (f.gpu_tag == GpuTag::kProResPacket) return 0;  // no ProRes route in this build
  if (!g_gpu_yuv.live.load() || f.width <= 0 || f.height <= 0) return 0;
  // Four bytes per pixel, widened before multiplying so that large sizes cannot overflow an int:
  // 3840x2160 gives 33177600.
  return static_cast<uint64_t>(f.width) * static_cast<uint64_t>(f.height) * 4;
}

uint64_t GpuYuvStagingBytes() { return g_gpu_yuv.staging_bytes.load(); }
