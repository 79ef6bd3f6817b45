// The player's side of earlier reviews' notes: the one store, the requests
// sent to the pipeline client and the forgetting, the thumbnail cache and
// its textures, the full-size picture, and the ruler marks of the row on
// screen. UI thread only, but for the loader's own thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "review/earlier_notes.h"
#include "review/earlier_thumbs.h"
#include "ui/shell/earlier_notes_view.h"

// The picture opened at full size over the window.
struct EarlierFullPicture {
  int state = 0;  // 0 none open, 1 loading, 2 ready, 3 failed
  int width = 0, height = 0;
  std::string path, caption;
  std::uint32_t texture = 0;
};

extern earlier_notes::Store g_earlier_notes;
extern earlier_notes::ThumbCache g_earlier_thumbs;
extern EarlierFullPicture g_earlier_full;
// GL textures to delete at the start of the next frame.
extern std::vector<std::uint32_t> g_earlier_thumbs_to_free;
earlier_notes::ThumbLoader& EarlierThumbLoader();

// Where the events go (the automation clients), how the render loop is
// woken by a landed picture, and whether the client connected now is the
// pipeline; the main loop installs them at start.
void InstallEarlierNotesLinks(std::function<void(const std::string&)> send_event, std::function<void()> wake,
                              std::function<bool()> pipeline_live);
void SendEarlierNotesEvent(const nlohmann::json& event);
bool EarlierNotesPipelineLive();

void EarlierNotesOpenIfNeeded(std::int32_t row);
void EarlierNotesApply(std::int32_t row, bool older, bool retry);
void EarlierNotesSendClosed();
void ForgetEarlierNotesSilently(nlohmann::json* event);
void ForgetEarlierNotes();
void EarlierNotesBodyDone(const EarlierNotesViewOutput& out);

earlier_notes::ThumbView EarlierThumbFor(const std::string& path);
void EarlierNotesUploadThumbs();
void EarlierNotesTrimThumbs();

// Resets the full picture, queues its texture and voids full-size work.
void CloseEarlierFullPicture();

// The "earlier-notes" command: the store's reply; a kept page lets the
// failed thumbnails be tried again.
nlohmann::json TakeEarlierNotesAnswer(const nlohmann::json& request);

// Once per frame before the panels: a new automation client forgets all,
// as does a playlist cleared or replaced since the last frame; requests
// time out; the essential inspector's row closes when it was not drawn;
// queued textures are deleted.
void EarlierNotesFrameStart(bool client_changed);
// Seconds until the first request in flight times out; -1 when none waits.
double EarlierNotesNextTimeout();
// The essential inspector drew its earlier-notes section this frame.
void EarlierNotesEssentialDrawn();
// The playlist was emptied or replaced (any thread): forget at the next frame.
void EarlierNotesPlaylistCleared();

// The marks of the row on screen, or null when none are shown.
const std::vector<earlier_notes::RulerMark>* EarlierRulerMarks();
// The version label the marks are made for: the row's tracking version id,
// else the version taken from its file name.
std::string EarlierNotesVersionLabel(std::int32_t row);
