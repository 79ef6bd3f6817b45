/*
 * Gives the console window its callbacks and keeps its command history. Installing loads the
 * history first, then registers its writer and hands over the services; from then on ConsoleFrame
 * handles the key chord and draws. The history is saved on request through the locked file update,
 * or along with the rest of the session by the writer.
 */
#include "app/ipc/console_wiring.h"
#include "app/core/session_config_file.h"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <nlohmann/json.hpp>

#include "app/core/atomic_file.h"
#include "app/core/log.h"
#include "app/ipc/ipc_dispatch.h"
#include "app/ipc/ipc_server.h"
#include "ui/shell/console_window.h"
#include "ui/shell/interface_level.h"
#include "ui/shell/view_copy_windows.h"

using nlohmann::json;

bool SaveConsoleHistory(const std::string& session_config, std::string* error) {
  return UpdateJsonFileLocked(
      session_config, [](json& config) { config["console"] = ConsoleSessionToJson(g_console.history); }, error);
}

void InstallPlayerConsole(IPCServer& server, const std::string& session_config) {
  {
    const json& config = SessionConfigAtStart();
    // Without a "console" member the history stays as it is.
    if (config.is_object() && config.contains("console")) ConsoleSessionFromJson(config["console"], g_console.history);
  }
  RegisterSessionConfigWriter("console", [](json& doc, std::int32_t) {
    doc["console"] = ConsoleSessionToJson(g_console.history);
  });
  ConsoleWindowServices s;
  // Captures the server by reference, so the server must outlive the installed services.
  s.submit = [&server](const std::string& request) {
    // The UI thread is the only one that queues console requests, so the
    // count cannot grow between the check and the push.
    if (server.ConsoleRequestsWaiting() >= kConsoleRequestLimit) return false;
    server.SubmitConsoleRequest(request);
    return true;
  };
  s.take_replies = [&server] { return server.TakeConsoleReplies(); };
  s.command_names = [] {
    std::vector<std::string> names;
    for (const IpcCommandName& n : IpcCommandVocabulary()) names.emplace_back(n.name);
    return names;
  };
  // The path is captured by value because this callback is kept after the function returns.
  s.save_history = [session_config] {
    std::string error;
    if (!SaveConsoleHistory(session_config, &error))
      LogMsg("[Console] the command history could not be kept: " + error);
  };
  s.scale = [] { return g_dpi_scale.load(); };
  s.essential_level = [] { return g_ui_level.load() == 0; };
  s.toggle_key = GLFW_KEY_C;
  s.toggle_ctrl = true;
  s.toggle_shift = true;
  InstallConsoleWindowServices(std::move(s));
  SetViewCopyContent(DockView::Console, [](const std::string& name) { DrawConsoleContent(name); });
}

void ConsoleFrame() {
  const ImGuiIO& io = ImGui::GetIO();
  // The chord must match exactly: adding Alt or Super rules it out. The false turns off key
  // repeat, so holding the keys toggles the window once.
  if (!io.WantTextInput && io.KeyCtrl && io.KeyShift && !io.KeyAlt && !io.KeySuper &&
      ImGui::IsKeyPressed(GLFW_KEY_C, false))
    ToggleConsoleWindow();
  DrawConsoleWindow();
}
