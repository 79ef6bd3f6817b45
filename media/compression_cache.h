// The per-user store of compressed copies of media frames: its root folder,
// index and manifests, eviction by age, size and free space, guarded removal
// and purge. One mutex guards the whole store and its files; members whose
// names end in `Locked` expect the caller to hold it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "media/compression_cache_entry.h"

struct CompressionCachePolicy {
  std::int64_t max_age_s = 2592000;
  double max_fraction_of_disk = 0.2;
  std::uint64_t max_bytes = 0;
  double min_free_fraction = 0.1;
  std::int64_t maintenance_interval_s = 3600;
  std::int64_t stability_window_s = 10;
  bool maintenance_thread = true;
  std::int64_t maintenance_poll_ms = 60000;
  // A single-shot child uses the user's cache read-only: it neither sweeps,
  // maintains, purges nor rewrites anything.
  bool shared = false;
};

struct CompressionCacheDiskSpace {
  std::uint64_t capacity = 0;
  std::uint64_t available = 0;
};

struct CompressionCacheHooks {
  std::function<std::int64_t()> now;  // ns since the Unix epoch
  std::function<bool(const std::filesystem::path&, CompressionCacheDiskSpace&)> disk_space;
  std::function<void(const std::string&)> log;
};

struct CompressionCacheRemoval {
  std::string id;
  std::string reason;
  std::uint64_t bytes = 0;
};

struct CompressionCacheEvictionReport {
  std::vector<CompressionCacheRemoval> removed;
  std::uint64_t bytes_before = 0;
  std::uint64_t bytes_after = 0;
  std::uint64_t byte_ceiling = 0;
  bool disk_known = false;
  CompressionCacheDiskSpace disk;
  std::uint64_t kept = 0;
  std::uint64_t refused = 0;
};

struct CompressionCachePurgeRequest {
  enum class Scope { all, sequence, stale, older_than };
  Scope scope = Scope::all;
  std::string entry;
  std::filesystem::path path;
  CompressionCacheDetail::SystemTime before{};
};

struct CompressionCachePurgeReport {
  bool ok = false;
  std::string error;
  std::vector<CompressionCacheRemoval> removed;
  std::uint64_t removed_frames = 0;
  std::uint64_t removed_bytes = 0;
  std::vector<std::pair<std::string, std::string>> kept;
  std::uint64_t refused = 0;
};

struct CompressionCacheSourceFrame {
  std::int32_t frame = 0;
  std::filesystem::path path;
};

struct CompressionCacheFrameResult {
  enum State : std::int32_t { cached = 0, pending = 1, unstable = 2, missing = 3 };
  std::int32_t frame = 0;
  std::filesystem::path path;
  CompressionCacheFingerprint fingerprint;
  std::int32_t state = missing;
};

struct CompressionCacheResolveResult {
  bool ok = false;
  std::string error;
  std::string entry_id;
  bool is_new = false;
  std::string match;  // "path", "content", "new" or "none"
  std::int32_t sampled = 0;
  std::int32_t votes = 0;
  std::int32_t hashed = 0;
  std::vector<CompressionCacheFrameResult> frames;
  std::uint64_t cached_count = 0, pending_count = 0, unstable_count = 0, missing_count = 0;
};

namespace CompressionCacheDetail {

struct FileObservation {
  std::uint64_t size = 0;
  std::int64_t mtime = 0;
  std::int64_t changed_at = 0;
};

// Whether `target` lies strictly inside `root` with no link on the way; the
// reason of a refusal goes to `reason` when given.
bool IsConfinedTarget(const std::filesystem::path& root, const std::filesystem::path& target, std::string* reason);

// "#" for the last run of digits before the extension: shot.0101.exr -> shot.####.exr
std::string SequencePattern(const std::string& file_name);

// The JSON texts of the files, as the store writes them.
std::string ManifestText(const CacheEntry& e);

}  // namespace CompressionCacheDetail

// True when the path lies on a network share or a network, FUSE or cluster
// file system, where the copies would be a double of client content.
bool IsSharedCacheLocation(const std::filesystem::path& p);

// Whether the file or folder at `path` was last modified at least `seconds` ago.
bool OlderThan(const std::filesystem::path& path, std::int64_t seconds);

class CompressionCache {
 public:
  CompressionCache(CompressionCachePolicy policy, CompressionCacheHooks hooks);
  ~CompressionCache();
  CompressionCache(const CompressionCache&) = delete;
  CompressionCache& operator=(const CompressionCache&) = delete;

  bool Open(const std::filesystem::path& root);
  bool IsOpen() const;
  std::string LastError() const;
  std::filesystem::path Root() const;
  const CompressionCachePolicy& Policy() const { return policy_; }

  std::int64_t Now() const;
  std::int64_t NowUnix() const { return Now() / 1000000000ll; }
  bool DiskSpace(CompressionCacheDiskSpace& out) const;
  bool MaintenanceDue() const;

  std::filesystem::path EntriesDir() const { return root_ / "entries"; }
  std::filesystem::path EntryDir(const std::string& id) const { return EntriesDir() / id; }
  std::filesystem::path ManifestPath(const std::string& id) const { return EntryDir(id) / "manifest.json"; }
  std::filesystem::path IndexPath() const { return root_ / "index.json"; }
  std::filesystem::path CopyPath(const std::string& id, const CompressionCacheFingerprint& fp) const;
  std::filesystem::path StagingPath(const std::string& id);

  std::uint64_t TotalBytes() const;
  std::vector<std::string> EntryIds() const;
  bool GetEntry(const std::string& id, CompressionCacheDetail::CacheEntry& out) const;
  // The entries on screen, protected from eviction and purges.
  void SetOpenEntries(const std::vector<std::string>& ids);

  // Which entry holds (or is to hold) the copies of a frame sequence, and
  // which frames have a usable copy; with `record`, the sighting is kept.
  CompressionCacheResolveResult Resolve(const std::vector<CompressionCacheSourceFrame>& frames,
                                        const CompressionCacheFormat& format, bool record);
  // Moves a copy staged under tmp/ into the entry. `source_hash` is the
  // whole-content digest of the source (ComputeCompressionCacheContentHash);
  // a copy is offered again only while the source still has that digest.
  bool CommitFrame(const std::string& id, const CompressionCacheFingerprint& fp, const std::filesystem::path& staged,
                   std::uint64_t source_hash, std::string* reason = nullptr);
  bool MarkRead(const std::string& id);
  bool SetPinned(const std::string& id, bool pinned);

  // Index and manifests.
  bool SaveManifestLocked(const CompressionCacheDetail::CacheEntry& e);
  bool SaveIndexLocked();
  bool LoadManifest(const std::filesystem::path& path, CompressionCacheDetail::CacheEntry& out,
                    std::string& error) const;
  bool LoadLocked();
  void QuarantineIndexLocked(const std::string& reason);
  void IndexFingerprintsLocked(const CompressionCacheDetail::CacheEntry& e, bool add);
  std::string NewEntryIdLocked(const CompressionCacheFormat& format);

  // Guarded removal: confined to the root, links never followed nor removed.
  bool RemoveFileLocked(const std::filesystem::path& p, std::uint64_t& refused);
  bool RemoveTreeLocked(const std::filesystem::path& p, std::uint64_t& refused, std::uint64_t* files = nullptr);
  void CleanDirContentsLocked(const std::filesystem::path& dir, std::uint64_t& refused, std::int64_t min_age_s);
  std::uint64_t RemoveEntryLocked(const std::string& id, const std::string& reason, std::uint64_t& refused,
                                  std::uint64_t* copies = nullptr);
  CompressionCachePurgeReport Purge(const CompressionCachePurgeRequest& request);

  // Eviction and maintenance.
  std::optional<CompressionCacheEvictionReport> RunMaintenanceIfDue();
  CompressionCacheEvictionReport Evict();
  void MaintenanceLoop();
  bool IsStableLocked(const std::filesystem::path& path, std::uint64_t size, std::int64_t mtime);
  bool IsProtectedLocked(const CompressionCacheDetail::CacheEntry& e) const;

  // The store report of "cache-info" as compact JSON (all entries for an empty id).
  std::string InfoText(const std::string& entry_id) const;

  // For tests: entry ids that reference a fingerprint text.
  std::set<std::string> EntriesReferencing(const std::string& fp_text) const;

 private:
  void Log(const std::string& text) const;
  bool Fail(const std::string& text);
  bool DiskSpaceLocked(CompressionCacheDiskSpace& out) const;
  std::uint64_t TotalBytesLocked() const;
  std::vector<std::string> EvictionOrderLocked() const;

  const CompressionCachePolicy policy_;
  const CompressionCacheHooks hooks_;
  mutable std::mutex mu_;
  bool is_open_ = false;
  std::string last_error_;
  std::filesystem::path root_;
  std::map<std::string, CompressionCacheDetail::CacheEntry> entries_;
  std::unordered_map<std::string, std::set<std::string>> fingerprint_index_;
  std::unordered_map<std::string, CompressionCacheDetail::FileObservation> stability_observations_;
  std::set<std::string> open_entries_;
  bool maintenance_ran_ = false;
  std::int64_t last_maintenance_run_ = 0;
  std::int64_t last_maintenance_ = 0;
  std::uint64_t entry_id_counter_ = 0;
  std::uint64_t staging_counter_ = 0;
  bool stopping_ = false;
  std::condition_variable wake_;
  std::thread maintenance_thread_;
};

// The process's one store, created and opened at the default root on first use.
CompressionCache& CompressionCacheStore();
