// The speech-model download (ranged GET, SHA-256 while receiving, the .part
// renamed into place) of a 200 MB model from the loopback fake mirror,
// beside curl fetching the same file from the same server, in alternating
// pairs.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include <openssl/sha.h>

#include "bench/paired_figures.h"
#include "review/dictation/model_download.h"
#include "tests/model_mirror.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Writes the high half of each byte first, in lower case: 0xa7 becomes "a7". The input must hold
// SHA256_DIGEST_LENGTH bytes, which give 64 characters.
std::string Hex(const unsigned char* md) {
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < SHA256_DIGEST_LENGTH; ++i) {
    out += hex[md[i] >> 4];
    out += hex[md[i] & 15];
  }
  return out;
}

}  // namespace

int main() {
  const fs::path dir = fs::path(VP_BINARY_DIR) / "bench" / "dictation";
  fs::create_directories(dir);
  const std::size_t size = 200u * 1000 * 1000;
  std::string bytes(size, '\0');
  // The fixed seed gives the same model bytes, and so the same digest, on every run.
  std::mt19937_64 rng(11);
  // The size is a multiple of 8, so these whole words fill the buffer to its end.
  for (std::size_t i = 0; i + 8 <= size; i += 8) {
    const std::uint64_t v = rng();
    std::memcpy(&bytes[i], &v, 8);
  }
  unsigned char md[SHA256_DIGEST_LENGTH];
  // The digest must be taken before the bytes are moved into the mirror below.
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), md);

  ModelStore::ModelEntry row;
  row.label = "bench 200 MB";
  row.file = "ggml-bench.bin";
  row.size = size;
  row.sha256 = Hex(md);
  model_mirror::Mirror mirror;
  const std::string path = model_mirror::Mirror::PathOf("org/models", std::string(40, 'c'), row.file);
  mirror.Put(path, std::move(bytes));
  const std::string url = mirror.Origin() + path;
  const fs::path ours_target = dir / row.file;
  const fs::path peer_target = dir / "curl-model.bin";
  // Fits ModelRangeGet to the three-argument shape that RunModelDownload takes, by fixing its last
  // argument.
  const ModelDownload::RangeFn range = [](const std::string& u, std::uint64_t offset,
                                          const UpdateInstall::RangeSink& sink) {
    return ModelDownload::ModelRangeGet(u, offset, sink, "VestrelReview/bench");
  };
  // With -f curl exits with an error on an HTTP failure instead of saving the error page as the
  // model.
  const std::string peer_cmd = "curl -s -f -o '" + peer_target.string() + "' '" + url + "'";
  const double mb = double(size) / 1e6;

  benchpairs::Pairs pairs;
  for (int i = 0; i < 7; ++i) {
    double ours = 0, peer = 0;
    for (int side = 0; side < 2; ++side) {
      // Even rounds run ours first and odd rounds run curl first, so neither side keeps the
      // advantage of its place in the order.
      const bool run_ours = (side == 0) == (i % 2 == 0);
      // Both targets go before the clock starts, so each side has to fetch the whole file again.
      fs::remove(ours_target);
      fs::remove(peer_target);
      const auto t0 = Clock::now();
      if (run_ours) {
        std::atomic<bool> stop{false};
        const ModelDownload::ModelOutcome o =
            ModelDownload::RunModelDownload({&row, url, ours_target.string()}, range, stop, nullptr, 1000);
        if (o.code != ModelDownload::kFetched) {
          std::printf("model download: ours failed with code %d (%s)\n", o.code, o.message.c_str());
          return 1;
        }
      } else if (std::system(peer_cmd.c_str()) != 0 || fs::file_size(peer_target) != size) {
        std::printf("model download: curl failed\n");
        return 1;
      }
      (run_ours ? ours : peer) = mb / std::chrono::duration<double>(Clock::now() - t0).count();
    }
    pairs.Add(ours, peer);
  }
  fs::remove(ours_target);
  fs::remove(peer_target);
  benchpairs::PrintFigure("model download (200 MB from the loopback mirror)", "MB/s", pairs, 0.8, "curl");
  return 0;
}
