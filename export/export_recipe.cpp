/*
 * Reads, writes and checks export recipes, and turns their outputs into export jobs. An output is
 * stored as a preset's name plus the settings that differ from it, so reading starts from the
 * preset's job and lays the differences over it; settings not stored follow the preset when it
 * changes. Recipes from the saved folder and from a run request pass through ExportRecipeFromJson,
 * which gathers the problems and hands over a recipe just when there are none. RecipeBlocker then
 * tells whether a recipe can start, and RecipeJobFor makes the job for an output.
 */
#include "export/export_recipe.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

#include "app/core/atomic_file.h"
#include "app/core/log.h"
#include "app/core/profile.h"
#include "compare/naming_rules.h"
#include "export/export_lines.h"
#include "export/export_window_view.h"

using nlohmann::json;

namespace {

// Doubles as the mark of a recipe: JSON without this key is refused before anything else is read.
const char* const kVersionKey = "vestrel_export_recipe";

// Changes ASCII letters alone, whatever the locale, so the bytes of UTF-8 text stay intact.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

bool Has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// The job a preset gives, or a new job for a custom output; false when the
// preset is not known.
bool PresetBase(const std::string& preset, const std::vector<NamedExportJob>& user_presets, ExportJob& base) {
  // Reset first, so nothing from the caller's old job survives. An empty preset name succeeds with
  // this default job.
  base = ExportJob{};
  if (preset.empty()) return true;
  return FindExportPreset(preset, user_presets, base);
}

// Stores the differences from the preset: a setting that is 4 in the preset and 6 here is written,
// an equal one is left out. The watermark and the path are written whole beside them, because
// OutputFromJson refuses both inside the overrides.
json OutputToJson(const RecipeOutput& output, const std::vector<NamedExportJob>& user_presets) {
  ExportJob base;
  PresetBase(output.preset, user_presets, base);
  const json mine = ExportPresetFields(output.job);
  const json theirs = ExportPresetFields(base);
  json overrides = json::object();
  for (auto it = mine.begin(); it != mine.end(); ++it) {
    const auto other = theirs.find(it.key());
    if (other == theirs.end() || *other != it.value()) overrides[it.key()] = it.value();
  }
  // Values the user fixed stay fixed, even when they match the preset's.
  if (!output.job.start_number_auto) overrides["start_number"] = mine["start_number"];
  if (output.job.frame_offset_given) overrides["frame_offset"] = mine["frame_offset"];
  if (output.job.custom_burn_in) overrides["burn_in_spec"] = mine["burn_in_spec"];
  return json{{"name", output.name},
              {"preset", output.preset},
              {"overrides", overrides},
              {"watermark", WatermarkToJson(output.job.watermark)},
              {"output", output.job.output}};
}

// Gathers the problems instead of stopping at the first, except for a wrong type or an unknown
// preset, where the rest has nothing to build on. `output` may be half filled when problems come
// back.
std::vector<std::string> OutputFromJson(const json& value, const std::vector<NamedExportJob>& user_presets,
                                        RecipeOutput& output) {
  std::vector<std::string> problems;
  if (!value.is_object()) return {"not an object"};
  if (const auto it = value.find("name"); it != value.end()) {
    if (it->is_string()) output.name = it->get<std::string>();
    else problems.push_back("name: a text");
  }
  if (const auto it = value.find("preset"); it != value.end()) {
    if (it->is_string()) output.preset = it->get<std::string>();
    else problems.push_back("preset: a text");
  }
  // This replaces the whole job, so it has to come before the overrides, the watermark and the
  // path are applied.
  if (!PresetBase(output.preset, user_presets, output.job)) {
    problems.push_back("unknown preset '" + output.preset + "'");
    return problems;
  }
  if (const auto it = value.find("overrides"); it != value.end()) {
    if (!it->is_object()) {
      problems.push_back("overrides: an object of export settings");
    } else {
      // A copy, because the input is const and the refused keys are erased before
      // ExportJobFromJson could apply them. The erase returns 0 for an absent key, so just the
      // keys present are reported.
      json fields = *it;
      // Where the files go and what they carry belong to the output itself.
      for (const char* key : {"source", "sources", "in", "out", "output", "preset", "watermark"})
        if (fields.erase(key)) problems.push_back(std::string("overrides: '") + key + "' is not a preset setting");
      for (std::string& p : ExportJobFromJson(fields, output.job)) problems.push_back("overrides: " + p);
    }
  }
  if (const auto it = value.find("watermark"); it != value.end())
    for (std::string& p : WatermarkFromJson(*it, output.job.watermark)) problems.push_back("watermark: " + p);
  if (const auto it = value.find("output"); it != value.end()) {
    if (it->is_string()) output.job.output = it->get<std::string>();
    else problems.push_back("output: a text");
  }
  // Unknown keys are problems, so a misspelt "watermrk" is reported and not silently dropped.
  for (auto it = value.begin(); it != value.end(); ++it) {
    static const std::set<std::string> known = {"name", "preset", "overrides", "watermark", "output"};
    if (!known.count(it.key())) problems.push_back("unknown key '" + it.key() + "'");
  }
  // Set last, so that neither the preset's job nor the overrides decide the name the job carries.
  output.job.preset = output.preset;
  return problems;
}

}  // namespace

// Turns the parser's exception into a false and a reason; `value` is left as it was when the text
// is not valid JSON.
bool ParseRecipeText(const std::string& text, json& value, std::string& reason) {
  try {
    value = json::parse(text);
    return true;
  } catch (const json::parse_error& e) {
    // The parser's own text without its "[json.exception...]" lead.
    reason = e.what();
    if (const size_t colon = reason.find(": "); colon != std::string::npos) reason = reason.substr(colon + 2);
    return false;
  }
}

// The loader and the saver below call this inside a try: an exception from the profile lookup
// becomes an empty list in one and an error text in the other.
std::string ExportRecipesDir() { return GetUserDataDir() + "/export_recipes"; }

json ExportRecipeToJson(const ExportRecipe& recipe) {
  std::vector<NamedExportJob> user_presets;
  bool user_loaded = false;
  json outputs = json::array();
  for (const RecipeOutput& output : recipe.outputs) {
    // The user's presets are read only when an output names one that is not built in.
    ExportJob probe;
    // The empty list limits this lookup to the built-in presets. Once loaded, the user's presets
    // serve the remaining outputs too.
    if (!user_loaded && !output.preset.empty() && !FindExportPreset(output.preset, {}, probe)) {
      user_presets = LoadUserExportPresets();
      user_loaded = true;
    }
    outputs.push_back(OutputToJson(output, user_presets));
  }
  // The source is stored as a word, and a number other than 1 is written as "playlist".
  return json{{kVersionKey, recipe.version},
              {"name", recipe.name},
              {"source", recipe.source == 1 ? "clip" : "playlist"},
              {"start_from", recipe.start_from ? "grade_as_shown" : "source"},
              {"studio", recipe.studio},
              {"outputs", outputs}};
}

// Returns at once when the value is no recipe of this version, else collects the problems of all
// parts. Keys that are absent keep the defaults of ExportRecipe.
std::vector<std::string> ExportRecipeFromJson(const json& value, const std::vector<NamedExportJob>& user_presets,
                                              ExportRecipe& recipe) {
  if (!value.is_object()) return {"not a recipe: the file holds no JSON object"};
  const auto version = value.find(kVersionKey);
  if (version == value.end()) return {"not a recipe: \"vestrel_export_recipe\" is missing"};
  // The type is tested before the value, so 1.0 and "1" are refused as well as 2.
  if (!version->is_number_integer() || version->get<std::int64_t>() != kExportRecipeVersion)
    return {"version " + version->dump() + " of the recipe file: this player reads version 1"};
  std::vector<std::string> problems;
  ExportRecipe r;
  auto text = [&](const char* key, std::string& out) {
    const auto it = value.find(key);
    if (it == value.end()) return;
    if (it->is_string()) out = it->get<std::string>();
    else problems.push_back(std::string(key) + ": a text");
  };
  text("name", r.name);
  text("studio", r.studio);
  if (const auto it = value.find("source"); it != value.end()) {
    // Comparing JSON with a text is false for a number or a list, so a wrong type ends in the same
    // problem as an unknown word.
    if (*it == "playlist") r.source = 0;
    else if (*it == "clip") r.source = 1;
    else problems.push_back("source: \"playlist\" or \"clip\"");
  }
  if (const auto it = value.find("start_from"); it != value.end()) {
    if (*it == "grade_as_shown") r.start_from = true;
    else if (*it == "source") r.start_from = false;
    else problems.push_back("start_from: \"grade_as_shown\" or \"source\"");
  }
  if (const auto it = value.find("outputs"); it != value.end()) {
    if (!it->is_array()) {
      problems.push_back("outputs: a list of outputs");
    } else {
      // Outputs are counted from 1 in the messages. One with problems is still appended, which
      // does no harm because `r` is then dropped.
      for (size_t i = 0; i < it->size(); ++i) {
        RecipeOutput output;
        for (std::string& p : OutputFromJson((*it)[i], user_presets, output))
          problems.push_back("output " + std::to_string(i + 1) + ": " + p);
        r.outputs.push_back(std::move(output));
      }
    }
  }
  for (auto it = value.begin(); it != value.end(); ++it) {
    static const std::set<std::string> known = {kVersionKey, "name", "source", "start_from", "studio", "outputs"};
    if (!known.count(it.key())) problems.push_back("unknown key '" + it.key() + "'");
  }
  // The caller's recipe changes in one step or not at all.
  if (problems.empty()) recipe = std::move(r);
  return problems;
}

// A file that cannot be read, parsed or accepted is logged and skipped, so one bad recipe does not
// hide the others. The log names the first problem of a refused recipe.
std::vector<SavedExportRecipe> LoadExportRecipesFrom(const std::string& dir,
                                                     const std::vector<NamedExportJob>& user_presets) {
  std::vector<SavedExportRecipe> out;
  std::error_code ec;
  std::vector<std::filesystem::path> files;
  // The error code forms keep a missing folder or a failed step from throwing: the loop ends and
  // the files found so far are used.
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code type_ec;
    // Has its own error code, so a failed type query skips this file without ending the loop. The
    // extension is matched by case: "A.JSON" is passed over.
    if (it->path().extension() == ".json" && it->is_regular_file(type_ec)) files.push_back(it->path());
  }
  // Directory order is unspecified. Sorting by path here and stably by name below gives recipes of
  // the same name a fixed order.
  std::sort(files.begin(), files.end());
  for (const auto& path : files) {
    const std::string file = path.filename().string();
    std::string bytes, why;
    if (!ReadWholeFile(path.string(), &bytes, &why)) {
      LogMsg("[Export] recipe " + file + " ignored: " + (why.empty() ? std::string("unreadable") : why));
      continue;
    }
    json value;
    if (!ParseRecipeText(bytes, value, why)) {
      LogMsg("[Export] recipe " + file + " is not valid JSON: " + why);
      continue;
    }
    SavedExportRecipe saved;
    const std::vector<std::string> problems = ExportRecipeFromJson(value, user_presets, saved.recipe);
    if (!problems.empty()) {
      LogMsg("[Export] recipe " + file + " ignored: " + problems.front());
      continue;
    }
    // A recipe without a name takes its file's: "daily.json" is listed as "daily".
    saved.name = saved.recipe.name.empty() ? path.stem().string() : saved.recipe.name;
    saved.path = path.string();
    out.push_back(std::move(saved));
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const SavedExportRecipe& a, const SavedExportRecipe& b) { return a.name < b.name; });
  return out;
}

std::vector<SavedExportRecipe> LoadExportRecipes() {
  std::string dir;
  try {
    dir = ExportRecipesDir();
  } catch (const std::exception&) {
    return {};
  }
  return LoadExportRecipesFrom(dir, LoadUserExportPresets());
}

// Used for saving and by RecipeUniqueName, so that names clash exactly when their files would.
std::string ExportRecipeFileStem(const std::string& name) { return ExportFileStemOf(name, "recipe"); }

// Sets `path` on success and `error` on failure, never both. Names that give the same stem share
// one target file.
bool SaveExportRecipeTo(const std::string& dir, const ExportRecipe& recipe, std::string& path, std::string& error) {
  const std::string target = dir + "/" + ExportRecipeFileStem(recipe.name) + ".json";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  std::string why;
  // From here an empty `why` means success, so a write that fails without a reason is given one.
  // The write is not tried when the folder could not be made.
  if (ec) why = ec.message();
  else if (!WriteFileAtomic(target, ExportRecipeToJson(recipe).dump(2) + "\n", &why) && why.empty())
    why = "the write failed";
  if (!why.empty()) {
    // The writer's sentence may name its temporary; the user knows the target.
    const size_t reason = why.rfind(": ");
    // Keeps what follows the last colon and blank: "cannot write x.tmp: disk full" becomes the
    // target's path and ": disk full".
    error = "cannot write " + target + (reason == std::string::npos ? ": " + why : why.substr(reason));
    return false;
  }
  path = target;
  return true;
}

bool SaveExportRecipe(const ExportRecipe& recipe, std::string& path, std::string& error) {
  std::string dir;
  try {
    dir = ExportRecipesDir();
  } catch (const std::exception& e) {
    error = std::string("cannot write the recipe: no profile folder (") + e.what() + ")";
    return false;
  }
  return SaveExportRecipeTo(dir, recipe, path, error);
}

// Compares file stems, not names, because different names can give the same file. With "Web" and
// "Web 2" taken, and stems that differ as the names do, the result is "Web 3".
std::string RecipeUniqueName(const std::string& name, const std::vector<std::string>& saved_names) {
  std::set<std::string> taken;
  for (const std::string& s : saved_names) taken.insert(ExportRecipeFileStem(s));
  if (!taken.count(ExportRecipeFileStem(name))) return name;
  for (int n = 2;; ++n) {
    const std::string candidate = name + " " + std::to_string(n);
    if (!taken.count(ExportRecipeFileStem(candidate))) return candidate;
  }
}

std::string RecipeOutputTitle(const RecipeOutput& output) {
  if (!output.name.empty()) return output.name;
  if (!output.preset.empty()) return output.preset;
  return "Custom";
}

// Differs from RecipeOutputTitle in passing the preset's name through ExportPresetLabel.
std::string RecipeOutputLabel(const RecipeOutput& output) {
  if (!output.name.empty()) return output.name;
  if (!output.preset.empty()) return ExportPresetLabel(output.preset);
  return "Custom";
}

// Returns the first problem as a sentence, or an empty text. The checks that concern a recipe come
// before the general ones of ValidateExportJob, so their wording is the one shown.
std::string RecipeOutputProblem(const RecipeOutput& output) {
  const ExportJob& job = output.job;
  const bool clip = Has(job.output, "<clip>");
  if (job.output.empty()) return "No path: choose where the files go.";
  if (IsMovieFormat(job.format)) {
    // A movie is one file per clip, so its path must differ by clip. For frames the token is
    // needed just when the path is a pattern: "out/####.exr" is refused, while
    // "out/<clip>.####.exr" and the folder "out" get past this check.
    if (!clip) return "Put <clip> in the file name, so that each clip gets its own file.";
  } else if (!clip && (Has(job.output, "#") || Has(job.output, "%0"))) {
    return "Put <clip> in the pattern, or give a folder, so that each clip gets its own files.";
  }
  if (job.watermark.enabled && job.format != ExportFormat::Jpg && !IsMovieFormat(job.format))
    return std::string(kWatermarkPlatesTooltip) + ".";
  const std::vector<std::string> problems = ValidateExportJob(job, false);
  return problems.empty() ? std::string() : ExportSentence(problems.front());
}

// The watermark's text is matched in either case and counts just when the watermark is on; the
// token in the path is matched as written.
bool RecipeNeedsRecipient(const ExportRecipe& recipe) {
  for (const RecipeOutput& o : recipe.outputs) {
    if (o.job.watermark.enabled && Has(Lower(o.job.watermark.text), "{recipient}")) return true;
    if (Has(o.job.output, kRecipientPathToken)) return true;
  }
  return false;
}

// An empty result means the recipe can start. The order decides which message is seen: missing
// outputs, then clips, then each output by itself, then pairs, and the recipient last.
std::string RecipeBlocker(const ExportRecipe& recipe, std::int32_t clips, bool has_recipient) {
  if (recipe.outputs.empty()) return "Add an output: each one is a file per clip.";
  if (clips < 1) return recipe.source == 1 ? "No clip on screen." : "Tick a clip of the playlist.";
  for (const RecipeOutput& o : recipe.outputs)
    if (std::string problem = RecipeOutputProblem(o); !problem.empty()) return RecipeOutputTitle(o) + ": " + problem;
  // Each pair is compared once, on the path text before its tokens are filled in. Equal texts
  // would give equal files for the same clip.
  for (size_t i = 0; i < recipe.outputs.size(); ++i)
    for (size_t j = i + 1; j < recipe.outputs.size(); ++j)
      if (recipe.outputs[i].job.output == recipe.outputs[j].job.output)
        return RecipeOutputTitle(recipe.outputs[i]) + " and " + RecipeOutputTitle(recipe.outputs[j]) +
               " write the same files: give one another path.";
  if (!has_recipient && RecipeNeedsRecipient(recipe))
    return "Say who receives the export: a watermark or a file name asks for the recipient.";
  return "";
}

// The job comes back without a source; one has to be set before RecipeJobFirstFile can name its
// file.
ExportJob RecipeJobFor(const ExportRecipe& recipe, const RecipeOutput& output, const ExportWatermarkFacts& facts) {
  ExportJob job = output.job;
  job.preset = output.preset;
  job.source.clear();
  job.sources.clear();
  // The recipe, not the output, says whether the frames are graded.
  job.color = recipe.start_from ? ExportColor::Viewer : ExportColor::Source;
  job.watermark_facts = facts;
  // The studio given for this run wins, and the recipe's own fills in when that is empty.
  if (job.watermark_facts.studio.empty()) job.watermark_facts.studio = recipe.studio;
  return job;
}

// A movie's path gets the clip's stem and version filled in. For frames the name is that of the
// start number at the job's padding.
std::string RecipeJobFirstFile(const ExportJob& job) {
  const std::string stem = exportdetail::ClipStem(job.source);
  if (IsMovieFormat(job.format)) {
    // A version set on the job wins over the one found in the source's file name.
    const std::string version = job.version.empty() ? ExtractVersion(ExportFileNameOf(job.source)) : job.version;
    return ExpandClipToken(job.output, stem, version);
  }
  return FrameOutputPath(job.output, stem, job.format, job.start_number, job.padding);
}

std::string RecipeTotalLine(std::int32_t clips, std::int32_t outputs) {
  // Multiplied in 64 bits, as two 32-bit counts can overflow: 100000 clips by 100000 outputs are
  // 10000000000 files. A negative count gives 0.
  const long long product = clips < 0 || outputs < 0 ? 0 : static_cast<long long>(clips) * outputs;
  return std::to_string(clips) + (clips == 1 ? " clip" : " clips") + " \xC3\x97 " + std::to_string(outputs) +
         (outputs == 1 ? " output" : " outputs") + " = " + std::to_string(product) +
         (product == 1 ? " file" : " files");
}

// With 12 rows, 8 of them visible and 5 selected: "+ 4 more · 5 of 12 selected". The first part is
// left out when all rows are visible.
std::string RecipeSelectionLine(std::int32_t visible_rows, std::int32_t rows, std::int32_t selected_rows) {
  std::string line;
  if (visible_rows < rows) line = "+ " + std::to_string(rows - visible_rows) + " more \xC2\xB7 ";
  return line + std::to_string(selected_rows) + " of " + std::to_string(rows) + " selected";
}

// Names up to two different spaces and marks further ones with dots: LogC4 twice, then ACEScg,
// then sRGB gives "As each clip · LogC4, ACEScg...".
std::string RecipeInputSpaceLine(const std::vector<std::string>& input_spaces) {
  // Matched on the full name; a space that is not listed is shown unshortened.
  static const std::vector<std::pair<std::string, std::string>> kShort = {
      {"ARRI LogC4", "LogC4"},
      {"Linear ACEScg", "ACEScg"},
      {"ARRI LogC3 (EI 800)", "LogC3"},
      {"Linear sRGB / Rec.709", "Linear sRGB"},
      {"ACES2065-1 (AP0)", "ACES2065-1"},
  };
  // A vector and not a set, to keep the order in which the clips bring the spaces.
  std::vector<std::string> distinct;
  for (const std::string& s : input_spaces)
    if (!s.empty() && std::find(distinct.begin(), distinct.end(), s) == distinct.end()) distinct.push_back(s);
  std::string line = "As each clip";
  if (distinct.empty()) return line;
  auto shortened = [](const std::string& name) {
    for (const auto& [full, brief] : kShort)
      if (name == full) return brief;
    return name;
  };
  line += " \xC2\xB7 " + shortened(distinct[0]);
  if (distinct.size() >= 2) line += ", " + shortened(distinct[1]);
  if (distinct.size() >= 3) line += "...";
  return line;
}

// Fills `run` just on success; on failure `error` says why and `run` is untouched. The two loaders
// fetch the JSON by name or by file, and the result gets the same checks as a recipe given inline.
bool ReadRecipeRunRequest(const json& request, const std::vector<NamedExportJob>& user_presets,
                          const RecipeJsonLoader& name_loader, const RecipeJsonLoader& file_loader,
                          RecipeRunRequest& run, std::string& error) {
  const char* const kOnce =
      "give the recipe once: \"name\" (a saved recipe), \"file\" (a recipe file) or \"recipe\" (the object)";
  if (!request.is_object()) {
    error = kOnce;
    return false;
  }
  // Counts the keys present, whatever they hold, so two sources are refused rather than one being
  // preferred.
  const int given = int(request.contains("name")) + int(request.contains("file")) + int(request.contains("recipe"));
  if (given != 1) {
    error = kOnce;
    return false;
  }
  json value;
  if (const auto it = request.find("name"); it != request.end()) {
    const std::string name = it->is_string() ? it->get<std::string>() : std::string("?");
    // The order matters: the type is tested first, then whether a loader was given, since calling
    // an empty std::function throws.
    if (!it->is_string() || !name_loader || !name_loader(name, value)) {
      error = "no saved recipe named '" + name + "'";
      return false;
    }
  } else if (const auto f = request.find("file"); f != request.end()) {
    if (!f->is_string() || !file_loader || !file_loader(f->get<std::string>(), value)) {
      error = "cannot read the recipe file";
      return false;
    }
  } else {
    value = request["recipe"];
  }
  RecipeRunRequest out;
  const std::vector<std::string> problems = ExportRecipeFromJson(value, user_presets, out.recipe);
  if (!problems.empty()) {
    error = problems.front().empty() ? std::string("not a recipe") : problems.front();
    return false;
  }
  if (const auto it = request.find("clips"); it != request.end()) {
    const char* const kClips = "clips: an array of playlist indices (0-based)";
    if (!it->is_array()) {
      error = kClips;
      return false;
    }
    for (const json& c : *it) {
      // The parser stores whole numbers from 0 up as unsigned, while JSON built in code may hold
      // them as signed; both pass, and 3.0 or -1 does not. The limit of 2147483647 makes the cast
      // to 32 bits exact. Whether the playlist has such an index is not checked here.
      const bool whole = c.is_number_unsigned() || (c.is_number_integer() && c.get<std::int64_t>() >= 0);
      if (!whole || c.get<std::uint64_t>() > 0x7fffffffULL) {
        error = kClips;
        return false;
      }
      out.clips.push_back(static_cast<std::int32_t>(c.get<std::uint64_t>()));
    }
    // Tells an empty list apart from no list at all.
    out.clips_given = true;
  }
  // Unlike the recipe's own fields, one of these with a wrong type is ignored and stays empty. An
  // empty studio is later filled by RecipeJobFor.
  auto text = [&request](const char* key, std::string& into) {
    const auto it = request.find(key);
    if (it != request.end() && it->is_string()) into = it->get<std::string>();
  };
  text("recipient", out.facts.recipient);
  text("session", out.facts.session);
  text("studio", out.facts.studio);
  run = std::move(out);
  return true;
}
