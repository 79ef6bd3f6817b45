/*
 * Answers false without drawing, so DrawInspectorContent goes on to its tabs.
 */
#include "app/inspector_seams.h"

bool DrawEssentialInspectorPanel(int, PlayerContext&) { return false; }
