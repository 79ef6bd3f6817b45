#include "app/panel_wiring.h"

#include "app/compare/ab_difference_band.h"
#include "app/compare/ab_label_menus.h"
#include "app/compare/version_discovery_tick.h"
#include "app/essential/essential_panels.h"
#include "app/essential/essential_viewer_toolbar.h"
#include "app/export/export_tab_panel.h"
#include "app/grading/color_edit_target.h"
#include "app/grading/color_panel.h"
#include "app/player_context.h"
#include "app/review/paint_tool_row.h"
#include "app/timeline/playback_toolbar.h"
#include "app/timeline/timeline_panel.h"
#include "app/timeline/track_thumb_strip.h"
#include "app/viewer/viewport_context_menu.h"

void WirePanelCalls(PictureView* view) {
  // The timeline and the inspector draw with the timeline panel's context.
  PlayerContext& panels = TimelinePanelContext();
  panels.draw_essential_panel = &DrawEssentialPanel;
  panels.draw_color_panel = [view] { DrawColorPanelTab(view); };
  panels.draw_ab_difference_band = &DrawAbDifferenceBand;
  panels.draw_track_a_thumbs = &DrawTrackAThumbsIn;
  panels.track_thumbs_shown = &TrackThumbsShown;
  panels.apply_color_edits = &ApplyColorEditsToTarget;
  panels.draw_playback_toolbar = &RenderPlaybackToolbar;
  panels.draw_export_tab = &DrawExportTabPanel;
  // The timeline toolbar's brush, text, arrow and shape buttons.
  panels.draw_paint_tools = [](float spacing, PlayerVec2 size) {
    DrawLegacyPaintToolRow(spacing, ImVec2(size.x, size.y));
  };

  // The essential toolbar's "Compare" menu is the labels' version menus'.
  SetEssentialCompareMenuHooks(
      {[] { DrawEssentialCompareMenu(TimelinePanelContext()); }, &EssentialCompareMenuJson});

  // The viewport menu's "Versions" entries are the versions found on disk.
  SetViewportVersionsItems(&DrawVersionsMenuItems);
}
