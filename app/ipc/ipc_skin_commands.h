// The automation commands of the skin: "set-theme" (the theme mode) and
// "set-ui-scale" (the interface scale in percent).
#pragma once

#include <functional>

#include <nlohmann/json.hpp>

#include "app/ipc/ipc_dispatch.h"

struct SkinCommandServices {
  // Keeps the given settings in the session configuration; false (with the
  // reason) when the file could not be written.
  std::function<bool(const nlohmann::json& members, std::string* error)> save;
};

// The reply of "set-theme"; an accepted mode is requested (it shows from a
// later frame) and saved as "appearance".
nlohmann::json SetThemeReply(const nlohmann::json& request, const SkinCommandServices& sv);
// The reply of "set-ui-scale"; an accepted step becomes g_dpi_scale and is
// saved as "dpi_scale" (the fonts keep the start-up scale). "saved" says
// whether the save reached the disk; a failed one adds "save_error".
nlohmann::json UiScaleIpcReply(const nlohmann::json& request, const SkinCommandServices& sv);

void RegisterSkinCommands(IpcCommandHandlers& handlers, const SkinCommandServices& sv);
// The player's services: saving into the profile's session configuration.
SkinCommandServices PlayerSkinServices();
