// The lines of the single-instance channel: the "open-files" and "open-link"
// requests a new launch sends, the checks the running player applies, its
// answers, and how the sender reads an answer. Pure apart from the file test
// the caller passes in.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace SingleInstance {

// Result of one client exchange over the channel.
struct ExchangeResult {
  enum Status : int {
    Accepted = 0,        // the running player took the message
    NoAnswer = 1,        // nobody answers
    NoUsableAnswer = 2,  // nothing usable came back before the deadline
    Refused = 3,         // another user, or a refusal line
    Closing = 4,         // the running player is closing
  };
  int status = NoAnswer;
  uint64_t added = 0;
  uint64_t ignored = 0;
  std::string error;
};

// The checked form of one request.
struct OpenFilesRequest {
  bool ok = false;
  std::string error;               // why it is not valid; empty when ok
  std::vector<std::string> files;  // accepted entries, or the one link
  uint64_t ignored = 0;            // entries that failed the entry checks
};

inline constexpr size_t kMaxRequestLineBytes = 65536;
inline constexpr size_t kMaxAnswerLineBytes = 4096;
inline constexpr size_t kMaxFilesPerRequest = 256;
inline constexpr size_t kMaxFileEntryBytes = 32767;
inline constexpr size_t kMaxLinkBytes = 16384;

// Fixed answer lines of the server, stored with "ok" first.
inline constexpr const char* kRefusedPeerLine = "{\"ok\":false,\"error\":\"refused\"}\n";
inline constexpr const char* kTooLongLine = "{\"ok\":false,\"error\":\"message too long\"}\n";
inline constexpr const char* kClosingLine = "{\"ok\":false,\"error\":\"closing\"}\n";

// Checks one request line (without its line feed). `exists` says whether an
// absolute path names something on disk.
OpenFilesRequest ParseOpenFilesLine(const std::string& line,
                                    const std::function<bool(const std::string&)>& exists);

// The answer line for a checked request, line feed included.
std::string OpenFilesReply(const OpenFilesRequest& request);

// {"cmd":"open-files","files":[...]} and a line feed; invalid UTF-8 becomes U+FFFD.
std::string OpenFilesLine(const std::vector<std::string>& files);

// {"cmd":"open-link","link":"..."} and a line feed.
std::string OpenLinkLine(const std::string& link);

// Reads an answer line into `result` (status, counts, error).
void ReadAnswerLine(const std::string& line, ExchangeResult& result);

// The server's file test: the path names an existing object, links followed;
// an error counts as absent.
bool PathExistsForChannel(const std::string& path);

}  // namespace SingleInstance
