// The OCIO configuration choice, its checks and texts, the process-wide state
// of the configuration in use, and the load of a configuration into a shared
// read-only handle with a plain summary.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace OcioConfigLogic {

enum class OcioSource : int32_t { None = 0, File = 1, Builtin = 2 };

struct OcioChoice {
  OcioSource source = OcioSource::None;
  std::string value;
  bool operator==(const OcioChoice& o) const { return source == o.source && value == o.value; }
  bool operator!=(const OcioChoice& o) const { return !(*this == o); }
};

struct OcioDisplayViews {
  std::string display;
  std::vector<std::string> views;
  std::vector<std::string> viewSpaces;
};

struct OcioConfigSummary {
  std::string name;
  std::string description;
  int32_t majorVersion = 0;
  int32_t minorVersion = 0;
  std::vector<std::string> colorSpaces;
  std::vector<std::vector<std::string>> aliases;
  std::vector<int32_t> twins;
  std::vector<OcioDisplayViews> displays;
  std::vector<std::string> looks;
  std::vector<std::string> viewTransforms;
  std::vector<std::pair<std::string, std::string>> roles;
  std::string defaultDisplay;
  std::string defaultView;
  std::string cacheId;
};

// Opaque here: the OCIO configuration lives in the .cpp files of color/.
struct OcioConfigHandle;
using OcioConfigPtr = std::shared_ptr<const OcioConfigHandle>;

struct OcioLoadResult {
  uint64_t request = 0;
  bool ok = false;
  OcioConfigSummary summary;
  std::string error;
  std::vector<std::string> log;
  OcioConfigPtr config;
};

struct OcioState {
  OcioChoice choice;
  OcioChoice loading;
  uint64_t lastRequest = 0;
  uint64_t loadingRequest = 0;
  bool active = false;
  OcioChoice activeChoice;
  OcioConfigSummary summary;
  std::string lastError;
  OcioChoice failedChoice;
  uint64_t generation = 0;
  // Moves only when the configuration in use changes (a load that starts or
  // fails leaves it): viewer programs and twins are made for this one, so a
  // working program stays on screen while another config loads or fails.
  uint64_t configGeneration = 0;
  OcioConfigPtr config;
  uint64_t startupRequest = 0;
};

std::string OcioChoiceProblem(const OcioChoice& choice);
std::string OcioChoiceLabel(const OcioChoice& choice);
std::string OcioFileName(const std::string& path);
std::string OcioLoadError(const std::string& phrase, const std::string& detail);
std::string OcioCountsText(const OcioConfigSummary& summary);
std::string OcioSystemInfoLabel(const OcioState& state);
void OcioUseBuiltIn(OcioState& state);
nlohmann::json OcioChoiceToJson(const OcioChoice& choice);
OcioChoice OcioChoiceFromJson(const nlohmann::json& value, std::string* problem);

using PathConverter = std::function<std::string(const std::string&)>;
OcioLoadResult LoadOcioConfig(const OcioChoice& choice, uint64_t request);
OcioLoadResult LoadOcioConfigVia(const OcioChoice& choice, uint64_t request, const PathConverter& converter);
std::string OcioNativePath(const std::string& path);
OcioLoadResult LoadOcioConfigFromText(const std::string& text, const std::string& folder, uint64_t request);

struct OcioFileRule {
  std::string colorSpace;
  bool onlyDefaultRule = true;
};
OcioFileRule OcioFileRuleFor(const OcioConfigPtr& handle, const std::string& path);
bool OcioBuiltinConfigKnown(const std::string& name);
std::string OcioLibraryVersion();

}  // namespace OcioConfigLogic

extern OcioConfigLogic::OcioState g_ocio;
