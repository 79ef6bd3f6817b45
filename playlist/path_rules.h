// Studio path rules: a path under one mount point mapped to where the same
// media lives on this system, with the rules kept per tracker site.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "trackers/tracking_metadata.h"

enum class PathOs : int { Windows = 0, Linux = 1, MacOs = 2 };

struct PathRuleMatch {
  int32_t rule = -1;
  std::string path;
};

PathRuleMatch MapPathRule(const std::string& path, const std::vector<PathRule>& rules, PathOs os);
// Rules of the valid sites of a "trackers.json"; empty on any failure.
std::vector<PathRule> StudioPathRulesOfFile(const std::string& sites_file);
