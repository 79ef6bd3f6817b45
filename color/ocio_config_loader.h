// Loading an OCIO configuration never stalls the picture: a "vp-ocio" worker
// per load, the request number deciding which result counts.
#pragma once

#include "color/ocio_config.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

struct OcioConfigLoader {
  struct Slot {
    std::mutex mutex;
    std::vector<OcioConfigLogic::OcioLoadResult> done;
    std::atomic<bool> ready{false};
  };
  std::shared_ptr<Slot> slot = std::make_shared<Slot>();
  void (*wake)() = nullptr;
  OcioConfigLogic::OcioLoadResult (*load)(const OcioConfigLogic::OcioChoice&, uint64_t) =
      &OcioConfigLogic::LoadOcioConfig;

  void Start(const OcioConfigLogic::OcioChoice& choice, uint64_t request);
  std::vector<OcioConfigLogic::OcioLoadResult> Take();
};

extern OcioConfigLoader g_ocio_loader;

// Shows a sentence to the user (the interface's media notice); logged when unset.
extern std::function<void(const std::string&)> g_ocio_notice;
// Writes the session configuration (the choice is kept there).
extern std::function<void()> g_ocio_save_session;

void StartOcioConfigLoad(const OcioConfigLogic::OcioChoice& choice);
// Lands finished loads into g_ocio (the configuration part of the per-frame step).
void LandOcioConfigLoads();

// The session configuration's "ocio_config" member, read at start-up: the
// kept choice is restored and its load started (not announced when it lands).
void ApplyOcioConfigPreference(const nlohmann::json& session_config);
