// A folder that stops taking files is told once, with its reason, until a
// write there works again.
#include "app/core/save_trouble.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/core/atomic_file.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> g_told;
void Tell(const std::string& text) { g_told.push_back(text); }

struct SaveTroubleTest : ::testing::Test {
  void SetUp() override {
    std::string t = (fs::temp_directory_path() / "vp-trouble-XXXXXX").string();
    dir = mkdtemp(t.data());
    g_told.clear();
    save_trouble_detail::ForgetForTests();
    SetSaveTroubleSink(&Tell);
    SetWriteOutcomeObserver(&NoteWriteOutcome);
  }
  void TearDown() override {
    SetWriteOutcomeObserver(nullptr);
    SetSaveTroubleSink(nullptr);
    save_trouble_detail::ForgetForTests();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  fs::path dir;
};

}  // namespace

TEST_F(SaveTroubleTest, AFailingFolderIsToldOnceWithItsReasonUntilItWorksAgain) {
  const fs::path folder = dir / "profile";
  fs::create_directories(folder);
  ASSERT_TRUE(WriteFileAtomic((folder / "a.json").string(), "{}", nullptr));
  EXPECT_TRUE(g_told.empty());

  // A folder that cannot hold new names (here a plain file stands in its
  // place, which holds for root too): every save fails, one notice.
  fs::remove_all(folder);
  std::ofstream(folder) << "not a folder";
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(WriteFileAtomic((folder / "a.json").string(), "{}", nullptr));
  ASSERT_EQ(g_told.size(), 1u);
  EXPECT_EQ(g_told[0], "Could not save in " + folder.string() +
                           " (Not a directory): changes are kept and saved again once the folder can be written.");
  const nlohmann::json st = SaveTroubleStatusJson();
  ASSERT_EQ(st["failing"].size(), 1u);
  EXPECT_EQ(st["failing"][0]["folder"], folder.string());
  EXPECT_EQ(st["failing"][0]["reason"], "Not a directory");
  EXPECT_EQ(st["failing"][0]["failures"], 3);
  EXPECT_EQ(st["told"], 1);

  // Another folder failing is its own notice; a success clears its folder only.
  EXPECT_FALSE(WriteFileAtomic((dir / "gone" / "b.vpl").string(), "x", nullptr));
  ASSERT_EQ(g_told.size(), 2u);
  EXPECT_NE(g_told[1].find("(No such file or directory)"), std::string::npos) << g_told[1];
  fs::remove(folder);
  fs::create_directories(folder);
  // A file that still fits does not end the trouble while another fails.
  fs::create_directories(folder / "big.vpl");
  EXPECT_FALSE(WriteFileAtomic((folder / "big.vpl").string(), "x", nullptr));
  EXPECT_TRUE(WriteFileAtomic((folder / "small.txt").string(), "x", nullptr));
  EXPECT_EQ(SaveTroubleStatusJson()["failing"].size(), 2u);
  EXPECT_EQ(g_told.size(), 3u);  // the reason changed: told anew
  EXPECT_TRUE(WriteFileAtomic((folder / "a.json").string(), "{}", nullptr));
  EXPECT_EQ(SaveTroubleStatusJson()["failing"].size(), 2u);
  fs::remove(folder / "big.vpl");
  EXPECT_TRUE(WriteFileAtomic((folder / "big.vpl").string(), "x", nullptr));
  EXPECT_EQ(SaveTroubleStatusJson()["failing"].size(), 1u);

  // Failing again after it worked is told again.
  fs::remove_all(folder);
  std::ofstream(folder) << "not a folder";
  EXPECT_FALSE(WriteFileAtomic((folder / "a.json").string(), "{}", nullptr));
  EXPECT_EQ(g_told.size(), 4u);
}
