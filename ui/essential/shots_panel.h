// The essential level's shots list: the model a controller fills from the
// playlist, the pure view that draws it and reports what the user did, and
// the record the automation status reads.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ui/shell/session_ui_rect.h"

struct ImFont;

struct EssentialShot {
  std::string name;
  std::int32_t status = 0;
  std::uint64_t thumbnail = 0;
  float aspect = 1.7777778f;
  bool use_tint = true;
  std::uint32_t tint = 0xFFFFFFFFu;
  std::string subtitle;
  std::string version_label;
  std::vector<std::string> version_choices;
  std::int32_t version_index = -1;
  bool picked = false;
};

struct EssentialShotsModel {
  float scale = 1.0f;
  ImFont* heading_font = nullptr;
  ImFont* label_font = nullptr;
  std::vector<EssentialShot> shots;
  std::int32_t current_row = -1;
  bool to_review_only = false;
  // Draws a tracker site's own status choices for a row; true when it did.
  std::function<bool(std::int32_t row)> studio_status_items;
};

struct EssentialShotsOutput {
  std::int32_t pick_row = -1, status_row = -1, status_value = -1, version_row = -1, version_index = -1, filter = -1,
               menu_row = -1;
  bool pick_ctrl = false, pick_shift = false, empty_menu = false;
  std::int32_t move_from = -1, move_to = -1, drag_row = -1;
  bool add_clicked = false, status_popup_open = false, version_popup_open = false;
  std::int32_t shown = 0;
  SessionUiRect add, head, filter_all, filter_review, list, empty;
  std::vector<SessionUiRect> cards, pills, versions;
  // Set by the controller: its add menu was open this frame.
  bool add_menu_open = false;
};

// Pending (0) and Not Approved (2) are still to review; Approved is not.
bool EssentialShotToReview(std::int32_t status);
// "0 / 0", "- / 6" when the row on screen is not in the list, else "3 / 6".
std::string EssentialShotsCounter(std::int32_t current_row, std::size_t rows);
// Sequence and step joined by " · " (either alone when the other is empty);
// "DefaultSeq" with "Base" count as nothing; a tracker task replaces the step.
std::string EssentialShotSubtitle(const std::string& sequence, const std::string& step, const std::string& task);

// Name, version label, choices and index of a shot from its version facts
// (sequence, shot, step, labels and menu labels; null without facts) and
// the row's own names, with the tracker's shot name and task over them.
struct EssentialShotFacts {
  std::string sequence, shot, step;
  std::vector<std::string> versions, menu_labels;
};
void FillEssentialShotNamesFrom(EssentialShot& shot, const EssentialShotFacts* facts, std::int32_t version,
                                const std::string& display_name, const std::string& version_tag,
                                const std::string& tracker_shot, const std::string& tracker_task);

void DrawEssentialShotsInto(const EssentialShotsModel& model, EssentialShotsOutput& out);

// The "shots" object of the status.
nlohmann::json EssentialShotsRecord(const EssentialShotsOutput& out);
