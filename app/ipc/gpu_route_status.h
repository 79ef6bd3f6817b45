// The decode-route blocks of the "status" reply for the routes this build
// has ("gpu_yuv"), and the switch command whose reply carries the block
// ("set-gpu-yuv"), and the same for the GPU ProRes route ("gpu_prores",
// "set-gpu-prores").
#pragma once

#include <nlohmann/json.hpp>

#include "app/ipc/ipc_dispatch.h"

struct StatusBlockBuilders;

nlohmann::json GpuYuvStatus();
// The hardware video decode route's block; "set-gpu-video-decode" carries it.
nlohmann::json GpuDecodeStatus();
nlohmann::json SetGpuVideoDecodeReply(const nlohmann::json& request);
// The ProRes route's block; the reply to "set-gpu-prores" carries it.
nlohmann::json GpuProResStatus();
nlohmann::json SetGpuProResReply(const nlohmann::json& request);

// The reply to "set-gpu-yuv": with a boolean "value" the route is switched
// (the converter follows at the next rendered frame); without one the state
// is read back.
nlohmann::json SetGpuYuvReply(const nlohmann::json& request);

void RegisterGpuRouteStatus(StatusBlockBuilders& blocks, IpcCommandHandlers& handlers);
