// The "view" block of "status": the layout on screen, what each layout would
// meet if asked for now, and where the View control and its menu rows were
// drawn in the last frame.
#pragma once

#include <nlohmann/json.hpp>

#include "ui/shell/viewer_layout.h"

// The block as of `ctx`, with `ui_frame` the current interface frame count.
nlohmann::json ViewLayoutStatusBlockFor(const ViewerLayoutContext& ctx, int ui_frame);
// The block now.
nlohmann::json ViewLayoutStatusBlock();
