/*
 * Turns export requests into jobs and starts them, and lists or queues saved export recipes. An
 * "export" request becomes one base job, which is then multiplied per playlist item or source
 * file, filled from the player, validated and handed over as a single task. Problems are gathered
 * as texts and sent back as a refusal, and no task is started before the whole set of jobs has
 * passed. Recipes take a separate path: they are looked up by name or file and queued through
 * EnqueueExportRecipe.
 */
#include "app/ipc/ipc_export_commands.h"

#include <algorithm>

#include "app/core/atomic_file.h"
#include "app/export/export_from_player.h"
#include "app/export/export_recipe_jobs.h"
#include "export/export_presets.h"
#include "export/export_recipe.h"
#include "export/export_run.h"
#include "playlist/playlist_manager.h"

using nlohmann::json;

void ExportWatermarkFactsFromIpc(const json& request, ExportJob& job) {
  if (!request.is_object()) return;
  auto take = [&request](const char* key, std::string& out) {
    const auto it = request.find(key);
    // A missing key or a value of another type leaves the fact as it was, so one that came with a
    // preset survives.
    if (it != request.end() && it->is_string()) out = it->get<std::string>();
  };
  take("recipient", job.watermark_facts.recipient);
  take("studio", job.watermark_facts.studio);
  take("session", job.watermark_facts.session);
}

ExportJob ExportJobFromIpcRequest(const json& request, std::vector<std::string>& reasons) {
  ExportJob job;
  if (!request.is_object()) {
    reasons.push_back("the request is not an object");
    return job;
  }
  const auto preset = request.find("preset");
  if (preset != request.end() && preset->is_string()) {
    const std::string name = preset->get<std::string>();
    // An unknown preset is noted and the work goes on, so the caller hears about it together with
    // the other problems in one refusal.
    if (!FindExportPreset(name, LoadUserExportPresets(), job)) reasons.push_back("unknown preset '" + name + "'");
  }
  // The members that are the request's, not the job's.
  json members = request;
  for (const char* key : {"cmd", "id", "playlist", "recipient", "studio", "session"}) members.erase(key);
  // A "preset" that is not a text is left in, so ExportJobFromJson receives it along with the
  // other members.
  if (preset != request.end() && preset->is_string()) members.erase("preset");
  for (std::string& p : ExportJobFromJson(members, job)) reasons.push_back(std::move(p));
  // The client does not know where the player was started.
  if (!job.output.empty() && job.output.front() != '/')
    reasons.push_back("output: give an absolute path; a relative one would land in the player's working folder");
  // Comes last so that the request's own texts win over facts set by the preset. These keys were
  // erased from members above, so this is the step that brings them in.
  ExportWatermarkFactsFromIpc(request, job);
  return job;
}

json ExportStartedReply(const ExportJob& job, bool playlist, int jobs) {
  json reply = {{"status", "ok"},
                {"cmd", "export"},
                {"source", playlist ? std::string("(playlist)") : job.source},
                {"jobs", jobs},
                {"output", job.output},
                {"format", ExportFormatKey(job.format)}};
  // The codec is named for movie formats alone; for others the key is absent, not empty.
  if (IsMovieFormat(job.format)) reply["codec"] = ExportCodecKey(job.codec);
  static const char* const kColours[] = {"source", "viewer", "clip", "custom"};
  const int colour = static_cast<int>(job.color);
  // An enum value outside 0 to 3 is shown as "source" instead of reading past the array.
  reply["color"] = kColours[colour >= 0 && colour <= 3 ? colour : 0];
  return reply;
}

namespace {

json ExportRefusal(const std::vector<std::string>& reasons) {
  // The list must not be empty, since front() has no defined result then. "reason" holds the first
  // problem, and "reasons" is added from two problems on, so simple clients can read a single key.
  json reply = {{"status", "error"}, {"cmd", "export"}, {"reason", reasons.front()}};
  if (reasons.size() > 1) reply["reasons"] = reasons;
  return reply;
}

// Every problem of every job, each once; a job's own name leads when the
// run has several.
std::vector<std::string> ProblemsOf(const std::vector<ExportJob>& jobs) {
  std::vector<std::string> out;
  for (const ExportJob& job : jobs) {
    std::string prefix;
    // With several jobs, "/shots/a.mov" puts "a.mov: " before its problems. With a single job the
    // prefix stays empty, and a source without a separator is used whole.
    if (jobs.size() > 1) {
      prefix = job.source;
      if (const size_t cut = prefix.find_last_of("/\\"); cut != std::string::npos) prefix = prefix.substr(cut + 1);
      prefix += ": ";
    }
    for (const std::string& p : ValidateExportJob(job, true))
      if (std::find(out.begin(), out.end(), prefix + p) == out.end()) out.push_back(prefix + p);
  }
  return out;
}

void HandleExport(IpcCall& c) {
  const json& req = c.request();
  std::vector<std::string> reasons;
  ExportJob job = ExportJobFromIpcRequest(req, reasons);
  if (!reasons.empty()) {
    c.Reply(ExportRefusal(reasons));
    return;
  }
  const auto playlist_it = req.find("playlist");
  // Only a JSON true selects the playlist; 1 or "true" is treated like a missing member.
  const bool playlist = playlist_it != req.end() && playlist_it->is_boolean() && playlist_it->get<bool>();
  std::vector<ExportJob> jobs;
  std::string error;
  if (playlist) {
    if (!BuildPlaylistExportJobsFor(job, {}, jobs, error)) {
      c.Reply(ExportRefusal({error}));
      return;
    }
  } else {
    // "sources" makes one job per file, as on the command line.
    std::vector<std::string> sources = job.sources;
    // Without "sources" exactly one job is made, even when source is empty too;
    // FillExportJobFromPlayer then gets the empty source.
    if (sources.empty()) sources.push_back(job.source);
    for (const std::string& source : sources) {
      ExportJob each = job;
      each.source = source;
      // Each copy stands for one file, so the list is dropped from it. A request with three
      // sources ends as three jobs, and the reply says "jobs": 3.
      each.sources.clear();
      if (!FillExportJobFromPlayer(each, error)) {
        c.Reply(ExportRefusal({error}));
        return;
      }
      jobs.push_back(std::move(each));
    }
  }
  // The jobs are checked together before any is started: a problem in the third also keeps the
  // first two from running.
  if (const std::vector<std::string> problems = ProblemsOf(jobs); !problems.empty()) {
    c.Reply(ExportRefusal(problems));
    return;
  }
  if (!StartExportJobsAsTask(jobs, error)) {
    c.Reply(ExportRefusal({error}));
    return;
  }
  // The output, format and colour in the reply are those of the first job, also when several were
  // started.
  c.Reply(ExportStartedReply(jobs.front(), playlist, static_cast<int>(jobs.size())));
}

bool ReadRecipeJson(const std::string& path, json& value) {
  std::string bytes;
  if (!ReadWholeFile(path, &bytes, nullptr)) return false;
  // Parsing with exceptions off yields a discarded value for broken JSON, which becomes a plain
  // false here. The caller's value is overwritten even then, so it must not be used after a
  // failure.
  value = json::parse(bytes, nullptr, false);
  return !value.is_discarded();
}

}  // namespace

json HandleExportRecipeIpc(const json& request) {
  const auto action_it = request.is_object() ? request.find("action") : request.end();
  const std::string action =
      request.is_object() && action_it != request.end() && action_it->is_string() ? action_it->get<std::string>() : "";
  // The action is echoed in refusals as well, as an empty text when it is missing or not a string.
  json reply = {{"cmd", "export-recipe"}, {"action", action}};
  if (action == "list") {
    json recipes = json::array();
    for (const SavedExportRecipe& saved : LoadExportRecipes())
      recipes.push_back({{"name", saved.name},
                         {"file", saved.path},
                         {"source", saved.recipe.source == 1 ? "clip" : "playlist"},
                         {"start_from", saved.recipe.start_from ? "grade_as_shown" : "source"},
                         {"outputs", saved.recipe.outputs.size()}});
    std::string dir;
    // A folder that cannot be determined leaves "recipes_dir" empty, and the list of recipes is
    // still sent.
    try {
      dir = ExportRecipesDir();
    } catch (const std::exception&) {
    }
    reply["recipes"] = recipes;
    reply["recipes_dir"] = dir;
    reply["status"] = "ok";
    return reply;
  }
  if (action != "run") {
    reply["status"] = "error";
    reply["reason"] = "action: \"run\" or \"list\"";
    return reply;
  }
  const auto by_name = [](const std::string& name, json& value) {
    // The first recipe with the name decides: if its file cannot be read the lookup fails, and
    // later ones of the same name are not tried.
    for (const SavedExportRecipe& saved : LoadExportRecipes())
      if (saved.name == name) return ReadRecipeJson(saved.path, value);
    return false;
  };
  // A relative path would be read from wherever the player was started.
  const auto by_file = [](const std::string& path, json& value) {
    // The empty test has to come first, as front() needs at least one character.
    return !path.empty() && path.front() == '/' && ReadRecipeJson(path, value);
  };
  RecipeRunRequest run;
  std::string error;
  const auto recipient_it = request.is_object() ? request.find("recipient") : request.end();
  const std::string recipient = request.is_object() && recipient_it != request.end() && recipient_it->is_string()
                                    ? recipient_it->get<std::string>()
                                    : "";
  auto refuse = [&](const std::string& why) {
    reply["status"] = "error";
    // The reason can contain the recipient's name, so it goes through RedactRecipient before it
    // enters the reply.
    reply["reason"] = RedactRecipient(why, recipient);
    return reply;
  };
  if (!ReadRecipeRunRequest(request, LoadUserExportPresets(), by_name, by_file, run, error)) return refuse(error);
  std::vector<std::int32_t> rows = run.clips;
  // clips_given separates a missing "clips" from an empty one. When missing, a playlist of three
  // items gives rows 0, 1 and 2; an empty list that was given stays empty.
  if (!run.clips_given)
    for (size_t i = 0; i < g_playlist.size(); ++i) rows.push_back(static_cast<std::int32_t>(i));
  std::int32_t queued = 0;
  if (!EnqueueExportRecipe(run.recipe, rows, run.facts, queued, error)) return refuse(error);
  reply["status"] = "ok";
  // A saved recipe without a name is listed under its file's stem.
  const auto name_it = request.find("name");
  // An unnamed recipe asked for by name is reported under the name from the request. The request
  // is known to be an object here, because action could not be "run" otherwise.
  reply["recipe"] = !run.recipe.name.empty() || name_it == request.end() ? run.recipe.name : name_it->get<std::string>();
  // A recipe whose source is 1 counts as one clip, however many rows were collected.
  reply["clips"] = run.recipe.source == 1 ? 1 : static_cast<int>(rows.size());
  reply["outputs"] = run.recipe.outputs.size();
  reply["jobs"] = queued;
  return reply;
}

void RegisterExportCommands(IpcCommandHandlers& h) {
  h.Set("export", HandleExport);
  h.Set("export-status", [](IpcCall& c) {
    json reply = ExportStatusJson();
    // Set after ExportStatusJson has filled the object, so these two keys replace any of the same
    // name.
    reply["status"] = "ok";
    reply["cmd"] = "export-status";
    c.Reply(reply);
  });
  h.Set("export-recipe", [](IpcCall& c) { c.Reply(HandleExportRecipeIpc(c.request())); });
  h.Set("export-presets", [](IpcCall& c) {
    json builtin = json::array(), user = json::array();
    for (const NamedExportJob& p : BuiltInExportPresets()) builtin.push_back(p.first);
    for (const NamedExportJob& p : LoadUserExportPresets()) user.push_back(p.first);
    std::string dir;
    // As with recipes, a failing folder lookup costs the reply its path but not the two preset
    // lists.
    try {
      dir = ExportPresetsDir();
    } catch (const std::exception&) {
    }
    c.Reply(json{{"status", "ok"}, {"cmd", "export-presets"}, {"builtin", builtin}, {"user", user},
                 {"presets_dir", dir}});
  });
}
