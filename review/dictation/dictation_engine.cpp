/*
 * Loads the speech engine: checks the processor, picks a device and model, gets the model files
 * ready and builds either the real engine or a scripted one for tests. The cancel flag is read
 * again between the slow steps, and a load that stops early returns without an engine. Two results
 * are shared with other code, each under its own mutex: the list of needed files and the
 * description of the chosen engine.
 */
#include "review/dictation/dictation_engine.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "app/core/log.h"
#include "review/dictation/model_ready.h"
#include "review/dictation/model_store.h"

std::mutex g_dictation_chosen_mut;
DictationChosen g_dictation_chosen;

namespace DictationEngine {

const char kNoAvx2Text[] =
    "Dictated notes need a processor with AVX2 (Intel since 2013, AMD since 2015). This one has none, so dictation "
    "is off; everything else works as before.";

namespace detail {
namespace {
bool ProcessorHasAvx2() { return __builtin_cpu_supports("avx2"); }
}  // namespace
// A plain function pointer, so tests can swap the check; LoadDictationEngine calls through it each
// time.
bool (*g_has_avx2)() = ProcessorHasAvx2;
}  // namespace detail

// Zero, which the standard library returns when the count is unknown, falls to 4. So 2 gives 2 and
// 16 gives 4.
std::int32_t RecognitionThreads(unsigned hc) { return (hc >= 1 && hc <= 3) ? static_cast<std::int32_t>(hc) : 4; }

namespace {
std::string LowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}
}  // namespace

// The defaults of EngineChoice are the processor fallback, so finding no suitable device needs no
// branch. The index counts skipped devices too: an integrated one at 0 and an 8 GiB discrete one
// at 1 give device 1.
EngineChoice ChooseEngine(const std::vector<VulkanDevice>& devices, std::int32_t threads) {
  EngineChoice c;
  c.threads = threads;
  for (std::size_t i = 0; i < devices.size(); ++i) {
    const VulkanDevice& d = devices[i];
    if (d.integrated) continue;
    const std::string low = LowerAscii(d.description);
    // Software renderers are recognised by name, whatever memory they report. The names are
    // lowercase because they are searched for in the lowered description.
    bool software = false;
    for (const char* s : {"llvmpipe", "lavapipe", "swiftshader", "microsoft basic render"})
      if (low.find(s) != std::string::npos) software = true;
    if (software || d.totalMemory < 2147483648ull) continue;
    c.model = ModelStore::kLargeModel;
    c.onCpu = 0;
    c.device = static_cast<std::int32_t>(i);
    c.deviceDescription = d.description;
    c.hangoverMs = 400;
    break;
  }
  return c;
}

std::string EngineLabel(const EngineChoice& choice) {
  return "whisper " + ModelStore::Entry(choice.model).label + (choice.onCpu ? " cpu" : " gpu");
}

}  // namespace DictationEngine

namespace {

// Ignores the samples and uses up one line per call; once the lines run out it still succeeds,
// with empty text. Abort is permanent: later calls fail without using a line. Only the abort flag
// is atomic, so calls to Transcribe must not overlap.
class ScriptedEngine : public DictationThread::Engine {
 public:
  explicit ScriptedEngine(std::vector<std::string> lines) : lines_(std::move(lines)) {}
  DictationThread::Transcript Transcribe(const std::vector<float>&, const std::string& language) override {
    DictationThread::Transcript t;
    if (abort_.load()) return t;
    t.ok = true;
    t.language = language == "auto" ? "en" : language;
    if (next_ < lines_.size()) t.text = lines_[next_++];
    return t;
  }
  void Abort() override { abort_.exchange(true); }

 private:
  std::vector<std::string> lines_;
  std::size_t next_ = 0;
  std::atomic<bool> abort_{false};
};

struct Script {
  std::vector<std::string> lines;
  long load_ms = 0;
};

// Lines of transcripts; a line "#load-ms N" makes the load take N ms.
Script ReadScript(const std::string& path) {
  Script s;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    // This test must precede the general '#' one, which would drop the line as a comment. The
    // offset 9 is the length of the prefix, and the last such line wins. Empty lines are kept, as
    // segments with no text.
    if (line.rfind("#load-ms ", 0) == 0) s.load_ms = std::atol(line.c_str() + 9);
    else if (!line.empty() && line[0] == '#') continue;
    else s.lines.push_back(line);
  }
  return s;
}

}  // namespace

std::unique_ptr<DictationThread::Engine> MakeScriptedEngine(const std::vector<std::string>& lines) {
  return std::make_unique<ScriptedEngine>(lines);
}

DictationThread::LoadedEngine LoadDictationEngine(const std::string& folder, const std::string& mirror,
                                                  const std::string& prompt, std::uint64_t generation,
                                                  const std::atomic<bool>& cancel) {
  using namespace DictationEngine;
  DictationThread::LoadedEngine result;
  if (!detail::g_has_avx2()) {
    result.error = kNoAvx2Text;
    return result;
  }
  // The static initialiser runs once even with concurrent loads. It stands before GraphicsDevices
  // so that the log sink is in place when the devices are listed.
  static const bool quiet = [] {
    DictationRuntime::InstallQuietEngineLog();
    return true;
  }();
  (void)quiet;
  const EngineChoice choice =
      ChooseEngine(DictationRuntime::GraphicsDevices(), RecognitionThreads(std::thread::hardware_concurrency()));

  std::vector<DictationNeeded> needed;
  const std::string model_path =
      DictationModelReady(ModelStore::Entry(choice.model), folder, result.error, cancel, mirror, &needed);
  // A separate error text keeps a failure here from replacing the speech model's, which is
  // reported first. This second file is requested even if the first was not ready, so both calls
  // can add to `needed`.
  std::string vad_error;
  if (!cancel.load())
    result.vadPath = DictationModelReady(ModelStore::Entry(ModelStore::kVadModel), folder, vad_error, cancel, mirror,
                                         &needed);
  {
    std::lock_guard<std::mutex> lock(g_dictation_needed_mut);
    // The generation is compared under the same lock as the write, so a load that has been
    // superseded cannot overwrite a newer one's list. An empty list is stored too, replacing
    // earlier entries.
    if (!cancel.load() && generation == g_dictation_load_generation) g_dictation_needed = needed;
  }
  if (result.error.empty()) result.error = vad_error;
  // After a cancel the error may be empty, so a missing engine is the sign that nothing was
  // loaded.
  if (model_path.empty() || result.vadPath.empty() || cancel.load()) return result;

  const std::string label = EngineLabel(choice);
  {
    // Published before the slow load, so the choice stays visible even if that load fails. The
    // block releases the mutex before logging and loading.
    std::lock_guard<std::mutex> lock(g_dictation_chosen_mut);
    g_dictation_chosen = {label, choice.onCpu ? "cpu" : "gpu", choice.deviceDescription, choice.hangoverMs};
  }
  LogMsg("[Dictation] loading " + label +
         (choice.deviceDescription.empty() ? std::string() : " on " + choice.deviceDescription));
  const char* scripted = std::getenv("VP_TEST_DICTATION_ENGINE");
  if (scripted && *scripted) {
    const Script script = ReadScript(scripted);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(script.load_ms);
    // Sleeping in 10 ms steps lets a cancel end the simulated load early, leaving the engine null.
    while (!cancel.load() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!cancel.load()) result.engine = MakeScriptedEngine(script.lines);
  } else {
    auto engine = DictationRuntime::WhisperEngine::Load(model_path, choice, &result.error, &cancel);
    // The prompt is set before the move because the Engine interface has no SetPrompt.
    if (engine) engine->SetPrompt(prompt);
    result.engine = std::move(engine);
  }
  // Early returns skip this and keep the default of 500; a graphics device gives 400.
  result.hangoverMs = choice.hangoverMs;
  return result;
}
