// Folders taken out of colour messages before they reach the user or an
// automation client: a path shows as its last component.
#pragma once

#include <string>
#include <vector>

namespace OcioConfigLogic {
// First line of a text, at most 200 bytes (197 and "...").
std::string OcioOneLine(const std::string& text);
std::string OcioScrubPaths(const std::string& text, const std::vector<std::string>& known_paths, bool ignore_case);
}  // namespace OcioConfigLogic

namespace OcioDisplayLogic {
std::string OcioWithoutFolders(const std::string& text);
}

std::string OneLineWithoutPaths(const std::string& text);
