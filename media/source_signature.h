// A cheap identity of a file's version for the caches: decoded frames carry it,
// so a file rewritten on disk is not mistaken for the one that was cached.
#pragma once

#include <cstdint>
#include <string>

// 64-bit signature of the file's size and last-write time; 0 when either is
// unknown, never 0 otherwise. Memoised for 10 seconds per path text.
uint64_t SourceSignature(const std::string& path);

namespace source_signature_detail {

// The signature of a size and a last-write tick count (FNV-1a over their
// little-endian bytes, 0 turned into 1).
uint64_t SignatureOf(uint64_t size, int64_t write_ticks);

// 64-bit FNV-1a with the player's offset basis; 0 becomes 1. The movie threads
// key seek traces with it.
uint64_t ClipKeyHash(const std::string& text);

}  // namespace source_signature_detail
