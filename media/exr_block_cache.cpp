/*
 * Takes the idle blocks out under the lock, then frees them with the lock released.
 */
#include "media/exr_block_cache.h"

#include <cstdlib>
#include <deque>

void EmptyExrBlockCache() {
  ExrBlockCacheState& cache = ExrBlockCache();
  std::deque<void*> drop;
  {
    std::lock_guard<std::mutex> lock(cache.mutex);
    drop.swap(cache.idle);
    cache.idle_bytes = 0;
  }
  for (void* header : drop) std::free(header);
}
