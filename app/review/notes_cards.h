// The cards of the notes panel, one per shown playlist row, built in one pass
// over the rows, and the picture a card's thumbnail shows at a frame.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "playlist/notes_marks.h"
#include "playlist/playlist_item.h"
#include "trackers/tracker_link.h"
#include "ui/panels/notes_view.h"

struct NotesCardsContext {
  bool only_annotated = false;
  int32_t current_row = -1;
  // The row's first frame number (1001 for a movie by default).
  std::function<int32_t(int32_t row, const PlaylistItem&)> first_number;
  // Frames per second of the row, and whether its timecode counts drop-frame.
  std::function<double(const PlaylistItem&)> rate;
  std::function<bool(const PlaylistItem&, double rate)> drop_frame;
  const std::vector<TrackerLink::Badge>* badges = nullptr;  // one per row, may be short
  uint64_t generation = 0;
  NotesKeptValue<std::vector<uint64_t>>* signatures = nullptr;
};

// A note that counts: a character that is not white space, a guest's note
// with text or images, or an image of its own.
bool NotesRowHasNote(const PlaylistItem& row);
int32_t NotesRowDrawnCount(const PlaylistItem& row);
// "48 frames · 2 drawings · first at 00:00:41:17".
std::string NotesCardMetaLine(int32_t frames, int32_t drawn, const std::string& first_timecode);
// "A V003 | B", and the side: 0 A only, 1 B only, -1 both.
std::string NotesPaintTracks(const std::vector<AnnotationStroke>& strokes, int32_t* side);
// Shot name and version joined by " · ".
std::string NotesCardTitle(const PlaylistItem& row);

// Cards of `rows` (caller holds the playlist's lock); `tally` is added to for
// every row, also rows that get no card. The editor, tiles and guest notes
// are left for the caller, which owns what they point at.
std::vector<NotesCardView> NotesCardsForRows(const std::vector<PlaylistItem>& rows, const NotesCardsContext& ctx,
                                             MediaNotesTally* tally);

// The GL texture of row `row` at `frame`: the exact timeline thumbnail, else
// the row's own; asks the thumbnail worker once for a missing one.
uint32_t NotesRowThumbAt(int32_t row, int32_t frame);
