// The pointer shapes of the selection's handles. GLFW 3.3 has no diagonal
// or all-directions resize cursor, so those three are drawn here.
#pragma once

struct GLFWwindow;

// Sets the shape the selection asked for this frame (PaintCursor); none
// leaves the interface's own.
void ApplyPaintCursor(GLFWwindow* window, int cursor);
// The 24 x 24 RGBA image of a drawn cursor (1 all, 2 north-west, 4
// north-east), for tests; empty for the others.
const unsigned char* PaintCursorPixels(int cursor);
