/*
 * Keeps the built-in export presets and reads, writes and looks up the user's own. A preset
 * travels as the job's JSON without the keys that belong to one particular export:
 * ExportPresetFields strips them both when a preset is saved and when it is applied. Loading skips
 * a bad file with a log line and carries on, while saving reports its failure through `error`.
 * Built-in presets are searched before saved ones, so a saved preset with a built-in name is
 * listed but not found by name.
 */
#include "export/export_presets.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "app/core/atomic_file.h"
#include "app/core/log.h"
#include "app/core/profile.h"

namespace {

// Fields not set here or by the two helpers below keep the defaults of ExportJob.
ExportJob PresetJob(const char* name, ExportFormat format, ExportColor color) {
  ExportJob job;
  job.preset = name;
  job.format = format;
  job.color = color;
  return job;
}

ExportJob MoviePreset(const char* name, ExportFormat format, ExportCodec codec, ExportAudio audio) {
  ExportJob job = PresetJob(name, format, ExportColor::Viewer);
  job.codec = codec;
  job.audio = audio;
  return job;
}

// For the KVFX presets `compression` carries the profile, such as "wavelet" or "lossless".
ExportJob StillPreset(const char* name, ExportFormat format, ExportColor color, int depth, const char* compression) {
  ExportJob job = PresetJob(name, format, color);
  job.bit_depth = depth;
  job.compression = compression;
  return job;
}

std::vector<NamedExportJob> MakeBuiltIns() {
  const ExportColor viewer = ExportColor::Viewer, source = ExportColor::Source;
  std::vector<ExportJob> jobs = {
      MoviePreset("dailies_prores_lt", ExportFormat::Mov, ExportCodec::ProresLt, ExportAudio::Pcm),
      MoviePreset("dailies_dnxhr_sq", ExportFormat::Mov, ExportCodec::DnxhrSq, ExportAudio::Pcm),
      StillPreset("jpg_review", ExportFormat::Jpg, viewer, 8, ""),
      StillPreset("kvfx_review", ExportFormat::Kvfx, viewer, 0, "wavelet"),
      MoviePreset("master_prores_hq", ExportFormat::Mov, ExportCodec::ProresHq, ExportAudio::Pcm),
      MoviePreset("master_prores_4444", ExportFormat::Mov, ExportCodec::Prores4444, ExportAudio::Pcm),
      MoviePreset("master_dnxhr_444", ExportFormat::Mov, ExportCodec::Dnxhr444, ExportAudio::Pcm),
      StillPreset("tiff_16bit_viewer", ExportFormat::Tiff, viewer, 16, ""),
      StillPreset("plates_exr_half_zip", ExportFormat::Exr, source, 16, "zip"),
      StillPreset("plates_exr_float_piz", ExportFormat::Exr, source, 32, "piz"),
      StillPreset("dpx_10bit", ExportFormat::Dpx, source, 10, ""),
      StillPreset("kvfx_lossless", ExportFormat::Kvfx, source, 0, "lossless"),
      MoviePreset("client_h264", ExportFormat::Mp4, ExportCodec::H264, ExportAudio::Aac),
      MoviePreset("client_h265", ExportFormat::Mp4, ExportCodec::H265, ExportAudio::Aac),
  };
  std::vector<NamedExportJob> out;
  // The pair copies the name before it moves the job, because its members are initialised in
  // order; moving first would leave the name empty or unspecified.
  for (ExportJob& job : jobs) out.emplace_back(job.preset, std::move(job));
  return out;
}

// The job flags the JSON readers set: a preset's fields never pin them.
void TakePresetFields(const ExportJob& preset, ExportJob& job) {
  // Reading the preset's JSON may set these three flags, so the job's own values are put aside and
  // restored afterwards.
  const bool start_auto = job.start_number_auto, offset_given = job.frame_offset_given,
             custom_burn = job.custom_burn_in;
  ExportJobFromJson(ExportPresetFields(preset), job);
  job.start_number_auto = start_auto;
  job.frame_offset_given = offset_given;
  job.custom_burn_in = custom_burn;
}

}  // namespace

const std::vector<NamedExportJob>& BuiltInExportPresets() {
  // Built once, on the first call, so references to its entries stay valid.
  static const std::vector<NamedExportJob> presets = MakeBuiltIns();
  return presets;
}

// The callers below catch an exception here, which they treat as having no profile folder.
std::string ExportPresetsDir() { return GetUserDataDir() + "/export_presets"; }

std::string ExportFileStemOf(const std::string& name, const char* fallback) {
  std::string stem;
  // Works byte by byte, so a UTF-8 letter of two bytes becomes two "_". "A/B: test?" turns into
  // "A_B_ test_" and is trimmed to "A_B_ test". Different names can share a stem: "a/b" and "a_b"
  // both give "a_b".
  for (unsigned char c : name) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
                      c == '-' || c == '_';
    stem += keep ? static_cast<char>(c) : '_';
  }
  const size_t first = stem.find_first_not_of(" _");
  // A name such as ".." turns into "__", which leaves nothing after trimming.
  if (first == std::string::npos) return fallback;
  const size_t last = stem.find_last_not_of(" _");
  return stem.substr(first, last - first + 1);
}

std::string ExportPresetFileStem(const std::string& name) { return ExportFileStemOf(name, "preset"); }

nlohmann::json ExportPresetFields(const ExportJob& job) {
  nlohmann::json j = ExportJobToJson(job);
  // Erasing a key that is not there does nothing, so none has to be checked first.
  for (const char* key : {"source", "sources", "in", "out", "output", "preset", "watermark"}) j.erase(key);
  return j;
}

std::vector<NamedExportJob> LoadUserExportPresetsFrom(const std::string& dir) {
  std::vector<NamedExportJob> out;
  std::error_code ec;
  std::vector<std::filesystem::path> files;
  // A missing folder sets `ec` and gives an empty list; an error on the way ends the loop and
  // keeps the files found so far.
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const auto& path = it->path();
    // A separate error code, so that an entry whose type cannot be read is skipped without ending
    // the loop, which tests `ec`.
    std::error_code type_ec;
    if (path.extension() == ".json" && it->is_regular_file(type_ec)) files.push_back(path);
  }
  // Directory order is unspecified; sorting keeps the list stable and decides which of two files
  // with the same preset name is found first.
  std::sort(files.begin(), files.end());
  for (const auto& path : files) {
    const std::string file = path.filename().string();
    std::string text, error;
    if (!ReadWholeFile(path.string(), &text, &error)) {
      LogMsg("[Export] preset " + file + " ignored: " + error);
      continue;
    }
    // With exceptions turned off, bad JSON comes back as a discarded value, tested next.
    nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
    if (value.is_discarded()) {
      LogMsg("[Export] preset " + file + " ignored: not valid JSON");
      continue;
    }
    if (!value.is_object()) {
      LogMsg("[Export] preset " + file + " ignored: not an export job");
      continue;
    }
    // The file stem serves only when the file holds no usable name of its own, as the stem may
    // have lost characters on saving.
    std::string name = path.stem().string();
    if (value.contains("name") && value["name"].is_string() && !value["name"].get<std::string>().empty())
      name = value["name"].get<std::string>();
    // The name belongs to the preset file and not to the job, so it goes before the job is read.
    value.erase("name");
    ExportJob job;
    const std::vector<std::string> problems = ExportJobFromJson(value, job);
    if (!problems.empty()) {
      LogMsg("[Export] preset " + file + " ignored: " + problems.front());
      continue;
    }
    job.preset = name;
    out.emplace_back(name, std::move(job));
  }
  return out;
}

std::vector<NamedExportJob> LoadUserExportPresets() {
  std::string dir;
  try {
    dir = ExportPresetsDir();
  } catch (const std::exception&) {
    // Without a profile folder the built-in presets still work, so this counts as having no saved
    // ones.
    return {};
  }
  return LoadUserExportPresetsFrom(dir);
}

bool SaveUserExportPresetTo(const std::string& dir, const std::string& name, const ExportJob& job,
                            std::string* error) {
  std::error_code ec;
  // A folder that already exists is not an error here.
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    if (error) *error = "cannot create " + dir + ": " + ec.message();
    return false;
  }
  nlohmann::json value = ExportPresetFields(job);
  // The full name is stored inside the file, since the file name holds only its reduced form.
  value["name"] = name;
  const std::string path = dir + "/" + ExportPresetFileStem(name) + ".json";
  return WriteFileAtomic(path, value.dump(2) + "\n", error);
}

bool SaveUserExportPreset(const std::string& name, const ExportJob& job, std::string* error) {
  std::string dir;
  try {
    dir = ExportPresetsDir();
  } catch (const std::exception& e) {
    if (error) *error = std::string("no profile folder: ") + e.what();
    return false;
  }
  return SaveUserExportPresetTo(dir, name, job, error);
}

bool FindExportPreset(const std::string& name, const std::vector<NamedExportJob>& user_presets, ExportJob& job) {
  for (const auto* list : {&BuiltInExportPresets(), &user_presets}) {
    for (const NamedExportJob& entry : *list) {
      // The match is exact, case included, and without one `job` stays untouched.
      if (entry.first != name) continue;
      TakePresetFields(entry.second, job);
      job.preset = name;
      return true;
    }
  }
  return false;
}

std::vector<ExportPresetEntry> AllExportPresetEntries() {
  std::vector<ExportPresetEntry> out;
  // The built-in jobs are copied because the list is shared; the user's come from a temporary
  // list, read from disk on each call, and can be moved out.
  for (const NamedExportJob& p : BuiltInExportPresets()) out.push_back({p.first, p.second, false});
  for (NamedExportJob& p : LoadUserExportPresets()) out.push_back({p.first, std::move(p.second), true});
  return out;
}
