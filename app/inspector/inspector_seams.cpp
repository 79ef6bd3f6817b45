#include "app/inspector/inspector_seams.h"

#include "app/essential/essential_panels.h"

bool DrawEssentialInspectorPanel(int dock_view, PlayerContext& ctx) { return DrawEssentialPanel(dock_view, ctx); }
