// Connects the viewer layout rules to the player: the playlist and level
// facts, the loop's playback settings, the contact sheet's layout view, the
// automation server; registers "view" and the "view" status block.
#pragma once

#include <functional>

class IPCServer;
class IpcCommandHandlers;
struct LoopState;
struct StatusBlockBuilders;

void WireViewerLayout(IpcCommandHandlers& handlers, StatusBlockBuilders& blocks, LoopState& loop, IPCServer& ipc,
                      std::function<bool()> fullscreen);
