// Call points of the Inspector & Tools panel for parts this build does not
// have yet: the essential level's own inspector, and the colour panel's tab. Each does nothing until its part lands.
#pragma once

struct PlayerContext;

// True when the essential interface level drew the dock view itself.
bool DrawEssentialInspectorPanel(int dock_view, PlayerContext& ctx);
// The grading tools' colour panel, inside the "Color & Image" tab.
void DrawColorPanelTab();
