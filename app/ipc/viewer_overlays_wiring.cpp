/*
 * Keeps the overlay settings in globals that three paths share: the session configuration fills
 * them at wiring time, "set-ab-label-mode" changes the label mode, and the "viewport" status block
 * reports on the labels. A mode change takes effect in memory first and is then handed to a save
 * callback. Bad input never stops the player: a command gets an error reply, and a configuration
 * member of the wrong type is passed over.
 */
#include "app/compare/ab_label_menus.h"
#include "app/ipc/viewer_overlays_wiring.h"
#include "app/prefs/panel_settings.h"
#include "app/core/session_config_file.h"

#include <GLFW/glfw3.h>

#include "app/compare/ab_labels_overlay.h"
#include "app/core/atomic_file.h"
#include "app/core/log.h"
#include "app/core/profile.h"
#include "app/ipc/ipc_dispatch.h"
#include "app/viewer/panel_edge_indicators.h"
#include "app/prefs/session_config_keys.h"
#include "app/status/status_reply.h"
#include "compare/ab_labels.h"

using nlohmann::json;

json SetAbLabelModeReply(const json& request, double now, const std::function<void(const json&)>& save) {
  json reply = {{"cmd", "set-ab-label-mode"}};
  int mode = -1;
  // The order of the tests matters: `contains` and the lookup are reached only for an object, and
  // the text is read only once it is known to be a string.
  const bool given = request.is_object() && request.contains("value") && request["value"].is_string();
  if (!given || !ParseAbLabelMode(request["value"].get<std::string>(), &mode)) {
    reply["status"] = "error";
    reply["reason"] = "value must be \"always\", \"interaction\" or \"never\"";
    return reply;
  }
  g_ab_label_mode = mode;
  // Stamping the time of the change counts it as an interaction, so the idle time starts again
  // from `now`.
  g_ab_label_interaction_time = now;
  // `save` may be empty; the mode is then set for this session only.
  if (save) save(json{{"ab_label_mode", AbLabelModeName(mode)}});
  reply["status"] = "ok";
  reply["value"] = AbLabelModeName(mode);
  return reply;
}

void ReadViewerOverlaySettings(const json& config) {
  if (!config.is_object()) return;
  if (config.contains("ab_label_mode") && config["ab_label_mode"].is_string()) {
    int mode = 1;  // an unknown word gives "interaction"
    if (!ParseAbLabelMode(config["ab_label_mode"].get<std::string>(), &mode)) mode = 1;
    g_ab_label_mode = mode;
  }
  if (config.contains("ab_label_show_clip_name") && config["ab_label_show_clip_name"].is_boolean())
    g_ab_label_show_clip_name = config["ab_label_show_clip_name"].get<bool>();
  if (config.contains("show_hover_indicators") && config["show_hover_indicators"].is_boolean())
    g_show_hover_indicators = config["show_hover_indicators"].get<bool>();
}

void WireViewerOverlays(IpcCommandHandlers& handlers, StatusBlockBuilders& blocks) {
  // The stored settings are read before the command exists, so they cannot overwrite a mode set by
  // it.
  ReadViewerOverlaySettings(SessionConfigAtStart());
  handlers.Set("set-ab-label-mode", [](IpcCall& c) {
    c.Reply(
        SetAbLabelModeReply(c.request(), glfwGetTime(), [](const json& m) { SaveSessionConfigMembers(m); }));
  });
  blocks.SetInto("viewport", [](json& reply) {
    // Only adds to a viewport block that is already there; without one the reply is left as it is.
    if (!reply.contains("viewport") || !reply["viewport"].is_object()) return;
    json& v = reply["viewport"];
    AbLabelsStatusInto(v);
    AbLabelMenusStatusInto(v);
    v["ab_label_idle_s"] = AbLabelIdleSeconds(glfwGetTime());
  });
}
