// The automation commands "set-guides" and "get-guides".
#pragma once

#include "app/ipc/ipc_dispatch.h"

void RegisterGuidesCommands(IpcCommandHandlers& handlers);
