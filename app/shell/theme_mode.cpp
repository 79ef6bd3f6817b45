/*
 * Maps a theme answer to a string literal, so the returned view stays valid.
 */
#include "app/shell/theme_mode.h"

std::string_view SystemThemeText(int answer) {
  if (answer == 1) return "dark";
  if (answer == 2) return "light";
  return "unknown";
}
