#include "media/track_b_keys.h"

#include "app/core/text.h"
#include "media/sequence_store.h"

std::string TrackBSequenceClipKeyOr(const std::string& fallback) {
  const std::string first = g_sequence_store_b.First();
  return first.empty() ? fallback : "seq_b_" + NormalizePath(first);
}
