// "cache-info" and "cache-purge": the store of compressed copies comes to life
// with the first of them (nothing touches the cache folder before).
#pragma once

#include "app/ipc/ipc_dispatch.h"
#include "app/status/status_reply.h"

void RegisterCompressionCacheCommands(IpcCommandHandlers& handlers, StatusBlockBuilders& blocks);
