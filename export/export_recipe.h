// Export recipes: a named set of outputs, each an export job made from a
// preset, run over the ticked playlist rows or over the clip on screen.
// Saved as JSON files in the profile's "export_recipes" folder. Queueing a
// recipe needs the player: `EnqueueExportRecipe` lives in
// app/export/export_recipe_jobs.h.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "export/export_job.h"
#include "export/export_presets.h"

// The only version of the file that is read.
inline constexpr std::int32_t kExportRecipeVersion = 1;

// One output of a recipe: a file (or sequence) per clip.
struct RecipeOutput {
  std::string name;    // may be empty
  std::string preset;  // the preset it was made from; empty for a custom one
  ExportJob job;
};

struct ExportRecipe {
  std::int32_t version = kExportRecipeVersion;
  std::string name;
  // 0: the ticked playlist rows ("playlist"); 1: the clip on screen ("clip").
  std::int32_t source = 0;
  // true: the grade as shown ("grade_as_shown"); false: the source ("source").
  bool start_from = true;
  std::string studio;
  std::vector<RecipeOutput> outputs;
};

// A recipe read from the recipes folder: its list name (the recipe's name,
// else the file's stem), the file and the recipe.
struct SavedExportRecipe {
  std::string name;
  std::string path;
  ExportRecipe recipe;
};

// The profile's "export_recipes" folder (not created here).
std::string ExportRecipesDir();

// {"vestrel_export_recipe": 1, "name", "source", "start_from", "studio",
// "outputs": [{"name", "preset", "overrides", "watermark", "output"}]};
// "overrides" holds the preset fields in which the job differs from its preset.
nlohmann::json ExportRecipeToJson(const ExportRecipe& recipe);
// Reads `value` into `recipe` (preset names resolved against the built-in
// presets and `user_presets`); the problems found, empty when it reads.
std::vector<std::string> ExportRecipeFromJson(const nlohmann::json& value,
                                              const std::vector<NamedExportJob>& user_presets, ExportRecipe& recipe);

// Parses a recipe file's text; false with the parser's reason.
bool ParseRecipeText(const std::string& text, nlohmann::json& value, std::string& reason);

// Every ".json" file of the recipes folder that reads as a recipe, sorted by
// list name in byte order; the others are left out with a log line.
std::vector<SavedExportRecipe> LoadExportRecipes();
std::vector<SavedExportRecipe> LoadExportRecipesFrom(const std::string& dir,
                                                     const std::vector<NamedExportJob>& user_presets);

// Writes the recipe (atomically) into the recipes folder, made when needed,
// under `ExportRecipeFileStem` of its name; true with the file's path, else
// false with "cannot write " and the path.
bool SaveExportRecipe(const ExportRecipe& recipe, std::string& path, std::string& error);
bool SaveExportRecipeTo(const std::string& dir, const ExportRecipe& recipe, std::string& path, std::string& error);

// The name reduced to ASCII letters, digits, space, "-" and "_" (others
// become "_"), without leading or trailing spaces and "_"; "recipe" when
// nothing is left.
std::string ExportRecipeFileStem(const std::string& name);

// The name, or the name, a space and the smallest number from 2 whose file
// name no saved recipe has.
std::string RecipeUniqueName(const std::string& name, const std::vector<std::string>& saved_names);

// The output's name, else its preset's, else "Custom".
std::string RecipeOutputTitle(const RecipeOutput& output);
// The output's name, else its preset's label, else "Custom": how the
// windows that edit one output name it.
std::string RecipeOutputLabel(const RecipeOutput& output);
// What is wrong with one output, as a sentence; empty when it is usable.
std::string RecipeOutputProblem(const RecipeOutput& output);
// Whether a watermark or a file name of the recipe prints the recipient.
bool RecipeNeedsRecipient(const ExportRecipe& recipe);
// Why the recipe cannot run over `clips` clips; empty when it can.
std::string RecipeBlocker(const ExportRecipe& recipe, std::int32_t clips, bool has_recipient);

// The job one output writes for a clip, before the clip is filled in: the
// output's job with the recipe's start, the recipe's studio (unless the
// facts give one) and the facts.
ExportJob RecipeJobFor(const ExportRecipe& recipe, const RecipeOutput& output, const ExportWatermarkFacts& facts);

// The first file a job for one clip writes (a movie, or a sequence's first
// frame), its clip and version tokens filled in; tells two jobs that would
// overwrite each other apart.
std::string RecipeJobFirstFile(const ExportJob& job);

// "2 clips × 3 outputs = 6 files".
std::string RecipeTotalLine(std::int32_t clips, std::int32_t outputs);
// "+ 4 more · 2 of 10 selected".
std::string RecipeSelectionLine(std::int32_t visible_rows, std::int32_t rows, std::int32_t selected_rows);
// "As each clip · LogC4, ACEScg...".
std::string RecipeInputSpaceLine(const std::vector<std::string>& input_spaces);

// A recipe run asked for over automation.
struct RecipeRunRequest {
  ExportRecipe recipe;
  bool clips_given = false;
  std::vector<std::int32_t> clips;  // playlist indices from 0
  ExportWatermarkFacts facts;       // recipient, session and studio
};

// Reads a recipe's JSON for a saved name or a file path; false when there is none.
using RecipeJsonLoader = std::function<bool(const std::string& key, nlohmann::json& value)>;

// Exactly one of "name", "file" or "recipe"; "clips" an array of whole
// numbers from 0; "recipient", "session" and "studio" when they are texts.
// False with the refusal in `error`.
bool ReadRecipeRunRequest(const nlohmann::json& request, const std::vector<NamedExportJob>& user_presets,
                          const RecipeJsonLoader& name_loader, const RecipeJsonLoader& file_loader,
                          RecipeRunRequest& run, std::string& error);
