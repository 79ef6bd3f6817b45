// app/routes holds the media hooks, the GPU decode routes and the workers'
// wiring. It may use the loop's state, app/keymap, app/core and the libraries
// below app.
//
// What the player lends the playlist and sequence layers at start-up: where
// the add's notices go, the content check that sequence listing asks, and
// when a row switch may wait briefly for its probe.
#pragma once

#include <string>

// True when the path was armed for its one content check and its bytes hold
// a movie under a still-picture extension. The check uses up the arming; its
// finding stays with the add, which takes the movie over when it completes.
bool ArmedSniffFindsMovie(const std::string& path);

// Whether a row switch may hold the turn briefly for its probe: not while the
// interface has input events queued, which the wait would delay, nor while
// playback runs, whose next frame it would delay.
bool SwitchMayWaitForItsProbe();

// Installs the add's notice sink (shown as the media notice), the sequence
// listing's content check and the switch's probe wait.
void InstallPlaylistMediaHooks();
