// app/routes holds the media hooks, the GPU decode routes and the workers'
// wiring. It may use the loop's state, app/keymap, app/core and the libraries
// below app.
//
// What the player lends the playlist and sequence layers at start-up: where
// the add's notices go, and the content check that sequence listing asks.
#pragma once

#include <string>

// True when the path was armed for its one content check and its bytes hold
// a movie under a still-picture extension. The check uses up the arming; its
// finding stays with the add, which takes the movie over when it completes.
bool ArmedSniffFindsMovie(const std::string& path);

// Installs the add's notice sink (shown as the media notice) and the
// sequence listing's content check.
void InstallPlaylistMediaHooks();
