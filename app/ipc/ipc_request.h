// Reading one automation request line, the error replies every command
// shares, the size and depth limits checked before a command runs, and the
// request scope that makes sure each request is answered exactly once.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// Parses `line` as one strict JSON object with a non-empty "cmd" string.
// On success fills `request` and `command` and returns true; otherwise
// `refusal_reply` holds the complete error reply line and the result is false.
// Never throws: a number out of range, ill-formed UTF-8, a request nested
// deeper than 64 levels or a failed allocation are refusals like a syntax error.
bool ReadIpcRequest(const std::string& line, nlohmann::json& request, std::string& command,
                    std::string& refusal_reply);

// Compact, sorted keys, ill-formed UTF-8 written as U+FFFD; "cmd" (bounded to
// 64 bytes) only when `command` is not empty.
std::string IpcErrorReply(std::string_view command, std::string_view reason);

// The reply to a command name the player does not know.
std::string IpcUnknownCommandReply(std::string_view command);

// At most 64 bytes: a longer text is cut at a character boundary at or before
// byte 61 and "..." appended.
std::string IpcBoundedText(std::string_view text);

// A text cut for a failure reason: more than 240 bytes are cut at a character
// boundary at or before byte 237 and "..." appended.
std::string IpcBoundedFailureText(std::string_view text);

// The first problem of the file paths a command takes: a NUL character, a
// path or name no file system takes, a device, pipe or socket to read, or
// anything but a plain file to write over. Empty when there is none.
std::string IpcPathProblem(const std::string& command, const nlohmann::json& request);

// The first limit the request breaks, empty when it is within them; the
// path rules above included.
std::string VestrelIpcRequestProblem(const std::string& command, const nlohmann::json& request);

namespace VestrelIpcLimitsDetail {

// "<member> is <n> bytes, more than <limit>" when `value` is an object whose
// `member` is a string longer than `limit` bytes, else empty.
std::string TextProblem(const nlohmann::json& value, const char* member, std::size_t limit);

// The first problem of one version entry of "build-matrix", else empty.
std::string VersionEntryProblem(const nlohmann::json& entry);

}  // namespace VestrelIpcLimitsDetail

// The nesting rules of an "x_tracking" value (at most 8 levels of objects and
// arrays, at most 65,536 bytes as compact JSON); empty when it keeps them.
std::string TrackingProblem(const nlohmann::json& x_tracking);

// Depth of nested objects and arrays (a scalar is 0), never counted past `limit`.
int JsonNestingDepth(const nlohmann::json& value, int limit);

// A new object with those of `names` that the request has, in list order.
nlohmann::json IpcKeysOf(const nlohmann::json& request, std::initializer_list<const char*> names);

// True and `index` set when `value` is an integer from 0 to row_count - 1;
// otherwise `index` is -1.
bool IpcRowIndex(const nlohmann::json& value, std::int64_t row_count, std::int32_t& index);

// The track a request names in "track": 0 for A (absent, "A", "a", 0), 1 for B
// ("B", "b", 1), -1 for anything else.
int IpcTrackFromJson(const nlohmann::json& request);

// The scope of one request being served on the UI thread. The request counts
// as answered once the thread has sent a reply line since the scope began;
// events sent meanwhile do not count. `Server` provides SendReply(line) and a
// static RepliesOnThisThreadRef() counter.
template <class Server>
class IpcRequestScope {
 public:
  explicit IpcRequestScope(Server& server) : server(server), replies_at_start(Server::RepliesOnThisThreadRef()) {}
  IpcRequestScope(const IpcRequestScope&) = delete;
  IpcRequestScope& operator=(const IpcRequestScope&) = delete;

  ~IpcRequestScope() {
    if (Answered()) return;
    try {
      if (readable) {
        server.SendReply(IpcErrorReply(command, IpcBoundedText(command) +
                                                    ": a required field is missing, nothing was done "
                                                    "(see api/README.md)"));
      } else {
        server.SendReply(refusal_reply);
      }
    } catch (...) {
    }
  }

  bool Answered() const { return Server::RepliesOnThisThreadRef() != replies_at_start; }

  // Answers with the failure reply unless the request was answered already.
  void Failed(const char* text) {
    if (Answered()) return;
    try {
      if (readable) {
        server.SendReply(IpcErrorReply(
            command, IpcBoundedText(command) + " failed: " + IpcBoundedFailureText(text ? text : "")));
      } else {
        server.SendReply(refusal_reply);
      }
    } catch (...) {
    }
  }

  Server& server;
  nlohmann::json request;
  std::string command;
  std::string refusal_reply;
  bool readable = false;
  std::uint64_t replies_at_start = 0;
};
