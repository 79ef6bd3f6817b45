// The "ocio" block of "status": the configuration state, the view in use and
// whether the viewer really draws through OCIO (and why not).
#pragma once

#include <nlohmann/json.hpp>

nlohmann::json OcioStatusWithDisplay();
