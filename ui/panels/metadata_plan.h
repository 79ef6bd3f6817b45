// Where the metadata view puts its controls, column titles and rows at one
// of five fold levels, from roomiest (0) to most compact (4). Pure.
#pragma once

#include <vector>

using MdFold = int;

enum class MdElement : int { search, segment, diff_only, head_key, head_a, head_b, rows };
constexpr int kMdElementCount = 7;

struct MetadataPlanInput {
  float width = 0, height = 0;
  float scale = 1;
  bool ab_mode = false;
  int mode = 0;
  float search_w = 0, segment_w = 0, diff_w = 0;
  float key_title_w = 0, a_title_w = 0, b_title_w = 0;
};

struct MdPlaced {
  MdElement kind = MdElement::search;
  float x = 0, y = 0, w = 0, h = 0;
};

struct MetadataPlan {
  int fold = 0;
  bool controls_stacked = false, narrow_key = false, stacked = false, own_rows = false;
  bool overflows = false;
  int columns = 1;
  float key_x = 0, key_w = 0;
  float a_x = -1, b_x = -1;
  float value_w = 0;
  float head_top = 0, head_h = 0;
  float rows_top = 0, rows_h = 0;
  float line_h = 26, group_h = 28, matrix_h = 18;
  std::vector<MdPlaced> elements;
};

// `fits` is set on entry and cleared by every broken rule.
MetadataPlan PlanMetadataAt(const MetadataPlanInput& in, MdFold fold, bool& fits);
// Levels 0 to 4 in turn, the first that fits; else level 4 marked overflowing.
MetadataPlan PlanMetadata(const MetadataPlanInput& in);
// round(n × s), halves away from zero; a scale of 0 or less counts as 1.
float MdPx(float n, float scale);
