/*
 * Empties the IPC server's queue on the calling thread, turning a queued line into a call of the
 * handler registered for its command. A line passes from the server into a request scope, through
 * the checks of VestrelIpcRequestProblem and on to the handler; FinishRequest follows once the
 * scope is gone. The name table is the gate for registration, so a new command needs an entry
 * there before a handler can be set for it. The same table lets the dispatcher tell a known
 * command without a handler from an unknown one.
 */
#include "app/ipc/ipc_dispatch.h"

#include <cstdio>
#include <exception>

using nlohmann::json;

const std::vector<IpcCommandName>& IpcCommandVocabulary() {
  // A row repeats where names share it, such as open and load on 6, so it is neither a unique id
  // nor an index into this vector. The vector is built on the first call and lives until the
  // program ends.
  static const std::vector<IpcCommandName> kNames = {
      {1, "play"},
      {2, "pause"},
      {3, "seek"},
      {4, "get-matrix"},
      {5, "build-matrix"},
      {6, "open"},
      {6, "load"},
      {7, "load-playlist"},
      {8, "tracker-sites"},
      {8, "tracker-connect"},
      {8, "tracker-disconnect"},
      {8, "tracker-projects"},
      {8, "tracker-playlists"},
      {8, "tracker-load-playlist"},
      {8, "tracker-publish"},
      {8, "tracker-download-media"},
      {8, "tracker-cancel"},
      {9, "export-notes"},
      {10, "export-notes-file"},
      {11, "export"},
      {12, "export-status"},
      {13, "export-cancel"},
      {14, "export-presets"},
      {15, "export-recipe"},
      {16, "screenshot"},
      {17, "dump-thumbnails"},
      {18, "set-fps"},
      {19, "set-review-context"},
      {20, "set-start"},
      {21, "set-exposure"},
      {21, "set-gamma"},
      {22, "set-white-balance"},
      {22, "set-offset"},
      {22, "set-stage"},
      {23, "color-panel"},
      {24, "set-curve"},
      {25, "set-hue-range"},
      {26, "set-colorspace"},
      {26, "set-ocio-view"},
      {26, "set-cdl"},
      {27, "zoom"},
      {28, "pan"},
      {29, "playlist-add"},
      {30, "playlist-play"},
      {31, "playlist-remove"},
      {32, "playlist-move"},
      {33, "playlist-clear"},
      {34, "set-volume"},
      {35, "set-mute"},
      {36, "toggle-mute"},
      {37, "set-track-b"},
      {38, "drop"},
      {39, "set-fullscreen"},
      {40, "set-presentation"},
      {41, "debug-mouse"},
      {42, "set-ab-mode"},
      {43, "set-align-start-frames"},
      {44, "set-playlist-playback"},
      {45, "set-wipe"},
      {46, "set-ab-view"},
      {47, "ab-flip"},
      {48, "cycle-b"},
      {49, "play-version"},
      {50, "media-ready"},
      {50, "earlier-notes"},
      {51, "pin-track-b"},
      {52, "clear-track-b"},
      {53, "set-b-version-preload"},
      {54, "note-attach"},
      {54, "note-detach"},
      {55, "save-playlist"},
      {55, "export-playlist-with-images"},
      {56, "set-metadata-track"},
      {56, "set-ab-label-mode"},
      {57, "set-channel"},
      {58, "set-layer"},
      {59, "set-proxy"},
      {60, "reset-layout"},
      {61, "set-window-size"},
      {61, "set-ui-scale"},
      {62, "new-window"},
      {62, "close-window"},
      {62, "windows"},
      {63, "reverse-play"},
      {64, "toggle-loop"},
      {65, "set-theme"},
      {66, "set-ui-level"},
      {67, "scopes"},
      {68, "set-slow-decode-tier"},
      {68, "set-gpu-decode"},
      {68, "set-gpu-yuv"},
      {68, "set-gpu-prores"},
      {68, "set-gpu-video-decode"},
      {69, "set-tool"},
      {70, "set-in"},
      {70, "set-out"},
      {71, "clear-in-out"},
      {72, "set-in-out-lock"},
      {73, "step-frame"},
      {74, "fit"},
      {75, "flip"},
      {76, "toggle-ab"},
      {77, "quit"},
      {78, "view"},
      {78, "steps-of"},
      {78, "edit"},
      {78, "steps"},
      {79, "set-guides"},
      {79, "get-guides"},
      {80, "contact-sheet"},
      {81, "system-info"},
      {82, "send-log"},
      {83, "status"},
      {84, "set-vram-ring-limit-gb"},
      {84, "set-ram-limit-gb"},
      {85, "precache-playlist"},
      {85, "full-quality"},
      {86, "ram-fit-apply"},
      {87, "set-hardware-decode"},
      {88, "ram-info"},
      {89, "layer-info"},
      {90, "cache-clip-frames"},
      {91, "session-create"},
      {91, "session-join"},
      {91, "session-leave"},
      {92, "online-review"},
      {93, "session-status"},
      {94, "stream-status"},
      {94, "stream-enable"},
      {95, "distrib-status"},
      {95, "distrib-send"},
      {95, "distrib-confirm"},
      {95, "distrib-open"},
      {96, "dictation"},
      {96, "dictation-inject"},
      {97, "cache-info"},
      {97, "cache-purge"},
      {98, "session-pass-baton"},
      {98, "session-set-sync"},
      {99, "voice-test"},
      {100, "chat-send"},
      {100, "chat-log"},
      {101, "laser"},
      {102, "laser-status"},
  };
  return kNames;
}

int IpcCommandRow(std::string_view name) {
  // The map is built once, on first use. Its keys are views of the string literals in the
  // vocabulary, which outlive it; names built at run time could not be stored this way.
  static const std::unordered_map<std::string_view, int> kRows = [] {
    std::unordered_map<std::string_view, int> rows;
    // Should a name be listed twice, emplace keeps the row of its first entry.
    for (const IpcCommandName& n : IpcCommandVocabulary()) rows.emplace(n.name, n.row);
    return rows;
  }();
  const auto it = kRows.find(name);
  // Rows start at 1, so callers can test for an unknown name with "< 0": "pause" gives 2, "Pause"
  // gives -1.
  return it == kRows.end() ? -1 : it->second;
}

bool IpcCommandHandlers::Set(std::string_view name, IpcHandler handler) {
  if (IpcCommandRow(name) < 0) return false;
  // Assignment, not emplace: registering a name again replaces its earlier handler.
  handlers_[std::string(name)] = std::move(handler);
  return true;
}

const IpcHandler* IpcCommandHandlers::Find(std::string_view name) const {
  const auto it = handlers_.find(std::string(name));
  // An empty std::function counts as no handler, because calling it would throw. The pointer leads
  // into the map and survives later insertions, but setting the same name again changes the
  // handler behind it.
  return (it == handlers_.end() || !it->second) ? nullptr : &it->second;
}

std::string IpcNotAvailableReply(std::string_view command) {
  return IpcErrorReply(command, IpcBoundedText(command) + ": not available in this build of the player, nothing was done");
}

namespace {

// Marks the thread as serving a request for the lifetime of the object, so
// that lines written meanwhile are told apart as replies or events.
struct ServingMark {
  bool before;
  ServingMark() : before(IPCServer::ServingOnThisThreadRef()) { IPCServer::ServingOnThisThreadRef() = true; }
  // Puts back the earlier value instead of false, so that serving a line inside another one leaves
  // the outer mark standing.
  ~ServingMark() { IPCServer::ServingOnThisThreadRef() = before; }
};

// The handler is looked up first, the vocabulary only when there is none. With no handler set,
// "zoom" is reported as not available, while a misspelt "zooom" is reported as unknown.
void Dispatch(IpcCall& call, const IpcCommandHandlers& handlers) {
  const std::string& command = call.command();
  if (const IpcHandler* handler = handlers.Find(command)) {
    (*handler)(call);
  } else if (IpcCommandRow(command) >= 0) {
    call.Reply(IpcNotAvailableReply(command));
  } else {
    call.Reply(IpcUnknownCommandReply(command));
  }
}

void ServeInScope(IPCServer& server, const IpcQueuedLine& entry, const IpcCommandHandlers& handlers) {
  // Declared outside the try block because the catch blocks below still read and write it.
  IpcRequestScope<IPCServer> scope(server);
  // An entry that arrives with its reply already written is answered with that text, and its line
  // is never parsed.
  if (!entry.preset_reply.empty()) {
    server.SendReply(entry.preset_reply);
    return;
  }
  // Reading, the limits and the handler all run inside the guard: whatever
  // any of them throws is this request's failure reply, never the player's end.
  try {
    scope.readable = ReadIpcRequest(entry.line, scope.request, scope.command, scope.refusal_reply);
    if (!scope.readable) {
      // Nothing is sent at this point; the refusal text stays in the scope.
      std::fprintf(stderr, "IPC request refused: %s\n", scope.refusal_reply.c_str());
      return;
    }
    const std::uint64_t connection = server.ConnectionId();
    // Connection 0 never becomes the pipeline link. For others, build-matrix always sets it, and
    // playlist-add does so when "x_tracking" is an object. The store comes before the dispatch, so
    // the handler already finds the new link in place.
    if (connection != 0) {
      bool links = scope.command == "build-matrix";
      if (scope.command == "playlist-add") {
        const auto it = scope.request.find("x_tracking");
        links = it != scope.request.end() && it->is_object();
      }
      if (links) g_pipeline_link.store(connection);
    }
    IpcCall call(server, scope);
    // "play" goes to its handler without this check; for other commands an empty problem text
    // means the request may go on.
    if (scope.command != "play") {
      const std::string problem = VestrelIpcRequestProblem(scope.command, scope.request);
      if (!problem.empty()) {
        json reply = json::object();
        reply["status"] = "error";
        reply["cmd"] = scope.command;
        reply["reason"] = problem;
        // The reason may quote text from the request, and a strict dump would throw on bad UTF-8.
        // Dumping here with replacement also selects the Reply overload that takes a finished
        // line.
        call.Reply(reply.dump(-1, ' ', false, json::error_handler_t::replace));
        return;
      }
    }
    Dispatch(call, handlers);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "IPC command %s failed: %s\n", scope.command.c_str(), e.what());
    // Covers an exception thrown by the reading step itself. No command can be relied on then, so
    // the reply names none, and a refusal text that was already written is kept.
    if (!scope.readable && scope.refusal_reply.empty()) {
      scope.refusal_reply = IpcErrorReply("", std::string("the request could not be read: ") +
                                                  IpcBoundedFailureText(e.what()));
    }
    scope.Failed(e.what());
  } catch (...) {
    // Catches what does not derive from std::exception, where there is no message to pass on.
    std::fprintf(stderr, "IPC command %s failed.\n", scope.command.c_str());
    if (!scope.readable && scope.refusal_reply.empty()) {
      scope.refusal_reply = IpcErrorReply("", "the request could not be read");
    }
    scope.Failed("unknown exception");
  }
}

}  // namespace

void ServeIpcLine(IPCServer& server, const IpcQueuedLine& entry, const IpcCommandHandlers& handlers) {
  {
    // The inner block ends the mark and the request scope before FinishRequest runs, so keep that
    // call outside it.
    ServingMark mark;
    ServeInScope(server, entry, handlers);
  }
  server.FinishRequest(entry);
}

std::size_t ServeIpcRequests(IPCServer& server, const IpcCommandHandlers& handlers) {
  std::size_t served = 0;
  IpcQueuedLine entry;
  // Runs until the server has no further line instead of counting the lines at the start. The one
  // entry object is reused between turns.
  while (server.TakeNextRequest(entry)) {
    ServeIpcLine(server, entry, handlers);
    ++served;
  }
  // Lines sent after the pump (the frame events) go to the socket's client.
  IPCServer::LocalTurnOnThisThreadRef() = nullptr;
  IPCServer::SocketTurnOnThisThreadRef() = 0;
  return served;
}
