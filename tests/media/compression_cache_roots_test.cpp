/*
 * Checks where the compression cache folder lies, how links are told from plain entries, and how
 * an older folder is copied to the new place. The environment is faked through a lookup function,
 * so the computed roots do not depend on the machine, and RootsTmp gives each test that touches
 * files a folder of its own. The copy test runs the migration twice on one tree, and its second
 * result depends on the folder made by the first.
 */
#include "media/compression_cache_roots.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <memory>

namespace fs = std::filesystem;
using ProfileMigration::Outcome;

namespace {

ProfileMigration::EnvLookup FakeEnv(std::map<std::string, std::string> vars) {
  // The lookup hands out pointers into the map, so the map has to outlive this call; the
  // shared_ptr keeps a single one alive for every copy of the function object. An unset name gives
  // null and an empty value gives an empty string, and the cases below use both.
  auto held = std::make_shared<std::map<std::string, std::string>>(std::move(vars));
  return [held](const char* name) -> const char* {
    auto it = held->find(name);
    return it == held->end() ? nullptr : it->second.c_str();
  };
}

struct RootsTmp {
  fs::path dir;
  RootsTmp() {
    std::string t = (fs::temp_directory_path() / "vp-ccroots-XXXXXX").string();
    // mkdtemp writes the final name into the buffer it is given, so it needs the writable string
    // t.
    dir = mkdtemp(t.data());
  }
  ~RootsTmp() {
    // The error_code overload keeps a failed clean-up from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

void Put(const fs::path& p, const std::string& s) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << s;
}

}  // namespace

TEST(CompressionCacheRoots, FromXdgCacheHomeElseHome) {
  struct Case {
    // An empty XDG_CACHE_HOME counts as unset and falls back to HOME/.cache. With HOME empty or
    // unset as well, both roots are empty paths.
    std::map<std::string, std::string> env;
    std::string current, legacy;
  } cases[] = {
      {{{"XDG_CACHE_HOME", "/c"}, {"HOME", "/h"}}, "/c/vestrel-review/compression-cache",
       "/c/vestrelplayer/compression-cache"},
      {{{"XDG_CACHE_HOME", ""}, {"HOME", "/h"}}, "/h/.cache/vestrel-review/compression-cache",
       "/h/.cache/vestrelplayer/compression-cache"},
      {{{"HOME", "/h"}}, "/h/.cache/vestrel-review/compression-cache", "/h/.cache/vestrelplayer/compression-cache"},
      {{{"HOME", ""}}, "", ""},
      {{}, "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DefaultCompressionCacheRoot(FakeEnv(c.env)), fs::path(c.current));
    EXPECT_EQ(LegacyCompressionCacheRoot(FakeEnv(c.env)), fs::path(c.legacy));
  }
}

TEST(CompressionCacheRoots, LinkTestLooksAtTheEntryItself) {
  RootsTmp t;
  Put(t.dir / "file", "x");
  fs::create_directory(t.dir / "folder");
  fs::create_symlink(t.dir / "file", t.dir / "file-link");
  fs::create_directory_symlink(t.dir / "folder", t.dir / "folder-link");
  // A test that followed links would find nothing here; the entry must still be reported as a
  // link, unlike a name that is absent.
  fs::create_symlink(t.dir / "missing", t.dir / "dangling");
  struct Case {
    const char* name;
    bool link;
  } cases[] = {{"file", false},     {"folder", false},  {"file-link", true},
               {"folder-link", true}, {"dangling", true}, {"missing", false}};
  for (const auto& c : cases) EXPECT_EQ(CompressionCacheDetail::IsLinkOrReparsePoint(t.dir / c.name), c.link) << c.name;
}

TEST(CompressionCacheRoots, OlderRootIsCopiedOnceWithoutStagingOrQuarantine) {
  RootsTmp t;
  const auto env = FakeEnv({{"XDG_CACHE_HOME", t.dir.string()}});
  const fs::path old_root = LegacyCompressionCacheRoot(env);
  const fs::path new_root = DefaultCompressionCacheRoot(env);
  Put(old_root / "index.json", "{}");                                         // 2
  Put(old_root / "entries" / "00000000000000ab" / "manifest.json", "{\"a\"}");  // 5
  Put(old_root / "tmp" / "x-1-1.part", "partial");
  Put(old_root / "quarantine" / "index.json.bad", "bad");
  Put(old_root / "entries" / "00000000000000ab" / "tmp" / "kept.bin", "k");  // 1: only the top is skipped

  const auto r = ProfileMigration::MigrateCompressionCacheFolder(env);
  ASSERT_EQ(r.outcome, Outcome::Copied) << r.message;
  // Three files of 2, 5 and 1 bytes make the 8; what lies in the top tmp and quarantine enters
  // neither total.
  EXPECT_EQ(r.message, "[CompressionCache] copied the VestrelPlayer folder " + old_root.string() + " to " +
                           new_root.string() + " (3 files, 8 bytes; not copied: tmp, quarantine); the old folder is "
                           "left as it was");
  EXPECT_TRUE(fs::exists(new_root / "entries" / "00000000000000ab" / "manifest.json"));
  EXPECT_TRUE(fs::exists(new_root / "entries" / "00000000000000ab" / "tmp" / "kept.bin"));
  EXPECT_FALSE(fs::exists(new_root / "tmp"));
  EXPECT_FALSE(fs::exists(new_root / "quarantine"));
  EXPECT_TRUE(fs::exists(old_root / "tmp" / "x-1-1.part"));

  // The next start finds both folders and keeps the new one.
  const auto again = ProfileMigration::MigrateCompressionCacheFolder(env);
  EXPECT_EQ(again.outcome, Outcome::BothExist);
  EXPECT_EQ(again.message, "[CompressionCache] " + new_root.string() + " and the VestrelPlayer folder " +
                               old_root.string() + " both exist: using " + new_root.string() +
                               ", the old folder is left as it was");

  // No usable environment: nothing to do.
  const auto none = ProfileMigration::MigrateCompressionCacheFolder(FakeEnv({}));
  EXPECT_EQ(none.outcome, Outcome::NoOldFolder);
  EXPECT_EQ(none.message, "");
}
