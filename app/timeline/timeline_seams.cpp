#include "app/timeline/timeline_seams.h"

#include "app/keymap/chord_text.h"
#include "app/keymap/key_actions.h"
#include "app/player_context.h"
#include "app/review/earlier_notes_app.h"
#include "app/review/note_band.h"

namespace {

ActionID ActionByLabel(const char* label) {
  if (!label) return kNoAction;
  for (const auto& [id, name] : g_action_names)
    if (name == label) return id;
  return kNoAction;
}

}  // namespace

// Nothing behind these yet: no A/B
// difference band, no annotations store, no review
// notes and no playback toolbar in this build.
bool TimelineActionPressed(const char* action) {
  const ActionID id = ActionByLabel(action);
  return id != kNoAction && IsActionPressed(id);
}
std::string TimelineActionChord(const char* action) {
  const ActionID id = ActionByLabel(action);
  return id == kNoAction ? std::string() : GetShortcutStringAtLevel(id);
}
bool DrawEssentialTimelinePanel(PlayerContext& ctx) {
  return ctx.draw_essential_panel && ctx.draw_essential_panel(2, ctx);
}
std::vector<int> PaintOverFrames() { return {}; }
bool DrawEarlierRulerMarks(ImDrawList* dl, int start, int n, float x0, float w, float top, float bottom, float scale,
                           bool tooltips_allowed, std::vector<SessionUiRect>& rects) {
  rects.clear();
  return DrawEarlierRulerMarks(dl, EarlierRulerMarks(), start, n, n, x0, w, top, bottom, scale, tooltips_allowed,
                               &rects);
}
void DrawRulerNoteBand(PlayerContext& ctx, ImDrawList* dl, int n, float x0, float w, float top, float bottom,
                       float scale, bool busy) {
  // A one-frame note stays wide enough to see and to click.
  const NoteRange::Band band = NoteRange::BandFor(CurrentNoteRange(), n, x0, w, 6.0f * scale);
  DrawNoteBand(ctx, dl, band, top, bottom, 0, busy);
}
bool TimelineLaserButtonHovered() { return false; }
