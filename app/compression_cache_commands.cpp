/*
 * Answers two IPC commands by passing the shared store and the request, serialised again as JSON
 * text, to functions whose text becomes the reply.
 */
#include "app/compression_cache_commands.h"

#include "media/compression_cache.h"
#include "media/compression_cache_ipc.h"

void RegisterCompressionCacheCommands(IpcCommandHandlers& handlers) {
  handlers.Set("cache-info", [](IpcCall& call) {
    call.Reply(CompressionCacheIpcInfoText(CompressionCacheStore(), call.request().dump()));
  });
  handlers.Set("cache-purge", [](IpcCall& call) {
    call.Reply(CompressionCacheIpcPurgeText(CompressionCacheStore(), call.request().dump()));
  });
}
