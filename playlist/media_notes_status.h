// The "media_notes" status block: the notes and drawings of every row and
// of media that left the playlist, the toast with its Undo, the row menu's
// delete entry and the delete dialog. UI thread.
#pragma once

#include <cstdint>

#include <nlohmann/json.hpp>

nlohmann::json MediaNotesStatusJson(int64_t frame_now, double now);
