/*
 * Turns the dictation setting into a running service and back. A setting from the config or the
 * Preferences goes through ApplyDictationSetting, which stops the service, starts a new one or
 * leaves it alone. A start copies the current settings into the service's hooks, so a later change
 * needs a restart to reach them. When models are missing, the user's agreement starts a download,
 * and the per-frame check restarts a failed service once that download is done. At exit the
 * service is stopped first, then its threads are awaited for a limited time.
 */
#include "app/dictation/dictation_control.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <imgui.h>

#include "app/core/log.h"
#include "app/core/version.h"
#include "app/dictation/dictation_input.h"
#include "app/dictation/dictation_rows.h"
#include "review/dictation/dictated_drafts.h"
#include "review/dictation/playhead_history.h"
#include "review/dictation/model_ready.h"
#include "review/dictation/model_store.h"

std::atomic<bool> g_dictation_on{false};
std::atomic<std::int32_t> g_dictation_language{0};
std::string g_dictation_model_mirror;
bool g_dictation_studio_prompt = true;
std::shared_ptr<DictationThread::Service> g_dictation;
ModelDownload::ModelFetcher g_dictation_fetch;


namespace {
// Atomic because the hook may be called from other threads than the one that installs it; null
// until then.
std::atomic<void (*)()> g_wake{nullptr};
}  // namespace

void SetDictationWake(void (*wake)()) { g_wake.store(wake); }

namespace DictationEngine {

// Position 1 is English (2) and position 2 is French (1): the list order differs from the stored
// numbers.
const std::int32_t kDictationLanguages[5] = {0, 2, 1, 3, 4};

const char* LanguageText(std::int32_t language) {
  switch (language) {
    case 1: return "fr";
    case 2: return "en";
    case 3: return "es";
    case 4: return "de";
    default: return "auto";
  }
}

// Compares with the words LanguageText writes, so a saved setting reads back unchanged. The match
// is case-sensitive, and "auto" falls through to 0 like an unknown word.
std::int32_t LanguageFromJson(const nlohmann::json& value) {
  if (value.is_string()) {
    const std::string s = value.get<std::string>();
    for (std::int32_t i = 1; i <= 4; ++i)
      if (s == LanguageText(i)) return i;
    return 0;
  }
  if (value.is_number_integer()) {
    const std::int64_t v = value.get<std::int64_t>();
    // The range is tested in 64 bits, before narrowing: 4294967298 would otherwise turn into 2.
    return (v >= 0 && v <= 4) ? static_cast<std::int32_t>(v) : 0;
  }
  return 0;
}

// Gives an empty prompt for the automatic language as well as for a switched-off one. English gets
// the common list alone; the other languages add their own words to it.
std::string DictationPrompt(bool studio_prompt, std::int32_t language) {
  if (!studio_prompt || language < 1 || language > 4) return {};
  std::string p =
      "Shot, Plate, Frame, Grading, Comp, Tracking, Roto, Version, Matte, Keying, Despill, Edge, Flicker, CG, FX, "
      "Lighting, Layout, Animation, Retime, Lens, Grain.";
  if (language == 1) p += " Plan, image, étalonnage.";
  if (language == 3) p += " Plano, toma, fotograma.";
  if (language == 4) p += " Einstellung, Bild.";
  return p;
}

// Each key is judged by itself: a missing one or one of the wrong type keeps its default without
// spoiling the others. A mirror longer than 256 bytes is ignored.
DictationSetting SettingFromConfig(const nlohmann::json& config) {
  DictationSetting s;
  if (!config.is_object()) return s;
  const auto block = config.find("dictated_notes");
  if (block == config.end() || !block->is_object()) return s;
  const auto on = block->find("enabled");
  if (on != block->end() && on->is_boolean()) s.enabled = on->get<bool>();
  const auto language = block->find("language");
  if (language != block->end()) s.language = LanguageFromJson(*language);
  const auto mirror = block->find("model_mirror");
  if (mirror != block->end() && mirror->is_string() && mirror->get_ref<const std::string&>().size() <= 256)
    s.modelMirror = mirror->get<std::string>();
  return s;
}

}  // namespace DictationEngine

// The microphone goes first because closing it pushes an end packet to g_dictation, which must
// still be there. Calling this with nothing running is allowed, and StartDictation relies on that.
void StopDictation() {
  StopDictationMic();
  if (g_dictation) g_dictation->Stop();
  g_dictation.reset();
  g_dictation_ring_feeder.started = false;
  Playhead::Clear(g_dictation_ring);
}

// Replaces whatever service exists. The results of the previous load are cleared before the new
// service starts, so that the new load cannot have its results wiped.
void StartDictation() {
  StopDictation();
  {
    std::lock_guard<std::mutex> lock(g_dictation_chosen_mut);
    g_dictation_chosen = DictationChosen{};
  }
  const std::string folder = ModelStore::ModelsFolderFrom(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
  const std::string mirror = g_dictation_model_mirror;
  const std::int32_t language = g_dictation_language.load();
  const std::string prompt = DictationEngine::DictationPrompt(g_dictation_studio_prompt, language);
  std::uint64_t generation = 0;
  {
    std::lock_guard<std::mutex> lock(g_dictation_needed_mut);
    g_dictation_needed.clear();
    // The list is emptied and the number raised under one lock, so the two change together. The
    // load hook carries its own number, which tells this load from one begun by an earlier
    // service.
    generation = ++g_dictation_load_generation;
  }
  DictationThread::Config c;
  // Captures copies, not the globals: the load may run while the UI thread changes the mirror or
  // the language.
  c.load = [folder, mirror, prompt, generation](const std::atomic<bool>& cancel) {
    return LoadDictationEngine(folder, mirror, prompt, generation, cancel);
  };
  const DictationRuntime::VadOps ops = DictationRuntime::WhisperVadOps();
  c.vadOpen = ops.vadOpen;
  c.vadReset = ops.vadReset;
  c.vadDetect = ops.vadDetect;
  c.vadProbCount = ops.vadProbCount;
  c.vadProbs = ops.vadProbs;
  c.vadFree = ops.vadFree;
  c.language = DictationEngine::LanguageText(language);
  c.threadStart = DictationRuntime::LowerThisThread;
  c.changed = [] {
    // The hook is looked up at each call, so one installed after the start still takes effect.
    if (auto wake = g_wake.load()) wake();
  };
  c.log = [](const std::string& line) { LogMsg(line); };
  g_dictation = DictationThread::Service::Start(std::move(c));
}

// Restarts just when something relevant changed: switched on, another language, or no service
// present. A failed service still counts as present, so applying the same setting again does not
// retry it. The setting's modelMirror is not read here; callers store it beforehand.
void ApplyDictationSetting(const DictationEngine::DictationSetting& setting) {
  // The old values are read before the stores below overwrite them.
  const bool was_on = g_dictation_on.load();
  const std::int32_t was_language = g_dictation_language.load();
  g_dictation_language.store(setting.language);
  g_dictation_on.store(setting.enabled);
  if (!setting.enabled) {
    if (was_on) LogMsg("[Dictation] off");
    StopDictation();
    return;
  }
  if (was_on && was_language == setting.language && g_dictation) return;
  LogMsg(std::string("[Dictation] on, language ") + DictationEngine::LanguageText(setting.language));
  StartDictation();
}

void DictationSettingFromConfig(const nlohmann::json& config) {
  const DictationEngine::DictationSetting s = DictationEngine::SettingFromConfig(config);
  // Stored before applying, because StartDictation takes the mirror from this global. A new mirror
  // alone causes no restart and is used at the next start.
  g_dictation_model_mirror = s.modelMirror;
  ApplyDictationSetting(s);
}

void DictationSettingToConfig(nlohmann::json& config) {
  // Replaces the whole block, so the mirror has to be added afterwards. The language is written as
  // a word, not as its number.
  config["dictated_notes"] = {{"enabled", g_dictation_on.load()},
                              {"language", DictationEngine::LanguageText(g_dictation_language.load())}};
  if (!g_dictation_model_mirror.empty()) config["dictated_notes"]["model_mirror"] = g_dictation_model_mirror;
}

void DictationPrefsRead(bool& enabled, std::int32_t& position) {
  enabled = g_dictation_on.load();
  // Position 0, the automatic language, stands if nothing matches.
  position = 0;
  const std::int32_t language = g_dictation_language.load();
  for (std::int32_t i = 0; i < 5; ++i)
    if (DictationEngine::kDictationLanguages[i] == language) position = i;
}

// The was_ values are those DictationPrefsRead gave when editing began; an unchanged pair leaves a
// running service undisturbed. The mirror stays as it is, since ApplyDictationSetting does not
// touch it.
void DictationPrefsApply(bool was_enabled, std::int32_t was_position, bool enabled, std::int32_t position) {
  if (was_enabled == enabled && was_position == position) return;
  DictationEngine::DictationSetting s;
  s.enabled = enabled;
  s.language = (position >= 0 && position <= 4) ? DictationEngine::kDictationLanguages[position] : 0;
  ApplyDictationSetting(s);
}

namespace {
void Wake() {
  if (auto wake = g_wake.load()) wake();
}
}  // namespace

// Plans one download for each missing model and hands them to the fetcher, which works on after
// this returns. An empty result means that it started.
std::string StartDictationModelFetch() {
  const std::vector<DictationNeeded> needed = DictationNeededNow();
  if (needed.empty()) return "no speech model is missing";
  std::vector<ModelDownload::ModelPlan> plans;
  // The plan keeps a pointer to the store's entry, so that entry must outlive the download.
  for (const DictationNeeded& n : needed) plans.push_back({&ModelStore::Entry(n.id), n.url, n.path});
  const std::string agent = std::string("VestrelReview/") + VestrelVersion::kBuild;
  // The agent text is captured by copy because the function is used after this scope has ended.
  ModelDownload::RangeFn range = [agent](const std::string& url, std::uint64_t offset,
                                         const UpdateInstall::RangeSink& sink) {
    return ModelDownload::ModelRangeGet(url, offset, sink, agent);
  };
  if (!g_dictation_fetch.Start(std::move(plans), std::move(range), DictationRuntime::LowerThisThread, Wake, 1000))
    return "a download is already under way";
  LogMsg("[Dictation] the user agreed: downloading " + std::to_string(needed.size()) + " speech model(s)");
  return {};
}

void RestartDictationAfterModelFetch() {
  // The last finished download already dealt with. The fetcher keeps reporting kDone frame after
  // frame; without this number a service that failed again would be restarted each frame.
  static std::uint64_t handled = 0;
  const ModelDownload::FetchSnapshot f = g_dictation_fetch.Get();
  if (f.state != ModelDownload::kDone || f.generation == handled) return;
  // Marked before the service is looked at: a download that finishes while dictation is off is
  // used up and causes no restart later.
  handled = f.generation;
  const std::shared_ptr<DictationThread::Service> service = g_dictation;
  // Restricted to a failed service, so one that is loading or ready is not interrupted.
  if (g_dictation_on.load() && service && service->Read().state == DictationThread::kFailed) StartDictation();
}

std::string DeleteDictationPartials() {
  // A running download may be writing to these files.
  if (g_dictation_fetch.Get().state == ModelDownload::kRunning) return "a download is under way";
  for (const DictationNeeded& n : DictationNeededNow()) {
    // An empty path would name a file called ".part" in the working directory.
    if (n.path.empty()) continue;
    std::error_code ec;
    // The error code form does not throw; a file that is absent or cannot be removed is passed
    // over, and the result is still empty.
    std::filesystem::remove(n.path + ".part", ec);
  }
  return {};
}

namespace {

std::uint64_t PartialBytes(const std::string& path) {
  if (path.empty()) return 0;
  std::error_code ec;
  const auto n = std::filesystem::file_size(path + ".part", ec);
  // On an error file_size returns its largest value, so the code is tested first; a missing file
  // counts as 0 bytes.
  return ec ? 0 : static_cast<std::uint64_t>(n);
}

const char* FetchStateWord(std::int32_t state) {
  switch (state) {
    case ModelDownload::kRunning: return "running";
    case ModelDownload::kDone: return "done";
    case ModelDownload::kFailed: return "failed";
    case ModelDownload::kCancelled: return "cancelled";
    default: return "idle";
  }
}

}  // namespace

// Gathers the reply from several sources, each read under its own lock or as a snapshot, so the
// fields need not belong to one same instant. Without a service the state is "off" and the
// counters are 0. It also asks the disk for the size of each partial file.
nlohmann::json DictationStatusJson() {
  nlohmann::json out;
  out["status"] = "ok";
  out["cmd"] = "dictation";
  out["enabled"] = g_dictation_on.load();
  out["language"] = DictationEngine::LanguageText(g_dictation_language.load());
  DictationThread::Service::Snapshot s;
  // A local reference keeps the service alive while it is read.
  const std::shared_ptr<DictationThread::Service> service = g_dictation;
  if (service) s = service->Read();
  out["state"] = service ? DictationThread::StateName(s.state) : "off";
  out["reason"] = service ? s.reason : std::string();
  out["busy"] = service ? s.busy : false;
  out["segments"] = service ? s.segments : 0;
  out["phrases"] = service ? s.phrases : 0;
  out["failed"] = service ? s.failed : 0;
  out["segments_dropped"] = service ? s.segmentsDropped : 0;
  out["samples_dropped"] = service ? s.samplesDropped : 0;
  out["last_transcribe_ms"] = service ? s.lastTranscribeMs : 0.0;
  {
    std::lock_guard<std::mutex> lock(g_dictation_chosen_mut);
    out["engine"] = g_dictation_chosen.engineLabel;
    out["backend"] = g_dictation_chosen.backend;
    out["device"] = g_dictation_chosen.device;
    out["hangover_ms"] = g_dictation_chosen.hangoverMs;
  }
  out["listening"] = g_dictation_mic.open;
  {
    std::lock_guard<std::mutex> lock(g_dictation_inject_mut);
    out["inject_error"] = g_dictation_inject_error;
  }
  out["studio_prompt"] = g_dictation_studio_prompt;
  out["model_mirror"] = g_dictation_model_mirror;
  // Read once, so the list and the question below speak of the same models.
  const std::vector<DictationNeeded> now = DictationNeededNow();
  nlohmann::json needed = nlohmann::json::array();
  for (const DictationNeeded& n : now) {
    const ModelStore::ModelEntry& row = ModelStore::Entry(n.id);
    needed.push_back({{"file", row.file},
                      {"label", row.label},
                      {"size", row.size},
                      {"partial_bytes", PartialBytes(n.path)},
                      {"host", ModelStore::UrlHost(n.url)}});
  }
  out["models"] = {{"needed", needed}, {"question", DictationDownloadQuestion(now)}};
  const ModelDownload::FetchSnapshot f = g_dictation_fetch.Get();
  out["fetch"] = {{"state", FetchStateWord(f.state)}, {"received", f.received}, {"total", f.total},
                  {"current", f.current},             {"message", f.message},   {"requests", f.requests},
                  {"restarts", f.restarts},           {"resumed_from", f.resumed_from}};
  out["drafts"] = DictationDraftsStatusJson();
  out["unplaced"] = g_dictation_unplaced;
  out["refused"] = g_dictation_refused;
  out["push_to_talk_presses"] = g_dictation_ptt_presses;
  // ImGui's frame count needs a context; 0 is passed when there is none.
  out["ui"] = DictationUiRectsJson(ImGui::GetCurrentContext() ? ImGui::GetFrameCount() : 0);
  return out;
}

namespace {
// True when every dictation thread ended within 3 seconds.
bool AwaitDictationThreads() {
  // The steady clock keeps the limit at 3 seconds even if the system time is changed.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (DictationThread::LiveThreads().load() > 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Read again after the loop, so a thread that ended right at the deadline still counts as ended.
  return DictationThread::LiveThreads().load() <= 0;
}
}  // namespace

// Threads that outlast the wait do not block the close; their number goes to the log.
void StopDictationForClose() {
  StopDictation();
  if (!AwaitDictationThreads())
    LogMsg("[Dictation] " + std::to_string(DictationThread::LiveThreads().load()) +
           " dictation thread(s) still running at close: left behind");
}

// Must stay below g_dictation: globals of one source file are destroyed in reverse order, so the
// service pointer still exists when this destructor runs.
DictationCloser g_dictation_closer;

// Does not call StopDictation, which uses globals of other source files that may already be
// destroyed. After a normal close g_dictation is null and just the wait remains.
DictationCloser::~DictationCloser() {
  if (g_dictation) g_dictation->Stop();
  AwaitDictationThreads();
}
