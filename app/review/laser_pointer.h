// The local laser pointer on the picture: the glowing dot at the pointer
// and its fading trail. UI thread only.
#pragma once

#include "review/paint_shape.h"

struct ImDrawList;

extern float g_laser_color[4];  // RGBA, 0 to 1
extern float g_laser_size;      // pixels of a 1,080-line picture

// Once per frame inside the viewer window, after the drawings. `here`: the
// laser is the tool and the pointer is over the picture, off its controls.
void LaserPointerStep(ImDrawList* list, const PaintPicture& picture, float picture_height_px, float zoom, bool here,
                      double now);
