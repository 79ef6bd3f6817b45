// The OCIO configuration state as automation clients read it.
#pragma once

#include <nlohmann/json.hpp>

#include "color/ocio_config.h"

namespace OcioConfigLogic {
// "state", "config", "loading", "name", the counts, the defaults and "error".
nlohmann::json OcioStatusJson(const OcioState& state);
}  // namespace OcioConfigLogic
