// One input for each parser of outside input that the automation server and
// the single-instance channel meet: automation lines (split as the reader
// thread splits a connection's bytes, read, checked and dispatched as the UI
// thread does, through the console so no socket is needed), single-instance
// messages and answers, and launch arguments. Each returns an empty text, or
// what broke a property every input must keep. Shared by the fuzz targets
// and the unit test that replays the kept inputs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/core/launch_args.h"
#include "app/core/open_files_messages.h"
#include "app/ipc/ipc_dispatch.h"
#include "app/ipc/ipc_request.h"
#include "app/ipc/ipc_server.h"

namespace ipc_fuzz {

// A handler for every command of the vocabulary that reads its arguments
// the way real handlers do and then, by the request's shape, replies, echoes
// the request strictly (text that is not UTF-8 throws), replies nothing or
// throws. None touches a file.
inline const IpcCommandHandlers& Handlers() {
  static const IpcCommandHandlers handlers = [] {
    IpcCommandHandlers h;
    for (const IpcCommandName& n : IpcCommandVocabulary()) {
      h.Set(n.name, [](IpcCall& call) {
        const nlohmann::json& r = call.request();
        const nlohmann::json kept = IpcKeysOf(r, {"frame", "path", "track", "value", "index", "points"});
        std::int32_t row = -1;
        const bool valid_row = r.contains("index") && IpcRowIndex(r["index"], 8, row);
        const int track = IpcTrackFromJson(r);
        const int depth = JsonNestingDepth(r, 8);
        switch (r.size() % 5) {
          case 0:
            call.Reply(nlohmann::json{{"status", "ok"}, {"cmd", call.command()}, {"row", row},
                                      {"valid", valid_row}, {"track", track}, {"depth", depth}});
            break;
          case 1:
            call.Reply(nlohmann::json{{"status", "ok"}, {"cmd", call.command()}, {"kept", kept}});
            break;
          case 2:
            return;  // a required member is missing
          case 3:
            throw std::runtime_error("handler failed on " + call.command());
          default:
            throw 7;
        }
      });
    }
    return h;
  }();
  return handlers;
}

inline std::string IpcLineFuzzOne(const uint8_t* data, size_t size) {
  static IPCServer server;  // never started: console lines only
  IpcLineReader reader;
  reader.limit = 1 << 16;  // the rule is the same at any limit; keeps runs fast
  std::vector<std::string> lines;
  // Chunks of varying size, as recv hands them over.
  size_t at = 0;
  while (at < size && reader.verdict == IpcLineVerdict::Reading) {
    const size_t chunk = 1 + (data[at] % 97);
    const size_t n = chunk < size - at ? chunk : size - at;
    reader.Feed(std::string_view(reinterpret_cast<const char*>(data + at), n), lines);
    at += n;
  }
  size_t served = 0;
  for (const std::string& line : lines) {
    if (line.empty() || line.find('\n') != std::string::npos || line.find('\0') != std::string::npos) {
      return "the line reader let through an empty line, a newline or a NUL";
    }
    (void)IpcLineIsHttpRequestLine(line);
    (void)IpcLineIsHttpHeader(line);
    nlohmann::json request;
    std::string command, refusal;
    bool readable = false;
    try {
      readable = ReadIpcRequest(line, request, command, refusal);
    } catch (...) {
      return "ReadIpcRequest threw";
    }
    if (readable == command.empty() || readable != refusal.empty()) return "ReadIpcRequest filled the wrong out-values";
    if (readable) (void)VestrelIpcRequestProblem(command, request);
    if (++served > 16) break;
    server.SubmitConsoleRequest(line);
    ServeIpcRequests(server, Handlers());
    const std::vector<std::string> replies = server.TakeConsoleReplies();
    if (replies.size() != 1) return "a request got " + std::to_string(replies.size()) + " replies";
    const nlohmann::json reply = nlohmann::json::parse(replies[0], nullptr, false);
    if (!reply.is_object() || !reply.contains("status") || !reply["status"].is_string()) {
      return "a reply is not a JSON object with a status: " + replies[0].substr(0, 200);
    }
    if (reply["status"] == "error" && !reply.contains("reason")) return "an error reply without a reason";
  }
  return {};
}

inline std::string InstanceMessageFuzzOne(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  // The file test decides by the path alone, so runs repeat exactly.
  const auto exists = [](const std::string& path) { return path.size() % 3 != 0; };
  const SingleInstance::OpenFilesRequest request = SingleInstance::ParseOpenFilesLine(text, exists);
  if (request.ok != request.error.empty()) return "a request is valid with an error, or invalid without one";
  const std::string reply = SingleInstance::OpenFilesReply(request);
  if (reply.empty() || reply.back() != '\n' || reply.find('\n') != reply.size() - 1) return "the reply is not one line";
  // The sender reads our own reply back as it was meant.
  SingleInstance::ExchangeResult back;
  SingleInstance::ReadAnswerLine(reply.substr(0, reply.size() - 1), back);
  if (request.ok) {
    if (back.status != SingleInstance::ExchangeResult::Accepted || back.added != request.files.size() ||
        back.ignored != request.ignored) {
      return "an accepted request's reply reads back differently";
    }
  } else if (back.status == SingleInstance::ExchangeResult::Accepted) {
    return "a refusal reads back as accepted";
  }
  // Any answer line a server might send.
  SingleInstance::ExchangeResult answer;
  SingleInstance::ReadAnswerLine(text, answer);
  if (answer.status < SingleInstance::ExchangeResult::Accepted || answer.status > SingleInstance::ExchangeResult::Closing) {
    return "an answer gave a status out of range";
  }
  // Whatever the sender builds from these bytes, the server can read.
  std::vector<std::string> files;
  std::string current;
  for (char c : text) {
    if (c == '\n') {
      files.push_back(current);
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  files.push_back(current);
  const std::string line = SingleInstance::OpenFilesLine(files);
  if (line.empty() || line.back() != '\n') return "an open-files line without its line feed";
  (void)SingleInstance::ParseOpenFilesLine(line.substr(0, line.size() - 1), exists);
  (void)SingleInstance::ParseOpenFilesLine(SingleInstance::OpenLinkLine(text), exists);
  return {};
}

inline std::string LaunchArgsFuzzOne(const uint8_t* data, size_t size) {
  // Arguments are separated by NUL bytes, as in /proc/<pid>/cmdline.
  std::vector<std::string> args;
  std::string current;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.push_back(current);
      current.clear();
    } else {
      current.push_back(static_cast<char>(data[i]));
    }
  }
  if (!current.empty() || args.empty()) args.push_back(current);
  const LaunchArgs parsed = ParseLaunchArgs(args);
  if (parsed.files.size() + parsed.links.size() > args.size()) return "more files and links than arguments";
  bool start = false;
  const int port = IpcPortForLaunch(parsed, &start);
  if (port < 1 || port > 65535) return "a launch port out of range";
  for (const bool windows_rules : {false, true}) {
    const std::vector<std::string> unique = UniqueLaunchFiles(parsed.files, windows_rules);
    if (unique.size() > parsed.files.size()) return "removing repeats added files";
    for (const std::string& f : unique) {
      (void)LaunchPathKey(f, windows_rules);
      (void)LaunchPathStem(f, windows_rules);
    }
  }
  const std::vector<std::string> absolute = AbsoluteLaunchFiles(parsed.files, "/fuzz/base");
  if (absolute.size() != parsed.files.size()) return "making paths absolute changed their number";
  for (const std::string& f : parsed.files) (void)LaunchFileExtension(f);
  (void)RefusedFileNames(std::string(reinterpret_cast<const char*>(data), size));
  return {};
}

}  // namespace ipc_fuzz
