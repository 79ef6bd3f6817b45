// The controller of note image tiles: the process-wide table of tile
// pictures, the tiles of a note built from it (asking the worker once per
// image), and what a drawn row of tiles asked for (open the viewer, remove).
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "review/note_image_worker.h"
#include "review/review_notes.h"
#include "ui/shell/note_image_row.h"

struct NoteThumbEntry {
  int32_t state = 0;  // 0 loading, 1 ready, 2 missing, 3 unreadable
  uint32_t texture = 0;
  uint64_t generation = 0;
};
// Keyed by SHA-256 text; UI thread only.
extern std::unordered_map<std::string, NoteThumbEntry> g_note_thumbs;

NoteAttachmentTile NoteAttachmentTileFor(const NoteAttachment& image);
std::vector<NoteAttachmentTile> NoteAttachmentTilesFor(const std::vector<NoteAttachment>& images);
void ApplyNoteAttachmentRowOut(int32_t row, const NoteAttachmentRowOut& out);
void OpenGuestNoteImage(int32_t row, int32_t guest_note, int32_t image);

// "not_drawn", "loading", "ready", "missing" or "unreadable" for an image.
std::string NoteTileStateWord(const std::string& sha256);
// Tile picture and viewer textures alive now.
int32_t NoteImageTextureCount();
// Installs a tile (3) or viewer (4) result; the pump calls it.
void ApplyNoteImagePicture(const NoteImageResult& result);
