// The colour-management commands of the OCIO side: "set-ocio-view" (the OCIO
// display, view and look) and "set-colorspace" (track A's input space).
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "app/ipc/ipc_dispatch.h"

// Built-in input index of a legacy "set-colorspace" name; -1 when none.
int IpcLegacyInputSpaceIndex(const std::string& name);

// The reply texts; an empty text means nothing is sent (no "value").
std::string SetOcioViewIpcReply(const nlohmann::json& request);
std::string SetColorSpaceIpcReply(const nlohmann::json& request);

void RegisterOcioCommands(IpcCommandHandlers& h);
