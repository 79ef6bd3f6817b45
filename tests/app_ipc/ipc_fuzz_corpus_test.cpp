// The kept inputs of the automation-line, single-instance-message and
// launch-argument fuzz targets, replayed through the same bodies: each must
// keep every property the fuzzer checks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/app/ipc_fuzz_bodies.h"

namespace {

namespace fs = std::filesystem;

using Body = std::string (*)(const uint8_t*, size_t);

void ReplayCorpus(const std::string& target, Body body, size_t at_least) {
  const fs::path dir = fs::path(VP_SOURCE_DIR) / "fuzz" / "corpus" / target;
  size_t seen = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(body(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), "") << entry.path();
    ++seen;
  }
  EXPECT_GE(seen, at_least) << dir;
}

TEST(IpcFuzzCorpus, KeptInputsKeepEveryProperty) {
  ReplayCorpus("fuzz_ipc_line", &ipc_fuzz::IpcLineFuzzOne, 9);
  ReplayCorpus("fuzz_instance_message", &ipc_fuzz::InstanceMessageFuzzOne, 6);
  ReplayCorpus("fuzz_launch_args", &ipc_fuzz::LaunchArgsFuzzOne, 4);
}

// The automation body sees the faults it is there for: a line that kills
// reading would show as a throw, a request left unanswered as a missing reply.
TEST(IpcFuzzCorpus, AutomationBodyAnswersEveryLineOnce) {
  const std::string lines =
      "{\"cmd\":\"status\",\"x\":1e400}\n{\"cmd\":\"status\"}\n{\"cmd\":\"seek\",\"a\":1,\"b\":2}\n"
      "{\"cmd\":\"fit\",\"a\":1,\"b\":2,\"c\":3}\n{\"cmd\":\"zoom\",\"a\":1,\"b\":2,\"c\":3,\"d\":4}\n";
  EXPECT_EQ(ipc_fuzz::IpcLineFuzzOne(reinterpret_cast<const uint8_t*>(lines.data()), lines.size()), "");
}

}  // namespace
