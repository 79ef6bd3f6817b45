// The "Media & Session" panel: the tabs Playlist, Review Notes and Chat. The
// playlist tab draws the playlist body with the status buttons above its
// footer; the other two show their empty states until their parts arrive.
#pragma once

#include <string>

// Installs the status buttons into the playlist body and the status icon into
// the skin's pills. Once, before the first frame.
void InstallMediaSessionPanel();
// The essential level's content, drawn in place of the tabs when it returns
// true; the main loop installs it.
void SetEssentialMediaSessionDrawer(bool (*drawer)());
// Once per frame per window that shows the panel.
void DrawMediaSessionContent();
// The tab open in the last drawn panel: "playlist", "review_notes" or "chat".
const std::string& MediaSessionTabShown();
// The review notes tab body: the installed notes panel, else its empty state.
void DrawReviewNotesTabBody();
void SetReviewNotesTabDrawer(void (*drawer)());
// Seam: the chat tab body (none in this build: its empty state).
void DrawChatTabBody();
