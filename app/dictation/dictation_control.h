// Dictation's settings and the start, restart and stop of its service.
// Everything here runs on the UI thread except the exit wait.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "review/dictation/dictation_service.h"
#include "review/dictation/model_download.h"

extern std::atomic<bool> g_dictation_on;
extern std::atomic<std::int32_t> g_dictation_language;  // 0 auto, 1 fr, 2 en, 3 es, 4 de
extern std::string g_dictation_model_mirror;
extern bool g_dictation_studio_prompt;
extern std::shared_ptr<DictationThread::Service> g_dictation;
extern ModelDownload::ModelFetcher g_dictation_fetch;

namespace DictationEngine {

struct DictationSetting {
  bool enabled = false;
  std::int32_t language = 0;
  std::string modelMirror;
};

// Preferences list position to the internal language.
extern const std::int32_t kDictationLanguages[5];

// "auto", "fr", "en", "es", "de"; anything outside 1 to 4 is "auto".
const char* LanguageText(std::int32_t language);
// "fr", "en", "es", "de" give 1 to 4; an integer 0 to 4 (earlier files) is
// taken as it is; anything else is 0.
std::int32_t LanguageFromJson(const nlohmann::json& value);
std::string DictationPrompt(bool studio_prompt, std::int32_t language);
// The setting a "dictated_notes" block gives (pure).
DictationSetting SettingFromConfig(const nlohmann::json& config);

}  // namespace DictationEngine


void StartDictation();
void StopDictation();
void ApplyDictationSetting(const DictationEngine::DictationSetting& setting);
void DictationSettingFromConfig(const nlohmann::json& config);
void DictationSettingToConfig(nlohmann::json& config);
void DictationPrefsRead(bool& enabled, std::int32_t& position);
void DictationPrefsApply(bool was_enabled, std::int32_t was_position, bool enabled, std::int32_t position);

// Starts the download of the needed models: empty, or "no speech model is
// missing" / "a download is already under way".
std::string StartDictationModelFetch();
// Once per frame: a download that finished while the service failed for
// want of its models starts dictation again.
void RestartDictationAfterModelFetch();
// Removes the ".part" of every needed model; refused while a download runs.
std::string DeleteDictationPartials();

// The reply of the "dictation" command (also the status reply's block).
nlohmann::json DictationStatusJson();

// Stops a service still present at exit and gives the dictation threads up
// to 3 seconds.
struct DictationCloser {
  ~DictationCloser();
};
extern DictationCloser g_dictation_closer;

// The close step: StopDictation, then the threads get up to 3 seconds.
void StopDictationForClose();

// Installs the UI loop's wake-up (any thread) used as the service's hook.
void SetDictationWake(void (*wake)());
