// Arbitrary bytes as a .kvfx frame through the player's glue: the in-memory
// decode (review copies), and the still decoder's path at a few scales and bit
// depths with the file facts and layer equivalence read beside it.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "kevo/kevo_reader.h"
#include "kevo/player/kvfx_decode.h"
#include "kevo/player/kvfx_info.h"
#include "kevo/player/kvfx_reconstruct.h"

namespace {

std::string g_folder;
unsigned long g_serial = 0;

// The same cap as the kevo targets: a frame whose layers (or their RGBA
// float form) need more than this is skipped, as a caller with a bounded
// buffer would.
constexpr uint64_t kCap = 16u << 20;

bool WithinCap(const uint8_t* data, size_t size) {
  kevo::KevoReader r;
  if (r.openMemory(data, size) != kevo::Success) return true;  // refused early: cheap
  const uint64_t px = uint64_t(r.width) * r.height;
  if (px * 16 > kCap) return false;
  for (const auto& d : r.aovs) {
    if (r.getAovRequiredBufferSize(d) > kCap) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_folder = std::filesystem::temp_directory_path().string() + "/vp-fuzz-kvfx-" + std::to_string(::getpid());
  std::filesystem::create_directories(g_folder);
  setenv("XDG_CONFIG_HOME", g_folder.c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!WithinCap(data, size)) return 0;
  {
    std::vector<float> rgba;
    int w = 0, h = 0;
    std::string error;
    float rate = 0;
    (void)DecodeKvfxMemory(data, size, rgba, w, h, error, &rate);
  }
  // The path-based readers see every input under a name of its own, so no
  // per-path cache answers for an earlier input.
  const std::string path = g_folder + "/f" + std::to_string(g_serial++) + ".kvfx";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    const bool ok = std::fwrite(data, 1, size, f) == size;
    if (std::fclose(f) == 0 && ok) {
      KvfxInfo info;
      (void)ReadKvfxInfo(path, info);
      (void)KvfxEquivalenceFor(path);
      for (const float scale : {1.0f, 0.5f, 0.2f}) {
        for (const int bits : {8, 16, 32}) {
          std::vector<uint8_t> pixels;
          int w = 0, h = 0;
          unsigned gl = 0, compressed = 0;
          std::vector<std::string> layers;
          std::map<std::string, std::string> metadata;
          bool alpha = false;
          float remaining = 1.0f;
          std::string error;
          (void)DecodeKvfx(path, pixels, 0, scale, bits, bits == 16, w, h, gl, layers, metadata, alpha, remaining,
                           error, bits == 16, &compressed);
        }
      }
    }
    std::remove(path.c_str());
  }
  kvfxdetail::ClearReconstructCache();
  return 0;
}
