// Keeps compressed copies of the sequence on track A in the store of
// compressed copies, once the store is in use: resolves the sequence to its
// entry (found again by content when the folder moved), keeps that entry
// protected while it is shown, and writes the copies still missing on a
// thread of its own ("vp-ccache-writer").
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

class CompressionCache;

struct CompressionCopyWriterState {
  std::string entry;       // entry of the sequence last resolved
  std::string match;       // how it was found: "path", "content", "new" or "none"
  std::uint64_t frames = 0;
  std::uint64_t cached = 0;   // had a copy already when resolved
  std::uint64_t written = 0;  // copies written since
  std::uint64_t failed = 0;
  std::uint64_t pending = 0;  // still to write
  std::string last_error;
  bool busy = false;
};

// Starts the writer for this store (once; later calls do nothing).
void StartCompressionCopyWriter(CompressionCache& store);
// A snapshot taken under the writer's lock.
CompressionCopyWriterState CompressionCopyWriterSnapshot();
// The "compression_cache" block of the status reply.
nlohmann::json CompressionCopyWriterStatusJson();
