// The "contact-sheet" automation command and the "contact_sheet_ui" block.
#pragma once

class IpcCommandHandlers;
struct StatusBlockBuilders;
struct LoopState;

void RegisterContactSheetCommands(IpcCommandHandlers& handlers, StatusBlockBuilders& blocks, const LoopState* st);
