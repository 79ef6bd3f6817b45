// The "set-cdl" automation command over the rows of g_cdl_rows: values,
// a file read on the CDL worker, clear, or switching the row's CDL on or off.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "app/ipc/ipc_dispatch.h"

// Applies the request and returns its reply line.
std::string SetCdlIpcReply(const nlohmann::json& request);

void RegisterCdlCommand(IpcCommandHandlers& handlers);
