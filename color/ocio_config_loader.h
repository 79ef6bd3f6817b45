// Loading an OCIO configuration never stalls the picture: a "vp-ocio" worker
// per load, the request number deciding which result counts.
#pragma once

#include "color/ocio_config.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct OcioConfigLoader {
  struct Slot {
    std::mutex mutex;
    std::vector<OcioConfigLogic::OcioLoadResult> done;
    std::atomic<bool> ready{false};
    // Under `mutex`: loads whose thread has not ended, and whether the close
    // came. After the close no load posts or wakes anything: the window
    // system the wake reaches is being torn down.
    int running = 0;
    bool closed = false;
    std::condition_variable ended;
  };
  std::shared_ptr<Slot> slot = std::make_shared<Slot>();
  void (*wake)() = nullptr;
  OcioConfigLogic::OcioLoadResult (*load)(const OcioConfigLogic::OcioChoice&, uint64_t) =
      &OcioConfigLogic::LoadOcioConfig;

  OcioConfigLoader() = default;
  OcioConfigLoader(const OcioConfigLoader&) = delete;
  OcioConfigLoader& operator=(const OcioConfigLoader&) = delete;
  // Closes without waiting: a load still running keeps the slot it shares.
  ~OcioConfigLoader();

  // UI thread. After Close nothing starts.
  void Start(const OcioConfigLogic::OcioChoice& choice, uint64_t request);
  std::vector<OcioConfigLogic::OcioLoadResult> Take();
  // The close: from here on no load posts a result or wakes the loop; waits
  // up to `max_wait` for the running loads and joins the threads that ended.
  // A load still running past that (OCIO cannot be interrupted) is left to
  // end with the process, holding only what it shares. Returns how many.
  int Close(std::chrono::milliseconds max_wait);

 private:
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> ended;
  };
  void JoinEnded();
  std::vector<Worker> workers_;
};

extern OcioConfigLoader g_ocio_loader;

// Shows a sentence to the user (the interface's media notice); logged when unset.
extern std::function<void(const std::string&)> g_ocio_notice;
// Writes the session configuration (the choice is kept there).
extern std::function<void()> g_ocio_save_session;

void StartOcioConfigLoad(const OcioConfigLogic::OcioChoice& choice);
// The close plan's step for the loads: Close of g_ocio_loader, logged.
void CloseOcioConfigLoads(std::chrono::milliseconds max_wait);
// Lands finished loads into g_ocio (the configuration part of the per-frame step).
void LandOcioConfigLoads();

// The session configuration's "ocio_config" member, read at start-up: the
// kept choice is restored and its load started (not announced when it lands).
void ApplyOcioConfigPreference(const nlohmann::json& session_config);
