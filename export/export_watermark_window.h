// The "Watermark" window: edits the visible watermark of one export output
// (on or off, its text with token chips, one of nine cells or tiled,
// opacity, size) over a live preview, with the forensic row shown but not
// usable. "Done" hands the edited watermark to the callback; "Cancel" and
// Escape drop the edits. A pure view: it edits the form, reads the model
// and reports what it drew.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <imgui.h>

#include "export/export_ui_rect.h"
#include "export/export_watermark.h"
#include "export/watermark_tokens.h"

struct WatermarkWindowForm {
  bool open = false;
  ExportWatermark watermark;  // the working copy
  std::string title;          // the edited output's name
  bool allowed = true;        // the output's format takes a watermark
  bool placed = false;        // positioned since it was opened
};

struct WatermarkWindowModel {
  float scale = 1.0f;  // <= 0 counts as 1
  ImFont* title_font = nullptr;
  ImFont* label_font = nullptr;
  ImVec2 work_pos{0.0f, 0.0f};
  ImVec2 work_size{0.0f, 0.0f};
  WatermarkInfo info;  // the preview's token values
};

using WatermarkWindowApply = std::function<void(const ExportWatermark&)>;

struct WatermarkWindowOutput {
  bool drawn = false;
  ExportUiRect window, toggle, preview, text_field, tiled, opacity, size, forensic, done, cancel;
  std::vector<ExportUiRect> cells;
  std::vector<std::pair<std::string, ExportUiRect>> tokens;
  std::vector<ExportUiRect> marks;
  std::string preview_text;
  std::string opacity_text;
  std::string size_text;
  bool applied = false;
};

// The window's form, its last drawn frame, and the output it edits: a card
// of the export tab's recipe, or -1 for the output-settings window's job.
extern WatermarkWindowForm g_watermark_form;
extern WatermarkWindowOutput g_watermark_last;
extern int g_watermark_last_frame;
extern int g_watermark_card;

// Draws while the form is open; may close it.
WatermarkWindowOutput DrawWatermarkWindow(WatermarkWindowForm& form, const WatermarkWindowModel& model,
                                          const WatermarkWindowApply& apply);

// The form as a fresh opening leaves it: closed, the default watermark.
WatermarkWindowForm WatermarkWindowStartForm();

namespace watermark_window_detail {

// The clamped values the window shows and stores.
std::int32_t ShownOpacity(std::int32_t opacity);
float ShownSize(float size);
// "55 %" and "3 % of height" / "2.5 % of height".
std::string OpacityText(std::int32_t opacity);
std::string SizeText(float size);
// A dragged size, kept in halves.
float SteppedSize(float size);
// The text with "{name}" appended, after a space unless empty or ending in one.
std::string AppendToken(const std::string& text, const std::string& name);
// Tiled from any cell, back to bottom right from tiled.
WatermarkPosition ToggleTiled(WatermarkPosition position);
// The window's size and place for a work area.
struct WindowPlan {
  ImVec2 pos{0.0f, 0.0f};
  ImVec2 size{0.0f, 0.0f};
};
WindowPlan PlanWatermarkWindow(ImVec2 work_pos, ImVec2 work_size, float scale);

}  // namespace watermark_window_detail
