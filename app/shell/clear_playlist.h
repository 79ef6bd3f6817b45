// Emptying the playlist: the one way the player starts again from no rows.
// The rows' review work goes into the kept notes; everything that belongs to
// the clips (GPU ring, RAM cache, strips, version filing, track paths and
// lengths, the audio ring, the transport) goes back to its start. UI thread.
#pragma once

#include <functional>

class RAMCache;

// What the clear needs of the main loop; each may be empty.
struct ClearPlaylistHooks {
  RAMCache* cache = nullptr;
  // Deactivates a text field being typed in, so its text lands nowhere.
  std::function<void()> let_go_of_typed_note;
  // Deletes the textures of the pictures on screen of both tracks.
  std::function<void()> delete_track_pictures;
  // The loop's own track record: no media on either track, the transport
  // stopped at frame 0, the last uploaded frames forgotten.
  std::function<void()> reset_loop_tracks;
};

// Deactivates the text field being typed in and drops the copy of a
// just-deactivated field's text, so no typed text is applied afterwards.
void LetGoOfTypedText();

void InstallClearPlaylistHooks(ClearPlaylistHooks hooks);
void ClearPlaylist();
