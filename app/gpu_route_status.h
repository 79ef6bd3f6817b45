// The decode-route blocks of the "status" reply for the routes this build
// has ("gpu_yuv"), and the switch command whose reply carries the block
// ("set-gpu-yuv").
#pragma once

#include <nlohmann/json.hpp>

#include "app/ipc_dispatch.h"

struct StatusBlockBuilders;

nlohmann::json GpuYuvStatus();

// The reply to "set-gpu-yuv": with a boolean "value" the route is switched
// (the converter follows at the next rendered frame); without one the state
// is read back.
nlohmann::json SetGpuYuvReply(const nlohmann::json& request);

void RegisterGpuRouteStatus(StatusBlockBuilders& blocks, IpcCommandHandlers& handlers);
