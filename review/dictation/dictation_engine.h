// The speech engine the dictation service talks to, the loader's choice of
// device and model, and the loader itself.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace DictationThread {

struct Transcript {
  bool ok = false;
  std::string text;
  std::string language;
  std::string error;
};

class Engine {
 public:
  virtual ~Engine() = default;
  virtual Transcript Transcribe(const std::vector<float>& samples, const std::string& language) = 0;
  virtual void Abort() = 0;
};

struct LoadedEngine {
  std::unique_ptr<Engine> engine;
  std::string error;
  std::string vadPath;
  std::int32_t hangoverMs = 500;
};

}  // namespace DictationThread

namespace DictationEngine {

struct EngineChoice {
  std::int32_t model = 1;
  std::int32_t onCpu = 1;
  std::int32_t device = -1;
  std::string deviceDescription;
  std::int32_t threads = 4;
  std::int32_t hangoverMs = 500;
};

struct VulkanDevice {
  std::string description;
  bool integrated = false;
  std::uint64_t totalMemory = 0;
};

// 1 to 3 hardware threads are used as they are; otherwise 4.
std::int32_t RecognitionThreads(unsigned hardware_concurrency);
// The first discrete device of 2 GiB or more that is not a software renderer
// runs the large model; otherwise the small model runs on the processor.
EngineChoice ChooseEngine(const std::vector<VulkanDevice>& devices, std::int32_t threads);
std::string EngineLabel(const EngineChoice& choice);

extern const char kNoAvx2Text[];

namespace detail {
// The processor test; tests replace it.
extern bool (*g_has_avx2)();
}  // namespace detail

}  // namespace DictationEngine

struct DictationChosen {
  std::string engineLabel;
  std::string backend;  // "cpu" or "gpu"
  std::string device;
  std::int32_t hangoverMs = 0;
};
extern std::mutex g_dictation_chosen_mut;
extern DictationChosen g_dictation_chosen;  // under g_dictation_chosen_mut

// Runs on "vp-dictate". VP_TEST_DICTATION_ENGINE names a file of transcripts
// (one per segment) that a scripted engine returns after the real checks.
DictationThread::LoadedEngine LoadDictationEngine(const std::string& folder, const std::string& mirror,
                                                  const std::string& prompt, std::uint64_t generation,
                                                  const std::atomic<bool>& cancel);

namespace DictationRuntime {

class WhisperEngine : public DictationThread::Engine {
 public:
  ~WhisperEngine() override;
  static std::unique_ptr<WhisperEngine> Load(const std::string& path, const DictationEngine::EngineChoice& choice,
                                             std::string* error, const std::atomic<bool>* cancel);
  DictationThread::Transcript Transcribe(const std::vector<float>& samples, const std::string& language) override;
  void Abort() override;
  void SetPrompt(std::string prompt) { prompt_ = std::move(prompt); }
  const std::string& Prompt() const { return prompt_; }

 private:
  WhisperEngine(std::int32_t threads) : threads_(threads) {}
  struct whisper_context* ctx_ = nullptr;
  std::int32_t threads_;
  std::string prompt_;
  std::atomic<bool> abort_{false};
};

struct VadOps {
  void* (*vadOpen)(const char* path) = nullptr;
  void (*vadReset)(void* ctx) = nullptr;
  bool (*vadDetect)(void* ctx, const float* samples, int count) = nullptr;
  int (*vadProbCount)(void* ctx) = nullptr;
  const float* (*vadProbs)(void* ctx) = nullptr;
  void (*vadFree)(void* ctx) = nullptr;
};
VadOps WhisperVadOps();

// The graphics devices of the tensor library's registry.
std::vector<DictationEngine::VulkanDevice> GraphicsDevices();

// Passes library errors as "[Dictation] engine: <text>" to the callable that
// `user` points to (a std::function<void(const std::string&)>); drops the rest.
void QuietEngineLog(int level, const char* text, void* user);
// Installs QuietEngineLog with a sink writing to the log, once per process.
void InstallQuietEngineLog();
void LowerThisThread();

}  // namespace DictationRuntime

bool DictationDriveIsRemote(char drive);

// A scripted engine: the lines of a file, one transcript per call (tests).
std::unique_ptr<DictationThread::Engine> MakeScriptedEngine(const std::vector<std::string>& lines);
