// What a .kvfx file may make the player allocate: no more than the bytes it
// really holds can stand for.
#pragma once

#include <cstdint>
#include <string>

#include "kevo/kevo_reader.h"

// Whether layer `d` of an open file may be decoded at `level` into buffers of
// the size its header claims. Refused, with a sentence in `error`, when the
// chunk table lacks tiles of the level (a claim without the records to back
// it), or when the claim is out of proportion to the file's size and the few
// distinct tiles the file holds do not decode (checked one tile at a time, so
// nothing picture-sized is allocated for a file that cannot fill it). A
// legitimately tiny file (a constant picture, its tiles stored once) passes.
bool KvfxClaimIsBacked(kevo::KevoReader& r, const kevo::KevoAovDescriptor& d, uint32_t level, std::string& error);

namespace kvfxdetail {
// Picture bytes a file may claim without further proof, and the claimed bytes
// per file byte past which its tiles are tried first.
inline constexpr uint64_t kFreeClaimBytes = uint64_t(32) << 20;
inline constexpr uint64_t kClaimPerFileByte = 1024;
}  // namespace kvfxdetail
