/*
 * Flattens an OcioState into one JSON object that has the same keys in every state. The name,
 * counts and defaults describe the active configuration and are empty or zero without one.
 */
#include "color/ocio_status.h"

namespace OcioConfigLogic {

nlohmann::json OcioStatusJson(const OcioState& s) {
  const bool loading = s.loadingRequest != 0;
  const bool loaded = s.active;
  nlohmann::json j;
  // Loading wins over loaded, so during a reload "state" says loading while "config" and the
  // counts still describe the active configuration.
  j["state"] = loading ? "loading" : loaded ? "loaded" : !s.lastError.empty() ? "error" : "builtin";
  j["config"] = loaded ? OcioChoiceLabel(s.activeChoice) : std::string();
  j["loading"] = loading ? OcioChoiceLabel(s.loading) : std::string();
  j["name"] = loaded ? s.summary.name : std::string();
  size_t views = 0;
  if (loaded)
    for (const OcioDisplayViews& d : s.summary.displays) views += d.views.size();
  j["color_spaces"] = loaded ? s.summary.colorSpaces.size() : 0;
  j["displays"] = loaded ? s.summary.displays.size() : 0;
  j["views"] = views;
  j["looks"] = loaded ? s.summary.looks.size() : 0;
  j["default_display"] = loaded ? s.summary.defaultDisplay : std::string();
  j["default_view"] = loaded ? s.summary.defaultView : std::string();
  j["error"] = s.lastError;
  return j;
}

}  // namespace OcioConfigLogic
