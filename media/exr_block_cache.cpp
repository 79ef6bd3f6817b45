#include "media/exr_block_cache.h"

#include <OpenImageIO/imageio.h>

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

bool SwitchOiioExrReaderToCore() {
  OIIO::attribute("openexr:core", 1);
  int on = 0;
  return OIIO::getattribute("openexr:core", on) && on == 1;
}

bool InstallExrBlockRecycling() {
  InstallExrMemoryRoutines();
  return SwitchOiioExrReaderToCore();
}
