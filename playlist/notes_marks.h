// Whether a row's notes went to the tracker as they stand: the content
// signature a publish stores, the generation of everything the notes panel
// shows (the key of its caches), and the mark and sentence of a card.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "playlist/playlist_item.h"

// A value derived from the playlist with the key it was computed for.
template <typename T>
struct NotesKeptValue {
  T value{};
  uint64_t key = 0;
  bool valid = false;
};

inline constexpr uint64_t kNotesSignatureBasis = 0x14650fb0739d0383ULL;
inline constexpr uint64_t kNotesSignaturePrime = 0x100000001b3ULL;

// The row's note text with its guests' notes after it, as a publish sends it.
std::string NoteTextWithGuests(const PlaylistItem& row);
// The row's own images, then its guests' images not already listed.
std::vector<NoteAttachment> TrackerNoteImagesOf(const PlaylistItem& row);
// Stored in publish records and compared across runs: the exact bytes matter.
uint64_t NotesContentSignature(const PlaylistItem& row);
// 16 lower-case hex digits, most significant first.
std::string NotesContentSignatureText(uint64_t signature);
// Changes with anything the notes panel shows of the rows (never stored).
uint64_t NotesTabGeneration(const std::vector<PlaylistItem>& rows);

// 0 none, 1 to publish, 2 published, 3 not linked; `tip` written for 1 to 3.
// `signature` is the row's current content signature.
int32_t NotesRowMarkOf(const PlaylistItem& row, bool has_content, uint64_t signature, std::string* tip);
// The same for row `index` of `rows`, every row's signature computed once per
// `generation` into `cache`.
int32_t NotesRowMark(int32_t index, const std::vector<PlaylistItem>& rows, bool has_content, uint64_t generation,
                     NotesKeptValue<std::vector<uint64_t>>& cache, std::string* tip);
