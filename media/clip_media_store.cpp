/*
 * Keeps in memory what decodes found out about clips and hands it back by path. ClipMediaMetaOf
 * turns a decoded frame into a record, Record files it, and RestoreClipMediaFacts copies it into
 * the outputs its caller asked for. Filing and lookup both go through KeyOf, so "a\b.exr" and
 * "a/b.exr" share one entry, and both hold the store's mutex.
 */
#include "media/clip_media_store.h"

#include <algorithm>

#include "media/decode_workers.h"

ClipMediaMetaStore g_clip_media_store;

std::string ClipMediaMetaStore::KeyOf(const std::string& path) {
  std::string key = path;
  std::replace(key.begin(), key.end(), '\\', '/');
  return key;
}

bool ClipMediaMetaStore::TryRestore(const std::string& path, ClipMediaMeta& out) const {
  const std::string key = KeyOf(path);
  std::lock_guard<std::mutex> lock(mut_);
  const auto it = map_.find(key);
  if (it == map_.end()) return false;
  out = it->second;
  return true;
}

void ClipMediaMetaStore::Record(const std::string& path, const ClipMediaMeta& meta) {
  const std::string key = KeyOf(path);
  std::lock_guard<std::mutex> lock(mut_);
  auto it = map_.find(key);
  // Equal metadata still refreshes the layers and flags, but leaves `version` alone so that its
  // pollers see no change.
  if (it != map_.end() && it->second.metadata == meta.metadata) {
    it->second = meta;
    return;
  }
  // Under the mutex: TryRestore never hands out facts older than the version
  // its caller read first.
  version.fetch_add(1);
  if (it != map_.end()) {
    it->second = meta;
  } else {
    map_.emplace(key, meta);
  }
}

ClipMediaMeta ClipMediaMetaOf(const SequenceFrameDecode& d) {
  ClipMediaMeta m;
  m.layers = d.layer_names;
  m.has_alpha = d.has_alpha;
  m.has_layers = d.layer_names.size() > 1;
  m.is_high_bit_depth = d.high_bit_depth;
  // Later duplicates win, as in the decoder's own table.
  for (const auto& [k, v] : d.metadata) m.metadata[k] = v;
  return m;
}

bool RestoreClipMediaFacts(const std::string& path, std::vector<std::string>* layers, bool* alpha, bool* layered,
                           bool* high_bit_depth) {
  ClipMediaMeta m;
  if (!g_clip_media_store.TryRestore(path, m)) return false;
  // Null outputs are skipped. `m` is a local copy, so moving its layers out leaves the stored
  // entry whole.
  if (layers) *layers = std::move(m.layers);
  if (alpha) *alpha = m.has_alpha;
  if (layered) *layered = m.has_layers;
  if (high_bit_depth) *high_bit_depth = m.is_high_bit_depth;
  return true;
}
