// Replays the kept inputs of the playlist fuzz target (seeds and crashers
// found by fuzzing) through the same readers.
#include "fuzz/playlist/playlist_fuzz_body.h"
#include "playlist/add_media.h"
#include "playlist_test_support.h"

namespace {

TEST(FuzzCorpus, KeptInputsReadCleanly) {
  size_t inputs = 0;
  for (const auto& dir : std::filesystem::directory_iterator(std::string(VP_SOURCE_DIR) + "/fuzz/corpus")) {
    if (dir.path().filename().string().rfind("fuzz_playlist", 0) != 0) continue;
    for (const auto& f : std::filesystem::directory_iterator(dir.path())) {
      const std::string bytes = pltest::ReadText(f.path().string());
      PlaylistFuzzOne(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
      ++inputs;
    }
  }
  SetMediaProbeOverride(nullptr);
  EXPECT_GE(inputs, 6u);
}

}  // namespace
