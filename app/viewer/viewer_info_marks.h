// What the viewport writes over and around the picture about the frame and
// the viewer: the info bar under (or above) the image and the watermark.
#pragma once

#include <cstdint>
#include <functional>

#include <nlohmann/json.hpp>

struct LoopState;
struct SessionUiRect;

// Start-up: reads the kept settings, installs the source of the viewer facts
// and the status members ("watermark", "viewport"."info_bar").
void InstallViewerInfoMarks(const LoopState* st);

// Every frame inside the "Viewport" window, after the picture and the
// headline: the info bar, then the watermark. Texture sizes are 0 without a
// picture.
// `read_scale` is the picture's read scale (1 = full size).
void DrawViewerInfoMarks(const LoopState& st, std::int32_t frame_index, int tex_width, int tex_height,
                         float read_scale);

// View menu: flips the info bar and keeps the choice.
void ToggleInfoBar();
// Viewport context menu: the "Watermark" submenu's items, drawn through
// `item` (label, ticked) -> chosen; a change is kept at once.
bool DrawWatermarkMenu(bool classic_theme, const std::function<bool(const char*, bool)>& item);

// Status members (UI thread).
nlohmann::json InfoBarStatusJson();
nlohmann::json WatermarkStatusJson();
// [x0, y0, x1, y1] as recorded, or null when not drawn.
nlohmann::json WatermarkRectJson(const SessionUiRect& rect);
