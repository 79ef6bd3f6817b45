// The theme modes as the status reply names them; the modes and their names
// live with the skin's palettes.
#pragma once

#include <string_view>

#include "ui/shell/theme_palette.h"

// The desktop's last light or dark answer (0 none, 1 dark, 2 light) as the
// status reply names it: "dark", "light", anything else "unknown".
std::string_view SystemThemeText(int answer);
