// The automation commands that read and steer the player's memory: the RAM
// limit and the GPU frame ring limit, hardware decoding, and the read-outs of
// what the RAM cache holds ("ram-info", "layer-info", "cache-clip-frames").
// The rules and replies are pure functions; RegisterMemoryCommands binds them
// to the cache, the memory records and the loop.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/ipc/ipc_dispatch.h"
#include "app/loop_state.h"

class RAMCache;

// "set-ram-limit-gb": the limit kept within 1 and the machine's usable GB.
std::int32_t IpcRamLimitGb(std::int64_t value, std::int32_t available_gb);
// "set-vram-ring-limit-gb": kept within 0 (automatic) and 256.
std::int32_t IpcVramRingLimitGb(std::int64_t value);
// "precache-playlist" and "full-quality": the state wanted, the request's
// boolean "value" when it has one, else the opposite of the current state.
bool IpcWantedSwitch(const nlohmann::json& request, bool current);

// "ram-fit-apply": the reply for the fit's suggested fixed scale (0 or less:
// none); `apply` is set when there is one.
std::string RamFitApplyReply(float suggested_scale, bool& apply);

// The "pixel_type" word of cached frames: their GPU route tag, else their
// GL sample type.
const char* RamInfoPixelType(std::uint32_t gpu_tag, std::uint32_t gl_type);

// One playlist row as "ram-info" reports it.
struct RamInfoRow {
  std::string path;
  std::int32_t duration = 0;  // frames, 0 or less while unknown
  std::string fill_state = "no fill thread";
};

// The background fill's status of a path, "no fill thread" when no fill has it.
std::string FillStateOf(const std::string& path);

// What "ram-info" reads besides the cache.
struct RamInfoInputs {
  std::vector<RamInfoRow> rows;
  std::int32_t on_screen_row = -1;
  std::int32_t screen_layer = 0;  // 0 for a movie on track A, else the active layer
  bool frames = false;            // list the cached frame numbers
};

// "items", "breakdown" and their totals, from the cache and the rows.
void RamInfoItemsAndBreakdown(nlohmann::json& reply, RAMCache& cache, const RamInfoInputs& in);

// Track B's RAM state, the "track_b" member of "ram-info". `proxy_scale` is
// the proxy setting its sequence's share of the RAM fit is measured at.
nlohmann::json TrackBRamInfo(RAMCache& cache, bool frames, bool shown, float proxy_scale);

// "layer-info" for the layer names of a track's clip.
nlohmann::json LayerInfoJson(std::int64_t track, const std::vector<std::string>& layers, std::int32_t active,
                             bool has_layers);

// "cache-clip-frames": frames of a clip key at layer 0 and the cache's bytes.
nlohmann::json CacheClipFramesJson(RAMCache& cache, const std::string& clip_id);

struct MemoryCommandServices {
  const LoopState* loop = nullptr;
  RAMCache* cache = nullptr;
  // A scrub of the picture is under way.
  std::function<bool()> scrubbing;
  // Saves the session configuration at a playhead frame; the hardware-decode
  // choice is kept across runs only when the player has one.
  std::function<void(std::int32_t frame)> save_session_config;
};

// Registers "set-vram-ring-limit-gb", "set-ram-limit-gb", "precache-playlist",
// "full-quality", "ram-fit-apply", "set-hardware-decode", "ram-info",
// "layer-info" and "cache-clip-frames". `services.loop` and the cache must
// outlive the handlers.
void RegisterMemoryCommands(IpcCommandHandlers& handlers, const MemoryCommandServices& services);
