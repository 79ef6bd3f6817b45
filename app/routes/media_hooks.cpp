#include "app/routes/media_hooks.h"

#include "app/globals.h"
#include "app/shell/mouse_button_queue.h"
#include "media/sequence_detect.h"
#include "playlist/add_media.h"
#include "playlist/playlist_manager.h"
#include "ui/shell/notifications.h"

bool ArmedSniffFindsMovie(const std::string& path) {
  MediaProbe probe;
  // A still picture under a movie extension is taken over too, but the
  // listing only cares about a movie: its frames are the file alone.
  return SniffArmed(path, probe) && probe.is_video;
}

bool SwitchMayWaitForItsProbe() {
  return !InterfaceInputQueued() && !(g_is_playing_ptr && *g_is_playing_ptr);
}

void InstallPlaylistMediaHooks() {
  SetSwitchProbeWaitAllowed(&SwitchMayWaitForItsProbe);
  g_content_notice_sink = [](const std::string& text) { ShowMediaNotice(text); };
  SequenceLogic::SetSniffArmedHook(&ArmedSniffFindsMovie);
}
