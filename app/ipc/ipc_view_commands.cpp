/*
 * Answers "view", which changes or reads the viewer's layout, and "edit", which reads the cut and
 * its shots. A view request is parsed in full before anything is asked of the interface, so a
 * malformed field has no effect. A layout is asked for through AskViewerLayout, a key press
 * through the service the caller supplied; with neither field the reply is a plain status. "edit"
 * accepts no field besides "cmd".
 */
#include "app/ipc/ipc_view_commands.h"

#include "app/timeline/edit_band.h"
#include "app/ipc/ipc_dispatch.h"
#include "app/status/status_view_layout.h"

using nlohmann::json;

namespace ViewLayout {

namespace {

// One optional field: absent passes as not given.
bool ReadField(const json& request, const char* field, bool& given, ViewerLayout& layout, std::string& error) {
  // `given` turns true only once the name has parsed. A request that is no object counts as having
  // no field.
  given = false;
  if (!request.is_object()) return true;
  const auto it = request.find(field);
  if (it == request.end()) return true;
  if (!it->is_string()) {
    error = std::string(field) + " must be a text, one of: " + NameList();
    return false;
  }
  std::string why;
  if (!ParseIpcName(it->get<std::string>(), layout, why)) {
    error = std::string(field) + ": " + why;
    return false;
  }
  given = true;
  return true;
}

}  // namespace

bool ParseViewRequest(const json& request, ViewRequest& out, std::string& error) {
  // Reset first, so that nothing from an earlier request remains in `out`. "layout" is read first,
  // so its error wins when both fields are bad.
  out = ViewRequest{};
  if (!ReadField(request, "layout", out.has_layout, out.layout, error)) return false;
  return ReadField(request, "press_key", out.has_press_key, out.press_key, error);
}

}  // namespace ViewLayout

json ViewIpcReply(const json& request, const ViewCommandServices& services) {
  using namespace ViewLayout;
  json reply = {{"cmd", "view"}};
  // Fills the shared reply and returns a copy. A caller may drop the copy and go on adding to
  // `reply`, as the refused layout does below.
  auto fail = [&reply](const std::string& reason) {
    reply["status"] = "error";
    reply["reason"] = reason;
    return reply;
  };
  if (!request.is_object()) return fail("the request must be an object");
  ViewRequest ask;
  std::string error;
  if (!ParseViewRequest(request, ask, error)) return fail(error);
  if (ask.has_press_key) {
    if (ask.press_key == kPicture)
      return fail("press_key: the picture has no key of its own; expected contact-sheet, edit or steps");
    if (ask.has_layout) return fail("layout and press_key cannot be asked together");
    if (ask.press_key == kSteps) return fail(std::string("press_key: ") + IpcName(kSteps) + " has no key in this version");
    // The key is handled when the interface next reads its input, so this
    // reply still describes the layout before it.
    if (!services.press_layout_key || !services.press_layout_key(ask.press_key))
      return fail(std::string("press_key: ") + IpcName(ask.press_key) + " has no key bound");
  } else if (ask.has_layout) {
    if (const std::optional<std::string> refusal = AskViewerLayout(ask.layout, false)) {
      fail(std::string(IpcName(ask.layout)) + ": " + *refusal);
      reply["layout"] = IpcName(g_viewer_layout);
      return reply;
    }
  }
  // Built after AskViewerLayout has run, so the reply describes the state read after that request.
  const json block = ViewLayoutStatusBlock();
  reply["status"] = "ok";
  reply["layout"] = block["layout"];
  reply["layouts"] = block["layouts"];
  return reply;
}

json EditIpcReplyFor(const json& request, const json& block, const Edit::Cut& cut) {
  json reply = {{"cmd", "edit"}};
  if (request.is_object()) {
    for (auto it = request.begin(); it != request.end(); ++it) {
      if (it.key() != "cmd") {
        reply["status"] = "error";
        reply["reason"] = "edit reads only: it takes no field";
        return reply;
      }
    }
  }
  // Block members are merged before the shot list and the status are set, so those later values
  // win if a name occurs twice.
  for (auto it = block.begin(); it != block.end(); ++it) reply[it.key()] = it.value();
  // A reply line stays bounded on a huge playlist.
  constexpr std::size_t kMaxListed = 5000;
  json list = json::array();
  for (const Edit::Segment& s : cut.segments) {
    // A cut of 6000 segments yields its first 5000, and shots_listed then says 5000, not 6000.
    if (list.size() >= kMaxListed) break;
    list.push_back({{"row", s.row},
                    {"first", s.first},
                    {"length", s.length},
                    {"start", s.edit_start},
                    {"edit_length", s.edit_length},
                    {"fps", s.fps}});
  }
  // The size is taken before std::move leaves `list` unfit for counting.
  reply["shots_listed"] = list.size();
  reply["shot_list"] = std::move(list);
  reply["status"] = "ok";
  return reply;
}

json EditIpcReply(const json& request) {
  const json block = EditStatusBlock();
  return EditIpcReplyFor(request, block, EditCutNow());
}

void RegisterViewCommands(IpcCommandHandlers& handlers, ViewCommandServices services) {
  handlers.Set("view", [services](IpcCall& call) { call.Reply(ViewIpcReply(call.request(), services)); });
  handlers.Set("edit", [](IpcCall& call) { call.Reply(EditIpcReply(call.request())); });
}
