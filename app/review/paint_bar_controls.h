// The skinned paint bar's controls drawn in the slots of its plan: the tool
// box and its list, the eraser, the colour and its palette, the settings,
// the text options, onion skin, showing the drawings, hold, undo, redo,
// clear, the ways of selecting, the presets and close; with the small
// buttons, icons and glyphs that the contact sheet's toolbar shares.
// UI thread only, inside a Dear ImGui window.
#pragma once

#include <imgui.h>

#include <functional>

#include "review/annotation.h"
#include "review/paint_bar_layout.h"

// Looks: 0 disabled, 1 normal, 2 hovered.
enum : int { kPaintBarLookDisabled = 0, kPaintBarLookNormal = 1, kPaintBarLookHovered = 2 };

extern const float kPaintBarPresetColors[6][3];
// The interface frame at which the colour palette was last open.
extern int g_paint_palette_open_frame;

// No live session, or this seat drives it: the eraser, undo, redo and
// clear act, and every tool may be chosen.
bool PaintBarSessionEnabled();
// A tool chosen from a bar control (`kept`: Select chosen as a tool).
void ChoosePaintBarTool(int tool, bool kept = false);
// The eraser's and the colour picker's toggle: back to the tool before it
// while it is active, else it, remembering a drawing tool to come back to.
void TogglePaintBarTool(int tool);
// The text being edited takes a style change: one undo snapshot at its
// first change, the frame offered to the session when the edit ends.
void RestylePaintBarText(const std::function<void(AnnotationStroke&)>& change);
// The brush (colour, size, opacity, softness) when the controls began.
struct PaintBarBrush {
  float v[7];
};
PaintBarBrush PaintBarBrushNow();
// With the Text tool, the text being edited takes the brush's look when it
// changed since `before`.
void RestyleTextFromBrush(const PaintBarBrush& before);
// The edit target's drawings under the playhead (null when the frame has
// none); also counts its undo and redo steps and drawings for the status.
struct PaintBarFrameRef {
  int track = 0, frame = 0;
  FrameAnnotation* drawings = nullptr;
};
PaintBarFrameRef PaintBarFrameNow(int playhead);
// Undo or redo on that frame, offering a changed frame to the session as
// final, as the keys do.
void PaintBarStepHistory(const PaintBarFrameRef& ref, bool undo);
// Font, bold, italic and alignment of new texts and of the text being
// edited: all on one line, or the popover's three lines.
void DrawPaintTextOptionControls(bool one_line);
// The width those controls take on one line.
float PaintTextOptionsRowWidth();

// Records the last submitted item's rectangle under `name` for this frame.
void NotePaintBarItem(const char* name);

// An invisible button recorded under its identifier, on a rounded ground
// (brighter while hovered and enabled; the "on" ground over it). The click,
// whether or not the button is enabled.
bool PaintBarButton(const char* id, bool on, bool enabled, ImVec2 pos, ImVec2 size);
// Hovered, counting while the bar is drawn disabled (tooltips still show).
bool PaintBarItemHovered();
// Line glyphs for the icons, used where the skin has no icon file.
enum class PaintBarGlyph : int { Select, Brush, Text, Arrow, Square, Circle, Eraser, Undo, Redo, Laser, Picker, Eye };
void DrawPaintBarGlyph(ImDrawList* dl, PaintBarGlyph glyph, ImVec2 min, ImVec2 max, ImU32 colour, float scale);
// The icon tinted by its look; without its texture the glyph stands in.
void PaintBarIcon(ImTextureID icon, bool on, int look, ImVec2 pos, ImVec2 size);
void PaintBarIcon(ImTextureID icon, PaintBarGlyph fallback, bool on, int look, ImVec2 pos, ImVec2 size);
ImU32 PaintBarLookTint(int look);
void DrawPaintBarChevron(ImDrawList* dl, ImVec2 at, float scale);
void DrawPaintBarTrash(ImDrawList* dl, ImU32 colour, ImVec2 centre, float size, float thickness);
void DrawPaintToolIcon(ImDrawList* dl, int tool, int shape_kind, ImU32 colour, bool plain, ImVec2 min, ImVec2 max);
// The tool tooltip: the text and, on a line of its own, the extra one.
void PaintToolTooltip(const char* text, const char* extra);

// The hold popover's content for the frame under `playhead`.
void DrawPaintHoldSetting(int playhead);
// The onion skin settings: the opener in `arrow` (may be null: only the
// right-click on the onion button opens them) and the popover.
void DrawOnionSkinSettings(const ImVec4* arrow, int playhead);

// The whole skinned bar for the frame under `playhead`, at the current
// window's position, or at `g_paint_bar_draw_at` while that is set (the
// Essential toolbar's row, which has no close button).
void DrawSkinPaintBar(const PaintBarPlan& plan, int playhead);
// The bar's measures for the current tool, font and scale.
PaintBarMeasures PaintBarMeasuresNow();
// The Essential toolbar's paint row: the bar at `origin` without its close
// button, recorded for the status; its size.
ImVec2 DrawEssentialPaintRow(ImVec2 origin, int playhead);
extern bool g_paint_bar_draw_at_set;
extern ImVec2 g_paint_bar_draw_at;
