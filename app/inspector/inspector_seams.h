// Call points of the Inspector & Tools panel: the essential level's own
// inspector (not built yet: it does nothing). The colour panel's tab comes
// through the panels' context (PlayerContext::draw_color_panel).
#pragma once

struct PlayerContext;

// True when the essential interface level drew the dock view itself.
bool DrawEssentialInspectorPanel(int dock_view, PlayerContext& ctx);
