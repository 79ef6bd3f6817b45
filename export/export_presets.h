// The export presets: the 14 built in, and the user's own saved as JSON
// files in the profile's "export_presets" folder.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "export/export_job.h"

// One preset of the export window's list; `user` is true for a saved one.
struct ExportPresetEntry {
  std::string name;
  ExportJob job;
  bool user = false;
};

using NamedExportJob = std::pair<std::string, ExportJob>;

// The built-in presets in their fixed order, each job's `preset` its name.
const std::vector<NamedExportJob>& BuiltInExportPresets();

// The profile's "export_presets" folder (not created here).
std::string ExportPresetsDir();

// Every ".json" file of the presets folder that reads as a job, sorted by
// name; a file that is not JSON or not a job is skipped with a log line.
std::vector<NamedExportJob> LoadUserExportPresets();
std::vector<NamedExportJob> LoadUserExportPresetsFrom(const std::string& dir);

// Writes the preset fields of `job` as the preset `name` (atomically); the
// file name is the name reduced to letters, digits, space, "-" and "_", so
// no name can write outside the folder. False with `error` when it cannot.
bool SaveUserExportPreset(const std::string& name, const ExportJob& job, std::string* error = nullptr);
bool SaveUserExportPresetTo(const std::string& dir, const std::string& name, const ExportJob& job,
                            std::string* error = nullptr);

// The file name (without ".json") a preset of that name is kept under.
std::string ExportPresetFileStem(const std::string& name);
// The name reduced to ASCII letters, digits, space, "-" and "_" (others
// become "_"), without leading or trailing spaces and "_"; `fallback`
// when nothing is left. No name can reach outside its folder.
std::string ExportFileStemOf(const std::string& name, const char* fallback);

// The job's JSON without "source", "sources", "in", "out", "output",
// "preset" and "watermark": what a preset fixes.
nlohmann::json ExportPresetFields(const ExportJob& job);

// Looks the name up among the built-in presets, then the user's; on a match
// `job` takes the preset's fields (its source, range and output are kept)
// and `preset` is set to the name.
bool FindExportPreset(const std::string& name, const std::vector<NamedExportJob>& user_presets, ExportJob& job);

// Built-in presets first, then the user's, as the export window lists them.
std::vector<ExportPresetEntry> AllExportPresetEntries();
