// What opening a clip taught the decoders (layers, alpha, depth, metadata),
// kept per clip for the rest of the run so that a clip seen before gets its
// layer menu and flags back at once, and code that is not the decoder can
// ask about a clip that is not on screen. Memory only.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

struct ClipMediaMeta {
  std::vector<std::string> layers;  // in the file's order
  bool has_alpha = false;
  bool has_layers = false;
  bool is_high_bit_depth = false;
  std::map<std::string, std::string> metadata;
};

class ClipMediaMetaStore {
 public:
  // Overwrites every field of `out` on a hit; leaves it untouched otherwise.
  bool TryRestore(const std::string& path, ClipMediaMeta& out) const;
  // Replaces what the path held; `version` moves only when the key is new
  // or its metadata changed.
  void Record(const std::string& path, const ClipMediaMeta& meta);

  // Polled without the mutex by readers that derive answers from metadata.
  std::atomic<std::uint64_t> version{0};

  // Backslashes to forward slashes; case and relative parts are kept.
  static std::string KeyOf(const std::string& path);

 private:
  mutable std::mutex mut_;
  std::unordered_map<std::string, ClipMediaMeta> map_;
};

extern ClipMediaMetaStore g_clip_media_store;

// The row switch's restore: the layers and flags of a clip seen before.
bool RestoreClipMediaFacts(const std::string& path, std::vector<std::string>* layers, bool* alpha, bool* layered,
                           bool* high_bit_depth);

struct SequenceFrameDecode;
// The facts a still or sequence frame's decode gives.
ClipMediaMeta ClipMediaMetaOf(const SequenceFrameDecode& decoded);
