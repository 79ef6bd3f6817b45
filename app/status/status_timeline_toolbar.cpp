/*
 * Writes the timeline toolbar's last drawn state into a block that the caller passes in.
 * PutTimelineToolbarStatus is the entry: it makes sure the block is an object, then adds the loop
 * mode, the transport icons and two toolbar objects, which one function builds from slots 0 and 1
 * of the same global. What was last seen more than three frames before the caller's frame is
 * dropped, a toolbar as null and an icon by leaving out its key.
 */
#include "app/status/status_timeline_toolbar.h"

#include "app/playback_globals.h"
#include "ui/timeline/toolbar_view.h"

using nlohmann::json;

namespace {

json RectJson(const SessionUiRect& r) {
  if (!r.drawn) return nullptr;
  return json::array({static_cast<double>(r.x0), static_cast<double>(r.y0), static_cast<double>(r.x1),
                      static_cast<double>(r.y1)});
}

bool Recent(int now, int frame) { return frame >= 0 && now - frame <= 3; }

json ByControl(const std::vector<TlItemRect>& list) {
  json o = json::object();
  // If a control is listed twice, the later rectangle replaces the earlier one. A listed control
  // that was not drawn keeps its key, with null.
  for (const TlItemRect& it : list) o[TlControlKey(it.control)] = RectJson(it.rect);
  return o;
}

}  // namespace

json TimelineToolbarStatusJson(bool skinned, int now_frame, const TimelineToolbarLast& last) {
  if (!skinned || !Recent(now_frame, last.frame)) return nullptr;
  const TimelineToolbarOut& o = last.out;
  json j = json::object();
  j["row"] = RectJson(o.row);
  j["captions"] = o.plan.captions;
  // A counter on two lines gives 1 + 1 = 2, otherwise 0 + 1 = 1.
  j["counter_lines"] = (o.plan.counter_two_lines ? 1 : 0) + 1;
  j["fold"] = o.plan.fold;
  j["overflows"] = o.plan.overflows;
  // The keys are tied to positions in o.groups, so reordering that array changes what each key
  // reports.
  j["groups"] = {{"annotate", RectJson(o.groups[0])},
                 {"view", RectJson(o.groups[1])},
                 {"playback", RectJson(o.groups[2])},
                 {"compare_display", RectJson(o.groups[3])}};
  j["counter"] = RectJson(o.counter);
  j["annotate_enabled"] = o.annotate_enabled;
  j["more"] = RectJson(o.more);
  j["more_open"] = o.more_open;
  json more = json::array();
  for (TlControl c : o.plan.more_items) more.push_back(TlControlKey(c));
  j["more_items"] = more;
  j["items"] = ByControl(o.items);
  j["faces"] = ByControl(o.faces);
  j["one_line"] = o.plan.one_line;
  j["scrub"] = RectJson(o.scrub);
  j["paint_bar_lit"] = o.paint_bar_lit;
  json boxes = json::array();
  for (const SessionUiRect& r : o.status_boxes) boxes.push_back(RectJson(r));
  j["status_boxes"] = boxes;
  j["status_lit"] = o.status_lit;
  json icons = json::array();
  // A json string cannot be made from a null char pointer. The null entry also keeps later icons
  // at their index.
  for (const char* name : o.status_icons) icons.push_back(name ? json(name) : json(nullptr));
  j["status_icons"] = icons;
  return j;
}

json TransportIconsStatusJson(int now_frame) {
  json o = json::object();
  // The id becomes the key, so entries with an empty one are skipped.
  for (const TransportIconSeen& s : g_transport_icons_seen)
    if (!s.id.empty() && Recent(now_frame, s.frame)) o[s.id] = s.kind;
  return o;
}

void PutTimelineToolbarStatus(json& block, bool skinned, int now_frame) {
  // Anything but an object is replaced and its content lost, since access by key would throw on an
  // array or a number.
  if (!block.is_object()) block = json::object();
  block["loop"] = timeline_view_detail::LoopModeLabel(g_loop_mode.load());
  block["transport_icons"] = TransportIconsStatusJson(now_frame);
  block["toolbar"] = TimelineToolbarStatusJson(skinned, now_frame, g_timeline_toolbar_last[0]);
  block["version_board_toolbar"] = TimelineToolbarStatusJson(skinned, now_frame, g_timeline_toolbar_last[1]);
}
