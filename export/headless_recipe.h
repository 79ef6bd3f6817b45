// `vestrelplayer --export --recipe r.json --source a.mov --source b.mov
// [--recipient NAME] [--studio S] [--session S]`: a saved recipe run over
// the given clips without a window, one export per output and clip.
#pragma once

#include <string>
#include <vector>

#include "export/export_presets.h"
#include "export/headless_export.h"

bool HeadlessRecipeRequested(const std::vector<std::string>& args);

// 0 when every export succeeded, 1 when one failed or was cancelled, 2 when
// the command line or the recipe cannot be used (nothing is exported then).
int RunHeadlessRecipe(const std::vector<std::string>& args, const HeadlessExportSetup& setup);

namespace exportdetail {

// The jobs (clip after clip, an output after another), or every problem.
HeadlessRequest ReadHeadlessRecipeRequest(const std::vector<std::string>& args,
                                          const std::vector<NamedExportJob>& user_presets);

}  // namespace exportdetail
