// Connects the per-row CDL operations to the player: the rows of the
// playlist, the thumbnails, the autosave, the automation events and the
// user's notices.
#pragma once

#include <functional>
#include <string>

// Installs g_cdl_rows over g_playlist and the colour workers' wake-up;
// `send_event` broadcasts an automation event line.
void InstallCdlRowAccess(std::function<void(const std::string&)> send_event);
