/*
 * Reduces paths to keys, small ids and row numbers so that other code can tell whether two
 * references mean the same media. A movie's key is its normalized path, while a numbered still has
 * its frame number replaced, so the frames of a sequence share one key. The row lookups differ in
 * strictness: one compares strings exactly, one normalizes both sides, and one falls back to the
 * bare file name. They return the first match, or -1.
 */
#include "playlist/media_identity.h"

#include "app/core/text.h"
#include "media/decode_workers.h"
#include "media/frame_numbers.h"
#include "playlist/playlist_manager.h"
#include "review/review_notes.h"


namespace {

// Changes only A to Z, so the bytes of UTF-8 characters pass through and the locale plays no part.
std::string LowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string AfterLastSeparator(const std::string& s) {
  const size_t p = s.find_last_of("/\\");
  return p == std::string::npos ? s : s.substr(p + 1);
}

}  // namespace

std::string NormalizeClipKey(const std::string& path) { return NormalizePath(path); }

// Ids run 0, 1, 2 in order of first sight. The key is used as given, so callers normalize it
// first; two spellings would get two ids.
uint32_t ClipIdRegistry::InternNormalized(const std::string& key) {
  std::lock_guard<std::mutex> lk(lock);
  auto it = ids.find(key);
  if (it != ids.end()) return static_cast<uint32_t>(it->second);
  const uint32_t id = next_id++;
  ids.emplace(key, static_cast<int32_t>(id));
  return id;
}

uint32_t InternClipId(const std::string& key) {
  std::lock_guard<std::mutex> lk(g_clip_ids_mut);
  auto it = g_clip_ids.find(key);
  if (it != g_clip_ids.end()) return static_cast<uint32_t>(it->second);
  // The map's size serves as the next id, which stays unique only as long as no entry is erased
  // from it.
  const int32_t id = static_cast<int32_t>(g_clip_ids.size());
  g_clip_ids.emplace(key, id);
  return static_cast<uint32_t>(id);
}

std::string PlaylistManager::MediaKeyOf(const std::string& path) {
  const bool movie = IsVideoExtension(MediaNotesExtension(path));
  std::string key = NormalizePath(path);
  if (key.empty() || movie) return key;
  const size_t slash = key.find_last_of('/');
  // The number is searched for in the file name alone, so digits in folder names stay part of the
  // key.
  const size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  FrameNumberSpan span;
  if (FindSequenceFrameNumber(std::string_view(key).substr(name_start), &span)) {
    // The span counts from the start of the name. For "/shots/sh010.0101.exr" with the span on
    // 0101, name_start is 7 and the span starts at 6, so the cut is at 13 and the key becomes
    // "/shots/sh010.#.exr".
    const size_t at = name_start + span.start;
    key = key.substr(0, at) + "#" + key.substr(at + span.length);
  }
  return key;
}

// Compares without normalizing, against both strings of each row. A failed read ends the search
// with -1.
int32_t FindPlaylistIndexForPath(const PlaylistManager& playlist, const std::string& path) {
  if (path.empty()) return -1;
  for (size_t i = 0; i < playlist.size(); ++i) {
    std::string p, swf;
    if (!playlist.GetItemPathAndSwf(i, &p, &swf)) break;
    if (p == path) return static_cast<int32_t>(i);
    if (!swf.empty() && swf == path) return static_cast<int32_t>(i);
  }
  return -1;
}

int32_t PlaylistRowOfPath(const std::string& path) {
  if (path.empty()) return -1;
  const std::string want = NormalizePath(path);
  std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
  for (size_t i = 0; i < g_playlist.size(); ++i)
    if (NormalizePath(g_playlist.rows_unlocked()[i].path) == want) return static_cast<int32_t>(i);
  return -1;
}

std::vector<std::string> PlaylistRowPaths() {
  std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
  std::vector<std::string> out;
  for (const auto& r : g_playlist.rows_unlocked()) out.push_back(r.path);
  return out;
}

// An exact path anywhere in the list beats a name match. After that, the given name, or else the
// path's own file name, is compared without regard to ASCII case: "/b/SH010.mov" finds
// "/a/sh010.mov".
int32_t MatchClipIndex(const std::vector<std::string>& paths, const std::string& path, const std::string& name) {
  if (!path.empty()) {
    for (size_t i = 0; i < paths.size(); ++i)
      if (paths[i] == path) return static_cast<int32_t>(i);
  }
  std::string want = name.empty() ? AfterLastSeparator(path) : name;
  if (want.empty()) return -1;
  want = LowerAscii(want);
  for (size_t i = 0; i < paths.size(); ++i)
    if (LowerAscii(AfterLastSeparator(paths[i])) == want) return static_cast<int32_t>(i);
  return -1;
}

std::string PathFolderOf(const std::string& path, bool both) {
  const size_t p = both ? path.find_last_of("/\\") : path.find_last_of('/');
  if (p == std::string::npos) return std::string();
  // Keeps the root: "/a.mov" gives "/", whereas "a.mov" has no separator and gives an empty
  // string.
  if (p == 0) return path.substr(0, 1);
  return path.substr(0, p);
}
