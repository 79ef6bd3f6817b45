// The skin in the running player: the interface scale, fonts and theme made
// at start-up, the theme followed and applied before each interface frame,
// and the skin's automation commands and status blocks.
#pragma once

struct GLFWwindow;
class IpcCommandHandlers;
struct StatusBlockBuilders;

// After the interface context is made and before the renderer starts: fixes
// the interface scale (saved, else guessed from the desktop on a worker),
// loads the fonts at it, sets the wanted and current theme and the style.
void StartSkin(GLFWwindow* window);

// Before the back ends' new frame: follows the desktop while System is
// wanted and applies a requested theme mode.
void SkinFrameBegin(double now);

// The About popup (opened by g_show_about_popup) and the Third-Party
// Notices window; once per frame among the other windows.
void DrawSkinWindows(double now);

// "set-theme", "set-ui-scale" and the theme members of "status".
void WireSkin(IpcCommandHandlers& handlers, StatusBlockBuilders& blocks);
