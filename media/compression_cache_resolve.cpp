// Resolving a frame sequence to an entry (by folder and pattern, else by
// sampled content), committing copies, and the small entry operations.
#include <cinttypes>
#include <cstdio>
#include <sys/stat.h>

#include "app/core/text.h"
#include "media/compression_cache.h"
#include "media/compression_cache_files.h"
#include "media/compression_cache_roots.h"

namespace fs = std::filesystem;
using namespace CompressionCacheDetail;

namespace {

// What is known about one source frame, held at the same index as the frame. A false examined
// means the frame is reported as missing; it is also cleared later if the file cannot be
// fingerprinted. The sought flag marks that a fingerprint was tried, so no file is done twice.
struct Observed {
  bool examined = false;
  std::uint64_t size = 0;
  std::int64_t mtime = 0;
  bool stable = false;
  bool sought = false;
  CompressionCacheFingerprint fp;
};

// Pads to 16 hex digits, so equal hashes give equal text: 255 becomes 00000000000000ff. Stored
// digests are compared in this form.
std::string HashText(std::uint64_t h) {
  char b[20];
  std::snprintf(b, sizeof b, "%016" PRIx64, h);
  return b;
}

}  // namespace

// Finds the entry for a sequence in stages: inspect the files, look for an entry seen at this
// path, let a few sampled fingerprints vote, then settle the state of each frame. With record set
// it may create an entry and updates what was seen where; without it the store is left unchanged.
CompressionCacheResolveResult CompressionCache::Resolve(const std::vector<CompressionCacheSourceFrame>& F,
                                                        const CompressionCacheFormat& K, bool record) {
  std::lock_guard<std::mutex> lock(mu_);
  CompressionCacheResolveResult res;
  if (!is_open_) {
    res.error = "the cache is off: " + last_error_;
    return res;
  }
  if (F.empty()) {
    res.error = "empty sequence";
    return res;
  }
  // A shared store only reads.
  if (policy_.shared) record = false;
  // Entries are considered only if their format key is the same, so one sequence can have a
  // separate entry per format.
  const std::string key = K.Key();
  const std::int64_t now = NowUnix();
  res.frames.resize(F.size());
  std::vector<Observed> obs(F.size());
  // A failure at any step leaves examined false and moves on, so one unreadable file does not fail
  // the whole sequence.
  for (std::size_t i = 0; i < F.size(); ++i) {
    res.frames[i].frame = F[i].frame;
    res.frames[i].path = F[i].path;
    std::error_code ec;
    const fs::file_status st = fs::status(F[i].path, ec);
    if (ec || !fs::is_regular_file(st)) continue;
    const std::uintmax_t size = fs::file_size(F[i].path, ec);
    if (ec) continue;
    const auto t = fs::last_write_time(F[i].path, ec);
    if (ec) continue;
    obs[i].examined = true;
    obs[i].size = size;
    obs[i].mtime = FileTimeNs(t);
    obs[i].stable = IsStableLocked(F[i].path, obs[i].size, obs[i].mtime);
  }
  // Folder and pattern come from the first frame alone and stand for the whole sequence, so the
  // caller should pass frames of one sequence only.
  const std::string dir = F[0].path.parent_path().generic_string();
  const std::string pattern = SequencePattern(F[0].path.filename().string());
  // The manifests are UTF-8: a name that is not could not be matched again
  // once written, so such a sighting is answered but not kept.
  if (record) {
    bool utf8 = Utf8Sanitize(dir) == dir && Utf8Sanitize(pattern) == pattern;
    for (const CompressionCacheSourceFrame& f : F) {
      const std::string name = f.path.filename().string();
      utf8 = utf8 && Utf8Sanitize(name) == name;
    }
    if (!utf8) {
      Log("not recording " + Utf8Sanitize(dir) + "/" + Utf8Sanitize(pattern) + ": a name is not UTF-8");
      record = false;
    }
  }

  std::string P;
  for (const auto& [id, e] : entries_) {
    if (e.format.Key() != key) continue;
    for (const SeenPath& sp : e.paths)
      if (sp.dir == dir && sp.pattern == pattern) {
        P = id;
        break;
      }
    if (!P.empty()) break;
  }
  std::unordered_map<std::string, SeenFrame> lookup;
  if (!P.empty())
    for (const SeenPath& sp : entries_[P].paths)
      if (sp.dir == dir && sp.pattern == pattern)
        for (const auto& [n, f] : sp.frames) lookup.emplace(f.file, f);

  // Gives frame i its fingerprint. The recorded one is reused when file name, size and
  // modification time all match the last sighting, which avoids reading the file; otherwise it is
  // computed and counted in hashed. If that fails, the frame becomes missing.
  const auto seek = [&](std::size_t i) {
    obs[i].sought = true;
    const auto it = lookup.find(F[i].path.filename().string());
    CompressionCacheFingerprint fp;
    if (it != lookup.end() && it->second.size == obs[i].size && it->second.mtime == obs[i].mtime &&
        CompressionCacheFingerprint::FromHex(it->second.fp, fp)) {
      obs[i].fp = fp;
      return;
    }
    ++res.hashed;
    if (!ComputeCompressionCacheFingerprint(F[i].path.string(), fp)) {
      obs[i].examined = false;
      obs[i].fp = {};
      return;
    }
    obs[i].fp = fp;
  };

  // Only files that exist and are stable take part in sampling and recording.
  std::vector<std::size_t> S;
  for (std::size_t i = 0; i < F.size(); ++i)
    if (obs[i].examined && obs[i].stable) S.push_back(i);
  const std::size_t n = S.size();
  std::vector<std::size_t> samples;
  // Samples the start, the quarter points and the end: positions 0, 25, 50, 75 and 99 for 100
  // frames. Short sequences repeat positions, so duplicates are skipped: 3 frames give 0, 0, 1, 2,
  // 2 and thus three samples.
  if (n > 0)
    for (std::size_t pos : {std::size_t(0), n / 4, n / 2, 3 * n / 4, n - 1})
      if (std::find(samples.begin(), samples.end(), S[pos]) == samples.end()) samples.push_back(S[pos]);
  std::map<std::string, int> votes;
  for (std::size_t i : samples) {
    seek(i);
    if (!obs[i].examined) continue;
    ++res.sampled;
    const auto it = fingerprint_index_.find(obs[i].fp.ToHex());
    if (it == fingerprint_index_.end()) continue;
    for (const std::string& id : it->second) {
      const auto e = entries_.find(id);
      if (e != entries_.end() && e->second.format.Key() == key) ++votes[id];
    }
  }
  std::string best;
  int best_votes = 0;
  // The most votes win. On a tie the entry already seen at this path is preferred, and failing
  // that the one read last. With 2 votes for the path's entry and 3 for another, the other wins;
  // with 2 each, the path's entry does.
  for (const auto& [id, v] : votes) {
    if (best.empty() || v > best_votes) {
      best = id;
      best_votes = v;
    } else if (v == best_votes) {
      if (id == P && best != P) {
        best = id;
      } else if (id != P && best != P && entries_[id].last_read > entries_[best].last_read) {
        best = id;
      }
    }
  }
  std::string E;
  if (!best.empty()) {
    E = best;
    res.match = best == P ? "path" : "content";
    // Content outranks the path, so a folder refilled with frames of another entry resolves to
    // that entry. The path alone decides only when no sample is known.
    res.votes = best_votes;
  } else if (!P.empty()) {
    E = P;
    res.match = "path";
  }
  // The remaining files are fingerprinted only if there is an entry to compare with or one is
  // about to be created; otherwise the samples were enough and the cost is spared.
  if (!E.empty() || (record && !S.empty()))
    for (std::size_t i : S)
      if (!obs[i].sought) seek(i);
  // Must run after the fingerprinting, which can still turn a frame into a missing one. Cached is
  // not decided here, only after the copy has been checked.
  const auto state_of = [&](std::size_t i) {
    if (!obs[i].examined) return std::int32_t(CompressionCacheFrameResult::missing);
    if (!obs[i].stable) return std::int32_t(CompressionCacheFrameResult::unstable);
    return std::int32_t(CompressionCacheFrameResult::pending);
  };
  if (E.empty()) {
    if (record && !S.empty()) {
      CacheEntry e;
      e.id = NewEntryIdLocked(K);
      e.format = K;
      e.created = e.last_read = now;
      // The id is read before the entry is moved into the map.
      E = e.id;
      entries_[E] = std::move(e);
      res.is_new = true;
      res.match = "new";
      Log("new entry " + E + " for " + dir + "/" + pattern + " (" + key + ")");
    } else {
      res.match = "none";
      for (std::size_t i = 0; i < F.size(); ++i) {
        res.frames[i].state = state_of(i);
        // Without an entry only the sampled frames were fingerprinted, so the other pending frames
        // carry an empty fingerprint.
        if (res.frames[i].state == CompressionCacheFrameResult::pending) res.frames[i].fingerprint = obs[i].fp;
      }
      for (const auto& f : res.frames) {
        res.missing_count += f.state == CompressionCacheFrameResult::missing;
        res.unstable_count += f.state == CompressionCacheFrameResult::unstable;
        res.pending_count += f.state == CompressionCacheFrameResult::pending;
      }
      res.ok = true;
      return res;
    }
  }
  res.entry_id = E;
  CacheEntry& entry = entries_[E];
  for (std::size_t i = 0; i < F.size(); ++i) {
    CompressionCacheFrameResult& fr = res.frames[i];
    fr.state = state_of(i);
    if (fr.state != CompressionCacheFrameResult::pending) continue;
    fr.fingerprint = obs[i].fp;
    // A zero hash stands for no fingerprint; CommitFrame refuses it as well.
    if (fr.fingerprint.hash == 0) continue;
    const auto c = entry.copies.find(fr.fingerprint.ToHex());
    if (c == entry.copies.end()) continue;
    // The sampled fingerprint only finds the copy; it is offered only when
    // the whole source still has the digest it had at commit.
    std::uint64_t h = 0;
    if (!c->second.content_hash.empty() && ComputeCompressionCacheContentHash(F[i].path.string(), h) &&
        HashText(h) == c->second.content_hash)
      fr.state = CompressionCacheFrameResult::cached;
  }
  for (const auto& f : res.frames) {
    res.cached_count += f.state == CompressionCacheFrameResult::cached;
    res.missing_count += f.state == CompressionCacheFrameResult::missing;
    res.unstable_count += f.state == CompressionCacheFrameResult::unstable;
    res.pending_count += f.state == CompressionCacheFrameResult::pending;
  }
  if (!record) {
    res.ok = true;
    return res;
  }
  // The entry leaves the fingerprint index before its paths change and returns afterwards, so that
  // the index matches the new frames.
  IndexFingerprintsLocked(entry, false);
  SeenPath* sp = nullptr;
  for (SeenPath& p : entry.paths)
    if (p.dir == dir && p.pattern == pattern) sp = &p;
  if (!sp) {
    SeenPath fresh;
    fresh.dir = dir;
    fresh.pattern = pattern;
    fresh.first_seen = now;
    entry.paths.push_back(std::move(fresh));
    sp = &entry.paths.back();
    if (!res.is_new) Log("entry " + E + " also seen as " + dir + "/" + pattern + " (" + res.match + ")");
  }
  // The frame list is rebuilt, so frames that are now missing drop out. A frame still being
  // written keeps its earlier record if the file name is the same, so its copy does not count as
  // unreferenced in the meantime.
  std::map<int, SeenFrame> frames;
  for (std::size_t i = 0; i < F.size(); ++i) {
    if (!obs[i].examined) continue;
    const std::string file = F[i].path.filename().string();
    if (!obs[i].stable) {
      const auto old = sp->frames.find(F[i].frame);
      if (old != sp->frames.end() && old->second.file == file) frames[F[i].frame] = old->second;
      continue;
    }
    if (obs[i].fp.hash == 0) continue;
    frames[F[i].frame] = {file, obs[i].fp.ToHex(), obs[i].size, obs[i].mtime};
  }
  sp->frames = std::move(frames);
  sp->last_seen = now;
  entry.last_read = now;
  IndexFingerprintsLocked(entry, true);
  // Within one format a folder and pattern belong to a single entry, so the path lookup above has
  // one answer. Other entries lose this sighting but keep their copies, and only those that
  // changed are saved.
  for (auto& [id, other] : entries_) {
    if (id == E || other.format.Key() != key) continue;
    IndexFingerprintsLocked(other, false);
    const std::size_t before = other.paths.size();
    std::erase_if(other.paths, [&](const SeenPath& p) { return p.dir == dir && p.pattern == pattern; });
    IndexFingerprintsLocked(other, true);
    if (other.paths.size() < before) {
      Log("entry " + id + " no longer seen as " + dir + "/" + pattern + " (its content is now entry " + E + ")");
      SaveManifestLocked(other);
    }
  }
  SaveManifestLocked(entry);
  SaveIndexLocked();
  res.ok = true;
  return res;
}

// Takes a finished copy from tmp into the entry's frames folder and records it. The checks come
// first and the move precedes the record, so a failure up to that point leaves the entry's copies
// as they were. The reason is optional and written only on failure.
bool CompressionCache::CommitFrame(const std::string& id, const CompressionCacheFingerprint& fp, const fs::path& staged,
                                   std::uint64_t source_hash, std::string* reason) {
  std::lock_guard<std::mutex> lock(mu_);
  const auto fail = [&](const std::string& r) {
    if (reason) *reason = r;
    return false;
  };
  if (!is_open_) return fail("the cache is off");
  if (policy_.shared) return fail("this player shares the cache of the user's player (a single shot)");
  const auto it = entries_.find(id);
  if (it == entries_.end()) return fail("unknown entry " + id);
  if (fp.hash == 0) return fail("no fingerprint");
  std::error_code ec;
  const fs::path A = fs::absolute(staged, ec);
  if (ec) return fail("the staged copy must be inside tmp/: ");
  std::string why;
  if (!IsConfinedTarget(root_ / "tmp", A, &why)) return fail("the staged copy must be inside tmp/: " + why);
  if (!fs::is_regular_file(fs::symlink_status(A, ec))) return fail("the staged copy is not a regular file");
  // The name is derived from the fingerprint, so committing the same fingerprint again replaces
  // the earlier copy instead of adding one.
  const std::string file = fp.ToHex() + "." + it->second.format.CopyExtension();
  const fs::path D = EntryDir(id) / "frames";
  // Links are tested before the folders are created, since creating them would otherwise go
  // through a link to a place outside the store.
  if (IsLinkOrReparsePoint(EntryDir(id)) || IsLinkOrReparsePoint(D)) return fail("the entry folder is a link");
  fs::create_directories(D, ec);
  if (!IsConfinedTarget(root_, D / file, &why)) return fail("destination refused: " + why);
  std::string err;
  if (!MoveReplace(A.string(), (D / file).string(), &err)) return fail(err);
  const std::uintmax_t size = fs::file_size(D / file, ec);
  CopyRecord& c = it->second.copies[fp.ToHex()];
  c.source_size = fp.size;
  c.file = file;
  c.bytes = ec ? 0 : size;
  // Without a source digest the field stays empty, and Resolve then keeps reporting the frame as
  // pending although the copy exists.
  c.content_hash = source_hash == 0 ? std::string() : HashText(source_hash);
  fingerprint_index_[fp.ToHex()].insert(id);
  SaveManifestLocked(it->second);
  SaveIndexLocked();
  return true;
}

// Refreshes the time that the older-than purge and the tie-break in Resolve go by. Only the index
// is saved, not the manifest.
bool CompressionCache::MarkRead(const std::string& id) {
  std::lock_guard<std::mutex> lock(mu_);
  const auto it = entries_.find(id);
  if (!is_open_ || policy_.shared || it == entries_.end()) return false;
  it->second.last_read = NowUnix();
  SaveIndexLocked();
  return true;
}

// A pinned entry is kept by the stale and older-than purges, but not by a purge of everything or
// of its own sequence. The flag goes into both the manifest and the index.
bool CompressionCache::SetPinned(const std::string& id, bool pinned) {
  std::lock_guard<std::mutex> lock(mu_);
  const auto it = entries_.find(id);
  if (!is_open_ || policy_.shared || it == entries_.end()) return false;
  it->second.pinned = pinned;
  SaveManifestLocked(it->second);
  SaveIndexLocked();
  Log((pinned ? "pinned " : "unpinned ") + id);
  return true;
}
