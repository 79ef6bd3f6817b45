// The notes as a landscape A4 PDF made in memory with libharu: a page per
// shot with its status badge, who decided it, the notes wrapped over as many
// pages as they need, and the shot's pictures in a grid.
#pragma once

#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

#include "export/notes_file_shot.h"
#include "export/notes_pdf_text.h"

// The PDF bytes; empty when the document could not be made, with libharu's
// first error in `failure` when one was reported.
std::string NotesPdfFromExportJson(const nlohmann::json& record, const NotesFileReader& reader,
                                   const NotesHtmlOptions& options, NotesPdfError* failure = nullptr);

// "The PDF could not be made (libharu error 0x…, detail …)".
std::string NotesPdfFailureText(const NotesPdfError& failure);

// The grid for the pictures still to place in the free height: the largest
// 16:9 cells that hold them all, else fixed cells of 90 points holding as
// many as fit (the rest go on).
struct NotesPdfGrid {
  int columns = 1;
  int rows = 1;
  float cell_width = 0.0f;
  float cell_height = 0.0f;
  size_t count = 0;  // pictures placed by this grid
  bool fallback = false;
};
NotesPdfGrid NotesPdfGridFor(size_t remaining, float usable_width, float free_height);
