/*
 * Turns the record left by the last draw of the one-line timeline into JSON. One age test decides
 * between null and a full object, and within that object the drawn flags keep out rectangles and
 * numbers that were not shown. Registration here covers "edit" alone, so the one-line object
 * reaches a reply only through a caller of TimelineOneLineStatusJson.
 */
#include "app/status/status_timeline_oneline.h"

#include <imgui.h>

#include "app/timeline/edit_band.h"
#include "app/status/status_reply.h"
#include "app/timeline/timeline_one_line.h"
#include "app/timeline/timeline_window.h"

using nlohmann::json;

namespace {

// Has no null case, so each caller first tests whether the rectangle was drawn.
json Rect(const ScreenRect& r) { return json::array({r.x0, r.y0, r.x1, r.y1}); }

json Number(const CompactNumber& n) {
  if (!n.drawn) return nullptr;
  return json{{"text", n.text}, {"box", Rect(n.box)}};
}

}  // namespace

json TimelineOneLineStatusJson() {
  const TimelineOneLineLast& l = g_timeline_one_line_last;
  const int now = ImGui::GetCurrentContext() ? ImGui::GetFrameCount() : -1;
  // A record stamped 50 is reported up to frame 53 and gives null from 54 on. A negative stamp
  // gives null as well.
  if (l.frame < 0 || now - l.frame > 3) return nullptr;
  // Takes the drawn flag alone; the age was settled for the whole record above.
  const bool toggle_recent = l.toggle_drawn;
  // Marks, scrub, panel and numbers live in globals of their own, so l.drawn guards each of them.
  // When it is false the marks become an empty array and the others null.
  return json{{"drawn", l.drawn},
              {"overlay", l.overlay},
              {"thumbs_min_px", l.thumbs_min_px},
              {"panel_h", l.panel_h},
              {"full_min_px", l.full_min_px},
              {"one_line_px", l.one_line_px},
              {"toggle", toggle_recent ? Rect(l.toggle) : json(nullptr)},
              {"marks", l.drawn ? json(g_one_line_mark_xs) : json::array()},
              {"scrub", l.drawn && !g_one_line_scrub_rect.Empty() ? Rect(g_one_line_scrub_rect) : json(nullptr)},
              {"panel", l.drawn ? Rect(g_one_line_panel_rect) : json(nullptr)},
              {"numbers", l.drawn ? json{{"first", Number(g_compact_numbers.first)},
                                         {"last", Number(g_compact_numbers.last)},
                                         {"current", Number(g_compact_numbers.current)}}
                                  : json(nullptr)},
              {"levels", {{"essential", g_timeline_one_line[0]}, {"complete", g_timeline_one_line[1]}}}};
}

void RegisterTimelineOneLineStatus(StatusBlockBuilders& blocks) {
  blocks.Set("edit", [] { return EditStatusBlock(); });
}
