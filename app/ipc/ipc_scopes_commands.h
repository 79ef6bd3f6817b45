// The "scopes" automation command: opens or closes the Scopes window, picks
// the scope it shows, and reports the scopes' state, the last results and the
// frozen probe.
#pragma once

#include <cstdint>

#include <nlohmann/json.hpp>

class IpcCommandHandlers;

// Applies "open" and "kind" (null when absent) and builds the reply.
nlohmann::json ScopesIpcReply(const nlohmann::json& open, const nlohmann::json& kind, std::int32_t frame);

void RegisterScopesCommands(IpcCommandHandlers& handlers);
