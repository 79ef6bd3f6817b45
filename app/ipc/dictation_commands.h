// The automation commands "dictation" (the block, the settings, listening,
// the model download and the drafts) and "dictation-inject" (a WAV file or
// samples fed to the running service). UI thread.
#pragma once

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

class IpcCommandHandlers;
struct PlayerContext;

nlohmann::json DictationIpcError(const std::string& cmd, const std::string& reason);
nlohmann::json DictationIpcReply(const std::string& cmd, const nlohmann::json& request, PlayerContext& ctx);

void RegisterDictationCommands(IpcCommandHandlers& handlers, std::function<PlayerContext()> context);
