/*
 * Routes "debug-mouse" to the shared injected input, stamped with a frame number that is 0 while
 * no ImGui context exists.
 */
#include "app/ipc/ipc_input_commands.h"

#include <imgui.h>

#include "app/shell/debug_input.h"

void RegisterInputCommands(IpcCommandHandlers& handlers, std::function<int()> frame) {
  if (!frame) frame = [] { return ImGui::GetCurrentContext() ? ImGui::GetFrameCount() : 0; };
  handlers.Set("debug-mouse", [frame](IpcCall& call) {
    call.Reply(DebugMouseIpcReply(g_injected_input, call.request(), frame()));
  });
}
