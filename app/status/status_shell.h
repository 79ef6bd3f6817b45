// The status blocks of the window's frame and the panels that report
// through it: the main menu, the viewport's menu and window modes, the top
// bar, the view control, the file dialogs, the playlist windows and the
// viewer's info bar and watermark.
#pragma once

struct GLFWwindow;
struct StatusBlockBuilders;

// "native_dialog", "main_menu", "top_bar", "view_control" (with
// "theme_button_rect") and the window modes of "viewport".
void RegisterMenusStatus(StatusBlockBuilders& blocks, GLFWwindow* window);
// "playlist_row_menu" and "playlist_ui".
void RegisterPlaylistWindowsStatus(StatusBlockBuilders& blocks);
// "watermark" and the info bar of "viewport".
void RegisterViewerInfoMarksStatus(StatusBlockBuilders& blocks);
