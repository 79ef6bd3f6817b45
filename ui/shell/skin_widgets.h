// The skin's small drawn controls and measures: segmented control, search
// clear button, text placement in a band, captions and section labels, tool
// icon and text buttons, chevron, pill and tag measures, text shortening.
// Immediate mode, UI thread, inside a window being built.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <imgui.h>

struct SkinRect {
  ImVec2 min, max;
};

// Draws a vector icon into [min, max] in a colour.
using SkinIconDrawer = std::function<void(ImDrawList*, ImVec2, ImVec2, ImU32)>;

// The y of a text's top that centres its capitals in the band.
float SkinTextTopIn(ImFont* font, float font_size, float band_top, float band_bottom);

// The caption's text: trailing ':' and blanks dropped, a to z in capitals.
std::string SkinCaptionText(const std::string& text);
float SkinCaptionWidth(const std::string& text, ImFont* font, float scale);
float DrawSkinCaption(ImDrawList* dl, ImVec2 pos, const std::string& text, ImFont* font, float scale);
bool SkinSectionLabel(const std::string& text);

// The segments' rectangles of a segmented control at (x, y) of a size.
std::vector<SkinRect> SkinSegmentRects(ImVec2 pos, ImVec2 size, int count, float scale, const float* weights);
// The index of the segment clicked this frame, or -1.
int SkinSegmented(const char* const* labels, int count, int selected, ImVec2 size, float scale, const float* weights,
                  std::vector<SkinRect>* rects_out);

// The clear button inside a search field's right end; true when it emptied
// the buffer (its first byte only).
bool SkinSearchClear(const char* id, char* buffer, float scale, ImVec2 field_min, ImVec2 field_max);

bool SkinIconButton(const char* id, const SkinIconDrawer& icon, ImVec2 size, bool lit, bool has_menu, float scale,
                    bool enabled);
ImVec2 SkinTextButtonSize(ImVec2 size, float label_w, float label_h, bool has_icon, float icon_size, float scale);
bool SkinTextButton(const char* id, const char* label, ImVec2 size, bool lit, float scale, const SkinIconDrawer& icon,
                    float icon_size, ImFont* font, float font_size, bool enabled);

void DrawSkinChevron(ImDrawList* dl, ImVec2 centre, ImU32 colour, float scale);
// The circular arrow of a reset button, centred on a point.
void DrawSkinResetArrow(ImDrawList* dl, ImVec2 centre, ImU32 colour, float scale);
// The wheel over the last item while it is held, or hovered once the
// pointer has rested on it: the window under it does not scroll, and the
// notches of this frame are returned. An item that a scroll just carried
// under the pointer leaves the wheel to the window, which keeps scrolling.
float SkinItemWheelNotches();
// How long the pointer rests on an item, with no scroll of the window in
// that time, before a wheel turn edits it.
constexpr double kSkinWheelRestSeconds = 0.5;
// The rule above: `hovered_for` is how long the item has been under the
// pointer, `since_scroll` how long since the wheel last scrolled a window.
bool SkinWheelGoesToItem(bool active, bool hovered, double hovered_for, double since_scroll, double rest);
// Whether, in the last frame drawn, a wheel turn would have edited the
// control under the pointer.
bool SkinWheelReadyNow();

float SkinStatusPillWidthFor(float text_w, float font_size, float scale);
float SkinStatusPillWidth(const char* text, ImFont* font, float font_size, float scale);
// "PENDING", "APPROVED", "NOT APPROVED" for kinds 0 to 2.
const char* StatusTagText(int kind);
ImVec2 StatusTagBox(int kind);

// The longest prefix (never cutting a UTF-8 character) that fits with "...".
std::string EllipsizeTextToWidth(const std::string& text, float max_width);
ImU32 MutedSlashColor();
