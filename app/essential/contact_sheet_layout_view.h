// The contact sheet's layout-view flag: the contact sheet shown in the
// viewer in place of the picture, kept in step with the viewer layout.
#pragma once

// On while the contact sheet is the viewer's layout.
extern bool g_cs_layout_view;
// Multi-play: every card follows the playhead.
extern bool g_cs_multi_play_sync;

// Stores `on` when it differs from the flag: on makes the contact sheet the
// viewer layout (with multi-play on), off gives the picture back when the
// contact sheet was on screen; each change is announced and logged.
void SetContactSheetLayoutView(bool on);
