/*
 * Turns display requests into GL programs in stages: OcioAsk makes an empty slot and queues the
 * request, a detached worker runs the build function, and OcioTakeBuilds files finished builds
 * into their slots, starts one compile and then polls the links still open. The worker touches
 * only the builder's Slot, under its mutex; the maps, the compile list and the counters have no
 * lock, so the functions that use them must share one thread. Slots own the GPU programs, and
 * several slots may hold the same one.
 */
#include "render/ocio_program_cache.h"

#include "app/core/log.h"
#include "app/core/thread_names.h"
#include "color/ocio_scrub.h"
#include "media/redraw.h"
#include "render/grading_shader.h"

#include <GLFW/glfw3.h>

#include <chrono>
#include <cmath>
#include <thread>

OcioDisplayBuilder g_ocio_builder;
std::unordered_map<std::string, OcioProgramSlot> g_ocio_programs;
std::vector<OcioPendingCompile> g_ocio_to_compile;
// Finds a program by processorsId, so slots with different keys can share it. The pointers are
// weak: this table alone keeps no program alive.
std::unordered_map<std::string, std::weak_ptr<OcioGpuProgram>> g_ocio_program_keys;
std::string g_ocio_live_key;
// Counts slots, not programs: two slots sharing one pending program count as two.
int32_t g_ocio_pending_compiles = 0;
uint64_t g_ocio_use_clock = 0;
double g_ocio_busy_at = -1e9;
OcioCacheEnv g_ocio_cache_env;

namespace {

void Log(const std::string& line) {
  if (g_ocio_cache_env.log)
    g_ocio_cache_env.log(line);
  else
    LogMsg(line);
}

double Now() { return g_ocio_cache_env.now ? g_ocio_cache_env.now() : glfwGetTime(); }
bool Playing() { return g_ocio_cache_env.is_playing && g_ocio_cache_env.is_playing(); }

void Redraw() {
  if (g_ocio_cache_env.request_redraw)
    g_ocio_cache_env.request_redraw();
  else
    RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Other);
}

void WakeAt(double t) {
  if (g_ocio_cache_env.wake_at)
    g_ocio_cache_env.wake_at(t);
  else
    RedrawLogic::WakeAt(t);
}

void GlLog(const std::string& line) { Log(line); }

}  // namespace

// The job is queued and `running` is tested under one lock, the same lock under which the worker
// finds the queue empty and clears the flag. A job therefore cannot be left behind by a worker
// that is just leaving, and a Slot has at most one worker.
void OcioDisplayBuilder::Start(const OcioConfigLogic::OcioConfigPtr& handle,
                               const OcioDisplayLogic::OcioDisplayRequest& request, bool live) {
  std::unique_lock<std::mutex> lock(slot->mutex);
  // A live request jumps the queue: with A and B waiting, L gives L, A, B.
  if (live)
    slot->queue.emplace_front(handle, request);
  else
    slot->queue.emplace_back(handle, request);
  if (slot->running) return;
  slot->running = true;
  lock.unlock();
  // The detached thread may outlive the builder, so it shares ownership of the Slot and works with
  // copies of the function pointers; changing those later affects only the next worker started.
  std::shared_ptr<Slot> s = slot;
  auto notify_fn = notify;
  auto build_fn = build;
  auto start_fn = onStart;
  ThreadNames::StartNamedThread("vp-ocio-view", [s, notify_fn, build_fn, start_fn] {
    if (start_fn) start_fn();
    while (true) {
      std::pair<OcioConfigLogic::OcioConfigPtr, OcioDisplayLogic::OcioDisplayRequest> job;
      {
        std::lock_guard<std::mutex> g(s->mutex);
        if (s->queue.empty()) {
          s->running = false;
          return;
        }
        job = std::move(s->queue.front());
        s->queue.pop_front();
      }
      OcioDisplayLogic::OcioProgramBuild b = build_fn(job.first.get(), job.second);
      {
        std::lock_guard<std::mutex> g(s->mutex);
        s->done.push_back(std::move(b));
        s->landed = true;
      }
      if (notify_fn) notify_fn();
    }
  }).detach();
}

// Polls every 2 ms. `running` falls only after the last result is in `done`, so true means the
// results can be taken; false means the time ran out.
bool OcioDisplayBuilder::WaitIdle(int timeout_ms) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < until) {
    {
      std::lock_guard<std::mutex> g(slot->mutex);
      if (!slot->running && slot->queue.empty()) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

// An existing slot ends the call, even a failed one, so a failed key is not built again until its
// slot is evicted or the cache is cleared.
void OcioAsk(const OcioDisplayLogic::OcioDisplayRequest& request, const std::string& key, bool live) {
  if (g_ocio_programs.count(key)) return;
  OcioProgramSlot& s = g_ocio_programs[key];
  s.lastUse = ++g_ocio_use_clock;
  g_ocio_builder.Start(g_ocio.config, request, live);
  // A 17th slot pushes out the one with the lowest lastUse, sparing the live key and the one just
  // asked for.
  while (g_ocio_programs.size() > 16) {
    auto victim = g_ocio_programs.end();
    for (auto it = g_ocio_programs.begin(); it != g_ocio_programs.end(); ++it) {
      if (it->first == g_ocio_live_key || it->first == key) continue;
      if (victim == g_ocio_programs.end() || it->second.lastUse < victim->second.lastUse) victim = it;
    }
    if (victim == g_ocio_programs.end()) break;
    if (victim->second.program && victim->second.program->pending) --g_ocio_pending_compiles;
    {
      // A build the worker has already taken cannot be recalled; if it lands without a slot,
      // OcioTakeBuilds ignores it.
      std::lock_guard<std::mutex> g(g_ocio_builder.slot->mutex);
      auto& q = g_ocio_builder.slot->queue;
      for (auto it = q.begin(); it != q.end(); ++it)
        if (it->second.Key() == victim->first) {
          q.erase(it);
          break;
        }
    }
    const std::string gone = victim->first;
    std::erase_if(g_ocio_to_compile, [&](const OcioPendingCompile& p) { return p.key == gone; });
    g_ocio_programs.erase(victim);
  }
}

// A build in progress or already in `done` is not touched here; OcioTakeBuilds checks it against
// the slots and configGeneration when it lands.
void OcioClearPrograms() {
  {
    std::lock_guard<std::mutex> g(g_ocio_builder.slot->mutex);
    g_ocio_builder.slot->queue.clear();
  }
  g_ocio_programs.clear();
  g_ocio_to_compile.clear();
  g_ocio_program_keys.clear();
  g_ocio_pending_compiles = 0;
}

void OcioTakeBuilds() {
  std::vector<OcioDisplayLogic::OcioProgramBuild> landed;
  {
    std::lock_guard<std::mutex> g(g_ocio_builder.slot->mutex);
    if (g_ocio_builder.slot->landed) {
      landed.swap(g_ocio_builder.slot->done);
      g_ocio_builder.slot->landed = false;
    }
  }
  for (auto& b : landed) {
    auto it = g_ocio_programs.find(b.key);
    if (it == g_ocio_programs.end() || b.configGeneration != g_ocio.configGeneration) continue;
    if (b.ok) {
      it->second.twinA = b.twinA;
      it->second.twinB = b.twinB;
      // Braces evaluate left to right, so the key is copied before the build is moved.
      g_ocio_to_compile.push_back({b.key, std::move(b)});
    } else {
      it->second.failed = true;
      it->second.error = b.error;
      Log("[OCIO] the view could not be built: " +
          OcioDisplayLogic::OcioWithoutFolders(b.rawError.empty() ? b.error : b.rawError));
    }
  }
  if (Playing()) g_ocio_busy_at = Now();
  if (!g_ocio_to_compile.empty()) {
    size_t pick = 0;
    bool found_live = false;
    for (size_t i = 0; i < g_ocio_to_compile.size(); ++i)
      if (!g_ocio_live_key.empty() && g_ocio_to_compile[i].key == g_ocio_live_key) {
        pick = i;
        found_live = true;
      }
    const bool parallel = OcioParallelCompile(GlLog);
    // Without parallel compiling, a program other than the live one waits until playback has
    // rested for 0.5 s: last busy at 10.0, it may compile from 10.5, and WakeAt asks for a frame
    // then.
    const bool now = parallel || found_live || (!Playing() && Now() - g_ocio_busy_at >= 0.5);
    if (!now) {
      WakeAt(g_ocio_busy_at + 0.5);
    } else {
      OcioPendingCompile entry = std::move(g_ocio_to_compile[pick]);
      g_ocio_to_compile.erase(g_ocio_to_compile.begin() + static_cast<long>(pick));
      auto slot_it = g_ocio_programs.find(entry.key);
      if (slot_it != g_ocio_programs.end()) {
        if (!g_ocio_to_compile.empty()) Redraw();
        OcioProgramSlot& slot = slot_it->second;
        const OcioDisplayLogic::OcioProgramBuild& b = entry.build;
        auto shared = g_ocio_program_keys.find(b.processorsId);
        bool reused = false;
        if (shared != g_ocio_program_keys.end()) {
          auto p = shared->second.lock();
          // A program neither pending nor ready has failed, so its entry goes and a new program is
          // tried.
          if (p && (p->pending || p->ready)) {
            slot.program = p;
            if (p->pending) ++g_ocio_pending_compiles;
            reused = true;
          } else if (p) {
            g_ocio_program_keys.erase(shared);
          }
        }
        if (!reused) {
          std::string error;
          std::string composed = OcioDisplayLogic::ComposeOcioShader(g_grading_fs_text, b.stages, error);
          std::vector<std::string> samplers;
          for (const auto& l : b.luts) samplers.push_back(l.name);
          std::vector<OcioDisplayLogic::OcioSamplerUnit> units;
          if (!composed.empty() && !samplers.empty())
            units = OcioDisplayLogic::AssignOcioUnits(samplers, OcioMaxTextureUnits(), &error);
          // Without LUTs both sizes are 0 and the program passes; fewer units than samplers is a
          // failure.
          if (composed.empty() || units.size() < samplers.size()) {
            slot.failed = true;
            slot.error = error;
            Log("[OCIO] the view could not be built: " + error);
          } else {
            auto p = OcioGpuProgramCreate(g_grading_vs_text, composed, b.luts, units, GlLog, true);
            slot.program = p;
            if (p->pending) ++g_ocio_pending_compiles;
            if (!p->pending && !p->ready) {
              slot.failed = true;
              slot.error = p->error;
              slot.program.reset();
            } else {
              std::erase_if(g_ocio_program_keys, [](const auto& kv) { return kv.second.expired(); });
              g_ocio_program_keys[b.processorsId] = p;
              Log("[OCIO] view program built in " + std::to_string(static_cast<long long>(b.buildMs + 0.5)) + " ms, " +
                  std::to_string(b.luts.size()) + " LUT(s)" + (p->pending ? ", compiling" : ""));
            }
          }
        }
      }
    }
  }
  if (g_ocio_pending_compiles >= 1) {
    g_ocio_pending_compiles = 0;
    bool any_failed = false;
    for (auto& [k, s] : g_ocio_programs) {
      if (!s.program || !s.program->pending) continue;
      if (OcioGpuProgramLinkDone(*s.program)) {
        OcioGpuProgramFinish(*s.program, GlLog);
        if (!s.program->ready) any_failed = true;
      } else {
        ++g_ocio_pending_compiles;
      }
    }
    // Once a shared program is finished, the loop above passes over its other slots, so a second
    // pass is needed to mark every slot that holds a failed one.
    if (any_failed) {
      for (auto& [k, s] : g_ocio_programs)
        if (s.program && !s.program->pending && !s.program->ready) {
          s.failed = true;
          s.error = s.program->error;
          s.program.reset();
        }
      std::erase_if(g_ocio_program_keys, [](const auto& kv) {
        auto p = kv.second.lock();
        return !p || (!p->pending && !p->ready);
      });
    }
    if (g_ocio_pending_compiles > 0) Redraw();
  }
}
