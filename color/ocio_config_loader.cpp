#include "color/ocio_config_loader.h"

#include "app/core/log.h"
#include "app/core/thread_names.h"
#include "color/cdl_loader.h"

OcioConfigLoader g_ocio_loader;
std::function<void(const std::string&)> g_ocio_notice;
std::function<void()> g_ocio_save_session;

namespace {
void Notice(const std::string& text) {
  if (g_ocio_notice)
    g_ocio_notice(text);
  else
    LogMsg("[OCIO] " + text);
}
void WakeColour() {
  if (auto fn = g_color_worker_wake) fn();
}
}  // namespace

void OcioConfigLoader::Start(const OcioConfigLogic::OcioChoice& choice, uint64_t request) {
  std::shared_ptr<Slot> s = slot;
  auto load_fn = load;
  auto wake_fn = wake ? wake : &WakeColour;
  ThreadNames::StartNamedThread("vp-ocio", [s, load_fn, wake_fn, choice, request] {
    OcioConfigLogic::OcioLoadResult r = load_fn(choice, request);
    {
      std::lock_guard<std::mutex> g(s->mutex);
      s->done.push_back(std::move(r));
      s->ready = true;
    }
    if (wake_fn) wake_fn();
  }).detach();
}

std::vector<OcioConfigLogic::OcioLoadResult> OcioConfigLoader::Take() {
  std::vector<OcioConfigLogic::OcioLoadResult> out;
  if (!slot->ready.load()) return out;
  std::lock_guard<std::mutex> g(slot->mutex);
  out.swap(slot->done);
  slot->ready = false;
  return out;
}

void StartOcioConfigLoad(const OcioConfigLogic::OcioChoice& choice) {
  using namespace OcioConfigLogic;
  std::string problem = OcioChoiceProblem(choice);
  if (!problem.empty()) {
    Notice("OCIO config not loaded: " + OcioChoiceLabel(choice) + ": " + problem);
    return;
  }
  if (g_ocio.loadingRequest != 0 && g_ocio.loading == choice) {
    LogMsg("[OCIO] " + OcioChoiceLabel(choice) + " is already loading");
    return;
  }
  g_ocio.loading = choice;
  ++g_ocio.generation;
  g_ocio.loadingRequest = ++g_ocio.lastRequest;
  LogMsg("[OCIO] loading " + OcioChoiceLabel(choice) + " off the render thread (request " +
         std::to_string(g_ocio.loadingRequest) + ")");
  g_ocio_loader.Start(choice, g_ocio.loadingRequest);
}

void LandOcioConfigLoads() {
  using namespace OcioConfigLogic;
  for (OcioLoadResult& r : g_ocio_loader.Take()) {
    for (const std::string& line : r.log) LogMsg("[OCIO] " + line);
    const OcioChoice before = g_ocio.choice;
    if (g_ocio.loadingRequest == 0 || g_ocio.loadingRequest != r.request) {
      LogMsg("[OCIO] request " + std::to_string(r.request) + " ended after a newer choice: dropped");
      continue;
    }
    ++g_ocio.generation;
    g_ocio.loadingRequest = 0;
    if (r.ok) {
      g_ocio.active = true;
      g_ocio.activeChoice = g_ocio.loading;
      g_ocio.choice = g_ocio.loading;
      g_ocio.summary = std::move(r.summary);
      g_ocio.config = r.config;
      ++g_ocio.configGeneration;
      g_ocio.lastError.clear();
      g_ocio.failedChoice = OcioChoice{};
      std::string text = "OCIO config loaded: " + OcioChoiceLabel(g_ocio.activeChoice) + ", " +
                         OcioCountsText(g_ocio.summary);
      if (r.request == g_ocio.startupRequest)
        LogMsg("[OCIO] " + text);
      else
        Notice(text);
      if (g_ocio.choice != before && g_ocio_save_session) g_ocio_save_session();
    } else {
      g_ocio.lastError = r.error.empty() ? "the config could not be loaded" : r.error;
      g_ocio.failedChoice = g_ocio.loading;
      Notice("OCIO config not loaded: " + OcioChoiceLabel(g_ocio.failedChoice) + ": " + g_ocio.lastError + " -- " +
             (g_ocio.active ? "still using " + OcioChoiceLabel(g_ocio.activeChoice) : std::string("built-in colors")));
    }
  }
}

void ApplyOcioConfigPreference(const nlohmann::json& cfg) {
  using namespace OcioConfigLogic;
  if (!cfg.is_object()) return;
  auto it = cfg.find("ocio_config");
  if (it == cfg.end()) return;
  std::string problem;
  g_ocio.choice = OcioChoiceFromJson(*it, &problem);
  if (!problem.empty()) LogMsg("[OCIO] preference ignored: " + problem);
  if (g_ocio.choice.source == OcioSource::None) return;
  StartOcioConfigLoad(g_ocio.choice);
  g_ocio.startupRequest = g_ocio.loadingRequest;
}
