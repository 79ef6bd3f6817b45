// The rows under the metadata view: one or two key/value maps aligned by
// key, sorted into display groups, compared A against B, filtered by a
// search text and a differences-only switch. Pure: nothing here draws,
// locks or remembers anything between calls.
#pragma once

#include <map>
#include <string>
#include <vector>

using MetadataMap = std::map<std::string, std::string>;
using MetadataPins = std::vector<std::string>;

// 0 track A only, 1 track B only, 2 both side by side.
using MetadataMode = int;

struct MetadataGroupRule {
  std::string pattern;  // a trailing '*' matches a prefix
  int group = 4;        // 1 to 3
};

struct MetadataRow {
  std::string key;
  int group = 4;       // 0 when pinned, else rule_group
  int rule_group = 4;  // 4 when no rule matches
  bool pinned = false;
  bool in_a = false, in_b = false;
  std::string value_a, value_b;
  bool differs = false;
  int matrix_a = 0, matrix_b = 0;  // 3 or 4 for a 3x3 or 4x4 list of numbers
};

struct MetadataGroupRows {
  int group = 0;
  std::vector<MetadataRow> rows;
};

struct MetadataRowsResult {
  std::vector<MetadataGroupRows> groups;
  int total = 0;
  int shown = 0;
  int differing = 0;
  int empty = 0;  // why nothing is shown (MetadataEmptyText)
};

bool MetadataKeyLess(const std::string& a, const std::string& b);
std::string MdLowered(const std::string& text);
std::vector<std::string> MetadataNumbers(const std::string& value);
const std::vector<MetadataGroupRule>& MetadataGroupRules();
// The rule group of one key (4 when no rule matches).
int MetadataRuleGroupOf(const std::string& key);

std::vector<MetadataRow> MetadataAlignedRows(const MetadataMap& a, const MetadataMap& b, MetadataMode mode,
                                             const MetadataPins& pins);
MetadataRowsResult MetadataRowsFor(const MetadataMap& a, const MetadataMap& b, MetadataMode mode,
                                   const MetadataPins& pins, const std::string& search, bool diff_only);

// "PINNED", "IMAGE", "CAMERA & RENDER", "EXR & FILE", "OTHER".
const char* MetadataGroupLabel(int group);
// "pinned", "image", "camera_render", "exr_file", "other".
const char* MetadataGroupName(int group);
// The text of an empty reason 1 to 4; "" for anything else.
const char* MetadataEmptyText(int empty);
