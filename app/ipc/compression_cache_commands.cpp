#include "app/ipc/compression_cache_commands.h"

#include "app/inspector/compression_copy_writer.h"
#include "media/compression_cache.h"
#include "media/compression_cache_ipc.h"

namespace {
// The store comes to life with the first cache request; from then on the
// sequence shown keeps its copies there.
CompressionCache& StoreInUse() {
  CompressionCache& store = CompressionCacheStore();
  StartCompressionCopyWriter(store);
  return store;
}
}  // namespace

void RegisterCompressionCacheCommands(IpcCommandHandlers& handlers, StatusBlockBuilders& blocks) {
  handlers.Set("cache-info", [](IpcCall& call) {
    call.Reply(CompressionCacheIpcInfoText(StoreInUse(), call.request().dump()));
  });
  handlers.Set("cache-purge", [](IpcCall& call) {
    call.Reply(CompressionCacheIpcPurgeText(StoreInUse(), call.request().dump()));
  });
  blocks.Set("compression_cache", [] { return CompressionCopyWriterStatusJson(); });
}
