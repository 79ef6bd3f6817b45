// What a launch becomes: the user's primary player, a messenger that gives its
// files and links to the running player, a launch that waits for the place, or
// a player that runs alone. Also the pieces of the hand-off at the close.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/core/instance_channel.h"

extern bool g_open_in_running_player;
extern std::vector<std::string> g_launch_links;
extern bool g_instance_ipc_port_given;
extern int g_instance_ipc_port;
// Called on the channel's server thread when a batch arrives; main points it
// at the redraw request so the UI thread wakes. Set it before the hand-off.
extern std::function<void()> g_instance_on_arrival;

// True when this launch's files and links went to a running player: main
// then ends the process with exit code 0. Ends the process itself with code
// 75 when a review folder is refused.
bool HandLaunchToRunningPlayer(int argc, char** argv);

namespace SingleInstance {

// False only for a JSON object whose "open_in_running_player" is false.
bool OpenInRunningPlayerFromText(const std::string& session_config_text);

// 1 to 32 of A-Z a-z 0-9 _ -
bool ValidInstanceSuffix(const std::string& suffix);

// Starts the running program again, detached, with these arguments (no shell).
bool StartDetachedPlayer(const std::vector<std::string>& args, int* pid, std::string* error);

}  // namespace SingleInstance

namespace InstanceHandoff {

enum class PlaceWait : int { Took = 0, Handed = 1, StayedTaken = 2 };

struct PlaceWaitOps {
  std::function<bool()> take;               // try to take the place
  std::function<int64_t()> now_ms;          // a steady millisecond clock
  std::function<void(int64_t)> sleep_ms;    // nothing for 0 or less
  std::function<bool()> hand_over;          // forward the files; true when taken
};

// Waits up to 10 s for the place, trying to hand over every 250 ms.
PlaceWait WaitForPlace(const PlaceWaitOps& ops);

// Every entry of the batches in order, exact duplicates dropped after the first.
std::vector<std::string> HandoffFiles(const std::vector<Batch>& batches);

std::vector<std::string> RelaunchArgs(const std::vector<std::string>& files, bool port_given,
                                      int port);

std::string HandoffLogLine(size_t count, bool started, int pid, const std::string& error);

}  // namespace InstanceHandoff
