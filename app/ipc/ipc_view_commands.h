// The automation command "view": asks the viewer for one of its layouts,
// presses the keyboard chord of one, or reads which layout is on.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "ui/shell/viewer_layout.h"
#include "ui/timeline/edit_cut.h"

class IpcCommandHandlers;

namespace ViewLayout {

struct ViewRequest {
  bool has_layout = false;
  ViewerLayout layout = kPicture;
  bool has_press_key = false;
  ViewerLayout press_key = kPicture;
};

// Reads "layout" then "press_key"; false with the first refusal in `error`.
bool ParseViewRequest(const nlohmann::json& request, ViewRequest& out, std::string& error);

}  // namespace ViewLayout

struct ViewCommandServices {
  // Presses the chord of the action that asks for `layout` as if typed;
  // false when the keymap binds no key to it.
  std::function<bool(std::int32_t layout)> press_layout_key;
};

// The reply of "view" to `request`.
nlohmann::json ViewIpcReply(const nlohmann::json& request, const ViewCommandServices& services);

// The reply of "edit": the edit block `block` with the shot list of `cut`.
nlohmann::json EditIpcReplyFor(const nlohmann::json& request, const nlohmann::json& block, const Edit::Cut& cut);
nlohmann::json EditIpcReply(const nlohmann::json& request);

// Registers "view" and "edit".
void RegisterViewCommands(IpcCommandHandlers& handlers, ViewCommandServices services);
