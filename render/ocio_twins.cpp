/*
 * Publishes a fixed snapshot of the configuration and base request, then builds twins from it on
 * whichever thread asks. The address of the snapshot acts as its version: the cache belongs to the
 * published base alone, and a caller with an older base gets null or a twin that is not stored.
 * The mutex guards base and cache, while g_seen has no lock and belongs to the publishing thread.
 */
#include "render/ocio_twins.h"

#include "app/core/log.h"
#include "color/ocio_view.h"
#include "render/ocio_live.h"
#include "render/view_lut.h"
#include "render/grading_shader.h"

#include <atomic>
#include <mutex>
#include <unordered_map>

std::function<void()> g_ocio_twins_changed;

namespace {

constexpr size_t kTwinCacheLimit = 256;

std::mutex g_ocio_twin_mu;
std::shared_ptr<const OcioTwinBase> g_ocio_twin_base;
std::unordered_map<std::string, std::shared_ptr<const ColorTwin>> g_ocio_twin_cache;
std::atomic<bool> g_ocio_twins_on{false};

struct Seen {
  bool filled = false;
  bool on = false;
  uint64_t config_generation = 0;
  uint64_t view_generation = 0;
  std::string lut;
};
Seen g_seen;

}  // namespace

void OcioPublishTwins() {
  const bool on = g_ocio.active && !OcioShownView().display.empty() &&
                  (!g_ocio_following || g_ocio_driver_wire == ColorSpaceNames::WireNames::SameConfig);
  const std::string lut = gdata.lut3d_on && gdata.lut3d_texture ? g_lut_path : std::string();
  // While twins stay off, changed generations or LUTs are ignored; turning on differs in `on` and
  // publishes with the current values.
  if (g_seen.filled && on == g_seen.on &&
      (!on || (g_seen.config_generation == g_ocio.configGeneration &&
               g_seen.view_generation == g_ocio_view_generation && g_seen.lut == lut)))
    return;
  g_seen = Seen{true, on, g_ocio.configGeneration, g_ocio_view_generation, lut};
  std::shared_ptr<const OcioTwinBase> base;
  if (on) {
    auto b = std::make_shared<OcioTwinBase>();
    b->handle = g_ocio.config;
    b->summary = g_ocio.summary;
    b->request = OcioBaseRequest();
    b->request.lutPath = lut;
    base = std::move(b);
  }
  {
    std::lock_guard<std::mutex> g(g_ocio_twin_mu);
    g_ocio_twin_base = base;
    // Cleared under the same lock as the swap, so no twin of the old base can be found under the
    // new one.
    g_ocio_twin_cache.clear();
  }
  g_ocio_twins_on.store(on);
  // Called after the lock is released, so the callback may itself ask for twins without a
  // deadlock.
  if (g_ocio_twins_changed) g_ocio_twins_changed();
}

bool OcioTwinsOn() { return g_ocio_twins_on.load(); }

std::shared_ptr<const OcioTwinBase> OcioCurrentTwinBase() {
  if (!g_ocio_twins_on.load()) return nullptr;
  std::lock_guard<std::mutex> g(g_ocio_twin_mu);
  return g_ocio_twin_base;
}

std::shared_ptr<const ColorTwin> OcioTwinOf(const std::shared_ptr<const OcioTwinBase>& base,
                                            const std::string& input_space,
                                            const OcioDisplayLogic::OcioContextVars& context) {
  if (!base) return nullptr;
  // The separator keeps pairs apart: "a" with "bc" and "ab" with "c" would otherwise both give
  // "abc".
  const std::string key = input_space + '\x1f' + context.Key();
  {
    std::lock_guard<std::mutex> g(g_ocio_twin_mu);
    if (g_ocio_twin_base != base) return nullptr;
    auto it = g_ocio_twin_cache.find(key);
    if (it != g_ocio_twin_cache.end()) return it->second;
  }
  // Built outside the lock: two threads may build the same twin, the later store wins.
  OcioDisplayLogic::OcioTrackRequest track;
  track.inputSpace = input_space;
  track.context = context;
  std::string error;
  std::shared_ptr<const ColorTwin> twin = OcioDisplayLogic::BuildOcioTwin(base->handle, base->request, track, &error);
  if (!twin && LogVerboseEnabled()) LogTrace("[OCIO] a thumbnail keeps the built-in colors: " + error);
  std::lock_guard<std::mutex> g(g_ocio_twin_mu);
  // A publication may have come during the build; the caller still gets its twin, but the new
  // cache does not.
  if (g_ocio_twin_base == base) {
    if (g_ocio_twin_cache.size() >= kTwinCacheLimit) g_ocio_twin_cache.clear();
    g_ocio_twin_cache[key] = twin;
  }
  return twin;
}

void OcioResetTwinsForTests() {
  std::lock_guard<std::mutex> g(g_ocio_twin_mu);
  g_ocio_twin_base.reset();
  g_ocio_twin_cache.clear();
  g_ocio_twins_on.store(false);
  // Forgetting `filled` makes the next OcioPublishTwins publish even if nothing changed.
  g_seen = Seen{};
}
