/*
 * Starts OCIO config loads on worker threads, collects their results on the test's own thread and
 * checks what the global g_ocio state then holds. A start gives the load a request number, the
 * worker posts its result to a slot, and LandOcioConfigLoads moves it into g_ocio if that request
 * still counts. The tests that use g_ocio begin with OcioUseBuiltIn, since the state outlives each
 * test. The last test uses loaders of its own with replaced load and wake functions, so that it
 * can decide when a load ends.
 */
#include "color/ocio_config_loader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using namespace OcioConfigLogic;

// Lands finished loads until no request is pending or 20 seconds have passed. A timeout is not
// reported here; the caller's own checks then fail on the unchanged state.
void LandAll(size_t expected_results) {
  (void)expected_results;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Landing has to happen inside the loop: the worker only posts its result, and loadingRequest
  // does not return to 0 until this thread takes it in.
  while (g_ocio.loadingRequest != 0 && std::chrono::steady_clock::now() < until) {
    LandOcioConfigLoads();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

TEST(OcioLoader, OnlyTheLatestChoiceCountsAndFailuresKeepTheConfig) {
  OcioUseBuiltIn(g_ocio);
  std::vector<std::string> notices;
  g_ocio_notice = [&](const std::string& t) { notices.push_back(t); };
  int saves = 0;
  g_ocio_save_session = [&] { ++saves; };
  const std::string cg = std::string(VP_FIXTURES) + "/ocio/cg-config-v1.0.0_aces-v1.3_ocio-v2.1.ocio";
  const std::string studio = std::string(VP_FIXTURES) + "/ocio/studio-config-v1.0.0_aces-v1.3_ocio-v2.1.ocio";
  StartOcioConfigLoad({OcioSource::File, studio});
  StartOcioConfigLoad({OcioSource::File, studio});  // already loading: no second worker
  StartOcioConfigLoad({OcioSource::File, cg});      // the newer choice wins
  LandAll(3);
  // Let the overtaken load land too (dropped).
  for (int i = 0; i < 2000 && g_ocio_loader.slot->ready.load() == false; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  LandOcioConfigLoads();
  ASSERT_TRUE(g_ocio.active);
  EXPECT_EQ(g_ocio.activeChoice.value, cg);
  EXPECT_EQ(g_ocio.choice.value, cg);
  // Three starts but one save: the overtaken studio load must not write its choice to the session.
  EXPECT_EQ(saves, 1);
  ASSERT_FALSE(notices.empty());
  // rfind with start position 0 matches at the very beginning only, so this is a test for a
  // prefix.
  EXPECT_EQ(notices.back().rfind("OCIO config loaded: cg-config", 0), 0u) << notices.back();
  auto config_before = g_ocio.config;
  // A broken config: refused with a sentence, the config in use stays.
  StartOcioConfigLoad({OcioSource::File, "/nonexistent/broken.ocio"});
  LandAll(1);
  // Compares the config handle itself, so a reload of the same file would also fail the check.
  EXPECT_EQ(g_ocio.config, config_before);
  EXPECT_EQ(g_ocio.choice.value, cg);
  EXPECT_EQ(notices.back(),
            "OCIO config not loaded: broken.ocio: the file was not found -- still using "
            "cg-config-v1.0.0_aces-v1.3_ocio-v2.1.ocio");
  // A choice that cannot be loaded never reaches a worker.
  uint64_t req = g_ocio.lastRequest;
  StartOcioConfigLoad({OcioSource::File, "/x/y.txt"});
  // An unchanged request number shows that the choice was refused before a load was numbered.
  EXPECT_EQ(g_ocio.lastRequest, req);
  EXPECT_EQ(notices.back(), "OCIO config not loaded: y.txt: not an OCIO config (a .ocio or .ocioz file)");
  // Switching to built-in colours while a load runs drops its result.
  StartOcioConfigLoad({OcioSource::File, studio});
  // Clears the pending request, so the studio result that arrives later matches nothing and g_ocio
  // stays inactive.
  OcioUseBuiltIn(g_ocio);
  for (int i = 0; i < 5000 && !g_ocio_loader.slot->ready.load(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  LandOcioConfigLoads();
  EXPECT_FALSE(g_ocio.active);
  // The two callbacks hold references to notices and saves, which end with this test, so they are
  // removed before it returns.
  g_ocio_notice = nullptr;
  g_ocio_save_session = nullptr;
}

}  // namespace

#include "color/ocio_view.h"

namespace {

// Restores a config and a view from session JSON. Entries that are malformed must leave a usable
// state: a bad config name ends in no choice, and a bad view leaves the earlier one.
TEST(OcioLoader, SessionPreferencesRestoreTheChoice) {
  OcioUseBuiltIn(g_ocio);
  std::vector<std::string> notices;
  g_ocio_notice = [&](const std::string& t) { notices.push_back(t); };
  const std::string cg = std::string(VP_FIXTURES) + "/ocio/cg-config-v1.0.0_aces-v1.3_ocio-v2.1.ocio";
  ApplyOcioConfigPreference({{"ocio_config", {{"source", "file"}, {"path", cg}}}});
  // The load started by the preference is remembered by its number, which tells it apart from a
  // load the user asks for.
  EXPECT_EQ(g_ocio.startupRequest, g_ocio.loadingRequest);
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (g_ocio.loadingRequest != 0 && std::chrono::steady_clock::now() < until) {
    LandOcioConfigLoads();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_TRUE(g_ocio.active);
  EXPECT_TRUE(notices.empty());  // the restored config is logged, not announced
  ApplyOcioConfigPreference({{"ocio_config", {{"source", "builtin"}, {"name", "ocio://a b"}}}});
  EXPECT_EQ(g_ocio.choice.source, OcioSource::None);
  // The look is a number instead of a string. It is read as empty, while the valid display and
  // view beside it are still taken.
  ReadOcioViewPreference({{"ocio_view", {{"display", "sRGB - Display"}, {"view", "Raw"}, {"look", 5}}}});
  EXPECT_EQ(g_ocio_view_wanted.view, "Raw");
  EXPECT_EQ(g_ocio_view_wanted.look, "");
  // An empty look is left out of the JSON rather than written as an empty string.
  EXPECT_EQ(OcioViewPreferenceToJson(g_ocio_view_wanted), nlohmann::json({{"display", "sRGB - Display"}, {"view", "Raw"}}));
  EXPECT_TRUE(OcioViewPreferenceToJson({}).is_null());
  ReadOcioViewPreference({{"ocio_view", {{"display", ""}, {"view", "x"}}}});
  EXPECT_EQ(g_ocio_view_wanted.view, "Raw");  // refused, the wanted view stays
  g_ocio_notice = nullptr;
  OcioUseBuiltIn(g_ocio);
}

}  // namespace

namespace {

// Writes the fields of g_ocio by hand and reads the panel text for each stage: a failure with
// nothing loaded, a load in progress over an active config, and the same config after that load
// has ended.
TEST(OcioLoader, PanelLine) {
  OcioUseBuiltIn(g_ocio);
  EXPECT_EQ(OcioPanelLineCached(), "");
  g_ocio.lastError = "the file was not found";
  g_ocio.failedChoice = {OcioSource::File, "/x/a.ocio"};
  // The panel text is cached, so after writing fields directly the test has to raise generation,
  // or it could read the earlier line again.
  ++g_ocio.generation;
  EXPECT_EQ(OcioPanelLineCached(), "OCIO: a.ocio not loaded -- built-in colors");
  g_ocio.active = true;
  g_ocio.activeChoice = {OcioSource::File, "/x/cg.ocio"};
  g_ocio.summary.colorSpaces = {"ACEScg"};
  g_ocio.summary.displays = {{"sRGB", {"Film"}, {"x"}}};
  g_ocio.summary.defaultDisplay = "sRGB";
  g_ocio.summary.defaultView = "Film";
  g_ocio.loadingRequest = 4;
  g_ocio.loading = {OcioSource::File, "/x/b.ocio"};
  ++g_ocio.generation;
  // While a load runs, its name takes the place of the counts and of the earlier failure.
  EXPECT_EQ(OcioPanelLineCached(), "OCIO: loading b.ocio... -- OCIO view: sRGB / Film");
  g_ocio.loadingRequest = 0;
  ++g_ocio.generation;
  // The failure of a.ocio shows again, because lastError and failedChoice were never cleared.
  EXPECT_EQ(OcioPanelLineCached(),
            "OCIO: cg.ocio (1 color space, 1 display, 1 view) -- a.ocio not loaded -- OCIO view: sRGB / Film");
  // No generation step is made here, yet the line must change: the reason for the view being off
  // has to refresh the cache too.
  OcioNoteOff(OcioDisplayLogic::OcioOff::ViewBuildFailed, "");
  EXPECT_NE(OcioPanelLineCached().find("OCIO view: OCIO could not build the view for this clip"), std::string::npos);
  // Takes the reason back, so that it does not stay for a later test.
  OcioNoteOff(OcioDisplayLogic::OcioOff::None, "");
  OcioUseBuiltIn(g_ocio);
}

}  // namespace

#include <condition_variable>
#include <mutex>

namespace {

// A load that waits for the test to let it end.
std::mutex g_gate_mut;
std::condition_variable g_gate_cv;
// Read and written under g_gate_mut once a load is waiting on it.
bool g_gate_open = false;
// Atomic, since the wake function can run on a worker thread while the test reads the count.
std::atomic<int> g_wakes{0};

// Stands in for a slow load: it blocks until the gate opens, then returns a result that carries
// only its request number.
OcioLoadResult GatedLoad(const OcioChoice&, uint64_t request) {
  std::unique_lock<std::mutex> lk(g_gate_mut);
  // The predicate covers both a spurious wakeup and a gate that was opened before the wait began.
  g_gate_cv.wait(lk, [] { return g_gate_open; });
  OcioLoadResult r;
  r.request = request;
  return r;
}
OcioLoadResult QuickLoad(const OcioChoice&, uint64_t request) {
  OcioLoadResult r;
  r.request = request;
  return r;
}
void CountWake() { ++g_wakes; }

// Reads the count under the slot's mutex, as a worker may be changing it at the same moment.
int Running(OcioConfigLoader& l) {
  std::lock_guard<std::mutex> g(l.slot->mutex);
  return l.slot->running;
}

// The close waits a bounded time for a load, then leaves it; once closed, a
// load that ends posts nothing and wakes nothing (the window system is gone
// by then), and no new load starts. A load that ended is joined.
TEST(OcioLoader, TheCloseLeavesASlowLoadThatThenPostsAndWakesNothing) {
  g_wakes = 0;
  g_gate_open = false;
  OcioConfigLoader slow;
  slow.load = &GatedLoad;
  slow.wake = &CountWake;
  slow.Start({OcioSource::File, "/x/slow.ocio"}, 1);
  EXPECT_EQ(Running(slow), 1);
  const auto t0 = std::chrono::steady_clock::now();
  // Close returns the number of loads it left running: 1 here, as the gate is still shut, and 0
  // for the finished load below.
  EXPECT_EQ(slow.Close(std::chrono::milliseconds(100)), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
  slow.Start({OcioSource::File, "/x/later.ocio"}, 2);
  // Still 1 and not 2, so the start after the close was ignored.
  EXPECT_EQ(Running(slow), 1);
  {
    // The flag changes under the mutex, so the waiting load cannot check it, miss the change and
    // then sleep through the notification.
    std::lock_guard<std::mutex> lk(g_gate_mut);
    g_gate_open = true;
  }
  g_gate_cv.notify_all();
  for (int i = 0; i < 5000 && Running(slow) != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(Running(slow), 0);
  EXPECT_EQ(g_wakes.load(), 0);
  EXPECT_FALSE(slow.slot->ready.load());
  EXPECT_TRUE(slow.Take().empty());

  OcioConfigLoader quick;
  quick.load = &QuickLoad;
  quick.wake = &CountWake;
  quick.Start({OcioSource::File, "/x/quick.ocio"}, 3);
  // The result must be posted before the close. Closing first could discard it, and the count of
  // one wake below would not hold.
  for (int i = 0; i < 5000 && !quick.slot->ready.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(quick.Close(std::chrono::seconds(20)), 0);
  EXPECT_EQ(g_wakes.load(), 1);
  const auto landed = quick.Take();
  ASSERT_EQ(landed.size(), 1u);
  EXPECT_EQ(landed[0].request, 3u);
}

}  // namespace
