// The metadata view: search field, A / B / A|B segment, "Differences only",
// column titles and collapsible groups of key rows with pin stars, copy
// buttons and number grids. Draws the model it is given and returns the
// user's intents; it changes no application state itself. UI thread.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "ui/panels/metadata_plan.h"
#include "ui/panels/metadata_rows.h"
#include "ui/shell/session_ui_rect.h"

struct ImFont;

struct MetadataViewState {
  char search[128] = {};
  bool diff_only = false;
  bool collapsed[5] = {};
  std::set<std::string> expanded;  // keys whose number grid is open
};

struct MetadataViewModel {
  float scale = 1;
  ImFont* font = nullptr;  // null: the current font
  bool ab_mode = false;
  MetadataMode mode = 0;
  const MetadataMap* map_a = nullptr;
  const MetadataMap* map_b = nullptr;
  std::string tag_a, tag_b;
  const MetadataPins* pins = nullptr;
};

struct MetadataGroupUi {
  int group = 0;
  int count = 0;
  bool open = true;
  SessionUiRect head;
};

struct MetadataRowUi {
  std::string key;
  int group = 4;
  SessionUiRect row, star, value_a, value_b, matrix_a, matrix_b;
};

struct MetadataViewOut {
  int chosen_mode = -1;
  bool pin_toggle = false;
  std::string pin_key;
  bool copy = false;
  std::string copy_text, copy_key;
  int copy_side = -1;
  MetadataPlan plan;
  std::vector<MetadataGroupRows> groups;
  int total = 0, shown = 0, differing = 0, empty = 0;
  SessionUiRect element_rects[kMdElementCount];
  SessionUiRect segment_rects[3];
  SessionUiRect copy_rect;
  std::vector<MetadataGroupUi> group_ui;
  std::vector<MetadataRowUi> row_ui;
};

MetadataViewOut DrawMetadataView(MetadataViewState& state, const MetadataViewModel& model);

const char* MetadataSegmentLabel(int mode);
const char* MetadataSegmentId(int mode);

namespace metadata_view_detail {
std::string FitText(ImFont* font, float font_size, const std::string& text, float max_width);
int ModeSegment(int mode, float w, float h, float scale, SessionUiRect* rects);
// The lines of an expanded 3x3 or 4x4 grid: numbers right-aligned in their
// columns, two spaces between columns; none when the value is no such list.
std::vector<std::string> MatrixLines(const std::string& value);
}  // namespace metadata_view_detail
