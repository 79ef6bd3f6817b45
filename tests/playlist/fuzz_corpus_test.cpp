// Replays the kept inputs of the playlist fuzz target (seeds and crashers
// found by fuzzing) through the same readers: every seed is a valid file its
// reader takes with all its rows, and every kept crasher reads without harm.
#include <map>

#include "fuzz/playlist/playlist_fuzz_body.h"
#include "playlist/add_media.h"
#include "playlist_test_support.h"

namespace {

TEST(FuzzCorpus, KeptInputsReadCleanly) {
  // The seeds, with the rows (paths, layers) their reader must find.
  const std::map<std::string, size_t> seeds = {
      {"csv_list", 2}, {"edl_cmx", 1},    {"otio_cut", 1},
      {"thumb_cache", 1}, {"vpl_append", 1}, {"vpl_review", 2},
  };
  const std::string dir = std::string(VP_SOURCE_DIR) + "/fuzz/corpus/fuzz_playlist";
  std::map<std::string, PlaylistFuzzResult> seen;
  for (const auto& f : std::filesystem::directory_iterator(dir)) {
    const std::string bytes = pltest::ReadText(f.path().string());
    seen[f.path().filename().string()] =
        PlaylistFuzzOne(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
  SetMediaProbeOverride(nullptr);
  for (const auto& [name, rows] : seeds) {
    const auto it = seen.find(name);
    ASSERT_NE(it, seen.end()) << "seed " << name << " is missing";
    EXPECT_TRUE(it->second.accepted) << name << " was refused by its reader";
    EXPECT_EQ(it->second.items, rows) << name;
  }
}

}  // namespace
