// The store of compressed copies: fingerprints, dates, its files, opening,
// loading a damaged tree, eviction, guarded removal and purge.
#include "media/compression_cache.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>

#include "media/compression_cache_files.h"
#include "media/compression_cache_ipc.h"

namespace fs = std::filesystem;
using nlohmann::json;
using namespace CompressionCacheDetail;

namespace {

// The path is made canonical because the store keeps its root in canonical form. Without this, a
// linked temporary folder would break the literal comparisons of roots and messages below.
struct TmpDir {
  fs::path dir;
  TmpDir() {
    std::string t = (fs::temp_directory_path() / "vp-ccache-XXXXXX").string();
    dir = fs::canonical(mkdtemp(t.data()));
  }
  ~TmpDir() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

void Put(const fs::path& p, const std::string& s) {
  // Creates missing parents and overwrites an existing file. The stream is a temporary, so the
  // file is closed at the end of its statement and complete for the next reader. Writing also
  // renews the modification time, which is why tests call Age after Put and not before.
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << s;
}

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Age(const fs::path& p, int seconds) {
  // Moves the time back from its present value, so two calls add up. This lets tests reach the age
  // limits of the store without sleeping.
  fs::last_write_time(p, fs::last_write_time(p) - std::chrono::seconds(seconds));
}

std::string Fp(std::uint64_t size, std::uint64_t hash) { return CompressionCacheFingerprint{size, hash}.ToHex(); }

// A store with the maintenance thread off, a settable clock and disk, and its
// log kept.
struct Store {
  // The hooks below capture this object's address, so a Store has to stay where it was built.
  // Tests move time by adding seconds to now_s; the hook turns them into the nanoseconds the cache
  // asks for.
  std::int64_t now_s = 1700000000;
  bool disk_known = false;
  CompressionCacheDiskSpace disk;
  std::vector<std::string> log;
  // Declared last and therefore destroyed first: the clock, the disk figures and the log still
  // exist while the cache shuts down and may call its hooks.
  std::unique_ptr<CompressionCache> cache;

  explicit Store(CompressionCachePolicy policy = {}) {
    // Upkeep then runs only when a test asks for it, which makes the log and the results
    // repeatable.
    policy.maintenance_thread = false;
    CompressionCacheHooks hooks;
    hooks.now = [this] { return now_s * 1000000000ll; };
    // Returning false reports the disk space as unknown and leaves the output alone. The figures
    // are constants chosen by the test, so they do not move when files are deleted.
    hooks.disk_space = [this](const fs::path&, CompressionCacheDiskSpace& d) {
      if (disk_known) d = disk;
      return disk_known;
    };
    hooks.log = [this](const std::string& line) { log.push_back(line); };
    cache = std::make_unique<CompressionCache>(policy, std::move(hooks));
  }
  CompressionCache* operator->() { return cache.get(); }
  // Searches every line since construction, those written by Open included, so a match does not
  // prove that the latest call logged it.
  bool Logged(const std::string& part) const {
    for (const std::string& l : log)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
};

// An entry written into the tree the way the store writes it, with copy files
// of the given sizes and one seen frame per copy.
CacheEntry MakeEntry(const std::string& id, std::int64_t last_read, std::vector<std::uint64_t> copy_sizes,
                     bool pinned = false, std::int64_t created = 1600000000) {
  // The last eight digits of the id go into each hash, so two entries get different fingerprints
  // for the same copy index. For Id(1) the first copy has size 1000 and hash 0x1234 + 0xa0000001 =
  // 0xa0001235. The copy sizes play no part, so calling this again with other sizes yields the
  // same file names.
  CacheEntry e;
  e.id = id;
  e.created = created;
  e.last_read = last_read;
  e.pinned = pinned;
  SeenPath sp;
  sp.dir = "/shots/" + id;
  sp.pattern = "plate.####.exr";
  sp.first_seen = created;
  sp.last_seen = last_read;
  for (std::size_t i = 0; i < copy_sizes.size(); ++i) {
    const std::string fp = Fp(1000 + i, 0x1234 + i + std::stoull(id.substr(8), nullptr, 16));
    e.copies[fp] = {1000 + i, fp + ".kvfx", copy_sizes[i], ""};
    char name[32];
    // Numbers start at 1001, so the first name is plate.1001.exr, which fits the four marks of the
    // pattern above. The same number is the key of the frame table.
    std::snprintf(name, sizeof name, "plate.%04zu.exr", 1001 + i);
    sp.frames[int(1001 + i)] = {name, fp, 1000 + i, -5};
  }
  e.paths.push_back(sp);
  return e;
}

// Copy files are filled to exactly the recorded size. The marker is what lets Open accept a folder
// that already has content. No index is written, so an opening has to build it from the manifests
// unless the test adds one.
void Plant(const fs::path& root, const CacheEntry& e) {
  const fs::path dir = root / "entries" / e.id;
  for (const auto& [fp, c] : e.copies) Put(dir / "frames" / c.file, std::string(c.bytes, 'x'));
  Put(dir / "manifest.json", ManifestText(e));
  Put(root / ".vestrel-compression-cache", "{}");
}

// Sixteen lower-case hex digits, the form of an entry folder name: Id(1) is 00000000a0000001. Ids
// sort in the order of n, which the expected lists of ids rely on.
std::string Id(int n) {
  char b[20];
  std::snprintf(b, sizeof b, "%016x", 0xa0000000u + unsigned(n));
  return b;
}

}  // namespace

// ---------------------------------------------------------------- fingerprints

TEST(CompressionCacheFingerprint, KnownDigestsAndTheSampledRegion) {
  TmpDir t;
  struct Case {
    std::string content;
    std::string text;
  };
  // The text is the size, a dash and the hash, with sixteen hex digits for each number. An empty
  // file is valid: it has size 0 and still gets a hash that is not zero.
  for (const Case& c : {Case{"", "0000000000000000-a8c7f832281a39c5"}, Case{"abc", "0000000000000003-c11ab6d2519bc2b2"}}) {
    Put(t.dir / "f", c.content);
    CompressionCacheFingerprint fp;
    ASSERT_TRUE(ComputeCompressionCacheFingerprint((t.dir / "f").string(), fp));
    EXPECT_EQ(fp.ToHex(), c.text);
  }
  // Up to 17 blocks every byte counts; above, only the head and 16 samples,
  // while the whole-content hash sees every byte.
  struct Flip {
    std::size_t size;
    std::size_t at;
    bool fingerprint_changes;
  };
  // A block is 4096 bytes, and 17 of them make 69632, so at that size a flip at 34000 counts. One
  // byte more and sampling begins: 65537 + 4095 = 69632 is the last byte of that file and belongs
  // to the last sample. In the 1 MiB file, offset 8292 falls between samples and goes unnoticed,
  // while the end of the head at 4095 and the very last byte are seen.
  for (const Flip& f : {Flip{69632, 34000, true}, Flip{69633, 65537 + 4095, true}, Flip{69633, 0, true},
                        Flip{1 << 20, 4096 + 4096 + 100, false}, Flip{1 << 20, (1 << 20) - 1, true},
                        Flip{1 << 20, 4095, true}}) {
    std::string a(f.size, '\0');
    for (std::size_t i = 0; i < a.size(); ++i) a[i] = char(i * 31 + 7);
    std::string b = a;
    // Exclusive-or with a non-zero value guarantees a different byte at an unchanged file size, so
    // a differing fingerprint can only come from the hash.
    b[f.at] = char(b[f.at] ^ 0x5a);
    Put(t.dir / "a", a);
    Put(t.dir / "b", b);
    CompressionCacheFingerprint fa, fb;
    ASSERT_TRUE(ComputeCompressionCacheFingerprint((t.dir / "a").string(), fa));
    ASSERT_TRUE(ComputeCompressionCacheFingerprint((t.dir / "b").string(), fb));
    EXPECT_EQ(fa.size, f.size);
    EXPECT_EQ(fa != fb, f.fingerprint_changes) << f.size << " @" << f.at;
    std::uint64_t ha = 0, hb = 0;
    ASSERT_TRUE(ComputeCompressionCacheContentHash((t.dir / "a").string(), ha));
    ASSERT_TRUE(ComputeCompressionCacheContentHash((t.dir / "b").string(), hb));
    EXPECT_NE(ha, hb) << "the whole-content hash tells the two apart";
  }
  // Starts with recognisable values, because a failure must leave the caller's fingerprint as it
  // was. Only the start of the message is compared, through rfind at position 0, since the text
  // after it comes from the system.
  CompressionCacheFingerprint untouched{5, 6};
  std::string err;
  EXPECT_FALSE(ComputeCompressionCacheFingerprint((t.dir / "missing").string(), untouched, &err));
  EXPECT_EQ(err.rfind("cannot stat " + (t.dir / "missing").generic_string() + ": ", 0), 0u) << err;
  EXPECT_EQ(untouched, (CompressionCacheFingerprint{5, 6}));
}

TEST(CompressionCacheFingerprint, TextForms) {
  struct Case {
    std::string text;
    bool ok;
  };
  // The accepted form is exactly 33 characters: two groups of sixteen lower-case digits with a
  // dash between. The refused cases each break one part of it. A size of zero is allowed, as an
  // empty file has one, but a hash of zero is not.
  const std::string good = "00000000000000ff-0123456789abcdef";
  for (const Case& c : {Case{good, true}, Case{"0000000000000000-0000000000000001", true},
                        Case{"00000000000000FF-0123456789abcdef", false}, Case{good.substr(1), false},
                        Case{good + "0", false}, Case{"00000000000000ff+0123456789abcdef", false},
                        Case{"00000000000000ff-0000000000000000", false}, Case{"00000000000000fg-0123456789abcdef", false}}) {
    // Preset to 7 and 7 so that a refused text which had already stored its size half would be
    // noticed.
    CompressionCacheFingerprint fp{7, 7};
    EXPECT_EQ(CompressionCacheFingerprint::FromHex(c.text, fp), c.ok) << c.text;
    if (c.ok)
      EXPECT_EQ(fp.ToHex(), c.text);
    else
      EXPECT_EQ(fp, (CompressionCacheFingerprint{7, 7})) << "left untouched: " << c.text;
  }
}

TEST(CompressionCacheDates, ParseAndFormat) {
  struct Case {
    std::string text;
    bool ok;
    std::int64_t unix_s;
  };
  // The table covers the leap rule (2000 has a February 29, 1900 does not), both separators, and
  // the optional seconds. The zone letter is accepted only after a time, so 2024-01-01Z fails.
  // Hour 24, second 60, a one-digit month and trailing characters are refused too.
  for (const Case& c : {Case{"2024-02-29", true, 1709164800}, Case{"2000-02-29", true, 951782400},
                        Case{"2024-01-01T10:00Z", true, 1704103200}, Case{"2024-01-01 10:00", true, 1704103200},
                        Case{"2024-01-01T10:00:59", true, 1704103259}, Case{"2024-01-01T10:00:59Z", true, 1704103259},
                        Case{"1969-12-31T23:59:59Z", true, -1}, Case{"2023-02-29", false, 0},
                        Case{"1900-02-29", false, 0}, Case{"2024-01-01T24:00", false, 0},
                        Case{"2024-01-01T10:00:60", false, 0}, Case{"2024-01-01Z", false, 0},
                        Case{"2024-1-01", false, 0}, Case{"2024-01-01t10:00", false, 0},
                        Case{"2024-13-01", false, 0}, Case{"2024-04-31", false, 0},
                        Case{"2024-01-01T10:00:00Zx", false, 0}}) {
    // A value of 42 ns cannot come from a parsed date, which has whole seconds, so it shows that a
    // refused text writes nothing.
    SystemTime t{std::chrono::nanoseconds(42)};
    EXPECT_EQ(ParseUtcDate(c.text, t), c.ok) << c.text;
    EXPECT_EQ(t.time_since_epoch().count(), c.ok ? c.unix_s * 1000000000ll : 42) << c.text;
  }
  EXPECT_EQ(FormatUtc(0), "1970-01-01T00:00:00Z");
  // Times before 1970 need division that rounds down: -1 is the last second of the day before, not
  // a negative second of January 1.
  EXPECT_EQ(FormatUtc(-1), "1969-12-31T23:59:59Z");
  EXPECT_EQ(FormatUtc(951782400 + 3661), "2000-02-29T01:01:01Z");
  // 36500 days are 24 short of the full century, because 24 leap days lie in between, so the
  // result is January 25 and not January 1.
  EXPECT_EQ(FormatUtc(-86400LL * 365 * 100), "1870-01-25T00:00:00Z");
}

TEST(CompressionCacheEntry, BytesReferencesAndSequencePattern) {
  EXPECT_EQ(CacheEntry{}.Bytes(), 0u);
  CacheEntry e = MakeEntry(Id(1), 0, {10, 20});
  // A copy that no frame points to. It counts towards the size, 10 + 20 + 5 = 35, but not among
  // the references, which are collected from the frames of the seen paths.
  e.copies[Fp(9, 9)] = {9, "extra.kvfx", 5, ""};
  EXPECT_EQ(e.Bytes(), 35u);
  EXPECT_EQ(e.ReferencedFingerprints().size(), 2u) << "copies' keys are not references";
  struct Case {
    const char* name;
    const char* pattern;
  };
  // Only the last run of digits becomes marks, one for each digit, so shot_010 keeps its number
  // while 0101 turns into four marks. The run need not stand before an extension, and a name
  // without digits is its own pattern.
  for (const Case& c : {Case{"shot_010.0101.exr", "shot_010.####.exr"}, Case{"render.1001", "render.####"},
                        Case{"take2.mov", "take#.mov"}, Case{"readme.txt", "readme.txt"}, Case{".123", ".###"}})
    EXPECT_EQ(SequencePattern(c.name), c.pattern) << c.name;
}

// ------------------------------------------------------------------ text files

TEST(CompressionCacheFiles, AtomicWriteReadAndMove) {
  TmpDir t;
  const fs::path target = t.dir / "index.json";
  std::string err;
  ASSERT_TRUE(AtomicWriteText(target.string(), "{\n \"a\": 1\n}", &err)) << err;
  // Writing over an existing file must replace it as a whole; the shorter second text would leave
  // a tail of the first if the file were only overwritten in place.
  ASSERT_TRUE(AtomicWriteText(target.string(), "second", &err)) << err;
  EXPECT_EQ(Slurp(target), "second");
  EXPECT_EQ(std::distance(fs::directory_iterator(t.dir), fs::directory_iterator()), 1) << "no temporary left";
  // Each call gives a new name, made from the target, the process id and a further part, so two
  // writers of one target do not share a temporary file. It lies beside the target, which lets the
  // final rename stay within one folder.
  EXPECT_NE(AtomicTempPath(target.string()), AtomicTempPath(target.string()));
  EXPECT_EQ(AtomicTempPath("/x/index.json").rfind("/x/index.json." + std::to_string(getpid()) + "-", 0), 0u);

  // The write does not create missing parents; it fails and leaves no folder behind.
  EXPECT_FALSE(AtomicWriteText((t.dir / "nowhere" / "f.json").string(), "x", &err));
  EXPECT_FALSE(fs::exists(t.dir / "nowhere"));
  // The target is a non-empty folder: the rename fails, nothing is left.
  Put(t.dir / "busy" / "inside", "keep");
  EXPECT_FALSE(AtomicWriteText((t.dir / "busy").string(), "x", &err));
  EXPECT_EQ(Slurp(t.dir / "busy" / "inside"), "keep");
  EXPECT_EQ(std::distance(fs::directory_iterator(t.dir), fs::directory_iterator()), 2);

  // An empty file is a successful read and has to clear the old text. That separates it from a
  // missing file, for which the call returns false.
  std::string text = "unchanged";
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(ReadText((t.dir / "missing").string(), text));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(200)) << "no wait for a missing file";
  Put(t.dir / "empty", "");
  EXPECT_TRUE(ReadText((t.dir / "empty").string(), text));
  EXPECT_EQ(text, "");

  // The destination exists already, as the empty file from above, so this shows that a move
  // replaces it.
  EXPECT_TRUE(MoveReplace(target.string(), (t.dir / "empty").string(), &err));
  EXPECT_EQ(Slurp(t.dir / "empty"), "second");
  EXPECT_FALSE(MoveReplace((t.dir / "gone").string(), (t.dir / "x").string(), &err));
  EXPECT_EQ(err.rfind("cannot move " + (t.dir / "gone").generic_string() + ": ", 0), 0u) << err;
}

// --------------------------------------------------------------------- opening

TEST(CompressionCacheOpen, RefusedLocationsAreLeftUntouched) {
  TmpDir t;
  // Content without the marker file: this is what makes an existing folder foreign. An empty
  // folder would be acceptable as a new root.
  Put(t.dir / "foreign" / "notes.txt", "mine");
  Put(t.dir / "afile", "x");
  fs::create_directories(t.dir / "valid");
  fs::create_symlink(t.dir / "valid", t.dir / "linkroot");
  // The marker gets this root past the test for foreign folders, so the refusal must come from the
  // linked entries folder alone.
  Put(t.dir / "linked-entries" / ".vestrel-compression-cache", "{}");
  fs::create_symlink(t.dir / "valid", t.dir / "linked-entries" / "entries");
  struct Case {
    fs::path root;
    std::string error;
  };
  for (const Case& c : {Case{"", "no cache location (the environment names no user profile)"},
                        Case{"//server/share/cache", "refused //server/share/cache: a shared location"},
                        Case{t.dir / "foreign", "refused " + (t.dir / "foreign").string() + ": an existing folder that is not a compression cache"},
                        Case{t.dir / "afile", ": not a folder"},
                        Case{t.dir / "linkroot", ": the root is a link"},
                        Case{"/", "refused /: "},
                        Case{t.dir / "linked-entries", "linked-entries/entries: a link inside the store"}}) {
    Store s;
    EXPECT_FALSE(s->Open(c.root)) << c.root;
    // Searched anywhere in the message, since some cases give only its end, without the path in
    // front.
    EXPECT_NE(s->LastError().find(c.error), std::string::npos) << s->LastError();
    EXPECT_FALSE(s->IsOpen());
    EXPECT_TRUE(s->Root().empty());
    EXPECT_TRUE(s.Logged("[CompressionCache] cache off: "));
    // A closed store still answers, with just the flag and the reason. The comparison is of the
    // whole object, so an additional key would fail it.
    const json info = json::parse(s->InfoText(""));
    EXPECT_EQ(info, (json{{"enabled", false}, {"reason", s->LastError()}}));
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(t.dir / "foreign"), fs::directory_iterator()), 1);
  EXPECT_FALSE(fs::exists(t.dir / "valid" / ".vestrel-compression-cache")) << "not even a marker";
}

TEST(CompressionCacheOpen, NewRootAndSweepOfLeftovers) {
  // The path has two missing parents, which Open has to create along with the root. The inner
  // scope ends the first store before leftovers are planted and the same tree is opened again.
  TmpDir t;
  {
    Store s;
    ASSERT_TRUE(s->Open(t.dir / "a" / "b" / "cache")) << s->LastError();
    for (const char* n : {".vestrel-compression-cache", "entries", "tmp", "index.json"})
      EXPECT_TRUE(fs::exists(t.dir / "a/b/cache" / n)) << n;
    EXPECT_FALSE(fs::exists(t.dir / "a/b/cache/quarantine"));
    const json idx = json::parse(Slurp(t.dir / "a/b/cache/index.json"));
    EXPECT_EQ(idx["entries"], json::object());
    // Zero means that no upkeep has run yet, which makes a new store due for it at once.
    EXPECT_EQ(idx["last_maintenance"], 0);
    EXPECT_TRUE(s.Logged(": 0 entries, 0 bytes"));
    const json marker = json::parse(Slurp(t.dir / "a/b/cache/.vestrel-compression-cache"));
    EXPECT_EQ(marker["schema"], "vestrel.compression-cache.root");
  }
  // Through a linked parent the root is kept in canonical form.
  fs::create_symlink(t.dir / "a", t.dir / "alias");
  const fs::path root = t.dir / "a/b/cache";
  Put(root / "tmp" / "old.part", "x");
  Put(root / "tmp" / "young.part", "x");
  Put(root / "index.json.99-1.tmp", "x");
  Put(root / "index.json.99-2.tmp", "x");
  // Two hours is beyond the age at which a leftover is swept, while the young twins have just been
  // written. Both places are covered, tmp/ and the temporary files beside the index, because
  // another running process could still be writing a fresh one.
  Age(root / "tmp" / "old.part", 7200);
  Age(root / "index.json.99-1.tmp", 7200);
  Store s;
  ASSERT_TRUE(s->Open(t.dir / "alias" / "b" / "cache"));
  EXPECT_EQ(s->Root(), root);
  EXPECT_FALSE(fs::exists(root / "tmp" / "old.part"));
  EXPECT_TRUE(fs::exists(root / "tmp" / "young.part"));
  EXPECT_FALSE(fs::exists(root / "index.json.99-1.tmp"));
  EXPECT_TRUE(fs::exists(root / "index.json.99-2.tmp"));
  // The name starts with the store's own clock in seconds, here the preset 1700000000. The file
  // belongs directly in tmp/, since CommitFrame accepts a staged copy from there only.
  EXPECT_EQ(s->StagingPath("ABCDEF0123456789").filename().string().rfind("staging-1700000000-", 0), 0u);
  EXPECT_EQ(s->StagingPath(Id(3)).parent_path(), root / "tmp");
}

TEST(CompressionCacheOpen, SharedStoreLoadsReadOnly) {
  TmpDir t;
  const fs::path root = t.dir / "cache";
  // The tree is given a stray file, a broken index, an old leftover and a missing copy. An
  // ordinary opening repairs each of these, so finding them unchanged afterwards proves that a
  // shared store writes nothing.
  Plant(root, MakeEntry(Id(1), 1600000000, {100}));
  Put(root / "entries" / "stray.txt", "x");
  Put(root / "index.json", "not json");
  Put(root / "tmp" / "old.part", "x");
  Age(root / "tmp" / "old.part", 7200);
  // The helper is called again only to learn the file name: fingerprints depend on the id and the
  // copy's position, not on its size, so {1} here names the same file as {100} above.
  fs::remove(root / "entries" / Id(1) / "frames" / (MakeEntry(Id(1), 0, {1}).copies.begin()->second.file));
  const std::string manifest = Slurp(root / "entries" / Id(1) / "manifest.json");

  CompressionCachePolicy policy;
  policy.shared = true;
  Store s(policy);
  ASSERT_TRUE(s->Open(root)) << s->LastError();
  EXPECT_EQ(s->EntryIds(), std::vector<std::string>{Id(1)});
  EXPECT_TRUE(fs::exists(root / "entries" / "stray.txt"));
  EXPECT_TRUE(fs::exists(root / "tmp" / "old.part"));
  EXPECT_EQ(Slurp(root / "index.json"), "not json");
  EXPECT_FALSE(fs::exists(root / "quarantine"));
  EXPECT_EQ(Slurp(root / "entries" / Id(1) / "manifest.json"), manifest);
  // Upkeep is never due in a shared store, and a direct call to Evict removes nothing either.
  // Purge differs in that it reports a failure with a reason for the user.
  EXPECT_FALSE(s->MaintenanceDue());
  EXPECT_FALSE(s->RunMaintenanceIfDue().has_value());
  EXPECT_TRUE(s->Evict().removed.empty());
  const CompressionCachePurgeReport p = s->Purge({});
  EXPECT_FALSE(p.ok);
  EXPECT_EQ(p.error, "this player shares the cache of the user's player (a single shot): purge it from that player");
  EXPECT_TRUE(fs::exists(root / "entries" / Id(1)));
}

TEST(CompressionCacheOpen, ConfinementTable) {
  TmpDir t;
  const fs::path root = t.dir / "root";
  fs::create_directories(root / "entries");
  fs::create_directories(t.dir / "outside");
  fs::create_symlink(t.dir / "outside", root / "entries" / "out");
  struct Case {
    fs::path root;
    fs::path target;
    std::string reason;  // empty: passes
  };
  // Whole path components are compared, not text: the sibling folder roots begins with the same
  // letters as root and is still outside. A trailing slash on the root changes nothing. A link is
  // refused both in the middle of a path and as its last part, and any '..' is refused wherever it
  // would lead. A name that does not exist yet, even one with a newline, passes.
  for (const Case& c : {Case{"", root / "x", "no canonical root"}, Case{root, "entries/x", "not an absolute path"},
                        Case{root, root / "entries" / ".." / ".." / "x", "contains '..'"},
                        Case{root, t.dir / "other" / "x", "outside the cache root"},
                        Case{root, t.dir / "roots" / "x", "outside the cache root"},
                        Case{root, root, "is the cache root itself"},
                        Case{root.string() + "/", root.string() + "/", "is the cache root itself"},
                        Case{root.string() + "/", root / "entries" / "a", ""},
                        Case{root, root / "entries" / "out" / "victim",
                             "goes through a link or reparse point: " + (root / "entries" / "out").generic_string()},
                        Case{root, root / "entries" / "out", "goes through a link or reparse point: "},
                        Case{root, root / "entries" / "new\nline", ""}}) {
    std::string reason;
    EXPECT_EQ(IsConfinedTarget(c.root, c.target, &reason), c.reason.empty()) << c.target;
    if (!c.reason.empty()) {
      // A prefix test, because the full reason may go on to name the component that was refused.
      EXPECT_EQ(reason.rfind(c.reason, 0), 0u) << reason;
    }
  }
}

// --------------------------------------------------------- index and manifests

TEST(CompressionCacheIndex, ManifestRoundTripAndIndexMerge) {
  TmpDir t;
  const fs::path root = t.dir / "cache";
  // The copies add up to 123 + 456 = 579 bytes, the figure checked in the store and in the index.
  CacheEntry e = MakeEntry(Id(7), 1650000000, {123, 456});
  e.format = {"exr-dwab", 45, "oiio 2.4"};
  e.paths[0].dir = "/shots/été";  // written as UTF-8, not escaped
  e.copies.begin()->second.content_hash = "00112233445566ff";
  Plant(root, e);
  {
    Store s;
    ASSERT_TRUE(s->Open(root));
    CacheEntry got;
    ASSERT_TRUE(s->GetEntry(Id(7), got));
    // Comparing the two manifest texts covers every recorded field at once, the content hash and
    // the accented folder name included.
    EXPECT_EQ(ManifestText(got), ManifestText(e));
    EXPECT_NE(ManifestText(e).find("été"), std::string::npos);
    EXPECT_EQ(s->TotalBytes(), 579u);
    // Opening also builds the lookup from a fingerprint to the entries that use it; with one entry
    // planted, each answer is that entry alone.
    for (const std::string& fp : e.ReferencedFingerprints())
      EXPECT_EQ(s->EntriesReferencing(fp), std::set<std::string>{Id(7)});
    const json idx = json::parse(Slurp(root / "index.json"));
    // The index row is a summary of the manifest: it can be rebuilt from it and holds the format
    // as one string, made of name, quality and encoder.
    EXPECT_EQ(idx["entries"][Id(7)], (json{{"format", "exr-dwab-q45@oiio 2.4"}, {"last_read", 1650000000},
                                            {"pinned", false}, {"bytes", 579}, {"copies", 2}}));
  }
  // The index's later last-read and its pin win; an older last-read does not.
  json idx = json::parse(Slurp(root / "index.json"));
  idx["entries"][Id(7)]["pinned"] = true;
  idx["entries"][Id(7)]["last_read"] = 1660000000;
  Put(root / "index.json", idx.dump(1));
  {
    Store s;
    ASSERT_TRUE(s->Open(root));
    CacheEntry got;
    ASSERT_TRUE(s->GetEntry(Id(7), got));
    EXPECT_TRUE(got.pinned);
    EXPECT_EQ(got.last_read, 1660000000);
    EXPECT_EQ(json::parse(Slurp(root / "entries" / Id(7) / "manifest.json"))["pinned"], false)
        << "the manifest is not rewritten for the index's pin alone";
  }
  // The pin stays in the edited index; only the time goes back, to a value older than the
  // manifest's 1650000000, and the later of the two must be kept.
  idx["entries"][Id(7)]["last_read"] = 1;
  Put(root / "index.json", idx.dump(1));
  Store s;
  ASSERT_TRUE(s->Open(root));
  CacheEntry got;
  ASSERT_TRUE(s->GetEntry(Id(7), got));
  EXPECT_EQ(got.last_read, 1650000000);
}

TEST(CompressionCacheIndex, BadManifestsAndStraysAreRepaired) {
  TmpDir t;
  const fs::path root = t.dir / "cache";
  // One change to an otherwise valid manifest, with the start of the log message it has to cause.
  struct Bad {
    std::function<void(json&)> spoil;
    std::string reason;
  };
  // Each change is tested alone, so the reason logged can only stem from it. Types are strict: a
  // version written as 1.0 is refused although it equals 1, and a pin must be a boolean, not a
  // word.
  const std::vector<Bad> bads = {
      {[](json& m) { m["pinned"] = "yes"; }, "dropped: [json.exception.type_error"},
      {[](json& m) { m["version"] = 1.0; }, "dropped: unknown version"},
      {[](json& m) { m["schema"] = "other"; }, "dropped: wrong schema"},
      {[](json& m) { m.erase("schema"); }, "dropped: missing string 'schema'"},
      {[](json& m) { m["fingerprint_scheme"] = "fp0"; }, "dropped: other fingerprint scheme"},
      {[](json& m) { m["id"] = "ffffffffffffffff"; }, "dropped: manifest names another entry (ffffffffffffffff)"},
      {[](json& m) { m["copies"] = json::array(); }, "dropped: copies not an object"},
      {[](json& m) { m["paths"] = json::object(); }, "dropped: paths not an array"},
      {[](json& m) { m["paths"][0]["frames"][0]["fp"] = "zz"; }, "dropped: bad frame fingerprint"},
      {[](json& m) {
         // The size 1000 is 3e8 in hex. The key spells it with a capital E, so the numbers are
         // acceptable and only the spelling is refused.
         json c = m["copies"].begin().value();
         m["copies"] = {{"00000000000003E8-0000000000000001", c}};
       },
       "dropped: bad fingerprint key"},
  };
  // Names that are empty, stand for a folder, or contain a separator or a colon. A copy's file
  // name is joined to the frames folder, so anything but a bare name could point somewhere else.
  std::vector<std::string> bad_files = {"", ".", "..", "a/b", "a\\b", "c:d"};
  // The counter runs on through both loops, giving ids 100 to 109 to the changed fields and 110 to
  // 115 to the file names. It is replayed from zero after opening, so the order of the two lists
  // ties each id to its reason.
  int n = 0;
  for (const Bad& b : bads) {
    CacheEntry e = MakeEntry(Id(100 + n), 1650000000, {10});
    Plant(root, e);
    json m = json::parse(ManifestText(e));
    b.spoil(m);
    Put(root / "entries" / e.id / "manifest.json", m.dump(1));
    ++n;
  }
  for (const std::string& f : bad_files) {
    CacheEntry e = MakeEntry(Id(100 + n), 1650000000, {10});
    Plant(root, e);
    json m = json::parse(ManifestText(e));
    m["copies"].begin().value()["file"] = f;
    Put(root / "entries" / e.id / "manifest.json", m.dump(1));
    ++n;
  }
  // Defaults of a sparse manifest; a frame number given twice keeps the later.
  CacheEntry sparse = MakeEntry(Id(1), 1650000000, {10});
  Plant(root, sparse);
  json m = json::parse(ManifestText(sparse));
  m["format"].erase("quality");
  m.erase("last_read");
  m.erase("pinned");
  // Repeats the only frame with the same number and then gives the second one another file name.
  // The table is keyed by number, so one frame remains, under the later name.
  m["paths"][0]["frames"].push_back(m["paths"][0]["frames"][0]);
  m["paths"][0]["frames"][1]["file"] = "later.exr";
  Put(root / "entries" / Id(1) / "manifest.json", m.dump());
  // A copy whose file went missing is forgotten and the manifest rewritten.
  CacheEntry lost = MakeEntry(Id(2), 1650000000, {10, 20});
  Plant(root, lost);
  fs::remove(root / "entries" / Id(2) / "frames" / lost.copies.begin()->second.file);
  // A young folder without manifest may be in the middle of being written.
  fs::create_directories(root / "entries" / Id(3));
  // Ten minutes here and two hours for the next folder lie on either side of the age from which a
  // folder without a manifest is dropped.
  Age(root / "entries" / Id(3), 600);
  fs::create_directories(root / "entries" / Id(4));
  Age(root / "entries" / Id(4), 7200);
  fs::create_directories(root / "entries" / "abc");
  Put(root / "entries" / "stray.bin", "x");
  Put(t.dir / "elsewhere" / "f", "x");
  // The link has a valid entry name, so it is its being a link that must keep the store from
  // reading or deleting through it.
  fs::create_symlink(t.dir / "elsewhere", root / "entries" / Id(5));
  // This index is valid but names an entry that has no folder. Its row has to go, while the
  // maintenance time of 77 must survive the rebuild.
  Put(root / "index.json", json{{"schema", "vestrel.compression-cache.index"}, {"version", 1},
                                {"last_maintenance", 77}, {"entries", {{Id(9), {{"pinned", true}}}}}}
                               .dump());

  Store s;
  ASSERT_TRUE(s->Open(root));
  n = 0;
  for (const Bad& b : bads) {
    EXPECT_TRUE(s.Logged("entries/" + Id(100 + n) + " " + b.reason)) << b.reason;
    EXPECT_FALSE(fs::exists(root / "entries" / Id(100 + n))) << b.reason;
    ++n;
  }
  for (const std::string& f : bad_files) {
    EXPECT_TRUE(s.Logged("entries/" + Id(100 + n) + " dropped: copy file is not a bare name: " + f)) << f;
    ++n;
  }
  EXPECT_EQ(s->EntryIds(), (std::vector<std::string>{Id(1), Id(2)}));
  CacheEntry got;
  ASSERT_TRUE(s->GetEntry(Id(1), got));
  // Missing fields get defaults: quality 0, no pin, and the creation time as the last read. The
  // last one matters for eviction, where a zero would make the entry look very old.
  EXPECT_EQ(got.format.quality, 0);
  EXPECT_EQ(got.last_read, got.created);
  EXPECT_FALSE(got.pinned);
  EXPECT_EQ(got.paths[0].frames.size(), 1u);
  EXPECT_EQ(got.paths[0].frames.begin()->second.file, "later.exr");
  EXPECT_TRUE(s.Logged("entry " + Id(2) + ": 1 copy file(s) missing, forgotten"));
  // The manifest on disk must lose the missing copy too; otherwise the same repair would be made
  // at each opening.
  EXPECT_EQ(json::parse(Slurp(root / "entries" / Id(2) / "manifest.json"))["copies"].size(), 1u);
  EXPECT_TRUE(fs::exists(root / "entries" / Id(3)));
  EXPECT_FALSE(fs::exists(root / "entries" / Id(4)));
  EXPECT_TRUE(s.Logged("entries/" + Id(4) + " dropped: missing or unreadable"));
  EXPECT_TRUE(s.Logged("entries/abc dropped: not an entry folder name"));
  EXPECT_TRUE(s.Logged("stray file entries/stray.bin removed"));
  EXPECT_FALSE(fs::exists(root / "entries" / "stray.bin"));
  EXPECT_TRUE(s.Logged("entries/" + Id(5) + " is a link: left alone, not followed"));
  EXPECT_TRUE(fs::is_symlink(root / "entries" / Id(5)));
  EXPECT_TRUE(fs::exists(t.dir / "elsewhere" / "f"));
  EXPECT_TRUE(s.Logged("index names entry " + Id(9) + " but its folder is gone: forgotten"));
  const json idx = json::parse(Slurp(root / "index.json"));
  EXPECT_EQ(idx["last_maintenance"], 77);
  EXPECT_EQ(idx["entries"].size(), 2u);
}

TEST(CompressionCacheIndex, UnusableIndexIsQuarantinedAndPruned) {
  struct Case {
    std::string text;
    std::string reason;
  };
  // A schema of the wrong type is reported with the same words as broken text, and a version of
  // 1.0 is unknown here just as it is in a manifest.
  for (const Case& c : {Case{"{", "not JSON: "}, Case{R"({"schema":5})", "not JSON: "},
                        Case{R"({"schema":"x","version":1,"entries":{}})", "not a compression cache index"},
                        Case{R"({"schema":"vestrel.compression-cache.index","version":1.0,"entries":{}})", "unknown index version"},
                        Case{R"({"schema":"vestrel.compression-cache.index","version":1})", "no entries table"}}) {
    TmpDir t;
    const fs::path root = t.dir / "cache";
    Plant(root, MakeEntry(Id(1), 1650000000, {10}));
    Put(root / "index.json", c.text);
    // Number 0 gets the oldest time, 10000 seconds back, and each following file is 100 seconds
    // younger, so the order of pruning is fixed by modification time.
    for (int i = 0; i < 6; ++i) {
      Put(root / "quarantine" / ("index-old-" + std::to_string(i) + ".json"), "x");
      Age(root / "quarantine" / ("index-old-" + std::to_string(i) + ".json"), 10000 - i * 100);
    }
    // Older than all the index files, yet it must stay: pruning picks files by name as well as by
    // age.
    Put(root / "quarantine" / "notes.txt", "x");
    Age(root / "quarantine" / "notes.txt", 99999);
    Store s;
    ASSERT_TRUE(s->Open(root));
    EXPECT_TRUE(s.Logged("index.json unreadable (" + c.reason)) << c.text;
    EXPECT_TRUE(s.Logged("): set aside as quarantine/index-1700000000-")) << c.text;
    // Seven index files now: the two written longest ago go.
    EXPECT_FALSE(fs::exists(root / "quarantine" / "index-old-0.json"));
    EXPECT_FALSE(fs::exists(root / "quarantine" / "index-old-1.json"));
    EXPECT_TRUE(fs::exists(root / "quarantine" / "index-old-2.json"));
    EXPECT_TRUE(fs::exists(root / "quarantine" / "notes.txt"));
    // Five index files are kept, the newly set aside one among them, and notes.txt makes six.
    EXPECT_EQ(std::distance(fs::directory_iterator(root / "quarantine"), fs::directory_iterator()), 6);
    const json idx = json::parse(Slurp(root / "index.json"));
    EXPECT_EQ(idx["entries"].size(), 1u) << "rebuilt from the manifests";
  }
  // A linked quarantine folder: nothing moved, nothing pruned.
  TmpDir t;
  const fs::path root = t.dir / "cache";
  Plant(root, MakeEntry(Id(1), 1650000000, {10}));
  Put(root / "index.json", "{");
  Put(t.dir / "q" / "index-a.json", "x");
  fs::create_symlink(t.dir / "q", root / "quarantine");
  Store s;
  ASSERT_TRUE(s->Open(root));
  EXPECT_TRUE(s.Logged("quarantine/ is a link, the index is left in place and rebuilt"));
  EXPECT_TRUE(fs::exists(t.dir / "q" / "index-a.json"));
  EXPECT_EQ(std::distance(fs::directory_iterator(t.dir / "q"), fs::directory_iterator()), 1);
  // The broken index could not be moved away, so it is overwritten by one rebuilt from the
  // manifests.
  EXPECT_EQ(json::parse(Slurp(root / "index.json"))["entries"].size(), 1u);
}

// -------------------------------------------------------------------- eviction

TEST(CompressionCacheEviction, AgeSizeAndFreeSpaceKeepProtectedEntries) {
  const std::int64_t now = 1700000000;
  // Thirty days in seconds, the age limit of the default policy.
  const std::int64_t max_age = 2592000;
  struct Entry {
    int n;
    std::int64_t last_read;
    // Becomes the size of a single copy file, so the total of an entry is this number.
    std::uint64_t bytes;
    bool pinned = false;
    bool open = false;
    // The same for all entries unless a case needs it as a tie-breaker.
    std::int64_t created = 1600000000;
  };
  struct Case {
    const char* name;
    std::vector<Entry> entries;
    // With 0 the ceiling is taken from the disk's capacity, or there is no size limit at all when
    // the disk is unknown. A fifth of 4000 gives the 800 expected below.
    std::uint64_t max_bytes;
    bool disk_known;
    // Capacity first, then the space available.
    CompressionCacheDiskSpace disk;
    std::vector<std::pair<int, std::string>> removed;  // in order
    // Counts entries that a pass wanted to remove but had to keep because they are pinned or open,
    // not the entries that are left. An entry met by the age pass and again by the size pass
    // counts once.
    std::uint64_t kept;
    std::uint64_t ceiling;
  };
  // The age limit is exclusive: an entry exactly 30 days old stays and one a second older goes. In
  // the size case 400 bytes exceed 250; entry 2 goes first as the earlier created, then 3 before 4
  // by id, which leaves 200. In the last case 850 free bytes plus one entry give 950, which is not
  // enough, and a second gives 1050, where the pass stops.
  const std::vector<Case> cases = {
      {"age boundary and the future",
       {{1, now - max_age, 10}, {2, now - max_age - 1, 10}, {3, now + 1000, 10}},
       0, false, {}, {{2, "age"}}, 0, 0},
      {"a protected old entry is kept",
       {{1, now - max_age - 5, 10, true}, {2, now - max_age - 5, 10, false, true}, {3, now - max_age - 5, 10}},
       0, false, {}, {{3, "age"}}, 2, 0},
      {"size: least recently read first, then created, then id",
       {{4, now - 10, 100, false, false, 5}, {3, now - 10, 100, false, false, 5}, {2, now - 10, 100, false, false, 1},
        {1, now - 5, 100}},
       250, false, {}, {{2, "size"}, {3, "size"}}, 0, 250},
      {"every entry protected: walks all, removes none, each counted once",
       {{1, now - max_age - 5, 100, true}, {2, now - 10, 100, true}},
       50, false, {}, {}, 2, 50},
      {"ceiling from the disk fraction",
       {{1, now - 30, 300}, {2, now - 20, 300}, {3, now - 10, 300}},
       0, true, {4000, 3000}, {{1, "size"}}, 0, 800},
      {"free space: stops once the bytes freed reach the target",
       {{1, now - 30, 100}, {2, now - 20, 100}, {3, now - 10, 100}},
       1000000, true, {10000, 850}, {{1, "free-space"}, {2, "free-space"}}, 0, 1000000},
  };
  for (const Case& c : cases) {
    TmpDir t;
    const fs::path root = t.dir / "cache";
    std::vector<std::string> open;
    for (const Entry& e : c.entries) {
      Plant(root, MakeEntry(Id(e.n), e.last_read, {e.bytes}, e.pinned, e.created));
      if (e.open) open.push_back(Id(e.n));
    }
    CompressionCachePolicy policy;
    policy.max_bytes = c.max_bytes;
    Store s(policy);
    s.now_s = now;
    s.disk_known = c.disk_known;
    s.disk = c.disk;
    ASSERT_TRUE(s->Open(root));
    // Marked after opening, since being open on screen is a state of the running program and not
    // stored in a manifest.
    s->SetOpenEntries(open);
    const CompressionCacheEvictionReport r = s->Evict();
    std::vector<std::pair<int, std::string>> removed;
    for (const CompressionCacheRemoval& rm : r.removed) {
      // Undoes Id, so the table can name entries by their small numbers. The order of removal is
      // compared too.
      removed.emplace_back(int(std::stoul(rm.id, nullptr, 16) - 0xa0000000u), rm.reason);
      EXPECT_FALSE(fs::exists(root / "entries" / rm.id)) << c.name;
    }
    EXPECT_EQ(removed, c.removed) << c.name;
    EXPECT_EQ(r.kept, c.kept) << c.name;
    EXPECT_EQ(r.byte_ceiling, c.ceiling) << c.name;
    EXPECT_EQ(r.disk_known, c.disk_known) << c.name;
    EXPECT_EQ(s->EntryIds().size(), c.entries.size() - c.removed.size()) << c.name;
    const json idx = json::parse(Slurp(root / "index.json"));
    // The time is recorded even when nothing was removed; otherwise the pass would be due again at
    // once.
    EXPECT_EQ(idx["last_maintenance"], now) << c.name;
    EXPECT_EQ(idx["entries"].size(), s->EntryIds().size()) << c.name;
    // A pass that removes nothing stays silent.
    EXPECT_EQ(s.Logged("eviction: "), !c.removed.empty()) << c.name;
  }
}

TEST(CompressionCacheEviction, DueTestAndStability) {
  TmpDir t;
  Store s;
  EXPECT_FALSE(s->RunMaintenanceIfDue().has_value()) << "closed";
  ASSERT_TRUE(s->Open(t.dir / "cache"));
  // A new store has no recorded upkeep, so it is due immediately. The first run sets the time,
  // which is why the second call returns nothing.
  EXPECT_TRUE(s->MaintenanceDue());
  EXPECT_TRUE(s->RunMaintenanceIfDue().has_value());
  EXPECT_FALSE(s->RunMaintenanceIfDue().has_value());
  // The interval is one hour and its end is inclusive: 3599 seconds after the run it is not due,
  // at 3600 it is.
  s.now_s += 3599;
  EXPECT_FALSE(s->MaintenanceDue());
  s.now_s += 1;
  EXPECT_TRUE(s->RunMaintenanceIfDue().has_value());

  const std::int64_t ns = 1000000000ll;
  // Turns unix seconds into the count of the file clock, whose epoch differs by the offset. The
  // store compares modification times in that form.
  const auto file_time = [&](std::int64_t unix_s) { return unix_s * ns - kFileClockEpochOffsetNs; };
  // Fixed before the clock moves on, so the later calls present the same modification time and
  // only the time of observation differs.
  const std::int64_t now = s.now_s;
  EXPECT_TRUE(s->IsStableLocked("/a", 10, file_time(now - 60))) << "old and first seen";
  EXPECT_FALSE(s->IsStableLocked("/b", 10, file_time(now - 5))) << "modified within the window";
  // The size changes under the same modification time: unstable until the
  // window has passed since that observation.
  EXPECT_FALSE(s->IsStableLocked("/a", 11, file_time(now - 60)));
  // The window is ten seconds: nine after the new size was seen the file is still unstable, and at
  // ten it is accepted.
  s.now_s += 9;
  EXPECT_FALSE(s->IsStableLocked("/a", 11, file_time(now - 60)));
  s.now_s += 1;
  EXPECT_TRUE(s->IsStableLocked("/a", 11, file_time(now - 60)));
}

// -------------------------------------------------------- removal and purge

TEST(CompressionCachePurge, HostileTreeNeverReachesOutsideTheRoot) {
  TmpDir t;
  const fs::path root = t.dir / "cache";
  const fs::path outside = t.dir / "victim";
  Put(outside / "precious.exr", "keep me");
  CacheEntry a = MakeEntry(Id(1), 1650000000, {10, 20});
  Plant(root, a);
  CacheEntry b = MakeEntry(Id(2), 1650000000, {30});
  Plant(root, b);
  Store s;
  // Opened before the links are planted, because an opening repairs strays itself and would change
  // the tree the purge is meant to meet.
  ASSERT_TRUE(s->Open(root));
  // Planted after loading: links in an entry's folder, its frames and tmp/,
  // and names with a newline.
  fs::create_symlink(outside, root / "entries" / Id(1) / "frames" / "dirlink");
  fs::create_symlink(outside / "precious.exr", root / "entries" / Id(1) / "frames" / "filelink.kvfx");
  fs::create_symlink(outside, root / "tmp" / "link");
  fs::create_symlink(outside, root / "entries" / "orphanlink");
  Put(root / "entries" / Id(2) / "frames" / "new\nline.kvfx", "x");
  Put(root / "tmp" / "stage\n1.part", "x");
  // A valid entry name without a manifest. Purging everything removes it whatever its age, unlike
  // an opening, which spares a young one.
  Put(root / "entries" / "0123456789abcdef" / "frames" / "orphan.kvfx", "x");

  std::uint64_t refused = 0;
  // Five refusals follow: a link as the target, a path with '..', a path through a linked folder,
  // a target outside the root, and a folder handed to the file version. Each raises the counter by
  // one.
  EXPECT_FALSE(s->RemoveFileLocked(root / "entries" / Id(1) / "frames" / "filelink.kvfx", refused));
  EXPECT_FALSE(s->RemoveFileLocked(root / "entries" / ".." / ".." / "victim" / "precious.exr", refused));
  EXPECT_FALSE(s->RemoveTreeLocked(root / "entries" / Id(1) / "frames" / "dirlink" / "precious.exr", refused));
  EXPECT_FALSE(s->RemoveTreeLocked(outside, refused));
  EXPECT_FALSE(s->RemoveFileLocked(root / "entries", refused)) << "a folder is no file";
  // A file that is already gone counts as removed, so the counter does not move and repeating an
  // interrupted removal does no harm.
  EXPECT_TRUE(s->RemoveFileLocked(root / "entries" / "nothing-here", refused));
  EXPECT_EQ(refused, 5u);
  EXPECT_TRUE(s.Logged("refused to delete " + (root / "entries" / "..").generic_string()));

  s->SetOpenEntries({Id(2)});
  const CompressionCachePurgeReport r = s->Purge({});
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.removed.size(), 1u);
  EXPECT_EQ(r.removed[0].id, Id(1));
  EXPECT_EQ(r.removed[0].reason, "purge-all");
  // The recorded sizes of the two copies, 10 + 20; the planted links add nothing.
  EXPECT_EQ(r.removed_bytes, 30u);
  EXPECT_EQ(r.kept, (std::vector<std::pair<std::string, std::string>>{{Id(2), "open"}}));
  // The two links of the entry count again when its leftover folder is met
  // as an orphan; one in tmp/, one among the entries.
  EXPECT_EQ(r.refused, 6u);
  EXPECT_EQ(Slurp(outside / "precious.exr"), "keep me");
  // The removal deletes neither a link nor its target, so the folder that holds one stays behind.
  // Its manifest is gone, however, and therefore it is no longer an entry.
  EXPECT_TRUE(fs::is_symlink(root / "entries" / Id(1) / "frames" / "dirlink"));
  EXPECT_TRUE(fs::is_symlink(root / "tmp" / "link"));
  EXPECT_TRUE(fs::is_symlink(root / "entries" / "orphanlink"));
  EXPECT_FALSE(fs::exists(root / "entries" / Id(1) / "manifest.json"));
  EXPECT_FALSE(fs::exists(root / "entries" / "0123456789abcdef"));
  EXPECT_FALSE(fs::exists(root / "tmp" / "stage\n1.part"));
  EXPECT_TRUE(fs::exists(root / "entries" / Id(2) / "frames" / "new\nline.kvfx")) << "open entry kept";
  EXPECT_TRUE(s.Logged(", some items refused (see above)"));
  // The fingerprint lookup must forget the entry too, or later requests would be led to copies
  // that no longer exist.
  for (const std::string& fp : a.ReferencedFingerprints()) EXPECT_TRUE(s->EntriesReferencing(fp).empty());

  s->SetOpenEntries({});
  const CompressionCachePurgeReport r2 = s->Purge({});
  // Links are still in the tree and are still refused. A refusal does not make a purge fail; it is
  // reported in the count and the log.
  ASSERT_TRUE(r2.ok);
  EXPECT_FALSE(fs::exists(root / "entries" / Id(2)));
  EXPECT_EQ(Slurp(outside / "precious.exr"), "keep me");
}

TEST(CompressionCachePurge, ScopesSequenceStaleAndOlderThan) {
  TmpDir t;
  const fs::path root = t.dir / "cache";
  const fs::path shots = t.dir / "shots";
  // 1: sources all present; 2: none present; 3: one of two present;
  // 4: pinned, none present; 5, 6: for older-than and sequence.
  std::vector<CacheEntry> es;
  for (int n = 1; n <= 6; ++n) {
    // The last read rises by one second with each id, which gives the older-than cases below an
    // exact limit to test.
    CacheEntry e = MakeEntry(Id(n), 1650000000 + n, {10, 20}, n == 4);
    e.paths[0].dir = (shots / ("s" + std::to_string(n))).generic_string();
    es.push_back(e);
    Plant(root, e);
  }
  for (int n : {1, 3, 5, 6}) {
    for (const auto& [num, f] : es[n - 1].paths[0].frames) {
      if (n == 3 && num != 1001) continue;
      // The content does not match the recorded size of 1000 bytes. That is intended: the stale
      // scope asks whether a source file exists, not whether it is still the same.
      Put(fs::path(es[n - 1].paths[0].dir) / f.file, "src");
    }
  }
  Store s;
  ASSERT_TRUE(s->Open(root));
  // A scope reads only the fields it needs, so the calls pass empty values for the rest.
  const auto purge = [&](CompressionCachePurgeRequest::Scope scope, std::string entry, fs::path path,
                         std::int64_t before = 0) {
    CompressionCachePurgeRequest rq;
    rq.scope = scope;
    rq.entry = std::move(entry);
    rq.path = std::move(path);
    rq.before = SystemTime(std::chrono::seconds(before));
    return s->Purge(rq);
  };
  using S = CompressionCachePurgeRequest::Scope;
  CompressionCachePurgeReport r = purge(S::stale, "", "");
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.removed.size(), 1u);
  EXPECT_EQ(r.removed[0].id, Id(2));
  EXPECT_EQ(r.removed[0].reason, "purge-stale");
  EXPECT_EQ(r.kept, (std::vector<std::pair<std::string, std::string>>{{Id(4), "pinned"}}));
  CacheEntry three;
  ASSERT_TRUE(s->GetEntry(Id(3), three));
  // With one of its two sources present, entry 3 loses the other copy but stays an entry, so it is
  // not listed among the removed ones.
  EXPECT_EQ(three.copies.size(), 1u);
  // Two copies from entry 2, removed as a whole, and one from entry 3.
  EXPECT_EQ(r.removed_frames, 2u + 1u);
  EXPECT_TRUE(s.Logged("entry " + Id(3) + ": 1 stale copies removed"));
  EXPECT_EQ(json::parse(Slurp(root / "entries" / Id(3) / "manifest.json"))["copies"].size(), 1u);
  EXPECT_FALSE(s.Logged("entry " + Id(1) + ": "));

  // Sequence by a frame's path (matched through its pattern), by entry, refused when open.
  s->SetOpenEntries({Id(6)});
  // No frame 0007 was ever recorded. The name turns into plate.####.exr, and that pattern together
  // with the folder finds the entry.
  r = purge(S::sequence, "", fs::path(es[5].paths[0].dir) / "plate.0007.exr");
  // Naming an open entry is an error here, while the wider scopes pass over it and list it as
  // kept. The entry asked for is the whole request, so skipping it silently would mislead.
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "entry " + Id(6) + " is open on screen");
  r = purge(S::sequence, "", shots / "nowhere" / "x.exr");
  EXPECT_EQ(r.error, "no entry was seen under " + (shots / "nowhere" / "x.exr").generic_string());
  r = purge(S::sequence, "feedfeedfeedfeed", "");
  EXPECT_EQ(r.error, "unknown entry feedfeedfeedfeed");
  r = purge(S::sequence, "", "");
  EXPECT_EQ(r.error, "a sequence purge needs an entry or a path");
  r = purge(S::sequence, "", fs::path(es[4].paths[0].dir) / "plate.0003.exr");
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.removed.size(), 1u);
  EXPECT_EQ(r.removed[0].id, Id(5));

  // Older-than: the limit is exclusive; pinned and open entries are kept.
  r = purge(S::older_than, "", "", 1650000001);
  ASSERT_TRUE(r.ok);
  EXPECT_TRUE(r.removed.empty());
  r = purge(S::older_than, "", "", 1650000007);
  ASSERT_TRUE(r.ok);
  std::vector<std::string> removed;
  for (const auto& rm : r.removed) removed.push_back(rm.id);
  EXPECT_EQ(removed, (std::vector<std::string>{Id(1), Id(3)}));
  EXPECT_EQ(r.kept, (std::vector<std::pair<std::string, std::string>>{{Id(4), "pinned"}, {Id(6), "open"}}));
  EXPECT_EQ(s->EntryIds(), (std::vector<std::string>{Id(4), Id(6)}));
  EXPECT_EQ(json::parse(Slurp(root / "index.json"))["entries"].size(), 2u);
}

// ---------------------------------------------------------- automation replies

TEST(CompressionCacheReplies, InfoAndPurgeRequests) {
  TmpDir t;
  const fs::path root = t.dir / "cache";
  CacheEntry full = MakeEntry(Id(1), 1650000000, {10, 20});
  CacheEntry partial = MakeEntry(Id(2), 1650000000, {10, 20});
  // Drops the first copy from the manifest but keeps the frame that refers to it, which makes this
  // frame pending. The remaining bytes are 20, so the three entries hold 30 + 20 + 0 = 50.
  partial.copies.erase(partial.copies.begin());
  CacheEntry empty = MakeEntry(Id(3), 1650000000, {});
  empty.paths[0].frames.clear();
  for (const CacheEntry& e : {full, partial, empty}) Plant(root, e);
  Store s;
  s.disk_known = true;
  s.disk = {1000000, 500000};
  ASSERT_TRUE(s->Open(root));
  const auto info = [&](const std::string& req) { return json::parse(CompressionCacheIpcInfoText(*s.cache, req)); };
  json all = info(R"({"cmd":"cache-info"})");
  // An empty entry name means no filter, the same as leaving the key out.
  EXPECT_EQ(all, info(R"({"cmd":"cache-info","entry":""})"));
  EXPECT_EQ(all["status"], "ok");
  EXPECT_EQ(all["enabled"], true);
  EXPECT_EQ(all["entry_count"], 3);
  EXPECT_EQ(all["total_bytes"], 50);
  // No limit was set in the policy, so the answer is a fifth of the capacity, 1000000 / 5.
  EXPECT_EQ(all["max_bytes"], 200000);
  EXPECT_EQ(all["disk"], (json{{"available", 500000}, {"capacity", 1000000}}));
  EXPECT_EQ(all["policy"]["max_age_days"], 30.0);
  // The index stores 0 for upkeep that never ran; the reply shows null, not a date in 1970.
  EXPECT_TRUE(all["last_maintenance"].is_null());
  ASSERT_EQ(all["entries"].size(), 3u);
  EXPECT_EQ(all["entries"][0]["state"], "complete");
  EXPECT_EQ(all["entries"][1]["state"], "partial");
  EXPECT_EQ(all["entries"][1]["frames_pending"], 1);
  EXPECT_EQ(all["entries"][2]["state"], "empty");
  // Pins the number of keys, so a field added to or dropped from the reply has to be changed here
  // on purpose.
  EXPECT_EQ(all["entries"][0].size(), 17u);
  EXPECT_EQ(all["entries"][0]["last_read"], "2022-04-15T05:20:00Z");
  const json& p0 = all["entries"][0]["paths"][0];
  EXPECT_EQ(p0["first"], 1001);
  EXPECT_EQ(p0["last"], 1002);
  // Without frames there is no first or last number, and the keys are left out, not set to zero.
  EXPECT_FALSE(all["entries"][2]["paths"][0].contains("first"));
  // Compact, keys in ascending order.
  const std::string text = CompressionCacheIpcInfoText(*s.cache, R"({"entry":")" + Id(2) + R"("})");
  // Dates use a T and the planted names have no blanks, so a space could only come from indented
  // output.
  EXPECT_EQ(text.find(' '), std::string::npos);
  EXPECT_EQ(text.rfind(R"({"cmd":"cache-info","disk":{"available":500000,"capacity":1000000},"enabled":true,)", 0), 0u);
  EXPECT_EQ(json::parse(text)["entries"].size(), 1u);

  struct Case {
    const char* cmd;
    std::string request;
    std::string reason;
  };
  // The requests go from broken text to valid JSON with wrong values. An empty array parses but
  // has no scope. A fraction is not accepted as a time, nor is a zone offset. In the last case the
  // entry is not a string and is ignored, because the path is enough to search by.
  for (const Case& c : {Case{"cache-info", "{", "the request is not JSON"},
                        Case{"cache-info", R"({"entry":7})", "'entry' must be a string"},
                        Case{"cache-info", R"({"entry":"0000000000000000"})", "unknown entry 0000000000000000"},
                        Case{"cache-purge", "[]", "missing string 'scope' (all, sequence, stale, older-than)"},
                        Case{"cache-purge", R"({"scope":"everything"})", "unknown scope 'everything' (all, sequence, stale, older-than)"},
                        Case{"cache-purge", R"({"scope":"sequence"})", "scope 'sequence' needs a string 'entry' or 'path'"},
                        Case{"cache-purge", R"({"scope":"older-than"})", "scope 'older-than' needs 'before' (a UTC date or unix seconds)"},
                        Case{"cache-purge", R"({"scope":"older-than","before":1.5})", "'before' must be YYYY-MM-DD[THH:MM[:SS]][Z] (UTC) or unix seconds"},
                        Case{"cache-purge", R"({"scope":"older-than","before":"2024-02-30"})", "'before' must be YYYY-MM-DD[THH:MM[:SS]][Z] (UTC) or unix seconds"},
                        Case{"cache-purge", R"({"scope":"older-than","before":"2024-01-01T00:00:00+01"})", "'before' must be YYYY-MM-DD[THH:MM[:SS]][Z] (UTC) or unix seconds"},
                        Case{"cache-purge", R"({"scope":"sequence","entry":7,"path":"/nowhere/a.exr"})", "no entry was seen under /nowhere/a.exr"}}) {
    const std::string out = std::string(c.cmd) == "cache-info" ? CompressionCacheIpcInfoText(*s.cache, c.request)
                                                              : CompressionCacheIpcPurgeText(*s.cache, c.request);
    const json r = json::parse(out);
    EXPECT_EQ(r["status"], "error") << c.request;
    EXPECT_EQ(r["cmd"], c.cmd);
    EXPECT_EQ(r["reason"], c.reason) << c.request;
    EXPECT_FALSE(r.contains("entries")) << c.request;
    // A purge error repeats the scope it was given, even an unknown one. The empty array has none
    // to repeat.
    if (std::string(c.cmd) == "cache-purge" && c.request.find("scope") != std::string::npos) {
      EXPECT_TRUE(r.contains("scope")) << c.request;
    }
  }
  EXPECT_EQ(s->EntryIds().size(), 3u) << "no refused request removed anything";
  // An integer and the date of the same second select the same entries.
  for (const std::string& before : {std::string("1650000000"), std::string("\"2022-04-15T05:20:00Z\""),
                                    std::string("\"2022-04-15 05:20\"")}) {
    const json r = json::parse(CompressionCacheIpcPurgeText(*s.cache, R"({"scope":"older-than","before":)" + before + "}"));
    EXPECT_EQ(r["status"], "ok") << before;
    EXPECT_TRUE(r["removed"].empty()) << before;
  }
  // One second later all three entries fall below the limit, the empty one included.
  const json r = json::parse(CompressionCacheIpcPurgeText(*s.cache, R"({"scope":"older-than","before":1650000001})"));
  EXPECT_EQ(r["removed_entries"], 3);
  EXPECT_EQ(r["removed_bytes"], 50);
  EXPECT_EQ(r["entry_count"], 0);
  EXPECT_EQ(r["removed"][0], (json{{"bytes", 30}, {"id", Id(1)}, {"reason", "purge-older-than"}}));
}

// ------------------------------------------------------- crash during upkeep

// A child works through purges and eviction passes and is killed at a random
// moment; the index it leaves always parses, and the next opening matches it
// to the tree.
TEST(CompressionCacheCrash, IndexSurvivesSigkillDuringMaintenance) {
  const auto plant = [](const fs::path& root) {
    // Read recently: the pass evicts by size only, leaving half to the purges.
    const std::int64_t recent = std::int64_t(time(nullptr)) - 1000;
    for (int n = 0; n < 120; ++n) Plant(root, MakeEntry(Id(n), recent + n, {4096, 4096}));
    // Opening once writes the index before the child starts, so there is one to parse even if the
    // child is killed before it has done anything.
    Store s;
    return s->Open(root);
  };
  const auto start_child = [](const fs::path& root) {
    const pid_t child = fork();
    // The parent gets the process id, or a negative value on failure, which the callers check. The
    // child never returns from this lambda: _exit ends it without running destructors or the rest
    // of the tests a second time.
    if (child != 0) return child;
    CompressionCachePolicy policy;
    policy.maintenance_thread = false;
    // Each entry has two copies of 4096 bytes, 8192 together, so the ceiling leaves room for 60 of
    // the 120. The lowest numbers were read longest ago and go first; the purges then take 60 to
    // 119 one at a time, each with its own update of the index.
    policy.max_bytes = 8192 * 60;
    CompressionCache c(policy, CompressionCacheHooks{});
    if (!c.Open(root)) _exit(2);
    c.Evict();
    for (int n = 60; n < 120; ++n) {
      CompressionCachePurgeRequest rq;
      rq.scope = CompressionCachePurgeRequest::Scope::sequence;
      rq.entry = Id(n);
      c.Purge(rq);
    }
    _exit(0);
  };
  // One undisturbed run tells how long the work takes here, so the kills
  // land all over it whatever the speed of the machine.
  std::int64_t run_us = 0;
  {
    TmpDir t;
    ASSERT_TRUE(plant(t.dir / "cache"));
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t child = start_child(t.dir / "cache");
    ASSERT_GT(child, 0);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Includes the fork and the opening, so a random delay up to this length can also strike
    // before the first removal.
    run_us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count();
    Store s;
    ASSERT_TRUE(s->Open(t.dir / "cache"));
    EXPECT_TRUE(s->EntryIds().empty());
  }
  // The fixed seed repeats the delays from run to run, though where each kill lands still depends
  // on scheduling.
  std::mt19937 rng(12345);
  // The lower bound of 1 ms keeps the range usable on a very fast machine.
  std::uniform_int_distribution<std::int64_t> wait_us(0, std::max<std::int64_t>(run_us, 1000));
  for (int round = 0; round < 16; ++round) {
    TmpDir t;
    const fs::path root = t.dir / "cache";
    ASSERT_TRUE(plant(root));
    const pid_t child = start_child(root);
    ASSERT_GT(child, 0);
    usleep(useconds_t(wait_us(rng)));
    // This signal cannot be caught, so the child gets no chance to finish a write. It may have
    // ended already; since it is collected only afterwards, its process id cannot belong to
    // another process yet.
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);

    // Read before the store is opened again, as opening would replace a damaged index. With false
    // as the last argument a parse error gives a discarded value, not an exception.
    const json idx = json::parse(Slurp(root / "index.json"), nullptr, false);
    ASSERT_FALSE(idx.is_discarded()) << "round " << round;
    EXPECT_EQ(idx["schema"], "vestrel.compression-cache.index");
    Store s;
    ASSERT_TRUE(s->Open(root));
    // The word occurs in the message for an index set aside and in the one for a dropped folder,
    // so both are ruled out.
    EXPECT_FALSE(s.Logged("unreadable")) << "round " << round;
    const json after = json::parse(Slurp(root / "index.json"));
    std::vector<std::string> rows;
    for (auto it = after["entries"].begin(); it != after["entries"].end(); ++it) rows.push_back(it.key());
    // JSON object keys come out sorted, as do the ids of the store, so the lists can be compared
    // directly.
    EXPECT_EQ(rows, s->EntryIds()) << "round " << round;
    // A removal cut short leaves at most a folder without its manifest.
    std::vector<std::string> folders;
    for (const auto& d : fs::directory_iterator(root / "entries"))
      if (fs::exists(d.path() / "manifest.json")) folders.push_back(d.path().filename().string());
    // Directory order is unspecified, so the names are sorted before the comparison.
    std::sort(folders.begin(), folders.end());
    EXPECT_EQ(folders, s->EntryIds()) << "round " << round;
    for (const std::string& id : s->EntryIds()) {
      CacheEntry e;
      ASSERT_TRUE(s->GetEntry(id, e));
      // This pins the order inside a removal: the manifest has to go before the copies. The other
      // way round, a kill in between would leave an entry that is still listed but has lost a
      // copy.
      EXPECT_EQ(e.copies.size(), 2u) << id;
    }
  }
}

// ------------------------------------------------- resolving and committing

namespace {

// Frames made a minute ago, so they count as stable at once.
std::vector<CompressionCacheSourceFrame> MakeSequence(const fs::path& dir, int count, std::size_t size = 100) {
  std::vector<CompressionCacheSourceFrame> frames;
  // Every frame has its own number and filler letter, and so its own fingerprint. Identical frames
  // would share one, and the counts of pending and cached frames would no longer tell them apart.
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "plate.%04d.exr", 1001 + i);
    std::string content(size, char('A' + i));
    content.replace(0, std::min<std::size_t>(size, 12), ("frame " + std::to_string(1001 + i)).substr(0, 12));
    Put(dir / name, content);
    Age(dir / name, 60);
    frames.push_back({1001 + i, dir / name});
  }
  return frames;
}

// Writes a copy of each pending frame through tmp/ and commits it.
void CommitAll(CompressionCache& c, const CompressionCacheResolveResult& r) {
  for (const CompressionCacheFrameResult& f : r.frames) {
    // Frames that are cached, missing or unstable need no copy and are passed over, so the helper
    // can also complete a sequence that is partly done.
    if (f.state != CompressionCacheFrameResult::pending) continue;
    const fs::path staged = c.StagingPath(r.entry_id);
    Put(staged, "copy of " + f.path.filename().string());
    std::uint64_t h = 0;
    // The hash is that of the whole source, not of the copy. Resolve compares it later to notice a
    // source that changed between the sampled blocks.
    ASSERT_TRUE(ComputeCompressionCacheContentHash(f.path.string(), h));
    std::string why;
    ASSERT_TRUE(c.CommitFrame(r.entry_id, f.fingerprint, staged, h, &why)) << why;
    // A commit moves the staged file into the entry, so nothing may be left in tmp/.
    EXPECT_FALSE(fs::exists(staged));
  }
}

}  // namespace

TEST(CompressionCacheResolve, CopiesAreFoundAgainAfterTheFolderIsRenamed) {
  TmpDir t;
  Store s;
  // The source files carry real modification times, so the store needs the real time as well; with
  // the preset clock they would seem to be written in the future.
  s.now_s = std::int64_t(time(nullptr));
  ASSERT_TRUE(s->Open(t.dir / "cache"));
  const CompressionCacheFormat kevo;
  std::vector<CompressionCacheSourceFrame> seq = MakeSequence(t.dir / "shot_a", 6);

  // With false as the last argument the call only looks: the frames are answered, but no entry is
  // created, as the empty list below confirms.
  CompressionCacheResolveResult r = s->Resolve(seq, kevo, false);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.match, "none");
  EXPECT_TRUE(r.entry_id.empty());
  EXPECT_TRUE(s->EntryIds().empty());

  r = s->Resolve(seq, kevo, true);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.match, "new");
  EXPECT_TRUE(r.is_new);
  EXPECT_EQ(r.pending_count, 6u);
  // Every file had to be read once to learn its fingerprint. The store remembers it with the size
  // and modification time, which is why the next call reads none.
  EXPECT_EQ(r.hashed, 6);
  EXPECT_TRUE(s.Logged("new entry " + r.entry_id + " for " + (t.dir / "shot_a").generic_string() + "/plate.####.exr"));
  CommitAll(*s.cache, r);
  const std::string id = r.entry_id;

  r = s->Resolve(seq, kevo, true);
  EXPECT_EQ(r.match, "path");
  EXPECT_EQ(r.hashed, 0) << "unchanged files are not read again";
  EXPECT_EQ(r.cached_count, 6u);
  EXPECT_EQ(r.entry_id, id);

  // Another format shares nothing.
  CompressionCacheFormat exr{"exr-dwab", 45, ""};
  r = s->Resolve(seq, exr, false);
  EXPECT_EQ(r.match, "none");

  // Renaming the folder keeps the content and times of the files but makes every path unknown, so
  // only the fingerprints can lead back to the entry.
  fs::rename(t.dir / "shot_a", t.dir / "shot_a_v2");
  std::vector<CompressionCacheSourceFrame> moved = seq;
  for (auto& f : moved) f.path = t.dir / "shot_a_v2" / f.path.filename();
  r = s->Resolve(moved, kevo, true);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.match, "content");
  EXPECT_EQ(r.entry_id, id);
  // For six frames these positions are 0, 1, 3, 4 and 5, all different, and each sample votes for
  // the same entry.
  EXPECT_EQ(r.votes, 5) << "samples at 0, n/4, n/2, 3n/4 and n-1 of six frames";
  EXPECT_EQ(r.cached_count, 6u);
  EXPECT_TRUE(s.Logged("entry " + id + " also seen as " + (t.dir / "shot_a_v2").generic_string()));

  // The store reopened finds them the same way.
  Store again;
  // Takes over the clock of the first store, because the default one lies before the modification
  // times of the frames.
  again.now_s = s.now_s;
  ASSERT_TRUE(again->Open(t.dir / "cache"));
  r = again->Resolve(moved, kevo, false);
  EXPECT_EQ(r.match, "path");
  EXPECT_EQ(r.cached_count, 6u);
}

TEST(CompressionCacheResolve, CopyIsOfferedOnlyWhileTheWholeSourceMatches) {
  TmpDir t;
  Store s;
  s.now_s = std::int64_t(time(nullptr));
  ASSERT_TRUE(s->Open(t.dir / "cache"));
  // Large frames: the sampled fingerprint reads only part of each.
  std::vector<CompressionCacheSourceFrame> seq = MakeSequence(t.dir / "big", 3, 1 << 20);
  CompressionCacheResolveResult r = s->Resolve(seq, {}, true);
  CommitAll(*s.cache, r);
  // A change between the sampled blocks keeps size and fingerprint.
  std::string content = Slurp(seq[1].path);
  CompressionCacheFingerprint before;
  ASSERT_TRUE(ComputeCompressionCacheFingerprint(seq[1].path.string(), before));
  // Offset 8202 lies in a gap between samples. The assertion further down confirms it, so the test
  // stops there if the sampling ever changes.
  content[8192 + 10] ^= 0x40;
  Put(seq[1].path, content);
  // Makes the rewritten file count as stable; otherwise the answer would be unstable and the
  // content comparison would not be reached.
  Age(seq[1].path, 60);
  CompressionCacheFingerprint after;
  ASSERT_TRUE(ComputeCompressionCacheFingerprint(seq[1].path.string(), after));
  ASSERT_EQ(before, after);
  r = s->Resolve(seq, {}, false);
  ASSERT_EQ(r.frames.size(), 3u);
  EXPECT_EQ(r.frames[0].state, CompressionCacheFrameResult::cached);
  // The fingerprint finds the copy, but the hash of the whole source differs from the one given at
  // the commit, so the copy is withheld and the frame waits for a new one.
  EXPECT_EQ(r.frames[1].state, CompressionCacheFrameResult::pending) << "another version of the frame";
  EXPECT_EQ(r.frames[2].state, CompressionCacheFrameResult::cached);

  // A frame written a moment ago is still changing.
  Put(seq[2].path, "rewritten");
  r = s->Resolve(seq, {}, false);
  EXPECT_EQ(r.frames[2].state, CompressionCacheFrameResult::unstable);
  // A missing file is a state of its frame only: the call still answers for the others. An empty
  // list, by contrast, is an error of the whole call.
  fs::remove(seq[0].path);
  r = s->Resolve(seq, {}, false);
  EXPECT_EQ(r.frames[0].state, CompressionCacheFrameResult::missing);
  EXPECT_EQ(s->Resolve({}, {}, false).error, "empty sequence");
}

TEST(CompressionCacheResolve, CommitRefusalsAndEntryOperations) {
  TmpDir t;
  Store s;
  s.now_s = std::int64_t(time(nullptr));
  const fs::path root = t.dir / "cache";
  ASSERT_TRUE(s->Open(root));
  const CompressionCacheResolveResult r = s->Resolve(MakeSequence(t.dir / "src", 2), {}, true);
  ASSERT_TRUE(r.ok);
  const std::string id = r.entry_id;
  const CompressionCacheFingerprint fp = r.frames[0].fingerprint;
  Put(root / "entries" / "planted.part", "x");
  Put(t.dir / "outside.part", "x");
  fs::create_symlink(t.dir / "outside.part", root / "tmp" / "link.part");
  fs::create_directories(root / "tmp" / "dir.part");
  // The one acceptable file. The first two cases pass it with a bad entry or fingerprint, and it
  // must still be there for the commit that follows the table.
  Put(root / "tmp" / "ok.part", "copy");
  struct Case {
    std::string id;
    CompressionCacheFingerprint fp;
    fs::path staged;
    std::string reason;
  };
  // The confinement test is run with tmp/ as its root, so "outside the cache root" in these
  // messages means outside tmp/, even for a file within the cache. The folder passes that test and
  // is caught by the one for regular files.
  for (const Case& c : {Case{"feedfeedfeedfeed", fp, root / "tmp" / "ok.part", "unknown entry feedfeedfeedfeed"},
                        Case{id, {}, root / "tmp" / "ok.part", "no fingerprint"},
                        Case{id, fp, root / "entries" / "planted.part", "the staged copy must be inside tmp/: outside the cache root"},
                        Case{id, fp, root / "tmp", "the staged copy must be inside tmp/: is the cache root itself"},
                        Case{id, fp, root / "tmp" / ".." / "entries" / "planted.part", "the staged copy must be inside tmp/: contains '..'"},
                        Case{id, fp, root / "tmp" / "link.part", "the staged copy must be inside tmp/: goes through a link"},
                        Case{id, fp, root / "tmp" / "dir.part", "the staged copy is not a regular file"}}) {
    std::string why;
    EXPECT_FALSE(s->CommitFrame(c.id, c.fp, c.staged, 1, &why)) << c.staged;
    EXPECT_EQ(why.rfind(c.reason, 0), 0u) << why;
  }
  // A refused commit leaves the staged file where it is; it neither moves nor deletes it.
  EXPECT_TRUE(fs::exists(root / "entries" / "planted.part"));
  EXPECT_TRUE(fs::exists(t.dir / "outside.part"));
  EXPECT_EQ(s->TotalBytes(), 0u);
  // Committing the same fingerprint twice replaces the copy.
  std::string why;
  ASSERT_TRUE(s->CommitFrame(id, fp, root / "tmp" / "ok.part", 1, &why)) << why;
  EXPECT_EQ(s->TotalBytes(), 4u);
  Put(root / "tmp" / "again.part", "longer copy");
  ASSERT_TRUE(s->CommitFrame(id, fp, root / "tmp" / "again.part", 1, &why)) << why;
  // The new copy takes the place of the old one, so the total is 11 bytes and not 4 + 11.
  EXPECT_EQ(s->TotalBytes(), 11u);
  EXPECT_EQ(Slurp(s->CopyPath(id, fp)), "longer copy");

  ASSERT_TRUE(s->SetPinned(id, true));
  EXPECT_TRUE(s.Logged("pinned " + id));
  // A pin is written to the manifest at once, whereas the last read below is looked for in the
  // index. An opening merges the two.
  EXPECT_EQ(json::parse(Slurp(root / "entries" / id / "manifest.json"))["pinned"], true);
  s.now_s += 500;
  ASSERT_TRUE(s->MarkRead(id));
  EXPECT_EQ(json::parse(Slurp(root / "index.json"))["entries"][id]["last_read"], s.now_s);
  EXPECT_FALSE(s->MarkRead("feedfeedfeedfeed"));
  Store closed;
  // A closed store refuses even an id that exists in another store.
  EXPECT_FALSE(closed->MarkRead(id));
}

TEST(CompressionCacheResolve, NamesThatAreNotUtf8AreAnsweredButNotRecorded) {
  TmpDir t;
  Store s;
  s.now_s = std::int64_t(time(nullptr));
  ASSERT_TRUE(s->Open(t.dir / "cache"));
  // The byte 0xff cannot occur in UTF-8, and manifests are JSON text, which has to be UTF-8. The
  // frames are still fingerprinted and reported as pending, but no entry is created although the
  // last argument asks for one.
  const CompressionCacheResolveResult r = s->Resolve(MakeSequence(t.dir / "bad\xff", 2), {}, true);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.match, "none");
  EXPECT_EQ(r.pending_count, 2u);
  EXPECT_TRUE(s->EntryIds().empty());
  EXPECT_TRUE(s.Logged(": a name is not UTF-8"));
}
