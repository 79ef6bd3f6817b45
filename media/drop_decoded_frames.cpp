/*
 * Empties both tracks' request sets and the cache under one pair of locks, kept until return; a
 * null argument is skipped.
 */
#include "media/drop_decoded_frames.h"

#include <mutex>

#include "media/decode_workers.h"
#include "media/ram_cache.h"

void DropDecodedFrames(RAMCache* cache, std::atomic<int>* last_a, std::atomic<int>* last_b) {
  std::lock_guard<std::mutex> lock_a(g_req_mut);
  std::lock_guard<std::mutex> lock_b(g_req_mut_b);
  g_requested_frames.clear();
  g_requested_frames_b.clear();
  if (cache) cache->clear();
  if (last_a) last_a->store(-1);
  if (last_b) last_b->store(-1);
}
