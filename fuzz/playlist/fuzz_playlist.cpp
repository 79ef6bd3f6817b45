#include "fuzz/playlist/playlist_fuzz_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PlaylistFuzzOne(data, size);
  return 0;
}
