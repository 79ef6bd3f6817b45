// The automation commands of the version matrix and track B's versions:
// "build-matrix", "get-matrix", "play-version", "media-ready", "earlier-notes",
// "cycle-b".
#pragma once

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/ipc/ipc_dispatch.h"
#include "compare/versions/version_matrix_state.h"

// The "play-version" reply for `request`, with the play operation given.
nlohmann::json PlayVersionReplyOf(const nlohmann::json& request,
                                  const std::function<bool(const std::string&, int, bool&, std::string*)>& play);

struct MediaReadyHooks {
  // Finds the version and writes its label; a path answer files the media.
  std::function<bool(const std::string& version_id, const std::string& path, bool error, std::string& label)> locate;
  std::function<std::string(int track)> shown_path;
  std::function<void(const std::string&)> notice;
  std::function<bool(const std::string&, int, bool&)> play;
  std::function<void(bool)> play_after_load;
  std::function<double()> now;
};
nlohmann::json MediaReadyReplyOf(const nlohmann::json& request, VersionRequests& requests,
                                 const MediaReadyHooks& hooks);

// The pipeline's answers: "earlier-notes" goes to `take_earlier_notes`, any
// other command is a "media-ready".
nlohmann::json PipelineAnswerReply(const std::string& command, const nlohmann::json& request,
                                   const MediaReadyHooks& hooks,
                                   const std::function<nlohmann::json(const nlohmann::json&)>& take_earlier_notes);

void RegisterVersionCommands(IpcCommandHandlers& handlers, std::function<void(bool)> play_after_load);
