// Call points of the Inspector & Tools panel: the essential level's own
// inspector (not built yet: it does nothing) and the colour panel's tab.
#pragma once

struct PlayerContext;

// True when the essential interface level drew the dock view itself.
bool DrawEssentialInspectorPanel(int dock_view, PlayerContext& ctx);
// The grading tools' colour panel, inside the "Color & Image" tab
// (app/color_panel.cpp).
void DrawColorPanelTab();
