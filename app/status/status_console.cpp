/*
 * Describes the console's buffer and each of its windows as JSON. Every view's counter is
 * synchronised with the buffer before its counts are read, which is why the views are passed as
 * mutable. The block's own counts reuse those of the window named "Console" when there is one.
 */
#include "app/status/status_console.h"

#include "ui/shell/console_window.h"

using nlohmann::json;

namespace {

json Counts(const ConsoleKindCounter& c) {
  json o = json::object();
  for (int g = 0; g < 5; ++g) o[ConsoleGroupLabel(g)] = c.counts[g];
  return o;
}

json Rect(const ConsoleRect& r) { return json::array({r.x0, r.y0, r.x1, r.y1}); }

}  // namespace

json ConsoleUiStatus(const ConsoleBuffer& buffer, std::map<std::string, ConsoleViewState>& views, bool skinned) {
  json block = json::object();
  block["skinned"] = skinned;
  block["lines"] = buffer.lines.size();
  block["newest_time"] = buffer.lines.empty() ? std::string() : buffer.lines.back().time;
  json windows = json::object();
  for (auto& [name, view] : views) {
    view.counter.Sync(buffer);
    json w = json::object();
    w["counts"] = Counts(view.counter);
    w["filter_field"] = Rect(view.filter_rect);
    json filters = json::object(), pills = json::object();
    for (int g = 0; g < 5; ++g) {
      filters[ConsoleGroupLabel(g)] = view.shown[g];
      pills[ConsoleGroupLabel(g)] = Rect(view.pill_rects[g]);
    }
    w["filters"] = std::move(filters);
    w["pills"] = std::move(pills);
    w["follows"] = view.follow;
    w["shown"] = view.shown_count;
    windows[name] = std::move(w);
  }
  if (windows.contains("Console")) {
    block["counts"] = windows["Console"]["counts"];
  } else {
    // Without that window a new counter goes through the buffer, so the totals do not depend on an
    // open view.
    ConsoleKindCounter fresh;
    fresh.Sync(buffer);
    block["counts"] = Counts(fresh);
  }
  // Moved last, because the counts above are still read from `windows`.
  block["windows"] = std::move(windows);
  return block;
}

json ConsoleUiStatusBlock(bool skinned) { return ConsoleUiStatus(g_console.buffer, g_console_views, skinned); }
