#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/session/session_fuzz_bodies.h"

// The log and profile folder of the run go to a scratch folder, never to the
// user's own profile.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string dir = std::filesystem::temp_directory_path().string() + "/vp-fuzz-urls-" +
                          std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string problem = session_fuzz::UrlsFuzzOne(data, size);
  if (!problem.empty()) {
    std::fprintf(stderr, "fuzz_urls: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
