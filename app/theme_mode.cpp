/*
 * Looks a theme mode's number up in one table; the check before the index sends 0, -1 and 5 alike
 * to row 0, so a new mode needs both a row and a wider range.
 */
#include "app/theme_mode.h"

namespace {

struct ThemeModeNames {
  std::string_view key;
  std::string_view display;
};

// Indexed by the mode's number.
constexpr ThemeModeNames kNames[] = {
    {"classique", "Classic"}, {"sombre", "Dark"}, {"clair", "Light"}, {"systeme", "System"}, {"neon", "Neon"},
};

const ThemeModeNames& NamesOf(int mode) {
  return (mode >= 1 && mode <= 4) ? kNames[mode] : kNames[0];
}

}  // namespace

std::string_view ThemeModeKey(int mode) { return NamesOf(mode).key; }

std::string_view ThemeModeDisplayName(int mode) { return NamesOf(mode).display; }

std::string_view SystemThemeText(int answer) {
  if (answer == 1) return "dark";
  if (answer == 2) return "light";
  return "unknown";
}
