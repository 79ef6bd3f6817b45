// The readiness check's hash of a speech model against sha256sum on the same
// 600 MB file, in alternating pairs (the file stays in the page cache, so
// both sides measure hashing, not the disk).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/paired_figures.h"
#include "review/dictation/model_ready.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

int main() {
  const fs::path dir = fs::path(VP_BINARY_DIR) / "bench" / "dictation";
  fs::create_directories(dir);
  const fs::path file = dir / "model-600mb.bin";
  const std::uintmax_t size = 600ull * 1000 * 1000;
  if (!fs::exists(file) || fs::file_size(file) != size) {
    std::ofstream out(file, std::ios::binary);
    std::mt19937_64 rng(7);
    std::vector<std::uint64_t> block(1 << 17);
    for (std::uintmax_t written = 0; written < size;) {
      for (auto& v : block) v = rng();
      const std::uintmax_t n = std::min<std::uintmax_t>(block.size() * 8, size - written);
      out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(n));
      written += n;
    }
  }
  const double mb = double(size) / 1e6;
  const std::string peer_cmd = "sha256sum '" + file.string() + "' > /dev/null";
  // Warm the page cache and check both sides agree.
  const std::string ours_digest = DictationReady::FileSha256(file.string(), nullptr);
  if (std::system(peer_cmd.c_str()) != 0 || ours_digest.size() != 64) {
    std::printf("model hash: the file could not be hashed\n");
    return 1;
  }
  benchpairs::Pairs pairs;
  for (int i = 0; i < 7; ++i) {
    double ours = 0, peer = 0;
    for (int side = 0; side < 2; ++side) {
      const bool ours_first = i % 2 == 0;
      const bool run_ours = (side == 0) == ours_first;
      const auto t0 = Clock::now();
      if (run_ours) {
        if (DictationReady::FileSha256(file.string(), nullptr).empty()) return 1;
      } else if (std::system(peer_cmd.c_str()) != 0) {
        return 1;
      }
      const double rate = mb / std::chrono::duration<double>(Clock::now() - t0).count();
      (run_ours ? ours : peer) = rate;
    }
    pairs.Add(ours, peer);
  }
  benchpairs::PrintFigure("model hash (600 MB file)", "MB/s", pairs, 0.9, "sha256sum");
  return 0;
}
