// The automation commands that set the interface level ("set-ui-level") and
// the slow-decode tier ("set-slow-decode-tier"). Each reads its state back
// without changing it when its "value" is absent.
#pragma once

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/ipc/ipc_dispatch.h"

struct UiLevelRequest {
  bool ok = true;
  bool given = false;
  int level = 1;  // 0 essential, 1 complete
  std::string refusal;
};

UiLevelRequest ParseSetUiLevel(const nlohmann::json& request);

struct LevelDecodeServices {
  std::function<int()> ui_level;                 // 0 essential, 1 complete
  std::function<void(int level)> set_ui_level;   // switches (logs, saves)
  std::function<void()> level_question_answered;  // the first-launch question
  std::function<int()> slow_decode_tier;         // 0 auto, 1 off
  std::function<void(int tier)> set_slow_decode_tier;
  std::function<void()> save_session_config;     // may be empty
};

nlohmann::json SetUiLevelFromIpc(const nlohmann::json& request, const LevelDecodeServices& services);
nlohmann::json SlowDecodeTierReply(const nlohmann::json& request, const LevelDecodeServices& services);

// The running player's services: the interface level of the shell and the
// slow-decode tier of the decoders.
LevelDecodeServices PlayerLevelDecodeServices();

void RegisterLevelDecodeCommands(IpcCommandHandlers& handlers, LevelDecodeServices services);
