/*
 * Writes the waveform and float strip pixels of playlist rows to files numbered by row, and reads
 * them back, making strip textures again when the hooks are installed. A save encodes a row only
 * when its signature differs from the one remembered for that file or the file is gone, then
 * deletes files numbered past the last row. A load decodes each file, checks that its media path
 * still belongs to the row and remembers its signature, so that an unchanged row can be skipped at
 * the next save. Both hold the store's lock throughout; the remembered signatures and the hooks
 * have mutexes of their own.
 */
#include "playlist/thumbnail_cache.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <unordered_map>

#include "app/core/atomic_file.h"
#include "app/core/log.h"
#include "app/core/text.h"
#include "playlist/playlist_manager.h"
#include "playlist/strip_textures.h"

namespace fs = std::filesystem;

namespace {

// Maps a cache file's path to the signature of the contents last written to it or read from it. It
// lives in memory, so a file neither loaded nor saved in this run has no entry and gets written.
struct Memo {
  std::mutex mutex;
  std::unordered_map<std::string, uint64_t> signatures;
};
// Allocated on first use and never deleted, so it still exists while other static objects are
// destroyed at exit.
Memo& TheMemo() {
  static Memo* m = new Memo();
  return *m;
}

std::mutex g_tex_hooks_mut;
ThumbPixelsToDisplay g_convert;
ThumbTextureUpload g_upload;

// Low byte first whatever the host's order: 0x01020304 is stored as 04 03 02 01, which Reader::U32
// puts together again.
void PutU32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void PutI32(std::string& s, int32_t v) { PutU32(s, static_cast<uint32_t>(v)); }
void PutFloats(std::string& s, const std::vector<float>& f) {
  for (float x : f) {
    uint32_t u;
    std::memcpy(&u, &x, 4);
    PutU32(s, u);
  }
}

struct Fnv {
  uint64_t h = 0x6A09E667F3BCC908ull;
  void Bytes(const void* p, size_t n) {
    const unsigned char* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) {
      h ^= b[i];
      h *= 0x100000001B3ull;
    }
  }
  void U64(uint64_t v) { Bytes(&v, 8); }
  void I32(int32_t v) { Bytes(&v, 4); }
  // The length and nine evenly spread samples, first and last included, stand for the whole array,
  // so the cost does not grow with its size. For 17 samples the indexes are 0, 2, 4 and so on to
  // 16; below nine samples some repeat. The empty case must leave early, as n - 1 would wrap.
  void Samples(const std::vector<float>& f) {
    U64(f.size());
    if (f.empty()) return;
    const uint64_t n = f.size();
    for (uint64_t k = 0; k <= 8; ++k) Bytes(&f[static_cast<size_t>(k * (n - 1) / 8)], 4);
  }
};

bool HasStripTexture(const PlaylistItem& row) {
  for (const auto& [layer, frames] : row.timeline_thumbnails)
    for (const auto& [frame, name] : frames)
      if (name != 0) return true;
  return false;
}

// Pixels count only when a positive size is recorded for the same layer and frame. On false the
// outputs may hold a partial result, so callers write zeros instead of w and h.
bool FramePixelsOf(const PlaylistItem& row, int32_t layer, int32_t frame, const std::vector<float>& pixels,
                   int32_t* w, int32_t* h) {
  auto l = row.raw_thumbnail_sizes.find(layer);
  if (l == row.raw_thumbnail_sizes.end()) return false;
  auto f = l->second.find(frame);
  if (f == l->second.end()) return false;
  *w = f->second.first;
  *h = f->second.second;
  return *w > 0 && *h > 0 && !pixels.empty();
}

// Counts down the bytes the file may still supply. The first failure clears ok for good, and later
// reads then fail without touching the stream.
struct Reader {
  std::istream& source;
  int64_t remaining;
  bool ok = true;
  bool Bytes(void* dst, uint64_t count) {
    if (!ok || count > static_cast<uint64_t>(remaining)) return ok = false;
    source.read(static_cast<char*>(dst), static_cast<std::streamsize>(count));
    if (static_cast<uint64_t>(source.gcount()) != count) return ok = false;
    remaining -= static_cast<int64_t>(count);
    return true;
  }
  // Reads and discards in blocks, so 10000 bytes go as 4096, 4096 and 1808. It returns nothing; a
  // failure shows in ok.
  void Skip(uint64_t count) {
    if (!ok || count == 0) return;
    if (count > static_cast<uint64_t>(remaining)) {
      ok = false;
      return;
    }
    char buf[4096];
    while (count > 0) {
      const uint64_t n = std::min<uint64_t>(count, sizeof buf);
      if (!Bytes(buf, n)) return;
      count -= n;
    }
  }
  bool U32(uint32_t* v) {
    unsigned char b[4];
    if (!Bytes(b, 4)) return false;
    *v = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
         (static_cast<uint32_t>(b[3]) << 24);
    return true;
  }
  bool I32(int32_t* v) {
    uint32_t u;
    if (!U32(&u)) return false;
    *v = static_cast<int32_t>(u);
    return true;
  }
};

// Accepts "item_", one to twelve digits and ".bin"; "item_12.bin" gives 12. Twelve digits cannot
// overflow 64 bits, and other files in the folder are left out of the cleanup.
bool IsItemFileName(const std::string& name, uint64_t* number) {
  if (name.size() < 10 || name.compare(0, 5, "item_") != 0 || name.compare(name.size() - 4, 4, ".bin") != 0)
    return false;
  const std::string digits = name.substr(5, name.size() - 9);
  if (digits.empty() || digits.size() > 12) return false;
  uint64_t v = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  *number = v;
  return true;
}

}  // namespace

namespace ThumbCacheFile {

std::string Encode(const PlaylistItem& row) {
  std::string s = "VPLC";
  PutU32(s, 4);
  PutU32(s, static_cast<uint32_t>(row.path.size()));
  s += row.path;
  PutU32(s, static_cast<uint32_t>(row.waveform.size()));
  PutFloats(s, row.waveform);
  PutU32(s, static_cast<uint32_t>(row.raw_thumbnails.size()));
  for (const auto& [layer, frames] : row.raw_thumbnails) {
    PutI32(s, layer);
    PutU32(s, static_cast<uint32_t>(frames.size()));
    for (const auto& [frame, pixels] : frames) {
      PutI32(s, frame);
      int32_t w = 0, h = 0;
      if (FramePixelsOf(row, layer, frame, pixels, &w, &h)) {
        PutI32(s, w);
        PutI32(s, h);
        PutU32(s, static_cast<uint32_t>(pixels.size() * 4));
        PutFloats(s, pixels);
      } else {
        PutI32(s, 0);
        PutI32(s, 0);
        PutU32(s, 0);
      }
    }
  }
  return s;
}

// Must feed the hash the same values in the same order as SignatureOfRow. A load remembers this
// result and a save compares it with that one, so a change to one alone makes loaded rows look
// changed.
uint64_t SignatureOf(const Contents& c) {
  Fnv f;
  f.U64(c.media_path.size());
  f.Bytes(c.media_path.data(), c.media_path.size());
  f.Samples(c.waveform);
  f.U64(c.layers.size());
  for (const Layer& l : c.layers) {
    f.I32(l.layer);
    f.U64(l.thumbs.size());
    for (const Thumb& t : l.thumbs) {
      f.I32(t.frame);
      if (t.width > 0 && t.height > 0 && !t.pixels.empty()) {
        f.I32(t.width);
        f.I32(t.height);
        f.Samples(t.pixels);
      } else {
        f.I32(0);
        f.I32(0);
        f.U64(0);
      }
    }
  }
  return f.h;
}

// Frames without usable pixels hash as three zeros, matching the empty entry that Encode writes
// for them.
uint64_t SignatureOfRow(const PlaylistItem& row) {
  Fnv f;
  f.U64(row.path.size());
  f.Bytes(row.path.data(), row.path.size());
  f.Samples(row.waveform);
  f.U64(row.raw_thumbnails.size());
  for (const auto& [layer, frames] : row.raw_thumbnails) {
    f.I32(layer);
    f.U64(frames.size());
    for (const auto& [frame, pixels] : frames) {
      f.I32(frame);
      int32_t w = 0, h = 0;
      if (FramePixelsOf(row, layer, frame, pixels, &w, &h)) {
        f.I32(w);
        f.I32(h);
        f.Samples(pixels);
      } else {
        f.I32(0);
        f.I32(0);
        f.U64(0);
      }
    }
  }
  return f.h;
}

// On false, c may be partly filled and should be dropped. Bytes left over after the last layer do
// not cause a failure.
bool DecodeFrom(std::istream& source, int64_t size, Contents& c) {
  c = Contents();
  if (size <= 3) return false;
  Reader r{source, size};
  char magic[4];
  if (!r.Bytes(magic, 4) || std::memcmp(magic, "VPLC", 4) != 0) return false;
  uint32_t version = 0, k = 0, w = 0, l = 0;
  if (!r.U32(&version) || version != 4) return false;
  if (!r.U32(&k) || k < 1 || k > 32768 || k > static_cast<uint64_t>(r.remaining)) return false;
  c.media_path.resize(k);
  if (!r.Bytes(c.media_path.data(), k)) return false;
  // The 64-bit product matters: a count of 0x40000001 times 4 would wrap to 4 in 32 bits and pass.
  if (!r.U32(&w) || 4ull * w > static_cast<uint64_t>(r.remaining)) return false;
  c.waveform.resize(w);
  if (w && !r.Bytes(c.waveform.data(), 4ull * w)) return false;
  // A layer takes at least 8 bytes, its number and its thumbnail count, which bounds the resize by
  // the file's length.
  if (!r.U32(&l) || 8ull * l > static_cast<uint64_t>(r.remaining)) return false;
  c.layers.resize(l);
  for (Layer& layer : c.layers) {
    uint32_t t = 0;
    if (!r.I32(&layer.layer) || !r.U32(&t)) return false;
    // The fixed part of a thumbnail is four 32-bit values: frame, width, height and byte count.
    if (16ull * t > static_cast<uint64_t>(r.remaining)) return false;
    layer.thumbs.resize(t);
    for (Thumb& th : layer.thumbs) {
      uint32_t b = 0;
      if (!r.I32(&th.frame) || !r.I32(&th.width) || !r.I32(&th.height) || !r.U32(&b)) return false;
      if (b > static_cast<uint64_t>(r.remaining)) return false;
      // A byte count that is no multiple of 4 is still read, so the next entry starts in the right
      // place. For 10 bytes three floats are made, the last padded with zeros, and the load then
      // drops the picture.
      th.whole_words = b % 4 == 0;
      if (th.width > 0 && th.height > 0 && b > 0) {
        th.pixels.assign((static_cast<uint64_t>(b) + 3) / 4, 0.0f);
        if (!r.Bytes(th.pixels.data(), b)) return false;
      } else {
        r.Skip(b);
      }
    }
  }
  // A failed Skip does not return from the loop, so its result is picked up here.
  return r.ok;
}

}  // namespace ThumbCacheFile

void SetThumbCacheTextureHooks(ThumbPixelsToDisplay convert, ThumbTextureUpload upload) {
  std::lock_guard<std::mutex> lk(g_tex_hooks_mut);
  g_convert = std::move(convert);
  g_upload = std::move(upload);
}

// Only the last extension goes: "shows/reel.v2.json" gives "shows/reel.v2_cache". A leading dot is
// not taken for an extension.
std::string ThumbCacheFolderOf(const std::string& playlist_path) {
  const fs::path p(playlist_path);
  std::string name = p.filename().string();
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return (p.parent_path() / (name + "_cache")).string();
}

// A failed write forgets the file, so the next save tries it again instead of trusting an old
// signature.
void NoteCacheFile(const std::string& file, uint64_t signature, bool ok) {
  Memo& m = TheMemo();
  std::lock_guard<std::mutex> lk(m.mutex);
  if (ok) m.signatures[file] = signature;
  else m.signatures.erase(file);
}

void SavePlaylistCacheLocal(const PlaylistManager& store, const std::string& playlist_path) {
  std::lock_guard<std::recursive_mutex> lk(store.lock);
  const auto t0 = std::chrono::steady_clock::now();
  const std::string folder = ThumbCacheFolderOf(playlist_path);
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec || !fs::is_directory(folder, ec)) return;
  const auto& rows = store.rows_unlocked();
  size_t written = 0, unchanged = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    const std::string file = folder + "/item_" + std::to_string(i) + ".bin";
    const PlaylistItem& row = rows[i];
    // Such a row has nothing to keep, so a file left by an earlier row at this index is removed
    // and forgotten.
    if (row.waveform.empty() && !HasStripTexture(row)) {
      fs::remove(file, ec);
      NoteCacheFile(file, 0, false);
      continue;
    }
    const uint64_t sig = ThumbCacheFile::SignatureOfRow(row);
    {
      // The inner block releases this mutex before NoteCacheFile takes it again; it is not
      // recursive. The existence check makes a file deleted from outside come back even when the
      // row is unchanged.
      Memo& m = TheMemo();
      std::lock_guard<std::mutex> ml(m.mutex);
      auto it = m.signatures.find(file);
      if (it != m.signatures.end() && it->second == sig && fs::exists(fs::symlink_status(file, ec))) {
        ++unchanged;
        continue;
      }
    }
    const bool ok = WriteFileAtomic(file, ThumbCacheFile::Encode(row), nullptr);
    NoteCacheFile(file, sig, ok);
    if (ok) ++written;
  }
  if (written > 0) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
    LogMsg("[ThumbCache] " + std::to_string(written) + " row file(s) written, " + std::to_string(unchanged) +
           " unchanged, in " + std::to_string(ms.count()) + " ms");
  }
  // With three rows, item_3.bin and above are removed. Removal uses its own error code, so one
  // failure does not end the walk.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    uint64_t number = 0;
    if (IsItemFileName(it->path().filename().string(), &number) && number >= rows.size()) {
      std::error_code rm;
      fs::remove(it->path(), rm);
    }
  }
}

void LoadPlaylistCacheLocal(PlaylistManager& store, const std::string& playlist_path) {
  std::lock_guard<std::recursive_mutex> lk(store.lock);
  const std::string folder = ThumbCacheFolderOf(playlist_path);
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return;
  ThumbPixelsToDisplay convert;
  ThumbTextureUpload upload;
  {
    // The hooks are copied so that they run without this mutex held.
    std::lock_guard<std::mutex> hl(g_tex_hooks_mut);
    convert = g_convert;
    upload = g_upload;
  }
  for (size_t i = 0; i < store.size(); ++i) {
    const std::string file = folder + "/item_" + std::to_string(i) + ".bin";
    std::ifstream in(file, std::ios::binary);
    if (!in) continue;
    const auto size = fs::file_size(file, ec);
    if (ec || size == 0) continue;
    ThumbCacheFile::Contents c;
    if (!ThumbCacheFile::DecodeFrom(in, static_cast<int64_t>(size), c)) continue;
    PlaylistItem& row = store[i];
    // Files are tied to a row by index, so after a reorder item_2.bin may describe another clip;
    // the path decides.
    if (NormalizePath(row.path) != NormalizePath(c.media_path)) continue;
    // The signature has to be taken before the waveform and pixels are moved out of c.
    NoteCacheFile(file, ThumbCacheFile::SignatureOf(c), true);
    if (!c.waveform.empty()) {
      row.waveform = std::move(c.waveform);
      row.has_waveform = true;
    }
    for (auto& layer : c.layers) {
      for (auto& t : layer.thumbs) {
        // Four floats per pixel are required: a 160x90 picture must have 57600.
        if (t.pixels.empty() || !t.whole_words || t.width <= 0 || t.height <= 0 ||
            static_cast<uint64_t>(t.pixels.size()) != 4ull * static_cast<uint64_t>(t.width) * static_cast<uint64_t>(t.height))
          continue;
        row.raw_thumbnail_sizes[layer.layer][t.frame] = {t.width, t.height};
        std::vector<float>& kept = row.raw_thumbnails[layer.layer][t.frame];
        kept = std::move(t.pixels);
        if (!convert || !upload) continue;
        std::vector<uint8_t> display;
        // The conversion may change these copies, while the recorded size stays that of the raw
        // pixels. The pixels are passed by value, so the kept ones survive.
        int32_t w = t.width, h = t.height;
        if (!convert(kept, w, h, row, display) || display.empty()) continue;
        const uint32_t name = upload(w, h, display.data());
        if (name == 0) continue;
        uint32_t& slot = row.timeline_thumbnails[layer.layer][t.frame];
        const uint32_t old = slot;
        slot = name;
        AdoptStripTexture(name);
        if (old != 0 && old != name) {
          // The slot already holds the new name, so this search over all rows finds the old one
          // only if it is listed elsewhere too.
          bool held = false;
          for (const auto& r : store.rows_unlocked())
            for (const auto& [l, frames] : r.timeline_thumbnails)
              for (const auto& [f, n] : frames) held = held || n == old;
          if (!held) FreeStripTexture(old, "PlaylistManager cache load");
        }
      }
      // The layer counts as pregenerated once one of its frames has a texture, including one that
      // was there before the load.
      auto& entry = row.timeline_thumbnails[layer.layer];
      bool any = false;
      for (const auto& [f, n] : entry) any = any || n != 0;
      if (any) row.pregenerated_layers[layer.layer] = true;
    }
  }
}

void SavePlaylistCache(const std::string& playlist_path) { SavePlaylistCacheLocal(g_playlist, playlist_path); }

void LoadPlaylistCache(const std::string& playlist_path) {
  // Held across both steps, so rows cannot change between them; the lock is recursive, which lets
  // the load take it again.
  std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
  for (size_t i = 0; i < g_playlist.size(); ++i) ResolveThumbnailColorSpaceForItem(g_playlist[i]);
  LoadPlaylistCacheLocal(g_playlist, playlist_path);
}
