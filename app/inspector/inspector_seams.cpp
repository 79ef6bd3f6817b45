/*
 * Passes the dock view on; without a callback the result is false.
 */
#include "app/inspector/inspector_seams.h"

#include "app/player_context.h"

bool DrawEssentialInspectorPanel(int dock_view, PlayerContext& ctx) {
  return ctx.draw_essential_panel && ctx.draw_essential_panel(dock_view, ctx);
}
