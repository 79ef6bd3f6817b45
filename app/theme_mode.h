// The theme modes of the skin: one numbering and one name table, shared by the
// configuration, the automation channel, the log and the status reply.
#pragma once

#include <string_view>

enum class ThemeMode : int {
  Classic = 0,  // retired: never offered, never current
  Dark = 1,
  Light = 2,
  System = 3,  // follows the desktop; never the applied mode
  Neon = 4,
};

// The key of a mode ("classique", "sombre", "clair", "systeme", "neon"), as
// kept in "appearance", sent over automation and logged. Any value outside 1
// to 4 is "classique".
std::string_view ThemeModeKey(int mode);
inline std::string_view ThemeModeKey(ThemeMode mode) { return ThemeModeKey(static_cast<int>(mode)); }

// The display name ("Classic", "Dark", "Light", "System", "Neon"); any value
// outside 1 to 4 is "Classic".
std::string_view ThemeModeDisplayName(int mode);
inline std::string_view ThemeModeDisplayName(ThemeMode mode) {
  return ThemeModeDisplayName(static_cast<int>(mode));
}

// The desktop's last light or dark answer (0 none, 1 dark, 2 light) as the
// status reply names it: "dark", "light", anything else "unknown".
std::string_view SystemThemeText(int answer);
