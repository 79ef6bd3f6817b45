// The Version Board: one sequence of the version matrix as a grid (a row per
// department, a column per shot), each cell the department's active version
// with its thumbnail, label and review status. Controller, model and view;
// UI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "compare/versions/version_matrix_state.h"
#include "ui/shell/session_ui_rect.h"

struct ImFont;
struct PlayerContext;

struct VersionBoardCellModel {
  bool present = false;
  std::string label;
  int32_t status = 0;
  bool current = false;
  uint32_t thumbnail = 0;
  std::string placeholder;
};

struct VersionBoardModel {
  float scale = 1.0f;
  ImFont* body_font = nullptr;
  ImFont* label_font = nullptr;
  std::vector<std::string> shots;
  std::vector<std::string> departments;
  std::vector<VersionBoardCellModel> cells;  // department row x shots + shot column
};

struct VersionBoardTableOut {
  int32_t columns = 0;
  int32_t frozen_columns = 1;
  int32_t frozen_rows = 1;
  bool row_backgrounds = false;
  bool scroll_x = true;
  bool scroll_y = true;
  float dept_width = 0, shot_width = 0, label_size = 0, cell_pad_y = 0, label_size_again = 0;
  bool drawn = false;
  std::vector<SessionUiRect> headers;
  std::vector<SessionUiRect> depts;
  std::vector<SessionUiRect> cells;
};

struct VersionBoardUiNote {
  int frame = -1;
  VersionBoardTableOut table;
};
extern VersionBoardUiNote g_vb_ui;

// Shots of `seq` in board order: those the playlist rows show first (in row
// order), then the rest by key; departments by first appearance.
std::vector<std::string> VersionBoardShotOrder(const MatrixSequence& seq, const std::vector<std::string>& row_paths);
std::vector<std::string> VersionBoardDepartmentOrder(const MatrixSequence& seq, const std::vector<std::string>& shots);
// The label of a cell's version: " (downloading)" while asked, " (not here)"
// when missing, else the name alone.
std::string VersionBoardLabel(const MatrixVersion& v, bool pending);
// The version a department shows: `active`, or the first when out of range.
const MatrixVersion* VersionBoardShown(const MatrixDepartment& d);

void DrawVersionBoardContent(PlayerContext& ctx);
// The "version_board_ui" status block: null unless drawn in the last 3 frames.
nlohmann::json VersionBoardUiStatusBlock();
