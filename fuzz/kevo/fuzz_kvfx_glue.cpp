// Arbitrary bytes as a .kvfx frame through the player's glue: the in-memory
// decode (review copies), and the still decoder's path at a few scales and bit
// depths (with the reconstruction of predicted frames) and the file facts and
// layer equivalence read beside it.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "kevo/kevo_reader.h"
#include "kevo/player/kvfx_bounds.h"
#include "kevo/player/kvfx_decode.h"
#include "kevo/player/kvfx_info.h"
#include "kevo/player/kvfx_reconstruct.h"

namespace {

std::string g_folder;
unsigned long g_serial = 0;

// The same cap as the kevo targets. Only a frame the file really backs and
// that is larger than this is skipped (a genuine big frame costs what it
// costs); a claim the file cannot back goes through the glue, which must
// refuse it within the run's memory limits.
constexpr uint64_t kCap = 16u << 20;

bool WithinCap(const uint8_t* data, size_t size) {
    kevo::KevoReader r;
    if (r.openMemory(data, size) != kevo::Success) return true;  // refused early: cheap
    const uint64_t px = uint64_t(r.width) * r.height;
    for (const auto& d : r.aovs) {
        if (px * 16 <= kCap && r.getAovRequiredBufferSize(d) <= kCap) continue;
        std::string why;
        if (KvfxClaimIsBacked(r, d, 0, why)) return false;
    }
    return true;
}

// A P-frame input is also stored under the bare name it gives as its
// reference, so the reconstruction walks a chain back to the same bytes (a
// loop the glue must refuse before it allocates anything).
std::string ReferenceName(const uint8_t* data, size_t size) {
    kevo::KevoReader r;
    if (r.openMemory(data, size) != kevo::Success) return {};
    const auto name = r.metadata.getString("temporal.reference");
    if (!name || !KvfxIsBareReferenceName(std::string(*name))) return {};
    return std::string(*name);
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
  const std::string own = "in-" + std::to_string(g_serial++) + ".kvfx";
  const std::string path = g_folder + "/" + own;
  const std::string refName = ReferenceName(data, size);
  std::string refPath;
  if (!refName.empty() && refName != own && refName.rfind("in-", 0) != 0) {
    refPath = g_folder + "/" + refName;
    if (FILE* f = std::fopen(refPath.c_str(), "wb")) {
      const bool ok = std::fwrite(data, 1, size, f) == size;
      if (std::fclose(f) != 0 || !ok) refPath.clear();
    } else {
      refPath.clear();
    }
  }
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
  if (!refPath.empty()) std::remove(refPath.c_str());
  kvfxdetail::ClearReconstructCache();
  return 0;
}
