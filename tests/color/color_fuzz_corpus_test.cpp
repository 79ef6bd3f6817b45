// Replays the kept inputs of the colour file fuzz targets (seeds and any
// crasher found by fuzzing) through the same bodies, so each keeps its promise
// in the ordinary test run too.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "fuzz/color/color_fuzz_bodies.h"

namespace {

size_t Replay(const std::string& target, std::string (*body)(const uint8_t*, size_t)) {
  size_t inputs = 0;
  const std::filesystem::path dir = std::filesystem::path(VP_SOURCE_DIR) / "fuzz" / "corpus" / target;
  for (const auto& f : std::filesystem::directory_iterator(dir)) {
    if (f.path().filename().string().rfind("LICENSE", 0) == 0) continue;  // the licence of copied seeds
    std::ifstream in(f.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(body(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), "") << f.path();
    ++inputs;
  }
  return inputs;
}

TEST(ColorFuzzCorpus, KeptCdlAndCubeInputsKeepTheReadersPromises) {
  EXPECT_GE(Replay("fuzz_cdl_xml", &color_fuzz::CdlXmlFuzzOne), 5u);
  EXPECT_GE(Replay("fuzz_cube_lut", &color_fuzz::CubeLutFuzzOne), 5u);
}

}  // namespace
