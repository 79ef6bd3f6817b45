/*
 * Answers two text commands about the cache, one that reports its state and one that purges it,
 * taking JSON text in and giving JSON text back. The report is built by CompressionCache::InfoText
 * under the store's mutex, returned as text, then parsed again and merged into a reply that
 * carries a status. The purge command only checks and translates the request; the store's Purge
 * does the deleting, and its report becomes the reply. A malformed request is answered with status
 * "error" and a reason before the store is asked to delete anything.
 */
#include "media/compression_cache_ipc.h"

#include <limits>
#include <nlohmann/json.hpp>

#include "media/compression_cache.h"

namespace fs = std::filesystem;
using nlohmann::json;
using namespace CompressionCacheDetail;

namespace {

// Names read from the file system need not be UTF-8; replace such bytes
// rather than fail the whole reply.
std::string Compact(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

// The counts compare the fingerprints the entry refers to with the copies it holds. With 10
// referenced, 8 copies and 7 of those among the referenced, the result is 7 cached, 3 pending, 1
// stale and state "partial". Both sides are keyed by fingerprint, so frames with the same
// fingerprint count once and "frames" can be lower than the sum over the paths.
json EntryInfo(const CacheEntry& e, bool open) {
  const std::set<std::string> refs = e.ReferencedFingerprints();
  std::uint64_t cached = 0;
  for (const std::string& fp : refs) cached += e.copies.count(fp);
  const std::uint64_t frames = refs.size();
  const std::uint64_t copies = e.copies.size();
  json paths = json::array();
  for (const SeenPath& p : e.paths) {
    json pj = {{"dir", p.dir},
               {"pattern", p.pattern},
               {"path", p.dir + "/" + p.pattern},
               {"frames", p.frames.size()},
               {"first_seen", FormatUtc(p.first_seen)},
               {"last_seen", FormatUtc(p.last_seen)}};
    // An empty map has no first or last element to read, so both keys are left out of the reply.
    // Otherwise the map's order makes them the lowest and highest frame numbers.
    if (!p.frames.empty()) {
      pj["first"] = p.frames.begin()->first;
      pj["last"] = p.frames.rbegin()->first;
    }
    paths.push_back(std::move(pj));
  }
  return {{"id", e.id},
          {"codec", e.format.codec},
          {"quality", e.format.quality},
          {"encoder", e.format.encoder},
          {"format", e.format.Key()},
          {"bytes", e.Bytes()},
          {"copies", copies},
          {"frames", frames},
          {"frames_cached", cached},
          {"frames_pending", frames - cached},
          {"stale_copies", copies - cached},
          {"created", FormatUtc(e.created)},
          {"last_read", FormatUtc(e.last_read)},
          {"pinned", e.pinned},
          {"open", open},
          {"state", copies == 0 ? "empty" : (frames == cached ? "complete" : "partial")},
          {"paths", std::move(paths)}};
}

// Parsing runs with exceptions off: malformed text gives a discarded value and ok = false. Any
// valid JSON passes, even a bare number, so callers still have to check for an object before
// looking up keys.
json ParseRequest(const std::string& text, bool& ok) {
  json j = json::parse(text, nullptr, false);
  ok = !j.is_discarded();
  return j;
}

}  // namespace

// An empty entry_id lists every entry. An id that is not in the store gives an empty list, not an
// error; the command handler below turns that into one.
std::string CompressionCache::InfoText(const std::string& entry_id) const {
  std::lock_guard<std::mutex> lock(mu_);
  json r = json::object();
  r["enabled"] = is_open_;
  if (!is_open_) {
    r["reason"] = last_error_;
    return Compact(r);
  }
  r["root"] = root_.generic_string();
  r["total_bytes"] = TotalBytesLocked();
  r["entry_count"] = entries_.size();
  CompressionCacheDiskSpace disk;
  const bool known = DiskSpaceLocked(disk);
  // A max_bytes of 0 means the ceiling is derived from the disk: a capacity of 1000 GB and a
  // fraction of 0.1 give 100 GB. If the disk cannot be measured either, 0 is reported.
  std::uint64_t ceiling = policy_.max_bytes;
  if (ceiling == 0 && known) ceiling = static_cast<std::uint64_t>(double(disk.capacity) * policy_.max_fraction_of_disk);
  r["max_bytes"] = ceiling;
  r["disk"] = known ? json{{"capacity", disk.capacity}, {"available", disk.available}} : json(nullptr);
  r["policy"] = {{"max_age_days", double(policy_.max_age_s) / 86400.0},
                 {"max_fraction_of_disk", policy_.max_fraction_of_disk},
                 {"max_bytes", policy_.max_bytes},
                 {"min_free_fraction", policy_.min_free_fraction},
                 {"maintenance_interval_s", policy_.maintenance_interval_s},
                 {"stability_window_s", policy_.stability_window_s},
                 {"shared", policy_.shared}};
  r["last_maintenance"] = last_maintenance_ == 0 ? json(nullptr) : json(FormatUtc(last_maintenance_));
  json list = json::array();
  for (const auto& [id, e] : entries_)
    if (entry_id.empty() || id == entry_id) list.push_back(EntryInfo(e, open_entries_.count(id) != 0));
  r["entries"] = std::move(list);
  return Compact(r);
}

std::string CompressionCacheIpcInfoText(CompressionCache& store, const std::string& request) {
  json reply = {{"status", "ok"}, {"cmd", "cache-info"}};
  bool ok = false;
  const json req = ParseRequest(request, ok);
  if (!ok) return Compact({{"status", "error"}, {"cmd", "cache-info"}, {"reason", "the request is not JSON"}});
  std::string asked;
  if (req.is_object() && req.contains("entry")) {
    if (!req["entry"].is_string()) {
      reply["status"] = "error";
      reply["reason"] = "'entry' must be a string";
      return Compact(reply);
    }
    asked = req["entry"].get<std::string>();
  }
  const json report = json::parse(store.InfoText(asked), nullptr, false);
  // While the cache is off the report has no "entries", so the enabled test comes first; the
  // caller then gets the reason the cache is off instead of "unknown entry".
  if (!asked.empty() && report.value("enabled", false) &&
      (!report.contains("entries") || report["entries"].empty())) {
    reply["status"] = "error";
    reply["reason"] = "unknown entry " + asked;
    return Compact(reply);
  }
  // The report uses neither "status" nor "cmd" as a key, so this merge leaves both as set above. A
  // new report key with one of those names would overwrite them.
  if (report.is_object())
    for (auto it = report.begin(); it != report.end(); ++it) reply[it.key()] = it.value();
  return Compact(reply);
}

std::string CompressionCacheIpcPurgeText(CompressionCache& store, const std::string& request) {
  // The reply starts as an error and turns to "ok" only after Purge succeeds, so an early return
  // needs to add just its reason.
  json reply = {{"status", "error"}, {"cmd", "cache-purge"}};
  bool ok = false;
  const json req = ParseRequest(request, ok);
  if (!ok) {
    reply["reason"] = "the request is not JSON";
    return Compact(reply);
  }
  if (!req.is_object() || !req.contains("scope") || !req["scope"].is_string()) {
    reply["reason"] = "missing string 'scope' (all, sequence, stale, older-than)";
    return Compact(reply);
  }
  const std::string scope = req["scope"].get<std::string>();
  reply["scope"] = scope;
  CompressionCachePurgeRequest pr;
  using Scope = CompressionCachePurgeRequest::Scope;
  if (scope == "all") {
    pr.scope = Scope::all;
  } else if (scope == "stale") {
    pr.scope = Scope::stale;
  } else if (scope == "sequence") {
    pr.scope = Scope::sequence;
    // An entry id wins over a path when both are given.
    if (req.contains("entry") && req["entry"].is_string()) {
      pr.entry = req["entry"].get<std::string>();
    } else if (req.contains("path") && req["path"].is_string()) {
      pr.path = fs::path(req["path"].get<std::string>());
    } else {
      reply["reason"] = "scope 'sequence' needs a string 'entry' or 'path'";
      return Compact(reply);
    }
  } else if (scope == "older-than") {
    pr.scope = Scope::older_than;
    if (!req.contains("before")) {
      reply["reason"] = "scope 'older-than' needs 'before' (a UTC date or unix seconds)";
      return Compact(reply);
    }
    const json& b = req["before"];
    // Seconds whose nanoseconds do not fit in 64 bits have no meaning here.
    constexpr std::int64_t kMaxSeconds = std::numeric_limits<std::int64_t>::max() / 1000000000ll;
    bool good = false;
    if (b.is_number_integer()) {
      // The parser stores non-negative integers as unsigned and negative ones as signed. The
      // unsigned value is compared before it is converted, so one above the signed range is
      // rejected instead of wrapping to a negative time. The last accepted value is 9223372036;
      // 9223372037 is refused.
      const bool fits = b.is_number_unsigned() ? b.get<std::uint64_t>() <= std::uint64_t(kMaxSeconds)
                                               : (b.get<std::int64_t>() <= kMaxSeconds && b.get<std::int64_t>() >= -kMaxSeconds);
      if (fits) {
        pr.before = SystemTime(std::chrono::seconds(b.is_number_unsigned() ? std::int64_t(b.get<std::uint64_t>())
                                                                            : b.get<std::int64_t>()));
        good = true;
      }
    } else if (b.is_string()) {
      good = ParseUtcDate(b.get<std::string>(), pr.before);
    }
    if (!good) {
      reply["reason"] = "'before' must be YYYY-MM-DD[THH:MM[:SS]][Z] (UTC) or unix seconds";
      return Compact(reply);
    }
  } else {
    reply["reason"] = "unknown scope '" + scope + "' (all, sequence, stale, older-than)";
    return Compact(reply);
  }
  const CompressionCachePurgeReport rep = store.Purge(pr);
  if (!rep.ok) {
    reply["reason"] = rep.error;
    return Compact(reply);
  }
  reply["status"] = "ok";
  json removed = json::array();
  for (const CompressionCacheRemoval& r : rep.removed)
    removed.push_back({{"id", r.id}, {"reason", r.reason}, {"bytes", r.bytes}});
  json kept = json::array();
  for (const auto& [id, why] : rep.kept) kept.push_back({{"id", id}, {"reason", why}});
  reply["removed"] = std::move(removed);
  reply["kept"] = std::move(kept);
  reply["removed_entries"] = rep.removed.size();
  reply["removed_frames"] = rep.removed_frames;
  reply["removed_bytes"] = rep.removed_bytes;
  reply["refused"] = rep.refused;
  // These are separate calls made after Purge has released the mutex, so the totals describe the
  // store after the purge and can include a change another thread made in between.
  reply["total_bytes"] = store.TotalBytes();
  reply["entry_count"] = store.EntryIds().size();
  return Compact(reply);
}
