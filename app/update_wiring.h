// Connects the update bar, the release notes and the send-log window to
// the player: the Help menu's log items, the controllers' services, the
// status blocks, the "send-log" command and the per-frame steps.
#pragma once

class IpcCommandHandlers;
struct StatusBlockBuilders;

void WireUpdateAndSupport(IpcCommandHandlers& handlers, StatusBlockBuilders& blocks);
// Once a frame, where the popups and notices are drawn.
void DrawUpdateAndSupportNotices(float area_x, float area_y, float area_w, float area_h);
