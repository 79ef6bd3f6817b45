// The restore marker an update restart leaves in the profile's "updates"
// folder: read once at launch (and deleted), it tells the start that the
// last session is to be restored without asking.
#pragma once

#include <string>

namespace UpdateInstall {

struct RestoreMarker {
  bool restore = false;
  bool review_unsaved = false;
  std::string playlist_path;
  bool seen_restoring = false;
};

// The first line, less a trailing CR, must be exactly
// "restore_session=1 review_unsaved=0" or "...=1"; anything else is no marker.
RestoreMarker ParseRestoreMarker(const std::string& text);

}  // namespace UpdateInstall

extern UpdateInstall::RestoreMarker g_update_restore;
// 1 when a marker asked for a restore, 2 once the restore was handled.
extern int g_update_restore_step;

// Reads "restore_session.txt" of `updates_dir` (its first 8,192 bytes) when
// it is there, keeps what it says and deletes it. A malformed marker is
// ignored and deleted.
void ReadRestoreMarkerAtLaunch(const std::string& updates_dir);

// Whether the marker read at this launch asked for a restore; logs it when so.
bool ReopenedByUpdate();

// Once a pass while a marker's restore is being handled: notes that the
// session restore ran, and once it ended gives the session its playlist file
// and unsaved review back as the marker kept them.
void UpdateRestoreFrameStep(bool session_restoring);
