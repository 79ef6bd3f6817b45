// The classic theme's paint bar, drawn in the "Paint Tools Floating"
// window: the legacy tool row, then on one line the opacity, size and
// feather settings in their plain look, the colour with six swatches, the
// picker, eraser, undo and redo, onion skin (its right-click holds the
// onion and hold settings) and, with the Text tool, the text options.
// UI thread only, inside that window.
#pragma once

#include <imgui.h>

// The bar at `origin` (screen pixels) for the frame under `playhead`; the
// size it took. The text options go under the row when the main window is
// too narrow for them beside it.
ImVec2 DrawClassicPaintBar(ImVec2 origin, int playhead);
