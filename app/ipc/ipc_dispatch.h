// The automation vocabulary and the UI thread's request pump: every queued
// line is read, checked against the limits, dispatched to the handler the
// main loop registered for its command, and answered exactly once.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/ipc/ipc_request.h"
#include "app/ipc/ipc_server.h"

// One command name of the vocabulary and its place in the dispatch order
// (names sharing a row are tried together).
struct IpcCommandName {
  int row;
  const char* name;
};

// Every command the player answers, in dispatch order (143 names).
const std::vector<IpcCommandName>& IpcCommandVocabulary();

// The dispatch row of a name (matched byte for byte), or -1.
int IpcCommandRow(std::string_view name);

// The request being served, as a handler sees it.
class IpcCall {
 public:
  IpcCall(IPCServer& server, IpcRequestScope<IPCServer>& scope) : server_(server), scope_(scope) {}

  const nlohmann::json& request() const { return scope_.request; }
  const std::string& command() const { return scope_.command; }

  // A reply line (counts as the answer).
  void Reply(const std::string& line) { server_.SendReply(line); }
  // A reply object, written strictly: text that is not UTF-8 throws, and the
  // request is then answered with the failure reply.
  void Reply(const nlohmann::json& reply) { server_.SendReply(reply.dump()); }
  // An event line (never the answer of the request).
  void Event(const std::string& line) { server_.BroadcastEvent(line); }
  // Answers with the failure reply unless answered already.
  void Fail(const std::string& text) { scope_.Failed(text.c_str()); }
  bool Answered() const { return scope_.Answered(); }

 private:
  IPCServer& server_;
  IpcRequestScope<IPCServer>& scope_;
};

using IpcHandler = std::function<void(IpcCall&)>;

// The seam between the pump and the main loop: one handler per command
// name. A handler that returns without replying gets the missing-field
// reply; one that throws gets the failure reply.
class IpcCommandHandlers {
 public:
  // False (and nothing kept) for a name outside the vocabulary.
  bool Set(std::string_view name, IpcHandler handler);
  const IpcHandler* Find(std::string_view name) const;
  std::size_t size() const { return handlers_.size(); }

 private:
  std::unordered_map<std::string, IpcHandler> handlers_;
};

// The reply to a command of the vocabulary that no handler serves in this build.
std::string IpcNotAvailableReply(std::string_view command);

// Serves one queued line on the calling (UI) thread.
void ServeIpcLine(IPCServer& server, const IpcQueuedLine& entry, const IpcCommandHandlers& handlers);

// The per-frame request pump: every waiting line, console lines first, each
// in its own request scope. Returns the number of lines served.
std::size_t ServeIpcRequests(IPCServer& server, const IpcCommandHandlers& handlers);
