// The toast about kept notes of removed media ("sh010 removed · 1 note
// kept", with Undo) as a model and a view, and where it sits. UI thread.
#pragma once

#include <cstdint>
#include <string>

struct MediaNotesToastModel {
  float scale = 1.0f;  // 0 or less reads as 1
  bool skinned = false;
  float area[4] = {0, 0, 0, 0};  // left, top, right, bottom, screen pixels
  uint32_t viewport = 0;         // 0: the main viewport (the only one in this build)
  std::string text;
  bool withUndo = false;
  float alpha = 1.0f;
};

struct MediaNotesToastOut {
  bool drawn = false;
  bool undoClicked = false;
  float rect[4] = {0, 0, 0, 0};
  float undoRect[4] = {0, 0, 0, 0};
};

// The last draw, for the "media_notes" status; zero once the toast ended.
extern MediaNotesToastOut g_media_notes_toast_out;

// Pure: the toast's rectangle of `width` × `height` in the area: centred,
// round(16 × scale) above the area's bottom, kept inside it (its top wins).
void MediaNotesToastPlace(const MediaNotesToastModel& model, float width, float height, float out[4]);

MediaNotesToastOut DrawMediaNotesToast(const MediaNotesToastModel& model);
