// The small automation commands the main loop answers itself: transport,
// frame, in and out points, view, A/B flag, audio, window flags, paint tool,
// layers, proxies, export cancel, laser and quit. They change the loop's own
// state record; what belongs to other subsystems goes through LoopServices
// (a command whose service is missing is left to the not-available reply).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <tuple>
#include <vector>

#include "app/ipc/ipc_dispatch.h"
#include "app/loop_state.h"

// Registers the handlers of these commands into `handlers`. `state` and the
// atomics of `services` must outlive them.
void RegisterLoopCommands(IpcCommandHandlers& handlers, LoopState& state, const LoopServices& services);
