// The frames of a row that carry drawings and the stepping between them (the
// range record itself, its band, label and key are `NoteRange`).
#pragma once

#include <cstdint>
#include <vector>

#include "review/review_notes.h"

// Appends, in the map's order, every frame with a stroke inside 0..frames-1.
void AppendAnnotatedFrames(const FrameAnnotationMap& annotations, int64_t frames, std::vector<int64_t>& out);
// Every frame with a stroke, sorted.
std::vector<int64_t> MediaNoteFrames(const FrameAnnotationMap& annotations);
// The in and out points and the listed frames inside the media, sorted once each.
std::vector<int64_t> BuildNoteTargetFrames(int64_t in_point, int64_t out_point, int64_t frames,
                                           const std::vector<int64_t>& list);
// The frame a next (previous) note-frame step goes to.
int64_t NavigateNoteFrame(int64_t current, bool forward, const std::vector<int64_t>& sorted);
