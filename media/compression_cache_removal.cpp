// Every deletion inside the store: confined to the root, links never followed
// nor removed, only regular files and the folders that held them.
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "media/compression_cache.h"
#include "media/compression_cache_roots.h"

namespace fs = std::filesystem;
using namespace CompressionCacheDetail;

namespace {
// A status that came with an error counts as absent, just like not_found. The removal functions
// then report success with nothing to delete, and the stale purge drops the frame.
bool Absent(const fs::file_status& st, const std::error_code& ec) {
  return ec || st.type() == fs::file_type::not_found || st.type() == fs::file_type::none;
}
constexpr const char* kLinkRefusal = ": a link inside the store is never followed nor removed";
}  // namespace

// Returns true when the name is gone, including when it was not there to begin with, and false
// when it was refused or could not be deleted. Only refusals raise the counter; a failed unlink is
// logged and not counted. Like the other Locked methods here, it relies on the caller holding mu_,
// which is not recursive and must not be taken again.
bool CompressionCache::RemoveFileLocked(const fs::path& p, std::uint64_t& refused) {
  std::string reason;
  if (!IsConfinedTarget(root_, p, &reason)) {
    ++refused;
    Log("refused to delete " + p.generic_string() + ": " + reason);
    return false;
  }
  std::error_code ec;
  // symlink_status looks at the name itself, so a link to a regular file shows up as a link and is
  // refused by the type test below.
  const fs::file_status st = fs::symlink_status(p, ec);
  if (Absent(st, ec)) return true;
  if (st.type() != fs::file_type::regular) {
    ++refused;
    Log("refused to delete " + p.generic_string() + ": not a regular file");
    return false;
  }
  // unlink(2) removes the name itself, whatever a race put there since.
  if (::unlink(p.c_str()) != 0 && errno != ENOENT) {
    Log("could not delete " + p.generic_string() + ": " + std::strerror(errno));
    return false;
  }
  return true;
}

// Deletes depth first: files and subfolders go before the folder that holds them, because rmdir
// works only on an empty folder. The files counter is optional and counts files, not folders. A
// refused child does not stop its siblings from being deleted, but it keeps the folder in place,
// so the result is false.
bool CompressionCache::RemoveTreeLocked(const fs::path& p, std::uint64_t& refused, std::uint64_t* files) {
  std::string reason;
  if (!IsConfinedTarget(root_, p, &reason)) {
    ++refused;
    Log("refused to delete " + p.generic_string() + ": " + reason);
    return false;
  }
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(p, ec);
  if (Absent(st, ec)) return true;
  if (st.type() != fs::file_type::directory) {
    // A path that is not a folder is handed to the single-file routine, which also refuses a link
    // given as the top path.
    const bool ok = RemoveFileLocked(p, refused);
    if (ok && files) ++*files;
    return ok;
  }
  // The names are collected before anything is deleted, since changing a folder while iterating
  // over it leaves unspecified which entries the iterator still yields.
  std::vector<fs::path> children;
  {
    std::error_code lec;
    for (fs::directory_iterator it(p, lec), end; !lec && it != end; it.increment(lec)) children.push_back(it->path());
  }
  for (const fs::path& c : children) {
    std::error_code cec;
    const fs::file_status cst = fs::symlink_status(c, cec);
    // Links are caught here so that the recursion cannot leave the store through one.
    if (!cec && cst.type() == fs::file_type::symlink) {
      ++refused;
      Log("refused to delete " + c.generic_string() + kLinkRefusal);
    } else if (!cec && cst.type() == fs::file_type::directory) {
      RemoveTreeLocked(c, refused, files);
    } else if (RemoveFileLocked(c, refused) && files) {
      ++*files;
    }
  }
  ::rmdir(p.c_str());
  // Success is judged by looking again, not by the result of rmdir, so a folder that something
  // else removed meanwhile also counts as gone.
  const fs::file_status after = fs::symlink_status(p, ec);
  return Absent(after, ec);
}

// Empties a folder but keeps the folder itself. With min_age_s at 0 everything is a candidate;
// with a positive value, items that are not yet old enough stay. A subfolder is aged as one item,
// and once it qualifies its whole content goes.
void CompressionCache::CleanDirContentsLocked(const fs::path& dir, std::uint64_t& refused, std::int64_t min_age_s) {
  std::error_code ec;
  // is_directory follows links, so the second test is needed to reject a link that points to a
  // folder.
  if (!fs::is_directory(dir, ec) || IsLinkOrReparsePoint(dir)) return;
  std::vector<fs::path> children;
  {
    std::error_code lec;
    for (fs::directory_iterator it(dir, lec), end; !lec && it != end; it.increment(lec))
      children.push_back(it->path());
  }
  for (const fs::path& c : children) {
    if (min_age_s > 0) {
      // Age of the entry itself: a link's target is not looked at.
      std::error_code tec;
      const fs::file_status cst = fs::symlink_status(c, tec);
      if (tec) continue;
      // Links skip the age test and go on to the refusal below, so they are counted and logged at
      // whatever age.
      if (cst.type() != fs::file_type::symlink && !OlderThan(c, min_age_s)) continue;
    }
    std::error_code cec;
    const fs::file_status cst = fs::symlink_status(c, cec);
    if (!cec && cst.type() == fs::file_type::symlink) {
      ++refused;
      Log("refused to delete " + c.generic_string() + kLinkRefusal);
    } else if (!cec && cst.type() == fs::file_type::directory) {
      RemoveTreeLocked(c, refused);
    } else {
      RemoveFileLocked(c, refused);
    }
  }
}

// Forgets the entry in memory, then deletes its files. The returned bytes and the added copies
// come from the entry's record, not from what was found on disk; an unknown id gives 0 and touches
// nothing.
std::uint64_t CompressionCache::RemoveEntryLocked(const std::string& id, const std::string& reason,
                                                  std::uint64_t& refused, std::uint64_t* copies) {
  const auto it = entries_.find(id);
  if (it == entries_.end()) return 0;
  // This must be a copy: the erase below destroys the original, while its counts are still needed
  // for the log and the result.
  const CacheEntry e = it->second;
  const std::uint64_t bytes = e.Bytes();
  const std::string first = e.paths.empty() ? std::string("no path") : e.paths[0].dir + "/" + e.paths[0].pattern;
  IndexFingerprintsLocked(e, false);
  entries_.erase(it);
  const std::uint64_t before = refused;
  // The manifest goes first: a removal cut short leaves a folder that no
  // load takes for an entry with copies missing.
  RemoveFileLocked(ManifestPath(id), refused);
  RemoveTreeLocked(EntryDir(id), refused);
  if (copies) *copies += e.copies.size();
  Log("removed entry " + id + " (" + first + ", " + std::to_string(e.copies.size()) + " copies, " +
      std::to_string(bytes) + " bytes): " + reason + (refused > before ? ", some items refused (see above)" : ""));
  return bytes;
}

// Runs entirely under mu_. The error returns all come before the first deletion, and ok is set
// only at the end, after the index has been saved once for the whole purge.
CompressionCachePurgeReport CompressionCache::Purge(const CompressionCachePurgeRequest& req) {
  std::lock_guard<std::mutex> lock(mu_);
  CompressionCachePurgeReport rep;
  if (!is_open_) {
    rep.error = "the cache is off: " + last_error_;
    return rep;
  }
  if (policy_.shared) {
    rep.error = "this player shares the cache of the user's player (a single shot): purge it from that player";
    return rep;
  }
  // The ids are copied because purging erases from entries_, which would break a loop over the
  // map, and because the id is still used for paths and the log after its entry is gone.
  std::vector<std::string> ids;
  for (const auto& [id, e] : entries_) ids.push_back(id);
  const auto purge = [&](const std::string& id, const char* reason) {
    std::uint64_t copies = 0;
    const std::uint64_t bytes = RemoveEntryLocked(id, reason, rep.refused, &copies);
    rep.removed_frames += copies;
    rep.removed_bytes += bytes;
    rep.removed.push_back({id, reason, bytes});
  };
  using Scope = CompressionCachePurgeRequest::Scope;
  switch (req.scope) {
    // Only open entries survive; being pinned does not protect an entry here. What remains is then
    // swept in two steps: folders that belong to no known entry, and the contents of tmp and
    // quarantine.
    case Scope::all: {
      for (const std::string& id : ids) {
        if (open_entries_.count(id))
          rep.kept.emplace_back(id, "open");
        else
          purge(id, "purge-all");
      }
      std::vector<fs::path> children;
      std::error_code lec;
      for (fs::directory_iterator it(EntriesDir(), lec), end; !lec && it != end; it.increment(lec))
        children.push_back(it->path());
      for (const fs::path& c : children) {
        // Open entries that were kept are still in entries_, so this test also protects their
        // folders from the sweep.
        if (entries_.count(c.filename().string())) continue;
        if (IsLinkOrReparsePoint(c)) {
          ++rep.refused;
          Log("refused to delete " + c.generic_string() + kLinkRefusal);
          continue;
        }
        std::uint64_t files = 0;
        RemoveTreeLocked(c, rep.refused, &files);
        rep.removed_frames += files;
      }
      CleanDirContentsLocked(root_ / "tmp", rep.refused, 0);
      CleanDirContentsLocked(root_ / "quarantine", rep.refused, 0);
      Log("purge all under " + root_.generic_string() + ": " + std::to_string(rep.removed.size()) + " entries, " +
          std::to_string(rep.removed_frames) + " copy files, " + std::to_string(rep.removed_bytes) +
          " bytes deleted; " + std::to_string(rep.kept.size()) + " open entries kept; " +
          std::to_string(rep.refused) + " refused");
      break;
    }
    case Scope::sequence: {
      std::vector<std::string> matches;
      if (!req.entry.empty()) {
        if (!entries_.count(req.entry)) {
          rep.error = "unknown entry " + req.entry;
          return rep;
        }
        matches.push_back(req.entry);
      } else if (req.path.empty()) {
        rep.error = "a sequence purge needs an entry or a path";
        return rep;
      } else {
        const std::string dir = req.path.parent_path().generic_string();
        const std::string name = req.path.filename().string();
        // The last part of the path may be a frame's file name or already the stored pattern, so
        // it is compared both as given and after conversion.
        const std::string pattern = SequencePattern(name);
        for (const std::string& id : ids) {
          for (const SeenPath& sp : entries_[id].paths) {
            if (sp.dir == dir && (sp.pattern == name || sp.pattern == pattern)) {
              matches.push_back(id);
              break;
            }
          }
        }
        if (matches.empty()) {
          rep.error = "no entry was seen under " + req.path.generic_string();
          return rep;
        }
      }
      // Every match is checked before the first one is deleted, so the purge is all or nothing: if
      // two entries match and one is open, both stay.
      for (const std::string& id : matches) {
        if (open_entries_.count(id)) {
          rep.error = "entry " + id + " is open on screen";
          return rep;
        }
      }
      for (const std::string& id : matches) purge(id, "purge-sequence");
      break;
    }
    case Scope::stale: {
      for (const std::string& id : ids) {
        CacheEntry& live = entries_[id];
        // The missing sources are worked out on a copy, so an entry that turns out to be open or
        // pinned keeps its record unchanged. If frames 1 to 3 use fingerprints a, b and c and the
        // source of frame 3 is gone, a and b stay referenced and the copy of c is stale. Had frame
        // 2 also used c, it would stay.
        CacheEntry copy = live;
        bool dropped = false;
        for (SeenPath& sp : copy.paths) {
          for (auto it = sp.frames.begin(); it != sp.frames.end();) {
            std::error_code sec;
            const fs::file_status st = fs::status(fs::path(sp.dir) / it->second.file, sec);
            if (Absent(st, sec)) {
              it = sp.frames.erase(it);
              dropped = true;
            } else {
              ++it;
            }
          }
        }
        std::erase_if(copy.paths, [](const SeenPath& sp) { return sp.frames.empty(); });
        const std::set<std::string> refs = copy.ReferencedFingerprints();
        std::vector<std::string> stale;
        for (const auto& [fp, c] : live.copies)
          if (!refs.count(fp)) stale.push_back(fp);
        if (!dropped && stale.empty()) continue;
        if (open_entries_.count(id)) {
          rep.kept.emplace_back(id, "open");
          continue;
        }
        if (live.pinned) {
          rep.kept.emplace_back(id, "pinned");
          continue;
        }
        // With no source left under any path, the whole entry goes.
        if (copy.paths.empty()) {
          purge(id, "purge-stale");
          continue;
        }
        // The fingerprints are taken out of the index while the record still has its old paths and
        // copies, and put back once both have changed. Swapping that order would leave index
        // references to copies that are gone.
        IndexFingerprintsLocked(live, false);
        live.paths = copy.paths;
        for (const std::string& fp : stale) {
          const CopyRecord c = live.copies[fp];
          // The record is dropped only if its file was removed; otherwise it stays, and a later
          // stale purge tries again.
          if (RemoveFileLocked(EntryDir(id) / "frames" / c.file, rep.refused)) {
            ++rep.removed_frames;
            rep.removed_bytes += c.bytes;
            live.copies.erase(fp);
          }
        }
        IndexFingerprintsLocked(live, true);
        SaveManifestLocked(live);
        Log("entry " + id + ": " + std::to_string(stale.size()) + " stale copies removed");
      }
      break;
    }
    case Scope::older_than: {
      const std::int64_t before_s = req.before.time_since_epoch().count() / 1000000000ll;
      for (const std::string& id : ids) {
        const CacheEntry& e = entries_[id];
        // The limit itself is kept: with a limit of 1700000000, an entry last read at 1699999999
        // goes and one read at 1700000000 stays.
        if (e.last_read >= before_s) continue;
        if (open_entries_.count(id))
          rep.kept.emplace_back(id, "open");
        else if (e.pinned)
          rep.kept.emplace_back(id, "pinned");
        else
          purge(id, "purge-older-than");
      }
      break;
    }
  }
  SaveIndexLocked();
  rep.ok = true;
  return rep;
}
