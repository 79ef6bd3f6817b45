// The argument readers, rules and reply texts of the small commands the main
// loop answers itself (transport, frame, view, audio, tool, proxy, quit),
// and the frame-changed, play and pause events sent after each request pump.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

// {"status":"ok","cmd":"<cmd>"} as fixed text ("status" first).
std::string IpcOkReply(std::string_view cmd);
// {"status":"ok","cmd":"<cmd>","<member>":<value>} with `value_json` already
// written as JSON.
std::string IpcOkReplyWith(std::string_view cmd, std::string_view member, std::string_view value_json);
// The same with several members, in the order given.
std::string IpcOkReplyWith(std::string_view cmd,
                           std::initializer_list<std::pair<std::string_view, std::string>> members);

// Member readers: false when the request is not an object or lacks the
// member (the handler then returns and the missing-field reply answers);
// a member of another JSON type throws, so the failure reply answers. An
// integer given as a float is cut toward zero, and true and false read as 1
// and 0; a number may be an integer but never true or false.
bool IpcReadInt(const nlohmann::json& request, const char* key, std::int64_t& out);
bool IpcReadNumber(const nlohmann::json& request, const char* key, double& out);
bool IpcReadBool(const nlohmann::json& request, const char* key, bool& out);
bool IpcReadString(const nlohmann::json& request, const char* key, std::string& out);

// "set-tool": the active tool for a name (-1 for "select" and "move");
// keep_selection for "select" and "move"; known false for any other name.
struct IpcTool {
  int tool = -1;
  bool keep_selection = false;
  bool known = true;
};
IpcTool IpcToolFromName(std::string_view name);
// The names "set-tool" takes, comma separated, for its refusal.
std::string IpcToolNames();

// "zoom" keeps 0.01 to 100; "set-volume" 0 to 1.
float IpcClampZoom(double value);
float IpcClampVolume(double value);
// {"status":"ok","cmd":"set-volume","value":0.500000}
std::string IpcVolumeReply(float volume);

// The last frame of a shot of `frame_count` frames (0 for an empty one).
std::int64_t IpcLastFrame(std::int64_t frame_count);
// "step-frame": playhead + delta kept within 0 and the last frame.
std::int32_t IpcStepFrame(std::int64_t playhead, std::int64_t delta, std::int64_t frame_count);

// "seek" by "display_frame": the frame is the number minus the ruler's first
// number and must lie within the shot. `reply` is the whole reply either way.
struct IpcDisplaySeek {
  bool ok = false;
  std::int32_t frame = 0;
  std::string reply;
};
IpcDisplaySeek IpcSeekByDisplayFrame(const nlohmann::json& display_frame, std::int64_t first_number,
                                     std::int64_t frame_count);
// {"status":"ok","cmd":"seek","frame":F}
std::string IpcSeekReply(std::int64_t frame);

// The per-clip view record that "zoom", "pan" and "fit" change: the first
// whose [first, end) holds the playhead, else the last; -1 when there is none.
int IpcClipRecordFor(const std::vector<std::pair<std::int64_t, std::int64_t>>& spans, std::int64_t playhead);

// {"event":"frame_changed","frame":F,"display_frame":D}, D = first + F kept
// within the 32-bit signed range.
std::string FrameChangedEvent(std::int32_t frame, std::int64_t first_number);
inline const char* const kPlayEvent = "{\"event\":\"play\"}";
inline const char* const kPauseEvent = "{\"event\":\"pause\"}";

// What the loop last told the client: a frame-changed event only when the
// playhead differs from the last one sent (none before the first), a play or
// pause event only when the playing flag changed (not playing at start).
struct IpcFrameEvents {
  std::int32_t last_frame = -1;
  bool last_playing = false;

  // The event lines to send after this frame's requests, in order.
  std::vector<std::string> Next(std::int32_t frame, std::int64_t first_number, bool playing);
};

class IPCServer;

// The callback handed to subsystems that send events from their own threads
// (the tracker controller): writes each event object as one compact line
// through BroadcastEvent. Never throws; text that is not UTF-8 becomes U+FFFD.
std::function<void(const nlohmann::json&)> IpcJsonEventSender(IPCServer* server);

inline const char* const kIpcQuitLogLine = "[IPC] quit: closing through the normal shutdown path";
