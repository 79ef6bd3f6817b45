#include "app/core/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

struct AtomicTmp {
  fs::path dir;
  AtomicTmp() {
    std::string t = (fs::temp_directory_path() / "vp-atomic-XXXXXX").string();
    dir = mkdtemp(t.data());
  }
  ~AtomicTmp() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Put(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }

}  // namespace

TEST(AtomicFile, WritesNewAndReplacesExistingLeavingNoTemporary) {
  AtomicTmp t;
  const std::string path = (t.dir / "config.json").string();
  std::string err;
  ASSERT_TRUE(WriteFileAtomic(path, "{\"a\":1}", &err)) << err;
  EXPECT_EQ(Slurp(path), "{\"a\":1}");
  ASSERT_TRUE(WriteFileAtomic(path, "second", &err)) << err;
  EXPECT_EQ(Slurp(path), "second");
  ASSERT_TRUE(WriteFileAtomic(path, "", &err)) << err;
  EXPECT_EQ(Slurp(path), "");
  EXPECT_TRUE(fs::exists(path));
  EXPECT_FALSE(fs::exists(path + ".tmp"));
}

TEST(AtomicFile, StaleTemporaryIsReplacedAndALinkThereIsNeverFollowed) {
  AtomicTmp t;
  const fs::path victim = t.dir / "victim.txt";
  Put(victim, "precious");
  const std::string path = (t.dir / "layout.ini").string();
  fs::create_symlink(victim, path + ".tmp");
  std::string err;
  ASSERT_TRUE(WriteFileAtomic(path, "new layout", &err)) << err;
  EXPECT_EQ(Slurp(victim), "precious");
  EXPECT_EQ(Slurp(path), "new layout");
  EXPECT_FALSE(fs::is_symlink(path));

  Put(path + ".tmp", "half a file from a crash");
  ASSERT_TRUE(WriteFileAtomic(path, "again", &err)) << err;
  EXPECT_EQ(Slurp(path), "again");
  EXPECT_FALSE(fs::exists(path + ".tmp"));
}

TEST(AtomicFile, FailuresLeaveTheTargetAsItWasAndSayWhy) {
  AtomicTmp t;
  std::string err;
  const std::string in_missing = (t.dir / "no-such-folder" / "x.json").string();
  EXPECT_FALSE(WriteFileAtomic(in_missing, "x", &err));
  EXPECT_NE(err.find(in_missing + ".tmp"), std::string::npos) << err;
  EXPECT_NE(err.find("No such file or directory"), std::string::npos) << err;

  // A folder where the file should go: the rename fails, the temporary goes.
  const fs::path folder = t.dir / "target";
  fs::create_directory(folder);
  Put(folder / "inside.txt", "kept");
  err.clear();
  EXPECT_FALSE(WriteFileAtomic(folder.string(), "x", &err));
  EXPECT_NE(err.find("cannot replace " + folder.string()), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(folder.string() + ".tmp"));
  EXPECT_EQ(Slurp(folder / "inside.txt"), "kept");

  EXPECT_FALSE(WriteFileAtomic("", "x", nullptr));
}

TEST(AtomicFile, OwnerOnlyModeIsApplied) {
  AtomicTmp t;
  const std::string path = (t.dir / "secret.json").string();
  ASSERT_TRUE(WriteFileAtomic(path, "s", nullptr, 0600));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(AtomicFile, ReadWholeFileRoundTripsBinaryAndReportsFailures) {
  AtomicTmp t;
  std::string bytes(1 << 20, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131) & 0xFF);
  const std::string path = (t.dir / "blob.bin").string();
  ASSERT_TRUE(WriteFileAtomic(path, bytes, nullptr));
  std::string back, err;
  ASSERT_TRUE(ReadWholeFile(path, &back, &err)) << err;
  EXPECT_EQ(back, bytes);

  back = "stale";
  EXPECT_FALSE(ReadWholeFile((t.dir / "missing").string(), &back, &err));
  EXPECT_TRUE(back.empty());
  EXPECT_NE(err.find("cannot open " + (t.dir / "missing").string()), std::string::npos) << err;

  EXPECT_FALSE(ReadWholeFile(t.dir.string(), &back, &err));
  EXPECT_NE(err.find("Is a directory"), std::string::npos) << err;
}
