// The export window: presets on the left, the settings column in the
// middle, the summary and buttons in the footer. A pure view: it edits the
// form, reads the model, calls the hooks and reports what it drew.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "export/export_window_records.h"

struct ExportPresetGroup {
  std::string title;
  std::vector<std::int32_t> presets;
};

struct ExportRange {
  std::int32_t first = 0;
  std::int32_t last = -1;
  bool valid = false;
};

ExportOutput DrawExportWindow(bool* open, ExportForm& form, const ExportModel& model, const ExportHooks& hooks);
std::vector<ExportPresetGroup> GroupExportPresets(const std::vector<ExportPresetEntry>& presets);
std::string ExportPresetLabel(const std::string& name);
std::string ExportSummaryLine(const std::string& label, const std::string& size_text, bool whole_playlist,
                              std::int32_t clips, const ExportRange& range, std::int32_t step, bool burn_in);

// The export window's planned size and bands for a work area.
struct ExportWindowPlan {
  ImVec2 pos = ImVec2(0, 0);
  ImVec2 size = ImVec2(0, 0);
  float header = 0, body = 0, footer = 0;
};
ExportWindowPlan PlanExportWindow(ImVec2 work_pos, ImVec2 work_size, float scale);

namespace ExportViewDetail {
inline ExportJob& FormJob(ExportForm& form) { return form; }
inline const ExportJob& FormJob(const ExportForm& form) { return form; }

void DrawExportSettings(ExportForm& form, const ExportModel& model, const ExportHooks& hooks, ExportOutput& out);
void DrawKevoOptions(ExportForm& form, const ExportModel& model, ExportOutput& out);
}  // namespace ExportViewDetail
