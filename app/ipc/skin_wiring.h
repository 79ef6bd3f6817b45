// The skin in the running player: the interface scale, fonts and theme made
// at start-up, the theme followed and applied before each interface frame,
// and the skin's automation commands and status blocks.
#pragma once

struct GLFWwindow;
class IpcCommandHandlers;
struct StatusBlockBuilders;

// After the window system starts and before the window is made: fixes the
// interface scale as far as it can without the window (saved, else guessed
// from the desktop with the primary monitor's content scale) and builds the
// fonts at it on a worker while the window is made.
void StartSkinAhead();
// In place of ImGui::CreateContext, once the window exists: waits for that
// worker and makes the context over its atlas when the window's own content
// scale leads to the same interface scale; else over a new atlas, and
// StartSkin loads the fonts in place. Without StartSkinAhead, a plain context.
void CreateSkinContext(GLFWwindow* window);
// A start that ends before the context is made: waits for that worker and
// drops what it made.
void DiscardSkinAhead();

// After the interface context is made and before the renderer starts: fixes
// the interface scale (saved, else guessed from the desktop on a worker),
// loads the fonts at it (unless they were made ahead at that scale), sets
// the wanted and current theme and the style.
void StartSkin(GLFWwindow* window);

// Before the back ends' new frame: follows the desktop while System is
// wanted and applies a requested theme mode.
void SkinFrameBegin(double now);

// The About popup (opened by g_show_about_popup) and the Third-Party
// Notices window; once per frame among the other windows.
void DrawSkinWindows(double now);

// "set-theme", "set-ui-scale" and the theme members of "status".
void WireSkin(IpcCommandHandlers& handlers, StatusBlockBuilders& blocks);
