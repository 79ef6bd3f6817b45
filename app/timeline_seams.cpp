#include "app/timeline_seams.h"

// Nothing behind these yet: no keymap, no essential timeline view, no A/B
// difference band, no annotations store, no earlier reviews, no review
// notes, no playback toolbar and no export panel in this build.
bool TimelineActionPressed(const char*) { return false; }
std::string TimelineActionChord(const char*) { return {}; }
std::string NoteStepShortcutString() { return {}; }
bool DrawEssentialTimelinePanel(PlayerContext&) { return false; }
void DrawAbDifferenceBand(PlayerContext&, ImDrawList*, float, float, float) {}
std::vector<int> PaintOverFrames() { return {}; }
bool DrawEarlierRulerMarks(ImDrawList*, int, int, float, float, float, float, float, bool,
                           std::vector<SessionUiRect>& rects) {
  rects.clear();
  return false;
}
void DrawRulerNoteBand(PlayerContext&, ImDrawList*, int, float, float, float, float, float, bool) {}
bool TimelineLaserButtonHovered() { return false; }
bool ExportTabAvailable() { return false; }
void DrawExportTabPanel() {}
