/*
 * Switches the viewer between contact sheet and picture, reading the old layout first because the
 * change notice needs it, and requests a redraw last.
 */
#include "app/essential/contact_sheet_layout_view.h"

#include "app/core/log.h"
#include "media/redraw.h"
#include "ui/shell/viewer_layout.h"

bool g_cs_layout_view = false;
bool g_cs_multi_play_sync = true;

void SetContactSheetLayoutView(bool on) {
  if (on == g_cs_layout_view) return;
  g_cs_layout_view = on;
  const std::int32_t before = g_viewer_layout;
  if (on) {
    g_viewer_layout = ViewLayout::kContactSheet;
    NoteViewerLayoutChanged(before);
    g_cs_multi_play_sync = true;
    LogMsg("[ContactSheet] layout view on: the contact sheet in the viewer");
  } else {
    // A different layout chosen in the meantime stays; only the contact sheet is replaced.
    if (g_viewer_layout == ViewLayout::kContactSheet) g_viewer_layout = ViewLayout::kPicture;
    NoteViewerLayoutChanged(before);
    LogMsg("[ContactSheet] layout view off: the picture");
  }
  RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Other);
}
