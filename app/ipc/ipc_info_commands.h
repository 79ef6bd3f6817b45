// The diagnostic automation command "system-info": the facts about the
// machine, the build, the libraries and the graphics device.
#pragma once

#include <functional>

#include <nlohmann/json.hpp>

#include "app/core/system_info.h"
#include "app/ipc/ipc_dispatch.h"

// What the player knows of itself: its version, the media and colour
// libraries it is linked with, and the OpenGL context of the calling thread.
SystemInfoSources PlayerSystemInfoSources();

// Registers "system-info"; `collect` gathers the facts. Without one, the
// player's own sources are registered and CollectSystemInfo gathers them.
void RegisterInfoCommands(IpcCommandHandlers& handlers, std::function<SystemInfo()> collect = {});
