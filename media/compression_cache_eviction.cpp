// Eviction by age, size and free space, the maintenance thread, and the
// stability test of source files.
#include <algorithm>

#include "media/compression_cache.h"

namespace fs = std::filesystem;
using namespace CompressionCacheDetail;

// Orders entries least recently read first, with ties settled by creation time and then id, so the
// result does not depend on chance. It returns copied ids, not pointers, so that Evict can remove
// entries while walking the list.
std::vector<std::string> CompressionCache::EvictionOrderLocked() const {
  std::vector<const CacheEntry*> v;
  for (const auto& [id, e] : entries_) v.push_back(&e);
  std::sort(v.begin(), v.end(), [](const CacheEntry* a, const CacheEntry* b) {
    if (a->last_read != b->last_read) return a->last_read < b->last_read;
    if (a->created != b->created) return a->created < b->created;
    return a->id < b->id;
  });
  std::vector<std::string> ids;
  for (const CacheEntry* e : v) ids.push_back(e->id);
  return ids;
}

// Three passes run in turn, each on a fresh eviction order: too old, over the byte ceiling, too
// little free disk. Protected entries are passed over and, since kept is a set, counted once even
// if several passes meet them. A closed or shared store returns early with nothing removed.
CompressionCacheEvictionReport CompressionCache::Evict() {
  std::lock_guard<std::mutex> lock(mu_);
  CompressionCacheEvictionReport rep;
  if (!is_open_ || policy_.shared) return rep;
  rep.bytes_before = TotalBytesLocked();
  CompressionCacheDiskSpace disk;
  rep.disk_known = DiskSpaceLocked(disk);
  if (rep.disk_known) rep.disk = disk;
  // A nonzero max_bytes wins over the fraction of the disk. A ceiling of 0 skips the size pass.
  if (policy_.max_bytes != 0)
    rep.byte_ceiling = policy_.max_bytes;
  else if (rep.disk_known)
    rep.byte_ceiling = static_cast<std::uint64_t>(double(rep.disk.capacity) * policy_.max_fraction_of_disk);
  const std::int64_t now_s = NowUnix();
  std::set<std::string> kept;
  const auto remove = [&](const std::string& id, const char* reason) {
    const std::uint64_t bytes = RemoveEntryLocked(id, reason, rep.refused);
    rep.removed.push_back({id, reason, bytes});
    return bytes;
  };
  for (const std::string& id : EvictionOrderLocked()) {
    const CacheEntry& e = entries_.at(id);
    if (now_s - e.last_read <= policy_.max_age_s) continue;
    if (IsProtectedLocked(e))
      kept.insert(id);
    else
      remove(id, "age");
  }
  if (rep.byte_ceiling != 0) {
    std::uint64_t total = TotalBytesLocked();
    for (const std::string& id : EvictionOrderLocked()) {
      if (total <= rep.byte_ceiling) break;
      const CacheEntry& e = entries_.at(id);
      if (IsProtectedLocked(e)) {
        kept.insert(id);
        continue;
      }
      total -= remove(id, "size");
    }
  }
  if (rep.disk_known && rep.disk.capacity != 0) {
    const auto target = static_cast<std::uint64_t>(double(rep.disk.capacity) * policy_.min_free_fraction);
    // disk.available was measured before the passes, so bytes already freed are added to it. With
    // 40 available, 10 freed earlier and a target of 60, removal goes on until 10 more are freed.
    std::uint64_t freed = rep.bytes_before - TotalBytesLocked();
    for (const std::string& id : EvictionOrderLocked()) {
      if (rep.disk.available + freed >= target) break;
      const CacheEntry& e = entries_.at(id);
      if (IsProtectedLocked(e)) {
        kept.insert(id);
        continue;
      }
      freed += remove(id, "free-space");
    }
  }
  rep.kept = kept.size();
  rep.bytes_after = TotalBytesLocked();
  last_maintenance_ = now_s;
  SaveIndexLocked();
  if (!rep.removed.empty())
    Log("eviction: " + std::to_string(rep.removed.size()) + " entries removed, " +
        std::to_string(rep.bytes_before - rep.bytes_after) + " bytes freed; " + std::to_string(rep.kept) +
        " pinned or open entries kept");
  return rep;
}

std::optional<CompressionCacheEvictionReport> CompressionCache::RunMaintenanceIfDue() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (!is_open_ || policy_.shared) return std::nullopt;
    if (maintenance_ran_ && Now() - last_maintenance_run_ < policy_.maintenance_interval_s * 1000000000ll)
      return std::nullopt;
    // Marked before the pass runs, so one that throws is tried again after the interval, not at
    // the next poll.
    maintenance_ran_ = true;
    last_maintenance_run_ = Now();
  }
  // The scope above has released mu_, which Evict locks itself; std::mutex is not recursive.
  return Evict();
}

void CompressionCache::MaintenanceLoop() {
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (stopping_) return;
    }
    try {
      (void)RunMaintenanceIfDue();
    } catch (const std::exception& e) {
      Log(std::string("maintenance pass failed: ") + e.what());
    } catch (...) {
      Log("maintenance pass failed: unknown exception");
    }
    std::unique_lock<std::mutex> lock(mu_);
    // The predicate ends the wait at once if a stop was set before it began, and ignores spurious
    // wakeups. The poll time sets only how often the due test is made.
    wake_.wait_for(lock, std::chrono::milliseconds(policy_.maintenance_poll_ms), [this] { return stopping_; });
    if (stopping_) return;
  }
}

bool CompressionCache::IsStableLocked(const fs::path& path, std::uint64_t size, std::int64_t mtime) {
  const std::int64_t now_ns = Now();
  if (stability_observations_.size() > 100000) stability_observations_.clear();
  const std::string key = path.generic_string();
  const std::int64_t window_ns = policy_.stability_window_s * 1000000000ll;
  bool unchanged = false;
  const auto it = stability_observations_.find(key);
  if (it == stability_observations_.end()) {
    // A file without history is judged by the age of its mtime alone. Clearing the map above puts
    // files back into this state.
    stability_observations_[key] = {size, mtime, 0};
    unchanged = true;
  } else if (it->second.size == size && it->second.mtime == mtime) {
    unchanged = it->second.changed_at == 0 || now_ns - it->second.changed_at >= window_ns;
  } else {
    const bool later = it->second.mtime < mtime;
    unchanged = later;
    // A later mtime dates the change itself, so the age test below is enough. If the mtime went
    // back, or the size changed under the same mtime, the wait starts at the discovery: with a 5 s
    // window, a change noticed at 100 s can count as stable from 105 s.
    it->second = {size, mtime, later ? 0 : now_ns};
  }
  const std::int64_t mtime_sys = FileTimeToSystem(mtime).time_since_epoch().count();
  return unchanged && now_ns - mtime_sys >= window_ns;
}
