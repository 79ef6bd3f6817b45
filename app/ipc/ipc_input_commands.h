// The automation command that drives the interface with injected input:
// "debug-mouse" (pointer, buttons, wheel, modifiers and pen).
#pragma once

#include <functional>

#include "app/ipc/ipc_dispatch.h"

// Registers "debug-mouse"; `frame` gives the interface frame number (the
// running interface's by default).
void RegisterInputCommands(IpcCommandHandlers& handlers, std::function<int()> frame = {});
