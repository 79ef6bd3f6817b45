// Connects the per-row CDL operations to the player: the rows of the
// playlist, the thumbnails, the autosave, the automation events and the
// user's notices.
#pragma once

// Installs g_cdl_rows over g_playlist and the colour workers' wake-up.
void InstallCdlRowAccess();
