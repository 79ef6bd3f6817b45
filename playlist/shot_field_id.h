// The ImGui id a text field editing a value of the shot on screen pushes, so
// that an edit buffer never follows the user to another shot, and two rows
// showing one file keep separate ids. One static instance per field; UI
// thread only.
#pragma once

#include <cstdint>
#include <string>

struct ShotFieldIdCache {
  std::int32_t row = -2;  // before first use
  std::string path;
  std::string id;

  // `row` negative and `path` empty when no shot is on screen.
  const std::string& IdFor(std::int32_t row, const std::string& path);
};
