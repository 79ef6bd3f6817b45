// Automation of note images: "note-attach", "note-detach" and the
// "note_attachments" status block.
#pragma once

#include <nlohmann/json.hpp>

class IpcCommandHandlers;
struct StatusBlockBuilders;

nlohmann::json NoteAttachFromIpc(const nlohmann::json& request);
nlohmann::json NoteDetachFromIpc(const nlohmann::json& request);
void RegisterNoteImageCommands(IpcCommandHandlers& handlers, StatusBlockBuilders& blocks);
