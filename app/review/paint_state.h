// The paint tools' state that every new stroke copies; the paint bar shows
// and changes it. The active tool is the main loop's (ActivePaintTool).
// UI thread only.
#pragma once

extern float g_paint_color[4];
extern bool g_paint_color_user_set;
extern float g_paint_size;
extern float g_paint_opacity;
extern float g_paint_feather;
extern int g_shape_type;  // 0 square, 1 circle
extern int g_paint_font_idx;
extern bool g_paint_is_bold;
extern bool g_paint_is_italic;
extern int g_paint_alignment;
extern int g_paint_hold;
