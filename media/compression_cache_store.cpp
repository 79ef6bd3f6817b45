/*
 * Opens the on-disk store of compressed copies, guards which folder it may use, and answers
 * lookups about its entries. Open comes first: it refuses unsuitable folders, sets root_, sweeps
 * stale temporary files, loads the entries and may start the maintenance thread. The mutex mu_
 * guards the state; methods ending in Locked expect the caller to hold it already. With the shared
 * policy, Open skips the creating and sweeping steps and starts no thread.
 */
#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>

#include "app/core/log.h"
#include "app/core/singleshot.h"
#include "app/core/thread_names.h"
#include "media/compression_cache.h"
#include "media/compression_cache_files.h"
#include "media/compression_cache_roots.h"

namespace fs = std::filesystem;
using CompressionCacheDetail::CacheEntry;

namespace {

bool StartsWith(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }

// Network shares, FUSE mounts (GlusterFS among them) and cluster file systems.
bool IsSharedFsType(unsigned long type) {
  // Only the low 32 bits count. A value such as 0xFF534D42 held in a signed 32-bit field would be
  // sign-extended by the cast to unsigned long and would match no case.
  switch (type & 0xffffffffUL) {
    case 0x6969UL:      // NFS
    case 0x517BUL:      // SMB
    case 0xFE534D42UL:  // SMB2
    case 0xFF534D42UL:  // CIFS
    case 0x5346414FUL:  // AFS
    case 0x73757245UL:  // CODA
    case 0x564CUL:      // NCP
    case 0x65735546UL:  // FUSE
    case 0x01021997UL:  // 9p
    case 0x00C36400UL:  // CephFS
    case 0x0BD00BD0UL:  // Lustre
      return true;
    default:
      return false;
  }
}

}  // namespace

// Judges the spelling of the path first, then the file system beneath it. A file system that
// cannot be queried gives false, so false can also mean "not known".
bool IsSharedCacheLocation(const fs::path& p) {
  const std::string s = p.string();
  if (StartsWith(s, "\\\\?\\UNC\\") || StartsWith(s, "//?/UNC/")) return true;
  // A long-form local path such as \\?\C:\x also starts with two separators, so it must be told
  // apart from \\server\share before the plain prefix counts as a share.
  const bool long_form = StartsWith(s, "\\\\?\\") || StartsWith(s, "//?/");
  if (!long_form && (StartsWith(s, "\\\\") || StartsWith(s, "//"))) return true;
  std::error_code ec;
  fs::path cur = fs::absolute(p, ec);
  if (ec) return false;
  // The folder may not exist yet, so climb to the nearest ancestor that does; a new folder would
  // land on that file system. For /home/u/.cache/x with only /home/u present, statfs is asked
  // about /home/u. The root is its own parent, which ends the climb.
  while (!cur.empty()) {
    const fs::file_status st = fs::status(cur, ec);
    if (!ec && st.type() != fs::file_type::not_found && st.type() != fs::file_type::none) break;
    const fs::path parent = cur.parent_path();
    if (parent == cur) break;
    cur = parent;
  }
  struct statfs sf {};
  if (cur.empty() || ::statfs(cur.c_str(), &sf) != 0) return false;
  return IsSharedFsType(static_cast<unsigned long>(sf.f_type));
}

namespace CompressionCacheDetail {

// Accepts a target only strictly below root, in three passes: the names are compared part by part,
// existing parts below root must not be links, and the resolved path must still lie under root. A
// refusal stores its reason when the pointer is not null; success leaves the string as it was.
bool IsConfinedTarget(const fs::path& root, const fs::path& target, std::string* reason) {
  const auto refuse = [&](const std::string& r) {
    if (reason) *reason = r;
    return false;
  };
  if (root.empty() || !root.has_root_directory()) return refuse("no canonical root");
  if (!target.has_root_directory()) return refuse("not an absolute path");
  // This has to come before normalizing, which folds '..' away: /c/entries/../x would turn into
  // /c/x and no longer show it.
  for (const fs::path& c : target)
    if (c == "..") return refuse("contains '..'");
  const fs::path r = root.lexically_normal();
  const fs::path t = target.lexically_normal();
  // Whole parts are compared, not text, so /cache2/f does not pass as being inside /cache. Empty
  // parts, such as a trailing slash yields, are skipped on both sides.
  auto ti = t.begin();
  for (const fs::path& rc : r) {
    if (rc.empty()) continue;
    while (ti != t.end() && ti->empty()) ++ti;
    if (ti == t.end() || *ti != rc) return refuse("outside the cache root");
    ++ti;
  }
  std::vector<fs::path> inner;
  for (; ti != t.end(); ++ti)
    if (!ti->empty()) inner.push_back(*ti);
  if (inner.empty()) return refuse("is the cache root itself");
  fs::path walk = r;
  for (const fs::path& c : inner) {
    walk /= c;
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(walk, ec);
    // Nothing can exist below a missing part, so the walk ends here and a target that is yet to be
    // created can still be accepted.
    if (ec || st.type() == fs::file_type::not_found || st.type() == fs::file_type::none) break;
    if (st.type() == fs::file_type::symlink)
      return refuse("goes through a link or reparse point: " + walk.generic_string());
  }
  std::error_code ec;
  // weakly_canonical resolves the part that exists and appends the rest. Root is compared as
  // given, so the caller must pass a canonical one: a root reached through a link would not match
  // the resolved target.
  const fs::path resolved = fs::weakly_canonical(t, ec);
  if (ec) return true;
  auto ri = resolved.begin();
  for (const fs::path& rc : r) {
    if (rc.empty()) continue;
    while (ri != resolved.end() && ri->empty()) ++ri;
    if (ri == resolved.end() || *ri != rc) return refuse("resolves outside the cache root");
    ++ri;
  }
  return true;
}

std::string SequencePattern(const std::string& name) {
  std::size_t L = name.size();
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot != 0) {
    // An extension made only of digits is taken as the frame number and stays in the searched
    // part: shot.0001 gives shot.####. Other extensions are left out, so clip_12.mp4 gives
    // clip_##.mp4 and keeps its 4.
    bool all_digits = dot + 1 < name.size();
    for (std::size_t i = dot + 1; i < name.size(); ++i)
      if (name[i] < '0' || name[i] > '9') all_digits = false;
    if (!all_digits) L = dot;
  }
  std::size_t end = L;
  while (end > 0 && !(name[end - 1] >= '0' && name[end - 1] <= '9')) --end;
  if (end == 0) return name;
  std::size_t begin = end;
  while (begin > 0 && name[begin - 1] >= '0' && name[begin - 1] <= '9') --begin;
  std::string out = name;
  for (std::size_t i = begin; i < end; ++i) out[i] = '#';
  return out;
}

}  // namespace CompressionCacheDetail

// A file whose time cannot be read counts as not old, and so does one dated in the future, so the
// leftover sweep in Open keeps both.
bool OlderThan(const fs::path& path, std::int64_t seconds) {
  std::error_code ec;
  const auto t = fs::last_write_time(path, ec);
  if (ec) return false;
  // The file clock may count from another epoch than the system clock, so the time is converted
  // before subtracting.
  const auto age = std::chrono::system_clock::now().time_since_epoch() -
                   CompressionCacheDetail::FileTimeToSystem(CompressionCacheDetail::FileTimeNs(t)).time_since_epoch();
  return age >= std::chrono::seconds(seconds);
}

CompressionCache::CompressionCache(CompressionCachePolicy policy, CompressionCacheHooks hooks)
    : policy_(std::move(policy)), hooks_(std::move(hooks)) {}

// The flag is set under mu_ before the wake-up, so a waiter that checks it under the same lock
// cannot miss it. The lock is released before the join, because a thread that needs mu_ to finish
// would otherwise never end.
CompressionCache::~CompressionCache() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (maintenance_thread_.joinable()) maintenance_thread_.join();
}

// Nanoseconds since the system clock's epoch; a now hook must use the same unit, because
// MaintenanceDue compares the difference with nanoseconds.
std::int64_t CompressionCache::Now() const {
  if (hooks_.now) return hooks_.now();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void CompressionCache::Log(const std::string& text) const {
  if (hooks_.log) hooks_.log("[CompressionCache] " + text);
}

bool CompressionCache::IsOpen() const {
  std::lock_guard<std::mutex> lock(mu_);
  return is_open_;
}

std::string CompressionCache::LastError() const {
  std::lock_guard<std::mutex> lock(mu_);
  return last_error_;
}

fs::path CompressionCache::Root() const {
  std::lock_guard<std::mutex> lock(mu_);
  return is_open_ ? root_ : fs::path();
}

// A disk_space hook replaces the system query, result included. Otherwise sizes are block counts
// times the fragment size, widened to 64 bits before multiplying: 1000 blocks of 4096 give 4096000
// bytes. f_bavail leaves out blocks reserved for privileged users, and a capacity of zero counts
// as failure.
bool CompressionCache::DiskSpaceLocked(CompressionCacheDiskSpace& out) const {
  if (hooks_.disk_space) return hooks_.disk_space(root_, out);
  struct statvfs sv {};
  if (::statvfs(root_.c_str(), &sv) != 0) return false;
  out.capacity = std::uint64_t(sv.f_blocks) * sv.f_frsize;
  out.available = std::uint64_t(sv.f_bavail) * sv.f_frsize;
  return out.capacity != 0;
}

bool CompressionCache::DiskSpace(CompressionCacheDiskSpace& out) const {
  std::lock_guard<std::mutex> lock(mu_);
  return DiskSpaceLocked(out);
}

// Open clears maintenance_ran_, so a freshly opened store is due at once, without waiting for the
// interval. After a run the interval is scaled from seconds: 60 becomes 60000000000.
bool CompressionCache::MaintenanceDue() const {
  std::lock_guard<std::mutex> lock(mu_);
  if (!is_open_ || policy_.shared) return false;
  if (!maintenance_ran_) return true;
  return Now() - last_maintenance_run_ >= policy_.maintenance_interval_s * 1000000000ll;
}

// Names the file whether or not the copy exists. A recorded copy keeps its stored file name;
// otherwise the name is built from the fingerprint and the format's extension. A closed store or
// an unknown id gives an empty path.
fs::path CompressionCache::CopyPath(const std::string& id, const CompressionCacheFingerprint& fp) const {
  std::lock_guard<std::mutex> lock(mu_);
  const auto it = entries_.find(id);
  if (!is_open_ || it == entries_.end()) return {};
  const std::string key = fp.ToHex();
  const auto c = it->second.copies.find(key);
  const std::string file = c != it->second.copies.end() ? c->second.file : key + "." + it->second.format.CopyExtension();
  return EntryDir(id) / "frames" / file;
}

fs::path CompressionCache::StagingPath(const std::string& id) {
  std::lock_guard<std::mutex> lock(mu_);
  if (!is_open_) return {};
  // Text that is not an entry id is replaced, so it never becomes part of the path.
  const std::string prefix = CompressionCacheDetail::IsEntryId(id) ? id : "staging";
  const std::uint64_t n = ++staging_counter_;
  return root_ / "tmp" / (prefix + "-" + std::to_string(NowUnix()) + "-" + std::to_string(n) + ".part");
}

// Hashes the format key with two clocks, a counter and this object's address into 16 hex digits.
// An id already in entries_ or on disk is dropped, and the next round hashes a raised counter. The
// caller holds mu_.
std::string CompressionCache::NewEntryIdLocked(const CompressionCacheFormat& format) {
  for (;;) {
    const std::string key = format.Key();
    std::uint64_t h = CompressionCacheFnv1a64(key.data(), key.size(), kFnv64OffsetBasis);
    const auto feed = [&](std::uint64_t v) {
      unsigned char b[8];
      for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
      h = CompressionCacheFnv1a64(b, 8, h);
    };
    feed(std::uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count()));
    feed(std::uint64_t(NowUnix()));
    feed(++entry_id_counter_);
    feed(std::uint64_t(reinterpret_cast<std::uintptr_t>(this)));
    char buf[20];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    const std::string id = buf;
    std::error_code ec;
    if (entries_.count(id) == 0 && !fs::exists(EntryDir(id), ec)) return id;
  }
}

// Sums afresh on each call, so changes to entries_ have no running total to keep up. Code already
// under mu_, such as Open, must use this and not TotalBytes, since a std::mutex cannot be locked
// twice by one thread.
std::uint64_t CompressionCache::TotalBytesLocked() const {
  std::uint64_t sum = 0;
  for (const auto& [id, e] : entries_) sum += e.Bytes();
  return sum;
}

std::uint64_t CompressionCache::TotalBytes() const {
  std::lock_guard<std::mutex> lock(mu_);
  return TotalBytesLocked();
}

std::vector<std::string> CompressionCache::EntryIds() const {
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<std::string> ids;
  for (const auto& [id, e] : entries_) ids.push_back(id);
  return ids;
}

// Hands out a copy made under the lock, so the caller can keep it while the stored entry changes
// or goes. An unknown id leaves out untouched.
bool CompressionCache::GetEntry(const std::string& id, CacheEntry& out) const {
  std::lock_guard<std::mutex> lock(mu_);
  const auto it = entries_.find(id);
  if (it == entries_.end()) return false;
  out = it->second;
  return true;
}

// The list replaces the former one, so ids left out lose this protection. Open clears the set, so
// it must be given again after a reopen.
void CompressionCache::SetOpenEntries(const std::vector<std::string>& ids) {
  std::lock_guard<std::mutex> lock(mu_);
  open_entries_ = std::set<std::string>(ids.begin(), ids.end());
}

bool CompressionCache::IsProtectedLocked(const CacheEntry& e) const {
  return e.pinned || open_entries_.count(e.id) != 0;
}

std::set<std::string> CompressionCache::EntriesReferencing(const std::string& fp_text) const {
  std::lock_guard<std::mutex> lock(mu_);
  const auto it = fingerprint_index_.find(fp_text);
  return it == fingerprint_index_.end() ? std::set<std::string>() : it->second;
}

// Keeps the index from fingerprint text to entry ids in step with one entry, counting both its
// referenced fingerprints and the keys of its copies. Removal goes by the entry's present content,
// so it must run before the entry is changed, or the old fingerprints stay indexed. Sets that
// become empty are dropped.
void CompressionCache::IndexFingerprintsLocked(const CacheEntry& e, bool add) {
  std::set<std::string> texts = e.ReferencedFingerprints();
  for (const auto& [fp, c] : e.copies) texts.insert(fp);
  for (const std::string& t : texts) {
    if (add) {
      fingerprint_index_[t].insert(e.id);
      continue;
    }
    const auto it = fingerprint_index_.find(t);
    if (it == fingerprint_index_.end()) continue;
    it->second.erase(e.id);
    if (it->second.empty()) fingerprint_index_.erase(it);
  }
}

// Called from Open with mu_ held, so the fields are written directly. The log hook runs under that
// lock too and must not call back into the store. The constant false lets Open report and return
// in one statement.
bool CompressionCache::Fail(const std::string& text) {
  last_error_ = text;
  root_.clear();
  Log("cache off: " + text);
  return false;
}

// Drops the state of any former opening first, so a failed reopen leaves a closed store with no
// old entries. The whole run holds mu_, so other threads calling in wait until it is either closed
// or fully loaded.
bool CompressionCache::Open(const fs::path& arg) {
  std::lock_guard<std::mutex> lock(mu_);
  is_open_ = false;
  entries_.clear();
  fingerprint_index_.clear();
  stability_observations_.clear();
  open_entries_.clear();
  maintenance_ran_ = false;
  if (arg.empty()) return Fail("no cache location (the environment names no user profile)");
  if (IsSharedCacheLocation(arg))
    return Fail("refused " + arg.string() + ": a shared location (the copies are a double of client content)");
  std::error_code ec;
  const fs::path A = fs::absolute(arg, ec);
  if (ec) return Fail("cannot resolve " + arg.generic_string() + ": " + ec.message());
  const std::string a = A.generic_string();
  // symlink_status examines the entry itself; a status that follows links would report the folder
  // behind it and hide the link.
  const fs::file_status own = fs::symlink_status(A, ec);
  if (!ec && own.type() != fs::file_type::not_found && own.type() != fs::file_type::none) {
    if (own.type() == fs::file_type::symlink) return Fail("refused " + a + ": the root is a link");
    if (!fs::is_directory(A, ec)) return Fail("refused " + a + ": not a folder");
    // An empty folder may be taken over, a filled one only with the marker file, because the store
    // deletes files under its root. A folder that cannot be listed counts as filled.
    bool empty = false;
    {
      std::error_code lec;
      fs::directory_iterator it(A, lec);
      empty = !lec && it == fs::directory_iterator();
    }
    std::error_code mec;
    const fs::file_status marker = fs::status(A / ".vestrel-compression-cache", mec);
    const bool has_marker = !mec && marker.type() != fs::file_type::not_found && marker.type() != fs::file_type::none;
    if (!empty && !has_marker)
      return Fail("refused " + a +
                  ": an existing folder that is not a compression cache (no marker file); the store never adopts it");
  }
  const bool shared = policy_.shared;
  if (!shared) {
    fs::create_directories(A, ec);
    if (ec) return Fail("cannot create " + a + ": " + ec.message());
  }
  // A shared store has created nothing, so a missing root fails here and ends Open.
  const fs::path C = fs::canonical(A, ec);
  if (ec) return Fail("cannot resolve " + a + ": " + ec.message());
  // Judged again on the resolved path, since that is the one kept in root_ and used from here on.
  if (IsSharedCacheLocation(C)) return Fail("refused " + C.generic_string() + ": resolves to a shared location");
  if (C == C.root_path()) return Fail("refused " + C.generic_string() + ": a volume root");
  root_ = C;
  // A shared store (a single-shot child) creates, sweeps and rewrites nothing.
  if (!shared) {
    std::error_code mec;
    const fs::file_status marker = fs::status(root_ / ".vestrel-compression-cache", mec);
    // Reached without a marker only for a new or empty folder. If it were not written, the next
    // Open would find the subfolders made below and refuse the root as a foreign folder.
    if (mec || marker.type() == fs::file_type::not_found || marker.type() == fs::file_type::none) {
      nlohmann::ordered_json m;
      m["created"] = NowUnix();
      m["schema"] = "vestrel.compression-cache.root";
      m["version"] = 1;
      std::string err;
      if (!CompressionCacheDetail::AtomicWriteText((root_ / ".vestrel-compression-cache").string(), m.dump(2), &err))
        return Fail(err);
    }
  }
  for (const char* sub : {"entries", "tmp"}) {
    const fs::path d = root_ / sub;
    // Must precede create_directories, which accepts a link to a folder as an existing folder; the
    // store would then write outside its root.
    if (CompressionCacheDetail::IsLinkOrReparsePoint(d))
      return Fail("refused " + d.generic_string() + ": a link inside the store");
    if (shared) continue;
    fs::create_directories(d, ec);
    if (ec) return Fail("cannot create " + d.generic_string() + ": " + ec.message());
  }
  if (!shared) {
    std::uint64_t refused = 0;
    CleanDirContentsLocked(root_ / "tmp", refused, 3600);
    // Paths are collected first and removed afterwards, so the folder does not change under the
    // iterator. Files younger than an hour stay, as another write may still be using them.
    std::vector<fs::path> leftovers;
    std::error_code lec;
    for (fs::directory_iterator it(root_, lec), end; !lec && it != end; it.increment(lec)) {
      const std::string name = it->path().filename().string();
      std::error_code sec;
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0 && fs::is_regular_file(it->path(), sec))
        leftovers.push_back(it->path());
    }
    for (const fs::path& p : leftovers)
      if (OlderThan(p, 3600)) RemoveFileLocked(p, refused);
  }
  LoadLocked();
  is_open_ = true;
  last_error_.clear();
  Log("opened " + root_.generic_string() + ": " + std::to_string(entries_.size()) + " entries, " +
      std::to_string(TotalBytesLocked()) + " bytes" + (shared ? " (read-only: shared by a single shot)" : ""));
  // A reopen keeps the thread that is already running. If the start fails, the store stays open
  // and only the log tells of it.
  if (policy_.maintenance_thread && !shared && !maintenance_thread_.joinable() && !stopping_) {
    try {
      maintenance_thread_ = ThreadNames::StartNamedThread("vp-kvfx-cache", [this] { MaintenanceLoop(); });
    } catch (const std::exception& e) {
      Log(std::string("no maintenance thread: ") + e.what());
    }
  }
  return true;
}

// The store is built in place from the lambda's return value, which C++17 guarantees, so the class
// needs no move. The second static makes Open run once even if it fails; later callers then get
// the closed store.
CompressionCache& CompressionCacheStore() {
  // Built on first use, destroyed at exit (which stops and joins its thread).
  static CompressionCache store = [] {
    CompressionCachePolicy policy;
    policy.shared = g_singleshot;
    CompressionCacheHooks hooks;
    hooks.log = [](const std::string& line) { LogMsg(line); };
    return CompressionCache(policy, std::move(hooks));
  }();
  static const bool opened = store.Open(DefaultCompressionCacheRoot());
  (void)opened;
  return store;
}
