// Queues a recipe's exports: one task per output and clip, built from the
// player (the clip on screen, or the listed playlist rows).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "export/export_recipe.h"

// `rows` are playlist indices (ignored when the recipe takes the clip on
// screen). Checks the recipe (`RecipeBlocker`) and every job first; on
// success appends the tasks in clip order, an output after another, gives
// their number in `count` and opens and raises the queue window. False with
// `error` (the recipient never in it) when nothing was queued.
bool EnqueueExportRecipe(const ExportRecipe& recipe, const std::vector<std::int32_t>& rows,
                         const ExportWatermarkFacts& facts, std::int32_t& count, std::string& error);
