#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/playlist/playlist_fuzz_body.h"

// The log and profile folder of the run go to a scratch folder, never to the
// user's own profile.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string dir = std::filesystem::temp_directory_path().string() + "/vp-fuzz-playlist-" +
                          std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)PlaylistFuzzOne(data, size);
  return 0;
}
