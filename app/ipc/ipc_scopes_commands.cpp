/*
 * Serves the "scopes" command, which can open, close or switch the scopes and reports their state.
 * Both members are checked before either is applied, so a refused request changes nothing. The
 * reply is built after the setters have run, from the preferences and the shared capture object.
 * An absent member arrives as null, which leaves that setting alone.
 */
#include "app/ipc/ipc_scopes_commands.h"

#include <imgui.h>

#include "app/ipc/ipc_dispatch.h"
#include "app/prefs/scopes_prefs.h"
#include "app/status/status_scopes.h"
#include "render/scope_capture.h"
#include "render/scopes_view.h"

using nlohmann::json;

json ScopesIpcReply(const json& open, const json& kind, std::int32_t frame) {
  auto refuse = [](const char* reason) { return json{{"cmd", "scopes"}, {"status", "error"}, {"reason", reason}}; };
  if (!open.is_null() && !open.is_boolean()) return refuse("'open' must be true or false");
  std::int32_t k = -1;
  if (!kind.is_null()) {
    if (kind.is_string()) k = ScopeKindFromKey(kind.get<std::string>());
    if (k < 0) return refuse("'kind' must be histogram, parade, waveform or vectorscope");
  }
  if (k >= 0) SetScopesKind(k);
  if (open.is_boolean()) SetScopesOpen(open.get<bool>());

  json reply = ScopesStatusJson(g_scopes_prefs, g_scope_capture.GetStatus(), g_scope_capture.TakenGeneration());
  reply["status"] = "ok";
  reply["cmd"] = "scopes";
  ScopesResultsToJson(g_scope_capture.HasResults() ? &g_scope_capture.Taken() : nullptr, reply);
  ScopeReadoutToJson(reply, false, frame);
  return reply;
}

void RegisterScopesCommands(IpcCommandHandlers& handlers) {
  handlers.Set("scopes", [](IpcCall& call) {
    const json& req = call.request();
    const auto member = [&](const char* key) -> json {
      if (!req.is_object()) return nullptr;
      const auto it = req.find(key);
      return it == req.end() ? json(nullptr) : *it;
    };
    // ImGui::GetFrameCount reads the current context, so without one the frame is given as 0.
    call.Reply(ScopesIpcReply(member("open"), member("kind"),
                              ImGui::GetCurrentContext() ? ImGui::GetFrameCount() : 0));
  });
}
