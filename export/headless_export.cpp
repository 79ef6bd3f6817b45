/*
 * Runs exports from command-line arguments and reports them in the log. The arguments are read
 * into one job per source plus a list of problems, and a single problem means that nothing is
 * exported. Settings are layered: the preset first, then the job file, then the options on the
 * line. The jobs then run, singly or as a batch, and each result is logged. The exit code is 2 for
 * a bad request, 1 when an export failed or was stopped, and 0 otherwise; recipe requests are
 * handed over before any of this.
 */
#include "export/headless_export.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "app/core/atomic_file.h"
#include "app/core/log.h"
#include "export/export_presets.h"
#include "export/headless_recipe.h"
#include "export/movie_encoder.h"

namespace exportdetail {

namespace {

using nlohmann::json;

// Cuts after the last slash of either kind. A path without one comes back whole, and one ending in
// a slash gives an empty text.
std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The job keys that take one value on the command line.
const std::set<std::string>& LineKeys() {
  static const std::set<std::string> keys = [] {
    std::set<std::string> k;
    // The names come from a default job's own JSON, so a plain setting added there becomes an
    // option here too. Objects don't fit into one value, and sources are gathered separately.
    const json j = ExportJobToJson(ExportJob{});
    for (auto it = j.begin(); it != j.end(); ++it)
      if (!it.value().is_object() && it.key() != "sources" && it.key() != "source") k.insert(it.key());
    return k;
  }();
  return keys;
}

// A whole text that is a finite number.
bool ParseNumber(const std::string& text, double& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  // strtod sets errno on a range error but doesn't clear it, so an old error would refuse a good
  // number. The end check refuses "50%", and the finite check "inf" and "nan". `out` may be
  // written even when the result is false.
  errno = 0;
  out = std::strtod(text.c_str(), &end);
  return end && *end == '\0' && errno == 0 && std::isfinite(out);
}

}  // namespace

// Only collects while walking the arguments and applies the layers afterwards, so a preset named
// last still lies beneath the other options. Problems are gathered rather than stopping at the
// first, so the user sees them together.
HeadlessRequest ReadHeadlessRequest(const std::vector<std::string>& args) {
  HeadlessRequest req;
  std::string job_file;
  std::string preset;
  std::vector<std::string> sources;
  json options = json::object();
  ExportWatermarkFacts facts;
  // -1 untouched, 0 off, 1 on.
  int mark_on = -1;
  // Holds the values until the layers below are in place. The flags say which were given, so the
  // rest keep what the preset or job file set, and an empty text still counts as given.
  ExportWatermark mark;
  bool text_given = false, position_given = false, opacity_given = false, size_given = false;
  BurnInSpec slots;
  slots.slots = {};
  bool slots_given = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Only a leading double dash marks the next option, so a value such as -5 is accepted.
    const bool has_value = i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0;
    if (a == "--export") {
      if (has_value) job_file = args[++i];
      continue;
    }
    // A preset gives the settings the job file and the options start from.
    if (a == "--preset") {
      if (!has_value) req.problems.push_back("--preset needs a value");
      else preset = args[++i];
      continue;
    }
    // The watermark's and the burn-in slots' own options.
    if (a == "--watermark" || a == "--no-watermark") {
      mark_on = a == "--watermark" ? 1 : 0;
      continue;
    }
    // --burn-in has two forms: followed by a value with '=' it sets a slot here, otherwise it goes
    // on to the general options below.
    if (a == "--watermark-text" || a == "--watermark-position" || a == "--watermark-opacity" ||
        a == "--watermark-size" || (a == "--burn-in" && has_value && args[i + 1].find('=') != std::string::npos)) {
      if (!has_value) {
        req.problems.push_back(a + " needs a value");
        continue;
      }
      const std::string value = args[++i];
      if (a == "--burn-in") {
        std::string why;
        if (!ParseBurnInArg(value, slots, why)) req.problems.push_back("--burn-in: " + why);
        slots_given = true;
      } else if (a == "--watermark-text") {
        mark.text = value;
      } else if (a == "--watermark-position") {
        if (!ParseWatermarkPosition(value, mark.position))
          req.problems.push_back(
              "--watermark-position: top_left, top_center, top_right, middle_left, center, middle_right, "
              "bottom_left, bottom_center, bottom_right or tiled (not '" + value + "')");
        else position_given = true;
      } else {
        double number = 0;
        if (!ParseNumber(value, number)) {
          req.problems.push_back(a == "--watermark-opacity"
                                     ? "--watermark-opacity: a percentage, 10 to 100 (not '" + value + "')"
                                     : "--watermark-size: a percentage of the height (not '" + value + "')");
        } else if (a == "--watermark-opacity") {
          // Rounds to a whole percentage, 49.6 to 50. Magnitudes from 2e9 up might not fit 32 bits
          // and become -1, which is outside 10 to 100.
          mark.opacity = std::fabs(number) < 2e9 ? static_cast<std::int32_t>(std::lround(number)) : -1;
          opacity_given = true;
        } else {
          mark.size = static_cast<float>(number);
          size_given = true;
        }
      }
      if (a == "--watermark-text") text_given = true;
      continue;
    }
    if (a.rfind("--", 0) != 0) {
      req.problems.push_back("unexpected argument '" + a + "': give each source with --source");
      continue;
    }
    std::string key = a.substr(2);
    for (char& c : key)
      if (c == '-') c = '_';
    const bool known = key == "source" || key == "recipient" || key == "studio" || key == "session" ||
                       LineKeys().count(key) > 0;
    if (!known) {
      req.problems.push_back("unknown option '" + a + "'");
      continue;
    }
    if (!has_value) {
      req.problems.push_back(a + " needs a value");
      continue;
    }
    const std::string value = args[++i];
    // Sources add up; for the others a repeated option replaces the earlier value.
    if (key == "source") sources.push_back(value);
    else if (key == "recipient") facts.recipient = value;
    else if (key == "studio") facts.studio = value;
    else if (key == "session") facts.session = value;
    else options[key] = value;
  }

  ExportJob base;
  if (!preset.empty() && !FindExportPreset(preset, LoadUserExportPresets(), base))
    req.problems.push_back("unknown preset '" + preset + "'");
  if (!job_file.empty()) {
    std::string text, why;
    if (!ReadWholeFile(job_file, &text, &why)) {
      req.problems.push_back("cannot read the job file " + job_file + ": " + why);
    } else {
      json doc;
      try {
        doc = json::parse(text);
        if (!doc.is_object()) {
          req.problems.push_back("the job file " + job_file + " does not hold a JSON object of settings");
        } else {
          // Reads onto the preset's settings rather than onto a fresh job, so the file overrides
          // the preset.
          for (const std::string& p : ExportJobFromJson(doc, base))
            req.problems.push_back("the job file " + job_file + ": " + p);
        }
      } catch (const json::parse_error& e) {
        std::string what = e.what();
        // Drops the library's text up to the first ": ", as the message gives the position from
        // e.byte.
        if (const size_t colon = what.find(": "); colon != std::string::npos) what = what.substr(colon + 2);
        req.problems.push_back("the job file " + job_file + " is not JSON (at byte " + std::to_string(e.byte) +
                               "): " + what);
      }
    }
  }
  // Must follow the job file, so that an option on the line wins over the same setting in the
  // file.
  for (const std::string& p : ExportJobFromJson(options, base)) req.problems.push_back("--" + p);
  if (mark_on >= 0) base.watermark.enabled = mark_on == 1;
  if (text_given) base.watermark.text = mark.text;
  if (position_given) base.watermark.position = mark.position;
  if (opacity_given) base.watermark.opacity = mark.opacity;
  if (size_given) base.watermark.size = mark.size;
  if (slots_given) {
    // The slots given replace the whole layout, as a job file's object does.
    base.burn_in_spec.slots = slots.slots;
    base.burn_in = true;
    base.custom_burn_in = true;
  }
  // An empty fact leaves the earlier layer's value in place, so the line can replace a fact but
  // not clear it.
  if (!facts.recipient.empty()) base.watermark_facts.recipient = facts.recipient;
  if (!facts.studio.empty()) base.watermark_facts.studio = facts.studio;
  if (!facts.session.empty()) base.watermark_facts.session = facts.session;
  if (!sources.empty()) {
    // Sources on the line replace those of the job file, both the single one and the list.
    base.source.clear();
    base.sources = sources;
  }
  std::vector<std::string> list = base.sources;
  // Even an empty source is listed, so there is at least one job for the validation to look at.
  if (list.empty()) list.push_back(base.source);
  for (const std::string& s : list) {
    ExportJob job = base;
    job.source = s;
    // Each job carries exactly one source, and the list is emptied so that it can't compete with
    // it.
    job.sources.clear();
    const std::string prefix = list.size() > 1 ? BaseName(s) + ": " : std::string();
    for (const std::string& p : ValidateExportJob(job, true)) req.problems.push_back(prefix + p);
    req.jobs.push_back(std::move(job));
  }
  // All or nothing: one bad source keeps the good ones from being exported as well.
  if (!req.problems.empty()) req.jobs.clear();
  return req;
}

void ReportHeadlessResult(const ExportJob& job, const ExportResult& r) {
  // Who receives the export stays out of every log line.
  auto say = [&job](const std::string& line) {
    const std::string& who = job.watermark_facts.recipient;
    // Two passes, since the recipient may appear as typed or in the form PathPartFor gives it.
    LogMsg(RedactRecipient(RedactRecipient(line, who), PathPartFor(who)));
  };
  const std::string& name = job.source;
  char tier[32];
  std::snprintf(tier, sizeof tier, "%g", static_cast<double>(r.decode_tier));
  for (const std::string& w : r.warnings) say("[Export] " + name + ": " + w);
  if (!r.encoder.empty()) {
    const std::string label = MovieEncoderLabel(r.encoder);
    say("[Export] " + name + ": encoder " + (label == r.encoder ? r.encoder : label + " (" + r.encoder + ")") +
           (r.encoder_options.empty() ? std::string(", no options") : ", options " + r.encoder_options));
  }
  // A cancelled result goes to the branch below even when it is marked ok.
  if (r.ok && !r.cancelled) {
    std::string line = "[Export] " + name + ": wrote " + std::to_string(r.frames_written) + " frame(s), " +
                       std::to_string(r.width) + "x" + std::to_string(r.height) + ", read at " + tier;
    // A sequence is named by its first and last output only, which keeps the line short.
    if (!r.outputs.empty()) line += ": " + r.outputs.front();
    if (r.outputs.size() > 1) line += " ... " + r.outputs.back();
    say(line);
    return;
  }
  say("[Export] " + name + (r.cancelled ? ": stopped on request" : ": failed: " + r.error));
  if (!r.outputs.empty()) {
    // What was written before the stop stays on disk and is named.
    if (IsMovieFormat(job.format))
      say("[Export] the " + std::to_string(r.frames_written) + " frame(s) encoded before that stay in the movie:");
    else
      say("[Export] " + std::to_string(r.outputs.size()) + " frame(s) written before that stay on disk:");
    for (const std::string& o : r.outputs) say("[Export]   " + o);
  }
}

}  // namespace exportdetail

// Bad requests return before any job starts, so code 2 means that nothing was written, while 1 can
// leave finished frames on disk.
int RunHeadlessExport(const std::vector<std::string>& args, const HeadlessExportSetup& setup) {
  if (HeadlessRecipeRequested(args)) return RunHeadlessRecipe(args, setup);
  using exportdetail::ReportHeadlessResult;
  exportdetail::HeadlessRequest req = exportdetail::ReadHeadlessRequest(args);
  if (!req.problems.empty()) {
    for (const std::string& p : req.problems) LogMsg("[Export] " + p);
    LogMsg("[Export] nothing was exported");
    return 2;
  }
  for (ExportJob& job : req.jobs) {
    // The setup's values only fill gaps; a job that names its own keeps it.
    if (job.swf_exporter.empty()) job.swf_exporter = setup.swf_exporter;
    if (job.program_dir.empty()) job.program_dir = setup.program_dir;
  }
  // The start-up lines come out before the progress line does.
  FlushLogBlocking();
  ExportProgress progress;
  bool all_ok = true;
  if (req.jobs.size() == 1) {
    const ExportResult r = RunExportJob(req.jobs[0], &progress, setup.on_frame);
    ReportHeadlessResult(req.jobs[0], r);
    all_ok = r.ok && !r.cancelled;
  } else {
    const ExportBatchResult b = RunExportBatch(req.jobs, &progress, setup.on_frame);
    // Results are matched to jobs by index, so the batch's results must be in the order of the
    // jobs.
    for (size_t i = 0; i < b.results.size(); ++i) ReportHeadlessResult(req.jobs[i], b.results[i]);
    all_ok = b.all_ok && !b.cancelled;
    // Each result is checked besides the batch's own flag, so one failed or stopped job is enough
    // for exit code 1.
    for (const ExportResult& r : b.results) all_ok = all_ok && r.ok && !r.cancelled;
  }
  return all_ok ? 0 : 1;
}
