// The store of compressed copies as an automation client sees it: the player
// opens the user's cache on the first "cache-info", repairs a damaged tree
// without reaching outside it, and purges on "cache-purge"; a single-shot
// child only reads it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <sys/mount.h>
#include <sys/statvfs.h>

#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A directory for each leaf under the build tree, so tests that use different leaves never share
// files.
fs::path Root(const std::string& leaf) { return fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-ccache" / leaf; }

// Creates the missing parent directories first, because ofstream will not. An existing file is
// truncated and replaced.
void Put(const fs::path& p, const std::string& s) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << s;
}

// Binary mode returns the bytes unchanged, so two reads can be compared exactly. A file that
// cannot be opened yields an empty string.
std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::int64_t NowUnix() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Both halves are zero-padded hex, so Fp(0) is "0000000000000fa0-0000000000abc000": 33 characters
// plus the terminator, within the 40 of the buffer. The first half is 4000 + n, the same number
// PlantEntry writes as the source size of that frame.
std::string Fp(int n) {
  char b[40];
  std::snprintf(b, sizeof b, "%016x-%016x", 4000 + n, 0xabc000 + n);
  return b;
}

// One entry written as the player writes its manifests: `copies` of the
// `frames` source files of shots/<name>/plate.NNNN.exr have a copy file.
void PlantEntry(const fs::path& cache, const fs::path& shots, const std::string& id, const std::string& name,
                int frames, int copies, std::int64_t last_read, bool pinned) {
  json m = {{"schema", "vestrel.compression-cache.manifest"},
            {"version", 1},
            {"fingerprint_scheme", "fp1:size+fnv1a64(4KiB header,16x4KiB spread)"},
            {"id", id},
            {"format", {{"codec", "kevo"}, {"quality", 97}, {"encoder", ""}}},
            {"created", last_read - 100},
            {"last_read", last_read},
            {"pinned", pinned},
            {"copies", json::object()}};
  json fr = json::array();
  // The last four hex digits of the id, times ten, give each entry its own block of fingerprint
  // numbers: "...00a1" is 161, so base is 1610, and "...00b2" is 178, so base is 1780. Blocks stay
  // apart as long as an entry has at most ten frames and ids differ in those four digits.
  const int base = int(std::stoul(id.substr(12), nullptr, 16)) * 10;
  for (int i = 0; i < frames; ++i) {
    char file[32];
    std::snprintf(file, sizeof file, "plate.%04d.exr", 1001 + i);
    const std::string fp = Fp(base + i);
    // Every frame is listed with its fingerprint, whether or not it gets a copy. The listed size
    // follows the fingerprint and not the short text written to the source file on the next line.
    fr.push_back({{"n", 1001 + i}, {"file", file}, {"fp", fp}, {"size", 4000 + base + i}, {"mtime", -1}});
    Put(shots / name / file, "source frame " + std::to_string(1001 + i) + " of " + name);
    // Frames from index `copies` on stay without a copy, which is what makes an entry partial:
    // with 2 frames and 1 copy, one frame is pending.
    if (i < copies) {
      // The manifest says 0 bytes on purpose of the check below: the totals the test expects can
      // only come from the copy files themselves.
      m["copies"][fp] = {{"source_size", 4000 + base + i}, {"file", fp + ".kvfx"}, {"bytes", 0}};
      // Copy i is 1000 + i bytes long, so three copies add up to 3003 and a sum tells which copies
      // were counted.
      Put(cache / "entries" / id / "frames" / (fp + ".kvfx"), std::string(1000 + i, char('a' + i)));
    }
  }
  // A list with one path. It is built after the loop because `fr` is copied into it and must
  // already hold all the frames.
  m["paths"] = json::array({{{"dir", (shots / name).generic_string()},
                             {"pattern", "plate.####.exr"},
                             {"first_seen", last_read - 100},
                             {"last_seen", last_read},
                             {"frames", fr}}});
  Put(cache / "entries" / id / "manifest.json", m.dump(1));
}

// The cache's home on a small file system of its own where the test may
// mount one (root, as in CI), so the store's free-space eviction, which
// keeps a tenth of the disk free, depends on the test and not on how full
// the build disk happens to be.
struct RoomyCacheHome {
  fs::path dir;
  // True only when this object made the mount, so the destructor never detaches one it does not
  // own.
  bool mounted = false;
  explicit RoomyCacheHome(const fs::path& d) : dir(d) {
    // The mount point has to exist before mount() is called.
    fs::create_directories(dir);
    // A refused mount is not an error here: `mounted` stays false and Ready() judges the
    // underlying disk instead.
    mounted = ::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=256m,mode=0755") == 0;
  }
  ~RoomyCacheHome() {
    // A detached unmount takes the directory out of the tree at once, even if a process still has
    // files open on it.
    if (mounted) ::umount2(dir.c_str(), MNT_DETACH);
  }
  // Without a mount of its own the disk must keep the free tenth by itself.
  ::testing::AssertionResult Ready() const {
    struct statvfs v {};
    if (mounted) return ::testing::AssertionSuccess();
    if (::statvfs(dir.c_str(), &v) != 0) return ::testing::AssertionFailure() << "cannot read " << dir;
    // The blocks available to an unprivileged process, as a share of the whole. A file system
    // reporting zero blocks is divided by 1 instead, which gives 0 and ends in the failure below.
    const double free_fraction = double(v.f_bavail) / double(v.f_blocks ? v.f_blocks : 1);
    // The limit is 0.12 and not 0.10, which leaves a little room for what the test itself writes
    // before the tenth is reached.
    if (free_fraction >= 0.12) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no tmpfs could be mounted at " << dir << " and its disk is "
                                         << int(100 - 100 * free_fraction)
                                         << "% full: the cache would evict every entry to keep 10% free";
  }
};

struct Tree {
  fs::path base, cache, shots, victim;
  // Read once, so the ages planted below and the cutoff a test sends are measured from the same
  // instant.
  std::int64_t now = NowUnix();
  // Held by pointer because the mount may only be made in the constructor's body, after the old
  // tree is unmounted and deleted.
  std::unique_ptr<RoomyCacheHome> home;
  explicit Tree(const std::string& leaf) : base(Root(leaf)) {
    ::umount2((base / "xdg").c_str(), MNT_DETACH);  // a mount a killed run left behind
    // Must follow the unmount: a directory that is still a mount point cannot be removed, and
    // remove_all would throw.
    fs::remove_all(base);
    // Must come before anything is planted under "xdg", since a later mount would hide those files
    // from the player. The shots and the victim lie outside the mount.
    home = std::make_unique<RoomyCacheHome>(base / "xdg");
    cache = base / "xdg" / "vestrel-review" / "compression-cache";
    shots = base / "shots";
    victim = base / "victim";
    Put(cache / ".vestrel-compression-cache", "{}");
    // Three different cases: "a" is complete and just read, "b" has one of two copies and is a day
    // old, "c" is complete, 400 days old and pinned. A cutoff of one hour therefore reaches b and
    // c but not a.
    PlantEntry(cache, shots, "00000000000000a1", "a", 3, 3, now, false);
    PlantEntry(cache, shots, "00000000000000b2", "b", 2, 1, now - 86400, false);
    PlantEntry(cache, shots, "00000000000000c3", "c", 2, 2, now - 400 * 86400, true);
    // A damaged tree: an unreadable index, a foreign file, a link to
    // something outside the cache that must survive everything.
    Put(cache / "index.json", "{\"schema\": \"vestrel.compression-cache.index\", \"entr");
    Put(cache / "entries" / "stray.bin", "x");
    Put(victim / "precious.exr", "keep me");
    // The link has a name of the same form as an entry id, so its name alone does not tell it from
    // a real entry.
    fs::create_symlink(victim, cache / "entries" / "00000000000000d4");
  }
  // XDG_CACHE_HOME leads the player to the planted tree instead of the cache of whoever runs the
  // test.
  e2e::Player Start(const std::vector<std::string>& args = {}) {
    return e2e::Player((base / "run").string(), (base / "home").string(),
                       {"XDG_CACHE_HOME=" + (base / "xdg").string()}, args, true);
  }
};

// Keeps the order of the list, so comparisons with it also check the order. An element without an
// id gives an empty string.
std::vector<std::string> Ids(const json& list) {
  std::vector<std::string> ids;
  for (const json& e : list) ids.push_back(e.value("id", ""));
  return ids;
}

}  // namespace

// The steps share one player and build on each other: the purges take the store from three entries
// to two, one and none, so their order cannot be changed without changing the expected counts.
TEST(CompressionCacheE2E, InfoRepairsTheTreeAndPurgesKeepOutsideFilesSafe) {
  Tree t("purge");
  ASSERT_TRUE(t.home->Ready());
  e2e::Player p = t.Start();
  ASSERT_TRUE(p.Connect(30));
  // Has to be checked before the first "cache-info", which creates the quarantine.
  EXPECT_FALSE(fs::exists(t.cache / "quarantine")) << "no cache request yet: the store is not opened";

  const json info = p.Request({{"cmd", "cache-info"}}, 30);
  ASSERT_EQ(info.value("status", ""), "ok") << info.dump();
  EXPECT_EQ(info["enabled"], true);
  EXPECT_EQ(info["root"], t.cache.generic_string());
  // Fatal on a mismatch, because the checks below index entries 0 to 2.
  ASSERT_EQ(Ids(info["entries"]), (std::vector<std::string>{"00000000000000a1", "00000000000000b2", "00000000000000c3"}))
      << "disk " << info["disk"].dump();
  EXPECT_EQ(info["entries"][0]["state"], "complete");
  EXPECT_EQ(info["entries"][0]["bytes"], 1000 + 1001 + 1002) << "sizes read from the copy files";
  EXPECT_EQ(info["entries"][1]["state"], "partial");
  EXPECT_EQ(info["entries"][1]["frames_pending"], 1);
  EXPECT_EQ(info["entries"][2]["pinned"], true);
  EXPECT_EQ(info["entries"][0]["paths"][0]["path"], (t.shots / "a").generic_string() + "/plate.####.exr");
  // Entry a has 3003 bytes, b one copy of 1000, and c 1000 + 1001 = 2001, together 6004.
  EXPECT_EQ(info["total_bytes"], 3003 + 1000 + 2001);
  EXPECT_EQ(info["policy"]["shared"], false);
  // The unreadable index was set aside and rebuilt; the stray file removed;
  // the link left alone.
  ASSERT_TRUE(fs::is_directory(t.cache / "quarantine"));
  EXPECT_EQ(std::distance(fs::directory_iterator(t.cache / "quarantine"), fs::directory_iterator()), 1);
  const json idx = json::parse(Slurp(t.cache / "index.json"));
  EXPECT_EQ(idx["entries"].size(), 3u);
  EXPECT_FALSE(fs::exists(t.cache / "entries" / "stray.bin"));
  // is_symlink looks at the link itself and does not follow it to the victim.
  EXPECT_TRUE(fs::is_symlink(t.cache / "entries" / "00000000000000d4"));

  const json one = p.Request({{"cmd", "cache-info"}, {"entry", "00000000000000b2"}});
  EXPECT_EQ(Ids(one["entries"]), std::vector<std::string>{"00000000000000b2"});
  // The filter narrows the list only; the count still covers the whole store.
  EXPECT_EQ(one["entry_count"], 3);
  const json unknown = p.Request({{"cmd", "cache-info"}, {"entry", "ffffffffffffffff"}});
  EXPECT_EQ(unknown["status"], "error");
  EXPECT_EQ(unknown["reason"], "unknown entry ffffffffffffffff");

  // Not read for an hour: the partial entry goes, the pinned one stays.
  json r = p.Request({{"cmd", "cache-purge"}, {"scope", "older-than"}, {"before", t.now - 3600}});
  ASSERT_EQ(r.value("status", ""), "ok") << r.dump();
  EXPECT_EQ(Ids(r["removed"]), std::vector<std::string>{"00000000000000b2"});
  EXPECT_EQ(r["kept"], json::array({{{"id", "00000000000000c3"}, {"reason", "pinned"}}}));
  EXPECT_EQ(r["removed_bytes"], 1000);
  EXPECT_EQ(r["entry_count"], 2);
  EXPECT_FALSE(fs::exists(t.cache / "entries" / "00000000000000b2"));

  // A sequence named by one of its frames.
  r = p.Request({{"cmd", "cache-purge"}, {"scope", "sequence"}, {"path", (t.shots / "a" / "plate.0042.exr").string()}});
  ASSERT_EQ(r.value("status", ""), "ok") << r.dump();
  EXPECT_EQ(Ids(r["removed"]), std::vector<std::string>{"00000000000000a1"});
  EXPECT_EQ(r["removed_frames"], 3);

  r = p.Request({{"cmd", "cache-purge"}, {"scope", "sometimes"}});
  EXPECT_EQ(r["status"], "error");
  EXPECT_EQ(r["scope"], "sometimes");

  // Everything, pinned or not; the link among the entries is refused.
  r = p.Request({{"cmd", "cache-purge"}, {"scope", "all"}});
  ASSERT_EQ(r.value("status", ""), "ok") << r.dump();
  EXPECT_EQ(Ids(r["removed"]), std::vector<std::string>{"00000000000000c3"});
  EXPECT_EQ(r["refused"], 1);
  EXPECT_EQ(r["entry_count"], 0);
  EXPECT_EQ(r["total_bytes"], 0);
  EXPECT_FALSE(fs::exists(t.cache / "entries" / "00000000000000c3"));
  // The purge also empties the quarantine, where the damaged index was, but leaves the directory
  // itself, without which the iterator would throw.
  EXPECT_EQ(std::distance(fs::directory_iterator(t.cache / "quarantine"), fs::directory_iterator()), 0);
  EXPECT_TRUE(fs::is_symlink(t.cache / "entries" / "00000000000000d4"));
  EXPECT_EQ(Slurp(t.victim / "precious.exr"), "keep me");
  for (const char* name : {"a", "b", "c"})
    EXPECT_TRUE(fs::exists(t.shots / name / "plate.1001.exr")) << "sources are never touched: " << name;
  // In the index the entries are an object, while "cache-info" reports them as an array, hence the
  // different empty values.
  EXPECT_EQ(json::parse(Slurp(t.cache / "index.json"))["entries"], json::object());

  const json after = p.Request({{"cmd", "cache-info"}});
  EXPECT_EQ(after["entries"], json::array());
  EXPECT_NE(p.Log().find("[CompressionCache] purge all under "), std::string::npos);
}

TEST(CompressionCacheE2E, SingleShotChildOnlyReadsTheCache) {
  Tree t("singleshot");
  ASSERT_TRUE(t.home->Ready());
  // The truncated text planted by Tree. The byte comparison at the end shows that the child did
  // not rebuild it.
  const std::string index_before = Slurp(t.cache / "index.json");
  e2e::Player p = t.Start({"--singleshot-child"});
  ASSERT_TRUE(p.Connect(30));
  const json info = p.Request({{"cmd", "cache-info"}}, 30);
  ASSERT_EQ(info.value("status", ""), "ok") << info.dump();
  EXPECT_EQ(info["enabled"], true);
  EXPECT_EQ(info["policy"]["shared"], true);
  // All three entries are reported although the index is still unreadable.
  EXPECT_EQ(info["entry_count"], 3);
  const json r = p.Request({{"cmd", "cache-purge"}, {"scope", "all"}});
  EXPECT_EQ(r["status"], "error");
  EXPECT_EQ(r["scope"], "all");
  EXPECT_EQ(r["reason"], "this player shares the cache of the user's player (a single shot): purge it from that player");
  EXPECT_EQ(Slurp(t.cache / "index.json"), index_before);
  EXPECT_FALSE(fs::exists(t.cache / "quarantine"));
  EXPECT_TRUE(fs::exists(t.cache / "entries" / "stray.bin"));
  // Three entries, the stray file and the link: nothing was removed or added.
  EXPECT_EQ(std::distance(fs::directory_iterator(t.cache / "entries"), fs::directory_iterator()), 5);
}

namespace {

// Four EXR frames of distinct known colours, written a minute "ago" so the
// store counts them as settled at once.
bool MakeExrSequence(const fs::path& dir) {
  fs::create_directories(dir);
  for (int i = 0; i < 4; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "plate.%04d.exr", 1001 + i);
    // Red rises and green falls with i, from 0.1 and 0.8 for the first frame to 0.7 and 0.35 for
    // the last, so no two frames have the same content.
    const std::string color = std::to_string(0.1 + 0.2 * i) + "," + std::to_string(0.8 - 0.15 * i) + ",0.25";
    const std::string cmd = "oiiotool --pattern constant:color=" + color + " 64x48 3 -d half -o '" +
                            (dir / name).string() + "' >/dev/null 2>&1";
    // A missing oiiotool also gives a non-zero result, and the caller's assertion then stops the
    // test.
    if (std::system(cmd.c_str()) != 0) return false;
    fs::last_write_time(dir / name, fs::last_write_time(dir / name) - std::chrono::seconds(60));
  }
  return true;
}

// Polls "status" until the writer reports the wanted kind of match, all four frames, and no work
// running or waiting.
json WriterDone(e2e::Player& p, const std::string& match) {
  return p.RequestUntil(
      {{"cmd", "status"}},
      [&](const json& s) {
        if (!s.contains("compression_cache")) return false;
        const json& c = s["compression_cache"];
        // The defaults count as unfinished: a block without "busy" or "pending" keeps the poll
        // going.
        return c.value("match", "") == match && c.value("frames", 0) == 4 && !c.value("busy", true) &&
               c.value("pending", 1) == 0;
      },
      60)["compression_cache"];
}

}  // namespace

TEST(CompressionCacheE2E, PlayedSequenceKeepsCopiesFoundAgainAfterRename) {
  const fs::path base = Root("played");
  ::umount2((base / "xdg").c_str(), MNT_DETACH);
  fs::remove_all(base);
  // Mounted after the cleanup and before the player starts, as in Tree. It is declared before the
  // player, so it is unmounted after the player object is destroyed.
  const RoomyCacheHome home(base / "xdg");
  ASSERT_TRUE(home.Ready());
  const fs::path shot = base / "shots" / "shot_a";
  ASSERT_TRUE(MakeExrSequence(shot)) << "oiiotool could not write the frames";
  const fs::path cache = base / "xdg" / "vestrel-review" / "compression-cache";
  e2e::Player p((base / "run").string(), (base / "home").string(), {"XDG_CACHE_HOME=" + (base / "xdg").string()},
                {(shot / "plate.1001.exr").string()}, true);
  ASSERT_TRUE(p.Connect(30));
  ASSERT_EQ(p.Request({{"cmd", "cache-info"}}, 30).value("enabled", false), true);

  const json first = WriterDone(p, "new");
  ASSERT_EQ(first.value("written", 0), 4) << first.dump() << "\n" << p.Log();
  EXPECT_EQ(first.value("failed", -1), 0) << first.dump();
  // Kept to compare with the entry found after the rename.
  const std::string id = first.value("entry", "");
  json info = p.Request({{"cmd", "cache-info"}});
  ASSERT_EQ(info["entries"].size(), 1u) << info.dump();
  // A reference into `info`, so it must not be used once `info` is assigned again below.
  const json& e = info["entries"][0];
  EXPECT_EQ(e["id"], id);
  EXPECT_EQ(e["state"], "complete");
  EXPECT_EQ(e["copies"], 4);
  EXPECT_EQ(e["open"], true) << "the entry on screen is protected";
  EXPECT_EQ(e["paths"][0]["path"], shot.generic_string() + "/plate.####.exr");
  EXPECT_EQ(e["paths"][0]["first"], 1001);
  EXPECT_EQ(e["paths"][0]["last"], 1004);
  // Holds the full contents of the copies, so two identical copies would collapse into one element
  // and the count would fall below 4.
  std::set<std::string> sizes;
  for (const auto& f : fs::directory_iterator(cache / "entries" / id / "frames")) {
    EXPECT_EQ(f.path().extension(), ".kvfx");
    EXPECT_GT(fs::file_size(f.path()), 0u);
    sizes.insert(Slurp(f.path()));
  }
  EXPECT_EQ(sizes.size(), 4u) << "one distinct copy per frame";

  // The folder renamed: the same entry is found by content, nothing rewritten.
  const fs::path moved = base / "shots" / "shot_a_v2";
  fs::rename(shot, moved);
  const json opened = p.Request({{"cmd", "open"}, {"path", (moved / "plate.1001.exr").string()}});
  ASSERT_EQ(opened.value("status", ""), "ok") << opened.dump();
  // Waiting for "content" and not "new" keeps the finished state of the first opening from ending
  // this wait.
  const json again = WriterDone(p, "content");
  EXPECT_EQ(again.value("entry", ""), id) << again.dump();
  EXPECT_EQ(again.value("cached", 0), 4) << again.dump();
  EXPECT_EQ(again.value("written", -1), 0) << again.dump();
  info = p.Request({{"cmd", "cache-info"}});
  ASSERT_EQ(info["entries"].size(), 1u);
  EXPECT_EQ(info["entries"][0]["state"], "complete");
  // The old folder stays listed first and the new one is added after it, under the same entry.
  ASSERT_EQ(info["entries"][0]["paths"].size(), 2u);
  EXPECT_EQ(info["entries"][0]["paths"][1]["dir"], moved.generic_string());
  EXPECT_NE(p.Log().find("also seen as " + moved.generic_string()), std::string::npos);
}
