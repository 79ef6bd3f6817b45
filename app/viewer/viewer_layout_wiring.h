// Connects the viewer layout rules to the player: the playlist and level
// facts, the loop's playback settings, the contact sheet's layout view, the
// automation server; registers "view" and the "view" status block; and the
// two places the user switches from: the View menu and the View control.
#pragma once

#include <functional>

class IPCServer;
class IpcCommandHandlers;
struct LoopState;
struct StatusBlockBuilders;

void WireViewerLayout(IpcCommandHandlers& handlers, StatusBlockBuilders& blocks, LoopState& loop, IPCServer& ipc,
                      std::function<bool()> fullscreen);

// The layout entries inside the open View menu.
void DrawViewerLayoutMenuItems();

// The View control, inside the viewer's window (the corner-notices pass).
void DrawViewerLayoutControl();
