#include "export/headless_export.h"

#include <cstdio>
#include <set>

#include "app/core/atomic_file.h"
#include "app/core/log.h"
#include "export/movie_encoder.h"

namespace exportdetail {

namespace {

using nlohmann::json;

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The job keys that take one value on the command line.
const std::set<std::string>& LineKeys() {
  static const std::set<std::string> keys = [] {
    std::set<std::string> k;
    const json j = ExportJobToJson(ExportJob{});
    for (auto it = j.begin(); it != j.end(); ++it)
      if (!it.value().is_object() && it.key() != "sources" && it.key() != "source") k.insert(it.key());
    return k;
  }();
  return keys;
}

}  // namespace

HeadlessRequest ReadHeadlessRequest(const std::vector<std::string>& args) {
  HeadlessRequest req;
  std::string job_file;
  std::vector<std::string> sources;
  json options = json::object();
  ExportWatermarkFacts facts;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool has_value = i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0;
    if (a == "--export") {
      if (has_value) job_file = args[++i];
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
    if (key == "source") sources.push_back(value);
    else if (key == "recipient") facts.recipient = value;
    else if (key == "studio") facts.studio = value;
    else if (key == "session") facts.session = value;
    else options[key] = value;
  }

  ExportJob base;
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
          for (const std::string& p : ExportJobFromJson(doc, base))
            req.problems.push_back("the job file " + job_file + ": " + p);
        }
      } catch (const json::parse_error& e) {
        std::string what = e.what();
        if (const size_t colon = what.find(": "); colon != std::string::npos) what = what.substr(colon + 2);
        req.problems.push_back("the job file " + job_file + " is not JSON (at byte " + std::to_string(e.byte) +
                               "): " + what);
      }
    }
  }
  for (const std::string& p : ExportJobFromJson(options, base)) req.problems.push_back("--" + p);
  if (!facts.recipient.empty()) base.watermark_facts.recipient = facts.recipient;
  if (!facts.studio.empty()) base.watermark_facts.studio = facts.studio;
  if (!facts.session.empty()) base.watermark_facts.session = facts.session;
  if (!sources.empty()) {
    base.source.clear();
    base.sources = sources;
  }
  std::vector<std::string> list = base.sources;
  if (list.empty()) list.push_back(base.source);
  for (const std::string& s : list) {
    ExportJob job = base;
    job.source = s;
    job.sources.clear();
    const std::string prefix = list.size() > 1 ? BaseName(s) + ": " : std::string();
    for (const std::string& p : ValidateExportJob(job, true)) req.problems.push_back(prefix + p);
    req.jobs.push_back(std::move(job));
  }
  if (!req.problems.empty()) req.jobs.clear();
  return req;
}

}  // namespace exportdetail

namespace {

void Report(const ExportJob& job, const ExportResult& r) {
  const std::string& name = job.source;
  char tier[32];
  std::snprintf(tier, sizeof tier, "%g", static_cast<double>(r.decode_tier));
  for (const std::string& w : r.warnings) LogMsg("[Export] " + name + ": " + w);
  if (!r.encoder.empty()) {
    const std::string label = MovieEncoderLabel(r.encoder);
    LogMsg("[Export] " + name + ": encoder " + (label == r.encoder ? r.encoder : label + " (" + r.encoder + ")") +
           (r.encoder_options.empty() ? std::string(", no options") : ", options " + r.encoder_options));
  }
  if (r.ok && !r.cancelled) {
    std::string line = "[Export] " + name + ": wrote " + std::to_string(r.frames_written) + " frame(s), " +
                       std::to_string(r.width) + "x" + std::to_string(r.height) + ", read at " + tier;
    if (!r.outputs.empty()) line += ": " + r.outputs.front();
    if (r.outputs.size() > 1) line += " ... " + r.outputs.back();
    LogMsg(line);
    return;
  }
  LogMsg("[Export] " + name + (r.cancelled ? ": stopped on request" : ": failed: " + r.error));
  if (!r.outputs.empty()) {
    // What was written before the stop stays on disk and is named.
    if (IsMovieFormat(job.format))
      LogMsg("[Export] the " + std::to_string(r.frames_written) + " frame(s) encoded before that stay in the movie:");
    else
      LogMsg("[Export] " + std::to_string(r.outputs.size()) + " frame(s) written before that stay on disk:");
    for (const std::string& o : r.outputs) LogMsg("[Export]   " + o);
  }
}

}  // namespace

int RunHeadlessExport(const std::vector<std::string>& args, const HeadlessExportSetup& setup) {
  exportdetail::HeadlessRequest req = exportdetail::ReadHeadlessRequest(args);
  if (!req.problems.empty()) {
    for (const std::string& p : req.problems) LogMsg("[Export] " + p);
    LogMsg("[Export] nothing was exported");
    return 2;
  }
  for (ExportJob& job : req.jobs) {
    if (job.swf_exporter.empty()) job.swf_exporter = setup.swf_exporter;
    if (job.program_dir.empty()) job.program_dir = setup.program_dir;
  }
  // The start-up lines come out before the progress line does.
  FlushLogBlocking();
  ExportProgress progress;
  bool all_ok = true;
  if (req.jobs.size() == 1) {
    const ExportResult r = RunExportJob(req.jobs[0], &progress, setup.on_frame);
    Report(req.jobs[0], r);
    all_ok = r.ok && !r.cancelled;
  } else {
    const ExportBatchResult b = RunExportBatch(req.jobs, &progress, setup.on_frame);
    for (size_t i = 0; i < b.results.size(); ++i) Report(req.jobs[i], b.results[i]);
    all_ok = b.all_ok && !b.cancelled;
    for (const ExportResult& r : b.results) all_ok = all_ok && r.ok && !r.cancelled;
  }
  return all_ok ? 0 : 1;
}
