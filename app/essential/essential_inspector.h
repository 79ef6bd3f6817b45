// The essential level's "Inspector & Tools" content: the controller that
// fills the inspector's model from the shot on screen and applies what the
// reviewer did.
#pragma once

struct PlayerContext;

// The colour correction section is unfolded.
extern bool g_essential_color_open;

void DrawEssentialInspectorFor(PlayerContext& ctx);

// Call points of subsystems still to come, asked by the inspector's session
// card: the online review's sign-in and start, and the live session's create
// (0) and join (1) dialogs. They do nothing yet.
void OpenOnlineReview();
void OpenSessionDialog(int which);
