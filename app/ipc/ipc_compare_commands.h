// The automation commands that choose how the two tracks are compared:
// "set-wipe" (where the wipe stands), "set-ab-view" (A, B, the wipe or a
// difference) and "ab-flip" (swap between A and B). The reply builders are
// pure over the state they change, so they are tested without a player.
#pragma once

#include <functional>

#include <nlohmann/json.hpp>

#include "app/ipc/ipc_dispatch.h"

// The viewer's compare view: 0 A, 1 wipe, 2 B, with the wipe view showing a
// difference (signed when `true_difference`) at a gain of 1 to 16.
struct AbViewChoice {
  int view = 1;
  bool difference = false;
  bool true_difference = false;
  int gain = 1;
};

// "a", "wipe", "b", "difference" or "true_difference".
const char* AbViewName(const AbViewChoice& c);

// Reads "position" and "angle" (both optional) into `swipe` and `angle`.
nlohmann::json SetWipeReply(const nlohmann::json& request, float& swipe, float& angle);
// Checks "value" and "gain", then, with compare on, sets the view.
nlohmann::json SetAbViewReply(const nlohmann::json& request, bool ab_mode, AbViewChoice& choice);
// B when A or the wipe is shown, A when B is; the difference goes off.
nlohmann::json AbFlipReply(bool ab_mode, AbViewChoice& choice);

struct CompareCommandServices {
  std::function<bool()> ab_mode;
};

// Registers the three commands over the viewer's compare state.
void RegisterCompareCommands(IpcCommandHandlers& handlers, const CompareCommandServices& services);
