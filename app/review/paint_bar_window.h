// The "Paint Tools Floating" window: the skinned paint bar over the picture,
// placed near its bottom (or where the user dragged it by the grip), kept
// clear of the view control and stacked right above the picture's windows.
// In the classic theme it holds the plain bar instead, placed near the
// picture's bottom the first time and then where the user dragged it.
#pragma once

struct PaintBarWindowIn {
  float areaX = 0.0f, areaY = 0.0f, areaW = 0.0f, areaH = 0.0f;  // the viewer's content
  int playhead = 0;
  bool presentation = false;
};

// Once per frame, right after the viewer window ends.
void DrawPaintToolsWindow(const PaintBarWindowIn& in);
