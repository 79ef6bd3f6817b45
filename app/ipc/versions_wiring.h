// Connects the version matrix, version discovery, track B's versions and
// the Version Board to the running player: their automation commands, their
// status members, the board's tab and what they need of the frame loop.
#pragma once

#include <cstdint>
#include <functional>

class IPCServer;
class IpcCommandHandlers;
class RAMCache;
struct StatusBlockBuilders;

void WireVersions(IpcCommandHandlers& handlers, StatusBlockBuilders& blocks, RAMCache& cache, IPCServer& ipc,
                  std::function<void(bool on)> ab_mode, std::function<void(std::int32_t row)> load_row);
