/*
 * Runs each OCIO configuration load on its own thread and moves the result into g_ocio. A start
 * checks the choice, gives it a fresh request number and launches a worker, which loads without
 * the slot's mutex, then posts under it and wakes the loop. Landing takes the posted results and
 * accepts one only if its number is still the one awaited. The loader and its threads share the
 * slot, so a load that outlives the loader still has a mutex and a counter to use.
 */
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
  if (auto fn = g_color_worker_wake.load()) fn();
}
}  // namespace

OcioConfigLoader::~OcioConfigLoader() {
  {
    std::lock_guard<std::mutex> g(slot->mutex);
    slot->closed = true;
  }
  JoinEnded();
  // A std::thread destroyed while joinable ends the process through std::terminate, so threads
  // still loading are detached; their captured slot pointer keeps the slot alive.
  for (Worker& w : workers_) w.thread.detach();
}

// Joins only threads whose flag is up. The flag is raised in the worker's last steps, so the join
// waits for a brief tail and not for a whole load.
void OcioConfigLoader::JoinEnded() {
  for (auto it = workers_.begin(); it != workers_.end();) {
    if (it->ended->load()) {
      it->thread.join();
      it = workers_.erase(it);
    } else {
      ++it;
    }
  }
}

void OcioConfigLoader::Start(const OcioConfigLogic::OcioChoice& choice, uint64_t request) {
  std::shared_ptr<Slot> s = slot;
  {
    std::lock_guard<std::mutex> g(s->mutex);
    if (s->closed) return;
    // Counted before the thread exists, so a Close that comes right after already sees this load
    // and waits for it.
    ++s->running;
  }
  JoinEnded();
  auto ended = std::make_shared<std::atomic<bool>>(false);
  auto load_fn = load;
  auto wake_fn = wake ? wake : &WakeColour;
  // The thread holds only the slot and its own copies: nothing of ours that
  // the close or the process's end could free under it.
  workers_.push_back({ThreadNames::StartNamedThread("vp-ocio", [s, ended, load_fn, wake_fn, choice, request] {
                        OcioConfigLogic::OcioLoadResult r = load_fn(choice, request);
                        std::lock_guard<std::mutex> g(s->mutex);
                        if (!s->closed) {
                          s->done.push_back(std::move(r));
                          s->ready = true;
                          // Under the mutex, so the close never returns
                          // while a wake is under way.
                          if (wake_fn) wake_fn();
                        }
                        // Counted down even when the result was discarded, as Close waits for
                        // zero. The flag goes up under the same lock, so once Close reads zero,
                        // JoinEnded finds the threads ready to join.
                        --s->running;
                        ended->store(true);
                        s->ended.notify_all();
                      }),
                      ended});
}

int OcioConfigLoader::Close(std::chrono::milliseconds max_wait) {
  int left = 0;
  {
    std::unique_lock<std::mutex> g(slot->mutex);
    slot->closed = true;
    slot->ended.wait_for(g, max_wait, [this] { return slot->running == 0; });
    left = slot->running;
  }
  JoinEnded();
  return left;
}

void CloseOcioConfigLoads(std::chrono::milliseconds max_wait) {
  const auto t0 = std::chrono::steady_clock::now();
  const int left = g_ocio_loader.Close(max_wait);
  const long long ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  if (left > 0)
    LogMsg("[Close] " + std::to_string(left) + " OCIO config load(s) still running after " + std::to_string(ms) +
           " ms: left to end with the process");
}

std::vector<OcioConfigLogic::OcioLoadResult> OcioConfigLoader::Take() {
  std::vector<OcioConfigLogic::OcioLoadResult> out;
  // The atomic look spares a per-frame caller the mutex; a result posted just after it is picked
  // up by the next call.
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
  // Numbers start at 1, leaving 0 for nothing in flight. Picking another config while request 1
  // loads makes 2 the awaited one; 1 runs on, but its result is dropped on landing.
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
      // A kept choice restored at start-up lands with the value it already had, so nothing is
      // written back.
      if (g_ocio.choice != before && g_ocio_save_session) g_ocio_save_session();
    } else {
      // Only the error and the failed choice are written here; choice, summary and config keep
      // their values, so the earlier configuration stays in use.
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
  // Read after the start has assigned the number. Landing is a separate call, so this is in place
  // before a result is compared with it.
  g_ocio.startupRequest = g_ocio.loadingRequest;
}
