// `vestrelplayer --export`: export jobs from the command line, before any
// window exists. A job file ("--export job.json") and options named after
// the job's JSON keys ("--source a.mov --output out/ --format png --in 10")
// go through the job's own JSON reader; the options win over the file.
#pragma once

#include <string>
#include <vector>

#include "export/export_runner.h"

struct HeadlessExportSetup {
  ExportFrameCallback on_frame;  // the console's progress line
  std::string swf_exporter;      // the configured exporter program
  std::string program_dir;       // the player's own folder
};

// 0 when every job succeeded, 1 when one failed or was cancelled, 2 when the
// command line or the job file cannot be used (nothing is exported then).
// With "--recipe" it runs the recipe instead (export/headless_recipe.h).
int RunHeadlessExport(const std::vector<std::string>& args, const HeadlessExportSetup& setup);

namespace exportdetail {

struct HeadlessRequest {
  std::vector<ExportJob> jobs;
  std::vector<std::string> problems;
};

// The jobs the command line asks for, or every problem found in it.
HeadlessRequest ReadHeadlessRequest(const std::vector<std::string>& args);

// Logs one job's outcome, the recipient's name left out.
void ReportHeadlessResult(const ExportJob& job, const ExportResult& result);

}  // namespace exportdetail
