/*
 * Registers one shared handler under both names, capturing the command name so
 * FramingGuidesIpcReply knows which was called.
 */
#include "app/ipc/ipc_guides_commands.h"

#include "app/viewer/framing_guides.h"

void RegisterGuidesCommands(IpcCommandHandlers& h) {
  for (const char* name : {"set-guides", "get-guides"}) {
    const std::string command = name;
    h.Set(command, [command](IpcCall& c) { c.Reply(FramingGuidesIpcReply(command, c.request())); });
  }
}
