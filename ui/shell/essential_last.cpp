#include "ui/shell/essential_last.h"

EssentialLastFrame g_essential_last;
UiLevelState g_ui_level_state;
