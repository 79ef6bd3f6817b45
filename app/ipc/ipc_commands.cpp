/*
 * Reads arguments, applies the limits and writes the reply and event texts for small player
 * commands. The readers share one lookup and one throw for wrong types, so a handler sees either a
 * value, a false for a missing member, or an exception. Frame arithmetic is done in 64 bits with
 * overflow checks and narrowed to 32 bits only after clamping. Apart from IpcFrameEvents, which
 * remembers what was last sent, the functions keep no state between calls.
 */
#include "app/ipc/ipc_commands.h"

#include "app/ipc/ipc_server.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <stdexcept>

using nlohmann::json;

namespace {

// The pointer refers into the request and is valid only as long as it is. A member holding JSON
// null counts as present, so the readers throw on it instead of returning false.
const json* Member(const json& request, const char* key) {
  if (!request.is_object()) return nullptr;
  const auto it = request.find(key);
  return it == request.end() ? nullptr : &*it;
}

[[noreturn]] void WrongType(const char* key, const char* wanted, const json& value) {
  throw std::invalid_argument(std::string(key) + " must be " + wanted + ", not " + value.type_name());
}

}  // namespace

std::string IpcOkReply(std::string_view cmd) {
  // Joined by hand because a json object would sort its keys and put "cmd" before "status". The
  // name still goes through dump, which quotes and escapes it.
  return "{\"status\":\"ok\",\"cmd\":" + json(std::string(cmd)).dump() + "}";
}

// The member name is escaped, but value_json is pasted in as it stands, so the caller must pass
// complete JSON; a string needs its own quotes.
std::string IpcOkReplyWith(std::string_view cmd, std::string_view member, std::string_view value_json) {
  return "{\"status\":\"ok\",\"cmd\":" + json(std::string(cmd)).dump() + "," + json(std::string(member)).dump() +
         ":" + std::string(value_json) + "}";
}

std::string IpcOkReplyWith(std::string_view cmd,
                           std::initializer_list<std::pair<std::string_view, std::string>> members) {
  std::string out = "{\"status\":\"ok\",\"cmd\":" + json(std::string(cmd)).dump();
  for (const auto& [name, value] : members) out += "," + json(std::string(name)).dump() + ":" + value;
  return out + "}";
}

bool IpcReadInt(const json& request, const char* key, std::int64_t& out) {
  const json* v = Member(request, key);
  if (!v) return false;
  // Tested first because is_number_integer is also true for unsigned numbers. 18446744073709551615
  // is held at 9223372036854775807 here, where a bare cast would give -1.
  if (v->is_number_unsigned()) {
    out = static_cast<std::int64_t>(std::min<std::uint64_t>(v->get<std::uint64_t>(),
                                                            std::numeric_limits<std::int64_t>::max()));
  } else if (v->is_number_integer()) {
    out = v->get<std::int64_t>();
  } else if (v->is_number_float()) {
    const double d = v->get<double>();
    // Written so that NaN fails as well. The bounds lie just inside the 64-bit range, since
    // casting a double beyond it is undefined.
    if (!(d > -9.2e18 && d < 9.2e18)) WrongType(key, "an integer", *v);
    out = static_cast<std::int64_t>(d);  // toward zero
  } else if (v->is_boolean()) {
    out = v->get<bool>() ? 1 : 0;
  } else {
    WrongType(key, "an integer", *v);
  }
  return true;
}

bool IpcReadNumber(const json& request, const char* key, double& out) {
  const json* v = Member(request, key);
  if (!v) return false;
  if (!v->is_number()) WrongType(key, "a number", *v);
  out = v->get<double>();
  return true;
}

bool IpcReadBool(const json& request, const char* key, bool& out) {
  const json* v = Member(request, key);
  if (!v) return false;
  if (!v->is_boolean()) WrongType(key, "true or false", *v);
  out = v->get<bool>();
  return true;
}

bool IpcReadString(const json& request, const char* key, std::string& out) {
  const json* v = Member(request, key);
  if (!v) return false;
  if (!v->is_string()) WrongType(key, "a string", *v);
  out = v->get<std::string>();
  return true;
}

namespace {
// Several names may share a number. The lookup and the refusal text both read this table, so a
// name added here is accepted and listed together.
const std::pair<std::string_view, int> kTools[] = {
    {"pen", 0},  {"brush", 0},     {"text", 1},  {"arrow", 2},  {"rect", 3},     {"rectangle", 3},
    {"shape", 3}, {"laser", 4},    {"eraser", 5}, {"pipette", 6}, {"eyedropper", 6},
};
}  // namespace

std::string IpcToolNames() {
  std::string out;
  for (const auto& [n, tool] : kTools) out.append(n).append(", ");
  return out + "select, move";
}

// Matching is exact, so "Pen" is unknown. A table hit leaves `known` at its initial true; after a
// miss it holds only for the two selection names, and the tool stays -1.
IpcTool IpcToolFromName(std::string_view name) {
  IpcTool out;
  for (const auto& [n, tool] : kTools) {
    if (n == name) {
      out.tool = tool;
      return out;
    }
  }
  out.keep_selection = (name == "select" || name == "move");
  out.known = out.keep_selection;
  return out;
}

float IpcClampZoom(double value) {
  if (!(value >= 0.01)) return 0.01f;  // NaN included
  return static_cast<float>(std::min(value, 100.0));
}

// NaN fails the comparison and gives 0, so a bad number mutes instead of playing at full volume.
float IpcClampVolume(double value) {
  if (!(value >= 0.0)) return 0.0f;
  return static_cast<float>(std::min(value, 1.0));
}

std::string IpcVolumeReply(float volume) {
  char number[32];
  std::snprintf(number, sizeof number, "%.6f", static_cast<double>(volume));
  return IpcOkReplyWith("set-volume", "value", number);
}

std::int64_t IpcLastFrame(std::int64_t frame_count) { return std::max<std::int64_t>(0, frame_count - 1); }

std::int32_t IpcStepFrame(std::int64_t playhead, std::int64_t delta, std::int64_t frame_count) {
  // Capped at the 32-bit maximum as well, so the cast at the end cannot change the value.
  const std::int64_t last = std::min<std::int64_t>(IpcLastFrame(frame_count), std::numeric_limits<std::int32_t>::max());
  // Saturating add: a delta near the 64-bit limits must not wrap.
  std::int64_t target;
  // The sum overflows only when both numbers have the same sign, so the sign of delta tells which
  // end was passed. Without overflow the clamp does the work: playhead 5 and delta -20 give -15,
  // then 0.
  if (__builtin_add_overflow(playhead, delta, &target)) target = delta > 0 ? last : 0;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(target, 0, last));
}

std::string IpcSeekReply(std::int64_t frame) { return IpcOkReplyWith("seek", "frame", std::to_string(frame)); }

IpcDisplaySeek IpcSeekByDisplayFrame(const json& display_frame, std::int64_t first_number, std::int64_t frame_count) {
  IpcDisplaySeek out;
  json reply = {{"cmd", "seek"}};
  if (!display_frame.is_number_integer()) {
    reply["status"] = "error";
    reply["reason"] = "display_frame: an integer, a number the ruler shows";
    out.reply = reply.dump();
    return out;
  }
  bool inside = false;
  std::int64_t frame = -1;
  // An unsigned number above the signed maximum skips the conversion, leaves `inside` false and
  // gets the same refusal as a frame outside the shot.
  if (!display_frame.is_number_unsigned() ||
      display_frame.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    const std::int64_t d = display_frame.get<std::int64_t>();
    // With a first number of 1001 and 100 frames, 1005 gives frame 4 and 1101 gives frame 100,
    // which is one past the end and refused.
    if (!__builtin_sub_overflow(d, first_number, &frame)) inside = frame >= 0 && frame < frame_count;
  }
  if (!inside) {
    reply["status"] = "error";
    reply["reason"] = "display_frame " + display_frame.dump() + " is not a frame of the shot on screen";
    out.reply = reply.dump();
    return out;
  }
  out.ok = true;
  out.frame = static_cast<std::int32_t>(std::min<std::int64_t>(frame, std::numeric_limits<std::int32_t>::max()));
  reply["status"] = "ok";
  reply["frame"] = out.frame;
  reply["display_frame"] = display_frame;
  out.reply = reply.dump();
  return out;
}

// Each end is exclusive. With spans [0,10) and [20,30), playhead 10 lies in the gap and gets index
// 1, the last one. Where spans overlap, the earlier index wins.
int IpcClipRecordFor(const std::vector<std::pair<std::int64_t, std::int64_t>>& spans, std::int64_t playhead) {
  for (std::size_t i = 0; i < spans.size(); ++i) {
    if (spans[i].first <= playhead && playhead < spans[i].second) return static_cast<int>(i);
  }
  return spans.empty() ? -1 : static_cast<int>(spans.size() - 1);
}

std::string FrameChangedEvent(std::int32_t frame, std::int64_t first_number) {
  std::int64_t display;
  // On overflow both addends have the same sign, so first_number alone shows which limit to take
  // before the 32-bit clamp.
  if (__builtin_add_overflow(first_number, static_cast<std::int64_t>(frame), &display)) {
    display = first_number > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  }
  display = std::clamp<std::int64_t>(display, std::numeric_limits<std::int32_t>::min(),
                                     std::numeric_limits<std::int32_t>::max());
  return "{\"event\":\"frame_changed\",\"frame\":" + std::to_string(frame) +
         ",\"display_frame\":" + std::to_string(display) + "}";
}

// Compares with what was last sent and records the new values, so a repeated call with the same
// arguments returns nothing. A first call with frame 0 and playing true returns the frame event
// and then the play event.
std::vector<std::string> IpcFrameEvents::Next(std::int32_t frame, std::int64_t first_number, bool playing) {
  std::vector<std::string> out;
  if (frame != last_frame) {
    out.push_back(FrameChangedEvent(frame, first_number));
    last_frame = frame;
  }
  if (playing != last_playing) {
    out.push_back(playing ? kPlayEvent : kPauseEvent);
    last_playing = playing;
  }
  return out;
}

// The callback holds the bare pointer, so the server must outlive it; a null server makes each
// call do nothing. An exception drops that event but does not reach the calling thread.
std::function<void(const json&)> IpcJsonEventSender(IPCServer* server) {
  return [server](const json& event) {
    if (!server) return;
    try {
      server->BroadcastEvent(event.dump(-1, ' ', false, json::error_handler_t::replace));
    } catch (...) {
    }
  };
}
