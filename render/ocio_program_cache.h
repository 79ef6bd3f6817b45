// Viewer OCIO programs built ahead of need: one background builder thread
// "vp-ocio-view" runs the OCIO side of each request; the UI thread lands the
// builds, compiles at most one per frame and follows background links.
#pragma once

#include "color/ocio_display.h"
#include "render/ocio_gpu_program.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

struct OcioDisplayBuilder {
  struct Slot {
    std::mutex mutex;
    std::deque<std::pair<OcioConfigLogic::OcioConfigPtr, OcioDisplayLogic::OcioDisplayRequest>> queue;
    std::vector<OcioDisplayLogic::OcioProgramBuild> done;
    bool landed = false;
    bool running = false;
  };
  std::shared_ptr<Slot> slot = std::make_shared<Slot>();
  void (*notify)() = nullptr;
  OcioDisplayLogic::OcioProgramBuild (*build)(const OcioConfigLogic::OcioConfigHandle*,
                                              const OcioDisplayLogic::OcioDisplayRequest&) =
      &OcioDisplayLogic::BuildOcioProgram;
  void (*onStart)() = nullptr;

  void Start(const OcioConfigLogic::OcioConfigPtr& handle, const OcioDisplayLogic::OcioDisplayRequest& request,
             bool live);
  // For tests: wait (bounded) until the thread has no work left.
  bool WaitIdle(int timeout_ms);
};

extern OcioDisplayBuilder g_ocio_builder;

struct OcioProgramSlot {
  bool failed = false;
  std::string error;
  std::shared_ptr<OcioGpuProgram> program;
  std::shared_ptr<const ColorTwin> twinA;
  std::shared_ptr<const ColorTwin> twinB;
  uint64_t lastUse = 0;
};

struct OcioPendingCompile {
  std::string key;
  OcioDisplayLogic::OcioProgramBuild build;
};

extern std::unordered_map<std::string, OcioProgramSlot> g_ocio_programs;
extern std::vector<OcioPendingCompile> g_ocio_to_compile;
extern std::unordered_map<std::string, std::weak_ptr<OcioGpuProgram>> g_ocio_program_keys;
extern std::string g_ocio_live_key;
extern int32_t g_ocio_pending_compiles;
extern uint64_t g_ocio_use_clock;
extern double g_ocio_busy_at;

// What the cache needs of the main loop; each may be left empty.
struct OcioCacheEnv {
  std::function<bool()> is_playing;
  std::function<double()> now;
  std::function<void(double)> wake_at;
  std::function<void()> request_redraw;
  std::function<void(const std::string&)> log;
};
extern OcioCacheEnv g_ocio_cache_env;

void OcioAsk(const OcioDisplayLogic::OcioDisplayRequest& request, const std::string& key, bool live);
void OcioTakeBuilds();
// Empties the cache, the builder's queue and the compile list (a new config).
void OcioClearPrograms();
