/*
 * Builds the JSON blocks that report the GPU routes and answers the commands that switch them. A
 * switch command checks "value", applies it, asks for a redraw and then builds the route's block,
 * so the reply shows the state after the switch. Registration at the end ties these functions to
 * status keys and command names: "gpu_decode" is filled by KevoGpuStatusJson, while
 * GpuDecodeStatus goes under "gpu_video_decode". The figures are read one at a time from shared
 * state, so a block is not a single snapshot.
 */
#include "app/ipc/gpu_route_status.h"

#include "app/status/status_reply.h"
#include "app/routes/kevo_gpu_route.h"
#include "media/gpu_decode_route.h"
#include "media/gpu_prores_route.h"
#include "media/gpu_yuv_playback.h"
#include "media/r3d_report.h"
#include "media/redraw.h"

using nlohmann::json;

namespace {

// Writes the route word in every case but the reason only when there is one, so a client must
// treat the reason key as optional. Both key names come from the caller because the two tracks use
// different ones.
void PutClip(json& block, const char* key, const char* reason_key, bool track_b) {
  const auto route = GpuYuvRouteOfTrack(track_b);
  block[key] = gpu_yuv::ClipRouteWord(route.first);
  if (!route.second.empty()) block[reason_key] = route.second;
}

}  // namespace

json GpuYuvStatus() {
  const gpu_yuv::GpuYuvPlayback& p = g_gpu_yuv;
  json b = json::object();
  b["enabled"] = p.on.load();
  // Tells where the setting came from, not whether the route is on; "enabled" above carries that.
  b["setting"] = g_gpu_yuv_chosen.load() ? "user" : "default";
  b["on_by_default"] = false;
  b["summary"] = GpuYuvPrefsLine();
  b["state"] = gpu_yuv::StateWord(p.state.load());
  // Taken once into a local, so the text tested for being empty is the same text that is stored.
  const std::string reason = g_gpu_yuv.Reason();
  if (!reason.empty()) b["reason"] = reason;
  b["converter_allocated"] = static_cast<bool>(p.converter);
  b["frames_gpu"] = p.frames_gpu.load();
  b["fallbacks"] = p.fallbacks.load();
  b["vram_bytes"] = p.vram_bytes.load();
  b["frames_planes"] = p.frames_planes.load();
  b["staging_bytes"] = p.staging_bytes.load();
  PutClip(b, "clip", "clip_reason", false);
  PutClip(b, "clip_b", "clip_b_reason", true);
  return b;
}

// Has three outcomes: no "value" reads the state back, true or false switches, and another type is
// refused before the setter runs. The number 1 is refused too, since only JSON true and false
// count as boolean.
json SetGpuYuvReply(const json& request) {
  json reply = {{"cmd", "set-gpu-yuv"}, {"status", "ok"}};
  if (request.is_object()) {
    const auto it = request.find("value");
    if (it != request.end()) {
      if (!it->is_boolean()) {
        return json{{"cmd", "set-gpu-yuv"},
                    {"status", "error"},
                    {"reason", "\"value\" must be true or false: nothing was changed"}};
      }
      SetGpuYuvUpload(it->get<bool>());
      // The converter follows at a rendered frame, so one is requested here. The block read below
      // may still show the converter as it was before the switch.
      RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Ipc);
    }
  }
  reply["gpu_yuv"] = GpuYuvStatus();
  return reply;
}

json GpuProResStatus() {
  gpu_prores::GpuProResPlayback& p = g_gpu_prores;
  json b = json::object();
  b["enabled"] = p.on.load();
  b["state"] = gpu_yuv::StateWord(p.state.load());
  const std::string reason = p.Reason();
  if (!reason.empty()) b["reason"] = reason;
  b["engine_allocated"] = false;  // no Vulkan engine in this build
  b["frames_gpu"] = p.frames_gpu.load();
  b["fallbacks"] = p.fallbacks.load();
  // The cast keeps this JSON number unsigned; a plain 0 would be stored as a signed integer.
  b["vram_bytes"] = std::uint64_t(0);
  b["frames_packets"] = p.frames_packets.load();
  b["vulkan_devices_created"] = p.vulkan_devices_created.load();
  // A track with no noted route reads "none" and gets no reason, even if one is set. A noted track
  // reads "vulkan" when it is on the card and "cpu" otherwise.
  for (bool track_b : {false, true}) {
    const gpu_prores::TrackRoute r = GpuProResRouteOfTrack(track_b);
    b[track_b ? "clip_b" : "clip"] = !r.noted ? "none" : (r.on_card ? "vulkan" : "cpu");
    if (r.noted && !r.why.empty()) b[track_b ? "clip_b_reason" : "clip_reason"] = r.why;
  }
  return b;
}

json GpuDecodeStatus() {
  gpu_decode::Engine& e = gpu_decode::Engine::The();
  json b = json::object();
  b["enabled"] = e.enabled();
  b["setting"] = g_gpu_decode_chosen.load() ? "user" : "default";
  b["on_by_default"] = false;
  // The summary line is made from the first track's route alone; the second track appears only in
  // the clip_b members below.
  const auto a = GpuDecodeRouteOfTrack(false);
  b["summary"] = GpuDecodePrefsLine(a.first, a.second);
  b["state"] = gpu_yuv::StateWord(e.state());
  const std::string reason = e.reason();
  if (!reason.empty()) b["reason"] = reason;
  b["api"] = e.api() == gpu_decode::Api::None ? "none" : gpu_decode::ApiName(e.api());
  b["decoders_on_gpu"] = e.open_on_card();
  b["vram_bytes"] = e.reserved_bytes();
  b["vram_room_bytes"] = e.room_bytes();
  const int src = e.room_source();
  // Only 0 and 1 have words of their own; every other source value reads as the fixed fallback.
  b["vram_room_source"] = src == 0 ? "drawing card budget" : src == 1 ? "decoder card memory" : "fixed fallback";
  b["frames_gpu"] = e.gpu_pictures();
  b["fallbacks"] = e.card_failures();
  b["refusals"] = std::uint64_t(e.refusals_kept());
  // An empty route word means there is nothing to report for the track and becomes "none". The
  // reason is tested separately, so it can accompany "none".
  for (bool track_b : {false, true}) {
    const auto r = GpuDecodeRouteOfTrack(track_b);
    b[track_b ? "clip_b" : "clip"] = r.first.empty() ? "none" : r.first;
    if (!r.second.empty()) b[track_b ? "clip_b_reason" : "clip_reason"] = r.second;
  }
  return b;
}

// The type check returns before the setter, which keeps the promise that nothing was changed. A
// request that is not an object, or has no "value", is a plain query and causes no redraw.
json SetGpuVideoDecodeReply(const json& request) {
  if (request.is_object()) {
    const auto it = request.find("value");
    if (it != request.end()) {
      if (!it->is_boolean()) {
        return json{{"cmd", "set-gpu-video-decode"},
                    {"status", "error"},
                    {"reason", "\"value\" must be true or false: nothing was changed"}};
      }
      SetGpuVideoDecode(it->get<bool>());
      RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Ipc);
    }
  }
  json reply = {{"cmd", "set-gpu-video-decode"}, {"status", "ok"}};
  reply["gpu_video_decode"] = GpuDecodeStatus();
  return reply;
}

// Follows the same order as the video decode switch: check, set, redraw, then read back.
json SetGpuProResReply(const json& request) {
  if (request.is_object()) {
    const auto it = request.find("value");
    if (it != request.end()) {
      if (!it->is_boolean()) {
        return json{{"cmd", "set-gpu-prores"},
                    {"status", "error"},
                    {"reason", "\"value\" must be true or false: nothing was changed"}};
      }
      SetGpuProResDecode(it->get<bool>());
      RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Ipc);
    }
  }
  json reply = {{"cmd", "set-gpu-prores"}, {"status", "ok"}};
  reply["gpu_prores"] = GpuProResStatus();
  return reply;
}

// The lambdas capture nothing and build their block when called, so registering early does not
// freeze old values into the status reply.
void RegisterGpuRouteStatus(StatusBlockBuilders& blocks, IpcCommandHandlers& handlers) {
  blocks.Set("gpu_yuv", [] { return GpuYuvStatus(); });
  blocks.Set("gpu_decode", [] { return KevoGpuStatusJson(); });
  handlers.Set("set-gpu-decode", [](IpcCall& c) {
    const json& request = c.request();
    json reply = {{"cmd", "set-gpu-decode"}, {"status", "ok"}};
    if (request.is_object()) {
      const auto it = request.find("value");
      if (it != request.end()) {
        if (!it->is_boolean()) {
          reply = {{"cmd", "set-gpu-decode"},
                   {"status", "error"},
                   {"reason", "\"value\" must be true or false: nothing was changed"}};
          // Compact output on one line. With the replace handler, text that is not UTF-8 becomes
          // U+FFFD; the default handler would throw and the reply would be lost.
          c.Reply(reply.dump(-1, ' ', false, json::error_handler_t::replace));
          // Leaves before the setter and before the block is added, so the error reply carries
          // only its reason.
          return;
        }
        SetKevoGpuDecode(it->get<bool>());
        RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Ipc);
      }
    }
    reply["gpu_decode"] = KevoGpuStatusJson();
    c.Reply(reply.dump(-1, ' ', false, json::error_handler_t::replace));
  });
  blocks.Set("gpu_prores", [] { return GpuProResStatus(); });
  blocks.Set("gpu_video_decode", [] { return GpuDecodeStatus(); });
  blocks.Set("r3d_gpu", [] { return R3DGpuLogic::ToJson(R3DDecoderBackend::Report()); });
  handlers.Set("set-gpu-video-decode", [](IpcCall& c) {
    c.Reply(SetGpuVideoDecodeReply(c.request()).dump(-1, ' ', false, json::error_handler_t::replace));
  });
  handlers.Set("set-gpu-prores", [](IpcCall& c) {
    c.Reply(SetGpuProResReply(c.request()).dump(-1, ' ', false, json::error_handler_t::replace));
  });
  handlers.Set("set-gpu-yuv", [](IpcCall& c) {
    c.Reply(SetGpuYuvReply(c.request()).dump(-1, ' ', false, json::error_handler_t::replace));
  });
}
