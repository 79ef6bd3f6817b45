// Replays the kept inputs of the session-file and URL fuzz targets through
// the same bodies, so each keeps its promise in the ordinary test run too.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "fuzz/session/session_fuzz_bodies.h"

namespace {

size_t Replay(const std::string& target, std::string (*body)(const uint8_t*, size_t)) {
  size_t inputs = 0;
  const std::filesystem::path dir = std::filesystem::path(VP_SOURCE_DIR) / "fuzz" / "corpus" / target;
  for (const auto& f : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(f.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(body(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), "") << f.path();
    ++inputs;
  }
  return inputs;
}

TEST(SessionFuzzCorpus, KeptSessionFileAndUrlInputsKeepTheReadersPromises) {
  EXPECT_GE(Replay("fuzz_session_files", &session_fuzz::SessionFilesFuzzOne), 6u);
  EXPECT_GE(Replay("fuzz_urls", &session_fuzz::UrlsFuzzOne), 6u);
  PlaybackHistory::SetHistoryFileForTests("");
  SetRecentFilesFolderForTests("");
}

}  // namespace
