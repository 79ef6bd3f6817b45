// The whisper.cpp side of dictation: engine, Silero VAD calls, devices, log.
#include <functional>

#include <ggml-backend.h>
#include <whisper.h>

#include "app/core/log.h"
#include "review/dictation/dictation_engine.h"

namespace DictationRuntime {

namespace {
// whisper.cpp calls this repeatedly while it computes; returning true makes whisper_full stop
// early.
bool AbortRequested(void* flag) { return static_cast<std::atomic<bool>*>(flag)->load(); }
}  // namespace

WhisperEngine::~WhisperEngine() {
  if (ctx_) whisper_free(ctx_);
}

// Returns null both on cancel and on failure; only a failed load writes to error, so a caller can
// tell them apart. Loading itself is not interrupted: cancel is read before it and once after it,
// and an engine given up at that point frees its context through the destructor.
std::unique_ptr<WhisperEngine> WhisperEngine::Load(const std::string& path, const DictationEngine::EngineChoice& choice,
                                                   std::string* error, const std::atomic<bool>* cancel) {
  if (cancel && cancel->load()) return nullptr;
  std::unique_ptr<WhisperEngine> e(new WhisperEngine(choice.threads));
  whisper_context_params cp = whisper_context_default_params();
  cp.use_gpu = choice.onCpu == 0;
  cp.gpu_device = choice.device < 0 ? 0 : choice.device;
  e->ctx_ = whisper_init_from_file_with_params(path.c_str(), cp);
  if (!e->ctx_) {
    if (error) *error = "the speech model could not be loaded: " + path;
    return nullptr;
  }
  if (cancel && cancel->load()) return nullptr;
  // Pays the first-use cost before the service says "ready".
  e->Transcribe(std::vector<float>(16000, 0.0f), "en");
  return e;
}

DictationThread::Transcript WhisperEngine::Transcribe(const std::vector<float>& samples, const std::string& language) {
  DictationThread::Transcript t;
  // The flag is read here and not cleared, so while it stays set each call returns without running
  // the model.
  if (abort_.load()) return t;
  whisper_full_params p = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
  p.n_threads = threads_;
  p.no_context = true;
  p.no_timestamps = true;
  p.print_special = false;
  p.print_progress = false;
  p.print_realtime = false;
  p.print_timestamps = false;
  p.detect_language = false;
  // whisper keeps only the pointers to the language and the prompt, so both strings must stay
  // unchanged until whisper_full returns.
  p.language = language.c_str();
  if (!prompt_.empty()) p.initial_prompt = prompt_.c_str();
  p.abort_callback = AbortRequested;
  p.abort_callback_user_data = &abort_;
  std::vector<float> pcm = samples;
  // Short input is filled with silence to one second: 4000 samples get 12000 zeros.
  if (pcm.size() < 16000) pcm.resize(16000, 0.0f);
  if (whisper_full(ctx_, p, pcm.data(), static_cast<int>(pcm.size())) != 0) {
    t.error = abort_.load() ? "aborted" : "whisper_full failed";
    return t;
  }
  t.ok = true;
  const int n = whisper_full_n_segments(ctx_);
  for (int i = 0; i < n; ++i)
    if (const char* s = whisper_full_get_segment_text(ctx_, i)) t.text += s;
  // Whisper's text usually begins with a space. Only leading spaces go; those between segments are
  // kept, as they separate words.
  std::size_t lead = 0;
  while (lead < t.text.size() && t.text[lead] == ' ') ++lead;
  t.text.erase(0, lead);
  const int id = whisper_full_lang_id(ctx_);
  if (id >= 0)
    if (const char* l = whisper_lang_str(id)) t.language = l;
  return t;
}

// Meant to be called while another thread is in Transcribe; the atomic flag reaches whisper_full
// through AbortRequested, and that call then reports "aborted".
void WhisperEngine::Abort() { abort_.exchange(true); }

namespace {
void* VadOpen(const char* path) {
  whisper_vad_context_params p = whisper_vad_default_context_params();
  p.n_threads = 1;
  p.use_gpu = false;
  return whisper_vad_init_from_file_with_params(path, p);
}
void VadReset(void* c) { whisper_vad_reset_state(static_cast<whisper_vad_context*>(c)); }
// Keeps the model's recurrent state between calls, so windows of one stream must come in order,
// and VadReset is needed before an unrelated stream.
bool VadDetect(void* c, const float* s, int n) {
  return whisper_vad_detect_speech_no_reset(static_cast<whisper_vad_context*>(c), s, n);
}
int VadProbCount(void* c) { return whisper_vad_n_probs(static_cast<whisper_vad_context*>(c)); }
const float* VadProbs(void* c) { return whisper_vad_probs(static_cast<whisper_vad_context*>(c)); }
void VadFree(void* c) { whisper_vad_free(static_cast<whisper_vad_context*>(c)); }
}  // namespace

// The functions are matched to the fields by position, so their order here must follow the
// declaration of VadOps.
VadOps WhisperVadOps() { return {VadOpen, VadReset, VadDetect, VadProbCount, VadProbs, VadFree}; }

// Positions in the result count graphics devices only: with a CPU at ggml index 0 and a GPU at
// index 1, the GPU is entry 0.
std::vector<DictationEngine::VulkanDevice> GraphicsDevices() {
  std::vector<DictationEngine::VulkanDevice> out;
  const std::size_t n = ggml_backend_dev_count();
  for (std::size_t i = 0; i < n; ++i) {
    ggml_backend_dev_t d = ggml_backend_dev_get(i);
    const auto type = ggml_backend_dev_type(d);
    if (type != GGML_BACKEND_DEVICE_TYPE_GPU && type != GGML_BACKEND_DEVICE_TYPE_IGPU) continue;
    DictationEngine::VulkanDevice v;
    if (const char* desc = ggml_backend_dev_description(d)) v.description = desc;
    v.integrated = type == GGML_BACKEND_DEVICE_TYPE_IGPU;
    std::size_t free_bytes = 0, total = 0;
    ggml_backend_dev_memory(d, &free_bytes, &total);
    v.totalMemory = total;
    out.push_back(std::move(v));
  }
  return out;
}

void QuietEngineLog(int level, const char* text, void* user) {
  // user must point to a std::function taking a string, as the cast below relies on it.
  if (!text || !user || level != GGML_LOG_LEVEL_ERROR) return;
  (*static_cast<std::function<void(const std::string&)>*>(user))(std::string("[Dictation] engine: ") + text);
}

void InstallQuietEngineLog() {
  // Static because whisper keeps the pointer to it and may log at any later time.
  static std::function<void(const std::string&)> sink = [](const std::string& line) { LogMsg(line); };
  whisper_log_set([](ggml_log_level level, const char* text, void* user) { QuietEngineLog(level, text, user); },
                  &sink);
}

void LowerThisThread() {}

}  // namespace DictationRuntime

bool DictationDriveIsRemote(char) { return false; }
