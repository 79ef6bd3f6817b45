// The UI thread's side of note images: queuing attaches for a row, applying
// the worker's results once per frame, and the "note_attachments" status.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "review/note_image_worker.h"

// The last attach outcome: {"row", "code", "reason", "sha256"}; null before any.
extern nlohmann::json g_note_attach_last;

// Installs the worker's wake of the UI thread (start-up).
void InstallNoteImages();
// Queues the file for the note of `row`, remembering the row's media.
void QueueNoteAttachFile(int32_t row, const std::string& path);
// Adds a stored image to its row's note, or records why not. UI thread.
void ApplyNoteAttach(const NoteImageResult& result);
// Applies what the worker finished; once per frame, UI thread.
void NoteAttachmentsPump();
// Removes the image at `index` from a row's note: the images left, or -1
// when the row or the image is not there.
int32_t DetachNoteImage(int32_t row, int64_t index);
// The refusal sentence shown with a row's note while it holds the same media.
std::string NoteAttachmentRefusalFor(int32_t row);
nlohmann::json NoteAttachmentsStatusJson();
