#include "app/panel_wiring.h"

#include "app/compare/version_discovery_tick.h"
#include "app/viewer/viewport_context_menu.h"

void WirePanelCalls() {
  // The viewport menu's "Versions" entries are the versions found on disk.
  SetViewportVersionsItems(&DrawVersionsMenuItems);
}
