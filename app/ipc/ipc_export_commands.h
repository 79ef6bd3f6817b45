// The automation commands of exports: "export" starts one from the clip on
// screen or the playlist, "export-status" reports the run and the queue,
// "export-presets" lists the presets, "export-recipe" lists the saved
// recipes or queues one's exports ("export-cancel" is a loop command).
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/ipc/ipc_dispatch.h"
#include "export/export_job.h"

// The request's "recipient", "studio" and "session", each only when it is
// a text, replace the job's watermark facts.
void ExportWatermarkFactsFromIpc(const nlohmann::json& request, ExportJob& job);

// The job an "export" request asks for before the player fills it: the
// preset, then the request's members, then the watermark facts; one
// reason per problem (a relative output is one).
ExportJob ExportJobFromIpcRequest(const nlohmann::json& request, std::vector<std::string>& reasons);

// The "export" reply for jobs that started.
nlohmann::json ExportStartedReply(const ExportJob& job, bool playlist, int jobs);

// "export-recipe": {"action": "list"} or {"action": "run", "name" | "file" |
// "recipe", "clips", "recipient", "session", "studio"}.
nlohmann::json HandleExportRecipeIpc(const nlohmann::json& request);

void RegisterExportCommands(IpcCommandHandlers& handlers);
