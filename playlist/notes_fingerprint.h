// One 64-bit value over every note, note image and drawing of the review and
// the notes kept for removed media: what a close compares with the value taken
// when the review was last clean. Never written to a file.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "playlist/playlist_manager.h"

namespace NotesFingerprint {

inline constexpr uint64_t kSeed = 0x14650fb0739d0383ULL;

// The running value after one row.
uint64_t Row(uint64_t h, const PlaylistItem& row);
// The running value after the kept notes of removed media.
uint64_t Kept(uint64_t h, const std::map<std::string, ClipAnnotations>& kept);
// The whole review from its rows and kept notes (by media key).
uint64_t Of(const std::vector<PlaylistItem>& rows, const std::map<std::string, ClipAnnotations>& kept);

}  // namespace NotesFingerprint

// The fingerprint of `g_playlist`; the caller holds `g_playlist.lock`.
void NotesAndDrawingsFingerprint(uint64_t& out);
