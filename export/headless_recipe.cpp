/*
 * Turns a command line into a list of export jobs and runs them one after another. Parsing
 * collects problems instead of stopping at the first, then the recipe is read and crossed with the
 * clips, so 2 clips and 3 outputs give 6 jobs. One problem anywhere empties the job list, and the
 * runner then logs the problems and exports nothing. Once running, a failed job does not stop
 * those after it; it only changes the exit code.
 */
#include "export/headless_recipe.h"

#include <map>

#include "app/core/atomic_file.h"
#include "app/core/log.h"
#include "export/export_lines.h"
#include "export/export_recipe.h"

bool HeadlessRecipeRequested(const std::vector<std::string>& args) {
  for (const std::string& a : args)
    if (a == "--recipe") return true;
  return false;
}

namespace exportdetail {

HeadlessRequest ReadHeadlessRecipeRequest(const std::vector<std::string>& args,
                                          const std::vector<NamedExportJob>& user_presets) {
  HeadlessRequest req;
  std::string file;
  std::vector<std::string> sources;
  ExportWatermarkFacts facts;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--export") {
      // A bare --export is the mode switch and passes. With a file after it, ++i consumes that
      // file too, so it is not reported a second time as an unexpected argument.
      if (i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0)
        req.problems.push_back("give a job file or a recipe, not both ('" + args[++i] + "')");
      continue;
    }
    // Stays null for --source, the one option that adds to a list; the others overwrite, so the
    // last --recipe wins.
    std::string* into = nullptr;
    if (a == "--recipe") into = &file;
    else if (a == "--recipient") into = &facts.recipient;
    else if (a == "--studio") into = &facts.studio;
    else if (a == "--session") into = &facts.session;
    else if (a != "--source") {
      req.problems.push_back(a.rfind("--", 0) == 0 ? "unknown option '" + a + "' for a recipe run"
                                                   : "unexpected argument '" + a + "': give each source with --source");
      continue;
    }
    // The next argument is the value, whatever it looks like.
    if (i + 1 >= args.size()) {
      req.problems.push_back(a + " needs a value");
      continue;
    }
    if (into) *into = args[++i];
    else sources.push_back(args[++i]);
  }
  if (file.empty()) {
    // A trailing --recipe without a value was already reported above, so this message is added
    // only when nothing else was found.
    if (req.problems.empty()) req.problems.push_back("--recipe needs a recipe file");
    return req;
  }

  ExportRecipe recipe;
  std::string bytes, why;
  if (!ReadWholeFile(file, &bytes, &why)) {
    req.problems.push_back(why.empty() ? "cannot read the recipe file " + file : why);
    return req;
  }
  nlohmann::json doc;
  if (!ParseRecipeText(bytes, doc, why)) {
    req.problems.push_back("the recipe file " + file + " is not valid JSON: " + why);
    return req;
  }
  for (const std::string& p : ExportRecipeFromJson(doc, user_presets, recipe))
    req.problems.push_back("the recipe file " + file + ": " + p);
  // Option problems from the loop above also stop here, after the recipe was read, so one run
  // reports both kinds.
  if (!req.problems.empty()) return req;
  if (sources.empty()) {
    req.problems.push_back("no clip: give each clip with --source");
    return req;
  }
  if (std::string blocker = RecipeBlocker(recipe, static_cast<std::int32_t>(sources.size()),
                                          !facts.recipient.empty());
      !blocker.empty()) {
    req.problems.push_back(blocker);
    return req;
  }
  // Maps the first file a job would write to the clip that claimed it. With a/shot.mov and
  // b/shot.mov, an output naming files after the clip gives the same first file twice, and the
  // second emplace fails.
  std::map<std::string, std::string> firsts;
  for (const std::string& source : sources) {
    for (const RecipeOutput& output : recipe.outputs) {
      ExportJob job = RecipeJobFor(recipe, output, facts);
      job.source = source;
      FillBurnInClock(job.burn_in_info);
      const std::string prefix = RecipeOutputTitle(output) + ", " + ExportFileNameOf(source) + ": ";
      for (const std::string& p : ValidateExportJob(job, true)) req.problems.push_back(prefix + p);
      // Two clips of one name would overwrite each other's files.
      const std::string first = RecipeJobFirstFile(job);
      if (auto [at, fresh] = firsts.emplace(first, source); !fresh)
        req.problems.push_back(at->second + " and " + source + " would write the same files (" + first +
                               "): give each clip its own name");
      // Jobs with problems are added as well, so the loop reaches each pair and reports all
      // problems together; the list is cleared below.
      req.jobs.push_back(std::move(job));
    }
  }
  // Who receives the export stays out of the log, even in a problem.
  for (std::string& p : req.problems) p = RedactRecipient(RedactRecipient(p, facts.recipient), PathPartFor(facts.recipient));
  if (!req.problems.empty()) req.jobs.clear();
  return req;
}

}  // namespace exportdetail

int RunHeadlessRecipe(const std::vector<std::string>& args, const HeadlessExportSetup& setup) {
  exportdetail::HeadlessRequest req = exportdetail::ReadHeadlessRecipeRequest(args, LoadUserExportPresets());
  if (!req.problems.empty()) {
    for (const std::string& p : req.problems) LogMsg("[Export] " + p);
    LogMsg("[Export] nothing was exported");
    return 2;
  }
  FlushLogBlocking();
  bool all_ok = true;
  for (ExportJob& job : req.jobs) {
    // Values the job already carries win; the setup only fills empty ones.
    if (job.swf_exporter.empty()) job.swf_exporter = setup.swf_exporter;
    if (job.program_dir.empty()) job.program_dir = setup.program_dir;
    // Each run has its own progress, as the console line counts per file.
    ExportProgress progress;
    const ExportResult r = RunExportJob(job, &progress, setup.on_frame);
    exportdetail::ReportHeadlessResult(job, r);
    // A cancelled run counts as a failure even if its result says ok.
    all_ok = all_ok && r.ok && !r.cancelled;
  }
  return all_ok ? 0 : 1;
}
