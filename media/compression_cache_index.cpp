// index.json and the entries' manifest.json: writing, reading and the
// reconciliation of both with the entry folders when the store opens.
#include <algorithm>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "media/compression_cache.h"
#include "media/compression_cache_files.h"
#include "media/compression_cache_roots.h"

namespace fs = std::filesystem;
using nlohmann::json;
using namespace CompressionCacheDetail;

namespace {

// Integers only: a number with a fraction or an exponent counts as absent.
std::int64_t IntOr(const json& o, const char* key, std::int64_t fallback = 0) {
  if (!o.is_object()) return fallback;
  const auto it = o.find(key);
  if (it == o.end()) return fallback;
  if (it->is_number_unsigned()) return static_cast<std::int64_t>(it->get<std::uint64_t>());
  if (it->is_number_integer()) return it->get<std::int64_t>();
  return fallback;
}

std::uint64_t UIntOr(const json& o, const char* key) {
  if (!o.is_object()) return 0;
  const auto it = o.find(key);
  if (it == o.end()) return 0;
  // The unsigned test comes first because is_number_integer is true for unsigned numbers too; read
  // as signed, a value of 2^63 or more would turn negative and be returned as 0.
  if (it->is_number_unsigned()) return it->get<std::uint64_t>();
  if (it->is_number_integer()) {
    const std::int64_t v = it->get<std::int64_t>();
    return v < 0 ? 0 : std::uint64_t(v);
  }
  return 0;
}

// Throws when the key is absent or not a string; LoadManifest catches this and turns it into its
// error text. An empty string is accepted.
std::string RequireString(const json& o, const char* key) {
  if (o.is_object()) {
    const auto it = o.find(key);
    if (it != o.end() && it->is_string()) return it->get<std::string>();
  }
  throw std::runtime_error(std::string("missing string '") + key + "'");
}

// Refusing separators, colons and the two dot names keeps a manifest entry such as ../x from
// leading a copy path out of the frames folder.
bool IsBareName(const std::string& f) {
  return !f.empty() && f != "." && f != ".." && f.find_first_of("/\\:") == std::string::npos;
}

// Names from the file system need not be UTF-8; the files must be. Bytes
// that are not valid UTF-8 are replaced so the write never fails on them.
std::string Pretty(const json& j, int indent) { return j.dump(indent, ' ', false, json::error_handler_t::replace); }

}  // namespace

namespace CompressionCacheDetail {

// Key names, schema and version must match what LoadManifest demands: a writable store drops the
// folder of an entry whose manifest is refused.
std::string ManifestText(const CacheEntry& e) {
  json m = json::object();
  m["schema"] = "vestrel.compression-cache.manifest";
  m["version"] = 1;
  m["fingerprint_scheme"] = kCompressionCacheFingerprintScheme;
  m["id"] = e.id;
  m["format"] = {{"codec", e.format.codec}, {"quality", e.format.quality}, {"encoder", e.format.encoder}};
  m["created"] = e.created;
  m["last_read"] = e.last_read;
  m["pinned"] = e.pinned;
  json copies = json::object();
  for (const auto& [fp, c] : e.copies) {
    json r = {{"source_size", c.source_size}, {"file", c.file}, {"bytes", c.bytes}};
    if (!c.content_hash.empty()) r["content_hash"] = c.content_hash;
    copies[fp] = std::move(r);
  }
  m["copies"] = std::move(copies);
  json paths = json::array();
  for (const SeenPath& p : e.paths) {
    json frames = json::array();
    for (const auto& [n, f] : p.frames)
      frames.push_back({{"n", n}, {"file", f.file}, {"fp", f.fp}, {"size", f.size}, {"mtime", f.mtime}});
    paths.push_back({{"dir", p.dir},
                     {"pattern", p.pattern},
                     {"first_seen", p.first_seen},
                     {"last_seen", p.last_seen},
                     {"frames", std::move(frames)}});
  }
  m["paths"] = std::move(paths);
  return Pretty(m, 1);
}

}  // namespace CompressionCacheDetail

bool CompressionCache::SaveManifestLocked(const CacheEntry& e) {
  std::error_code ec;
  // Creating frames also creates the entry folder above it, where the manifest goes. The error
  // code is not looked at: without that folder the write below fails and is logged.
  fs::create_directories(EntryDir(e.id) / "frames", ec);
  std::string err;
  const bool ok = AtomicWriteText(ManifestPath(e.id).string(), ManifestText(e), &err);
  if (!ok) Log("cannot write the manifest of " + e.id + ": " + err);
  return ok;
}

// Of these columns LoadLocked takes back only last_read and pinned, plus last_maintenance; format,
// bytes and copies come from the manifests and the files themselves.
bool CompressionCache::SaveIndexLocked() {
  json idx = json::object();
  idx["schema"] = "vestrel.compression-cache.index";
  idx["version"] = 1;
  idx["last_maintenance"] = last_maintenance_;
  json rows = json::object();
  for (const auto& [id, e] : entries_)
    rows[id] = {{"format", e.format.Key()},
                {"last_read", e.last_read},
                {"pinned", e.pinned},
                {"bytes", e.Bytes()},
                {"copies", e.copies.size()}};
  idx["entries"] = std::move(rows);
  std::string err;
  const bool ok = AtomicWriteText(IndexPath().string(), Pretty(idx, 1), &err);
  if (!ok) Log("cannot write the index: " + err);
  return ok;
}

// Builds a local entry and moves it into out only after the last check, so a refused manifest
// leaves out untouched. Parse errors, missing keys and wrong types arrive as exceptions, and their
// text becomes the error.
bool CompressionCache::LoadManifest(const fs::path& path, CacheEntry& out, std::string& error) const {
  std::string text;
  if (!ReadText(path.string(), text)) {
    error = "missing or unreadable";
    return false;
  }
  try {
    const json m = json::parse(text);
    if (!m.is_object()) {
      error = "not an object";
      return false;
    }
    const auto fail = [&](const std::string& why) {
      error = why;
      return false;
    };
    if (RequireString(m, "schema") != "vestrel.compression-cache.manifest") return fail("wrong schema");
    if (IntOr(m, "version") != 1) return fail("unknown version");
    if (RequireString(m, "fingerprint_scheme") != kCompressionCacheFingerprintScheme)
      return fail("other fingerprint scheme");
    CacheEntry e;
    e.id = RequireString(m, "id");
    if (!IsEntryId(e.id)) return fail("bad id");
    const json& fmt = m.at("format");
    e.format.codec = RequireString(fmt, "codec");
    e.format.encoder = RequireString(fmt, "encoder");
    // A missing quality gives 0 here, not the struct's default of 97.
    e.format.quality = static_cast<std::int32_t>(IntOr(fmt, "quality", 0));
    e.created = IntOr(m, "created", 0);
    e.last_read = IntOr(m, "last_read", e.created);
    // pinned may be absent, but a value that is not a boolean throws and so refuses the whole
    // manifest.
    if (m.contains("pinned")) e.pinned = m.at("pinned").get<bool>();
    const json& copies = m.at("copies");
    if (!copies.is_object()) return fail("copies not an object");
    for (auto it = copies.begin(); it != copies.end(); ++it) {
      CompressionCacheFingerprint fp;
      // The parsed value serves only as a check; the text stays the map key. FromHex takes
      // lowercase only, so equal fingerprints have equal keys.
      if (!CompressionCacheFingerprint::FromHex(it.key(), fp)) return fail("bad fingerprint key");
      CopyRecord c;
      c.source_size = UIntOr(it.value(), "source_size");
      c.file = RequireString(it.value(), "file");
      c.bytes = UIntOr(it.value(), "bytes");
      if (!IsBareName(c.file)) return fail("copy file is not a bare name: " + c.file);
      // A malformed digest does not refuse the manifest; the copy is kept as one recorded without
      // a digest. The contains test must come first, because operator[] on a const json needs the
      // key to exist.
      if (it.value().contains("content_hash") && it.value()["content_hash"].is_string()) {
        const std::string h = it.value()["content_hash"].get<std::string>();
        if (IsEntryId(h)) c.content_hash = h;  // same shape: 16 lowercase hex digits
      }
      e.copies[it.key()] = std::move(c);
    }
    const json& paths = m.at("paths");
    if (!paths.is_array()) return fail("paths not an array");
    for (const json& pj : paths) {
      SeenPath p;
      p.dir = RequireString(pj, "dir");
      p.pattern = RequireString(pj, "pattern");
      p.first_seen = IntOr(pj, "first_seen", 0);
      p.last_seen = IntOr(pj, "last_seen", 0);
      const json& frames = pj.at("frames");
      if (!frames.is_array()) return fail("frames not an array");
      for (const json& fj : frames) {
        SeenFrame f;
        f.file = RequireString(fj, "file");
        f.fp = RequireString(fj, "fp");
        f.size = UIntOr(fj, "size");
        f.mtime = IntOr(fj, "mtime", 0);
        CompressionCacheFingerprint fp;
        if (!CompressionCacheFingerprint::FromHex(f.fp, fp)) return fail("bad frame fingerprint");
        // Frames are keyed by n: of two with the same number the later one wins, and a missing n
        // counts as 0.
        p.frames[static_cast<int>(IntOr(fj, "n", 0))] = std::move(f);
      }
      e.paths.push_back(std::move(p));
    }
    out = std::move(e);
    return true;
  } catch (const std::exception& ex) {
    error = ex.what();
    return false;
  }
}

// Moves the bad index away under a name made of the time and a counter, then prunes older ones. A
// failed move is only logged, since loading goes on from the manifests either way.
void CompressionCache::QuarantineIndexLocked(const std::string& reason) {
  const fs::path q = root_ / "quarantine";
  // Through a link the index could land outside the cache root, and the pruning below could then
  // delete files there.
  if (IsLinkOrReparsePoint(q)) {
    Log("index.json unreadable (" + reason + "); quarantine/ is a link, the index is left in place and rebuilt");
    return;
  }
  std::error_code ec;
  fs::create_directories(q, ec);
  const std::uint64_t n = ++staging_counter_;
  const std::string name = "index-" + std::to_string(NowUnix()) + "-" + std::to_string(n) + ".json";
  std::string err;
  if (MoveReplace(IndexPath().string(), (q / name).string(), &err))
    Log("index.json unreadable (" + reason + "): set aside as quarantine/" + name + ", rebuilt from the manifests");
  else
    Log("index.json unreadable (" + reason + "), and could not be set aside (" + err + "): rebuilt from the manifests");
  std::vector<std::pair<std::int64_t, fs::path>> kept;
  std::error_code lec;
  fs::directory_iterator it(q, lec);
  if (lec) return;
  for (fs::directory_iterator end; it != end; it.increment(lec)) {
    if (lec) break;
    if (it->path().filename().string().rfind("index-", 0) != 0) continue;
    std::error_code tec;
    const auto t = fs::last_write_time(it->path(), tec);
    // A file whose time cannot be read gets the smallest value, so it sorts as the oldest and is
    // removed first.
    kept.emplace_back(tec ? std::numeric_limits<std::int64_t>::min() : FileTimeNs(t), it->path());
  }
  std::sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::uint64_t refused = 0;
  // Keeps the five newest: of seven files, i = 0 and 1 are removed. Adding 5 to i avoids
  // subtracting from an unsigned size that may be below 5.
  for (std::size_t i = 0; i + 5 < kept.size(); ++i) RemoveFileLocked(kept[i].second, refused);
}

// The manifests decide what exists; the index only adds read times, pins and the last maintenance
// time. It is read first, then each entry folder is checked against its manifest and its files,
// and fingerprints are indexed last. Mismatches along the way set write_index, so the index is
// written at most once, at the end.
bool CompressionCache::LoadLocked() {
  // A shared store reads what it finds and changes nothing on disk.
  const bool writable = !policy_.shared;
  bool write_index = false;
  bool index_usable = false;
  json index;
  std::error_code ec;
  const fs::file_status ist = fs::status(IndexPath(), ec);
  if (ec || ist.type() == fs::file_type::not_found) {
    write_index = true;
  } else {
    std::string reason;
    std::string text;
    if (!ReadText(IndexPath().string(), text)) {
      reason = "cannot be read";
    } else {
      try {
        index = json::parse(text);
        if (!index.is_object() || !index.contains("schema") ||
            index["schema"].get<std::string>() != "vestrel.compression-cache.index")
          reason = "not a compression cache index";
        else if (IntOr(index, "version") != 1)
          reason = "unknown index version";
        else if (!index.contains("entries") || !index["entries"].is_object())
          reason = "no entries table";
      } catch (const std::exception& ex) {
        reason = std::string("not JSON: ") + ex.what();
      }
    }
    if (reason.empty()) {
      index_usable = true;
      last_maintenance_ = IntOr(index, "last_maintenance", 0);
    } else {
      if (writable) QuarantineIndexLocked(reason);
      write_index = true;
    }
  }

  // The listing is completed first because the loop below removes items from the same folder, and
  // whether a running directory_iterator notices that is unspecified.
  std::vector<fs::directory_entry> items;
  {
    std::error_code lec;
    for (fs::directory_iterator it(EntriesDir(), lec), end; !lec && it != end; it.increment(lec))
      items.push_back(*it);
  }
  std::uint64_t refused = 0;
  for (const fs::directory_entry& item : items) {
    const fs::path p = item.path();
    const std::string name = p.filename().string();
    std::error_code sec;
    // symlink_status looks at the item itself, so a link is neither entered nor removed, even when
    // it points to a directory.
    const fs::file_status own = fs::symlink_status(p, sec);
    if (!sec && own.type() == fs::file_type::symlink) {
      Log("entries/" + name + " is a link: left alone, not followed");
      continue;
    }
    if (sec || own.type() != fs::file_type::directory) {
      if (writable) {
        RemoveFileLocked(p, refused);
        Log("stray file entries/" + name + " removed");
        write_index = true;
      }
      continue;
    }
    // An empty reason means the folder is accepted. The name is tested before the manifest is
    // opened, and the manifest's id must equal it because later paths are built from the id.
    std::string reason;
    CacheEntry e;
    if (!IsEntryId(name)) {
      reason = "not an entry folder name";
    } else if (!LoadManifest(p / "manifest.json", e, reason)) {
      // reason set
    } else if (e.id != name) {
      reason = "manifest names another entry (" + e.id + ")";
    }
    if (!reason.empty()) {
      std::error_code mec;
      const fs::file_status ms = fs::status(p / "manifest.json", mec);
      // Only an absent manifest earns the grace period below; one that is present but refused
      // drops the folder whatever its age.
      const bool no_manifest = mec || ms.type() == fs::file_type::not_found;
      // An entry whose first manifest is being written right now.
      if (IsEntryId(name) && no_manifest && !OlderThan(p, 3600)) continue;
      if (writable) {
        RemoveTreeLocked(p, refused);
        Log("entries/" + name + " dropped: " + reason);
        write_index = true;
      }
      continue;
    }
    if (index_usable) {
      const json& rows = index["entries"];
      const auto row = rows.find(e.id);
      if (row == rows.end() || !row->is_object()) {
        write_index = true;
      } else {
        // The later time stands: 100 in the manifest and 250 in the index give 250, so an older
        // manifest does not make the entry look staler to eviction. For pinned, a boolean in the
        // index row overrides the manifest.
        e.last_read = std::max(e.last_read, IntOr(*row, "last_read", e.last_read));
        if (row->contains("pinned") && (*row)["pinned"].is_boolean()) e.pinned = (*row)["pinned"].get<bool>();
      }
    }
    std::size_t missing = 0;
    for (auto it = e.copies.begin(); it != e.copies.end();) {
      std::error_code fec;
      const fs::path cf = p / "frames" / it->second.file;
      // A link in place of a copy is not a regular file under symlink_status, so it is forgotten
      // like a missing one. Files that are there get their real size, which corrects the sum Bytes
      // returns.
      const bool regular = fs::is_regular_file(fs::symlink_status(cf, fec));
      const std::uintmax_t size = regular ? fs::file_size(cf, fec) : 0;
      if (!regular || fec) {
        it = e.copies.erase(it);
        ++missing;
      } else {
        it->second.bytes = size;
        ++it;
      }
    }
    if (missing > 0) {
      Log("entry " + e.id + ": " + std::to_string(missing) + " copy file(s) missing, forgotten");
      if (writable) SaveManifestLocked(e);
      write_index = true;
    }
    entries_[e.id] = std::move(e);
  }
  if (index_usable) {
    for (auto it = index["entries"].begin(); it != index["entries"].end(); ++it) {
      // Rows without a loaded entry, including those of folders dropped or skipped above,
      // disappear with the next index write, because SaveIndexLocked writes only entries_.
      if (entries_.count(it.key()) != 0) continue;
      Log("index names entry " + it.key() + " but its folder is gone: forgotten");
      write_index = true;
    }
  }
  // Runs after missing copies have been struck out, so it works on the entries as they will be
  // used.
  for (const auto& [id, e] : entries_) IndexFingerprintsLocked(e, true);
  if (write_index && writable) SaveIndexLocked();
  return true;
}
