// The OCIO program cache: builds run on "vp-ocio-view", never on the UI
// thread; the UI thread lands them, compiles, shares programs with equal
// processors, marks failures, evicts the least recently used slot.
#include "gl_test_context.h"

#include "color/ocio_config.h"
#include "render/grading_shader.h"
#include "render/ocio_program_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

using namespace OcioConfigLogic;
using namespace OcioDisplayLogic;

namespace {

// Atomic because the builder's thread counts up while the test's thread reads.
std::atomic<int> g_builds_on_ui{0};
std::atomic<int> g_builds{0};
std::thread::id g_ui_thread;

// Stands in for the real build function and then calls it, so the tests get real programs along
// with a count of builds and of the thread they ran on.
OcioProgramBuild CountingBuild(const OcioConfigHandle* h, const OcioDisplayRequest& r) {
  ++g_builds;
  if (std::this_thread::get_id() == g_ui_thread) ++g_builds_on_ui;
  return BuildOcioProgram(h, r);
}

// Fails at once without touching the config. It still carries the request's key and
// configGeneration, so the result names its slot and the configuration it was made for.
OcioProgramBuild FailingBuild(const OcioConfigHandle*, const OcioDisplayRequest& r) {
  OcioProgramBuild b;
  b.key = r.Key();
  b.configGeneration = r.configGeneration;
  b.error = "nope";
  return b;
}

class OcioCache : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ctx_ = SharedGlContext(); }
  static void TearDownTestSuite() {
    // Programs are GL objects, so they go while the shared context is still held.
    OcioClearPrograms();
    OcioUseBuiltIn(g_ocio);
    ctx_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(ctx_ && ctx_->ok());
    ASSERT_NE(CompileGradingShader(), 0u);
    g_ui_thread = std::this_thread::get_id();
    OcioClearPrograms();
    OcioLoadResult r = LoadOcioConfig(
        {OcioSource::File, std::string(VP_FIXTURES) + "/ocio/cg-config-v1.0.0_aces-v1.3_ocio-v2.1.ocio"}, 1);
    ASSERT_TRUE(r.ok) << r.error;
    g_ocio.active = true;
    g_ocio.config = r.config;
    g_ocio.summary = r.summary;
    // The config is installed directly here, not through the loader, so both generations are
    // raised by hand. Request() copies configGeneration, so a request made before a later raise
    // counts as old.
    ++g_ocio.generation;
    ++g_ocio.configGeneration;
    g_ocio_builder.build = &CountingBuild;
    g_ocio_cache_env = OcioCacheEnv{};
    // The hook captures this fixture object, and gtest makes a new one for each test, so the whole
    // environment is set again every time.
    g_ocio_cache_env.log = [this](const std::string& l) { log_.push_back(l); };
    g_ocio_cache_env.request_redraw = [] {};
    g_ocio_cache_env.wake_at = [](double) {};
    // The clock stands still, so code that reads it sees no time pass during a test.
    g_ocio_cache_env.now = [] { return 100.0; };
  }
  OcioDisplayRequest Request(const std::string& input, const std::string& seq) {
    OcioDisplayRequest r;
    r.configGeneration = g_ocio.configGeneration;
    OcioBridge b = ChooseOcioBridge(g_ocio.summary);
    r.bridgeSpace = b.space;
    r.bridgeViaAces2065 = b.viaAces2065;
    r.view = {"sRGB - Display", "ACES 1.0 - SDR Video", ""};
    r.trackA.inputSpace = input;
    // The variable gives requests with the same input space different keys, which is how the tests
    // make many slots from one space.
    if (!seq.empty()) r.trackA.context.vars = {{"SEQ", seq}};
    return r;
  }
  // Pumps frames until the slot settles (bounded).
  OcioProgramSlot& Settle(const std::string& key) {
    // Each round waits for the builder, then lands its results on this thread, which owns the GL
    // context. The bound is a number of rounds; a slot that never settles is returned as it is, so
    // callers check it themselves.
    for (int i = 0; i < 500; ++i) {
      g_ocio_builder.WaitIdle(2000);
      OcioTakeBuilds();
      OcioProgramSlot& s = g_ocio_programs[key];
      if (s.failed || (s.program && s.program->ready)) return s;
    }
    return g_ocio_programs[key];
  }
  static GlTestContext* ctx_;
  std::vector<std::string> log_;
};
GlTestContext* OcioCache::ctx_ = nullptr;

TEST_F(OcioCache, BuildsOffTheUiThreadAndShareEqualProcessors) {
  g_builds = 0;
  g_builds_on_ui = 0;
  OcioDisplayRequest a = Request("sRGB - Texture", "sq1");
  OcioDisplayRequest b = Request("sRGB - Texture", "sq2");  // other key, same processors
  g_ocio_live_key = a.Key();
  OcioAsk(a, a.Key(), true);
  OcioAsk(b, b.Key(), false);
  OcioProgramSlot& sa = Settle(a.Key());
  ASSERT_TRUE(sa.program && sa.program->ready) << sa.error;
  EXPECT_TRUE(sa.twinA);
  OcioProgramSlot& sb = Settle(b.Key());
  ASSERT_TRUE(sb.program);
  EXPECT_EQ(sb.program, sa.program);  // one GL program for equal processors
  // Both keys were built: equal processors are found only once the builds land, so sharing saves a
  // GL program, not a build.
  EXPECT_EQ(g_builds.load(), 2);
  EXPECT_EQ(g_builds_on_ui.load(), 0);
  // Asking again for a known key queues nothing.
  OcioAsk(a, a.Key(), true);
  g_ocio_builder.WaitIdle(2000);
  EXPECT_EQ(g_builds.load(), 2);
  bool built_line = false;
  // rfind from position 0 equal to 0 means "starts with"; the rest of the line holds a time that
  // varies.
  for (const auto& l : log_) built_line |= l.rfind("[OCIO] view program built in ", 0) == 0;
  EXPECT_TRUE(built_line);
}

TEST_F(OcioCache, FailuresStayAndOldGenerationsAreDropped) {
  OcioDisplayRequest bad = Request("no such space", "");
  OcioAsk(bad, bad.Key(), true);
  OcioProgramSlot& s = Settle(bad.Key());
  EXPECT_TRUE(s.failed);
  EXPECT_FALSE(s.error.empty());
  ASSERT_FALSE(log_.empty());
  EXPECT_EQ(log_.back().rfind("[OCIO] the view could not be built: ", 0), 0u);
  // Taken after the failure has landed, so an unchanged count shows that the failed slot itself
  // keeps the request from being queued again.
  int before = g_builds.load();
  OcioAsk(bad, bad.Key(), true);
  g_ocio_builder.WaitIdle(2000);
  EXPECT_EQ(g_builds.load(), before);
  // A build that lands after the config changed is dropped.
  OcioDisplayRequest old = Request("ACEScct", "");
  OcioAsk(old, old.Key(), false);
  // The build is finished but not yet taken. Raising the generations between this wait and
  // OcioTakeBuilds is what makes the result arrive too late.
  g_ocio_builder.WaitIdle(2000);
  ++g_ocio.generation;
    ++g_ocio.configGeneration;
  OcioTakeBuilds();
  EXPECT_FALSE(g_ocio_programs[old.Key()].program);
  EXPECT_TRUE(g_ocio_to_compile.empty());
}

TEST_F(OcioCache, SixteenSlotsLeastRecentlyUsedGoes) {
  // Only the slots matter here, so builds that fail at once spare the time of 17 real ones.
  g_ocio_builder.build = &FailingBuild;
  std::vector<std::string> keys;
  g_ocio_live_key.clear();
  for (int i = 0; i < 17; ++i) {
    OcioDisplayRequest r = Request("", "s" + std::to_string(i));
    keys.push_back(r.Key());
    // The first key is made live before it is asked for. The 17th request needs a slot, and s0 has
    // the oldest use but is live, so s1 goes instead.
    if (i == 0) g_ocio_live_key = r.Key();
    OcioAsk(r, r.Key(), false);
  }
  EXPECT_EQ(g_ocio_programs.size(), 16u);
  EXPECT_TRUE(g_ocio_programs.count(keys[0]));  // live: kept
  EXPECT_FALSE(g_ocio_programs.count(keys[1]));  // oldest use otherwise
  // Lets the queued builds finish and takes their results, so none lands in a later test.
  g_ocio_builder.WaitIdle(5000);
  OcioTakeBuilds();
  g_ocio_builder.build = &CountingBuild;
  g_ocio_live_key.clear();
}

}  // namespace

#include "color/ocio_view.h"
#include "render/ocio_live.h"

namespace {

TEST_F(OcioCache, LiveProgramReachesTheViewerAndNeighboursArePrefetched) {
  OcioResetLiveForTests();
  g_ocio_view_wanted = {"sRGB - Display", "ACES 1.0 - SDR Video", ""};
  // The wanted view was written directly, so the generation is raised by hand to mark it as
  // changed.
  ++g_ocio_view_generation;
  std::vector<std::string> notices;
  g_ocio_view_env.media_notice = [&](const std::string& t) { notices.push_back(t); };
  // Five different spaces give each row its own key, so the slot counts below equal the number of
  // rows asked for.
  const std::vector<std::string> spaces = {"ACEScg", "sRGB - Texture", "ACEScct", "ACES2065-1", "Raw"};
  OcioLiveInputs in;
  in.current_row = 2;
  in.row_count = 5;
  in.rows_generation = 1;
  in.track_a_space = spaces[2];
  in.row_input_space = [&](int32_t r) { return spaces[r]; };
  in.row_context = [](int32_t r, std::string*) {
    OcioContextVars v;
    v.vars = {{"SHOT", "sh" + std::to_string(r)}};
    return v;
  };
  in.row_of_path = [](const std::string&) { return -1; };
  in.playing = true;
  OcioRefreshLive(in);
  EXPECT_EQ(g_ocio_programs.size(), 1u);  // playing: no neighbours yet
  in.playing = false;
  OcioRefreshLive(in);
  EXPECT_EQ(g_ocio_programs.size(), 5u);  // the live row and rows 3, 1, 4, 0
  // The order matters: the build finishes, its result lands, and the refresh then hands the ready
  // program to gdata.
  for (int i = 0; i < 500 && !(gdata.ocio_program && gdata.ocio_program->ready); ++i) {
    g_ocio_builder.WaitIdle(2000);
    OcioTakeBuilds();
    OcioRefreshLive(in);
  }
  ASSERT_TRUE(gdata.ocio_program && gdata.ocio_program->ready);
  EXPECT_EQ(g_ocio_programs[g_ocio_live_key].program, gdata.ocio_program);
  EXPECT_TRUE(notices.empty());

  // A space this config lacks: built-in colours and one notice.
  in.track_a_space = "Nowhere";
  for (int i = 0; i < 200 && g_ocio_off != OcioOff::ViewBuildFailed; ++i) {
    OcioRefreshLive(in);
    g_ocio_builder.WaitIdle(2000);
    OcioTakeBuilds();
  }
  // One more refresh after the failure is known: the notice must not be given a second time.
  OcioRefreshLive(in);
  EXPECT_FALSE(gdata.ocio_program);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].rfind("OCIO could not build the view for this clip: built-in colors (", 0), 0u) << notices[0];

  // Following a pilot on built-in colours releases the program.
  g_ocio_following = true;
  g_ocio_driver_wire = ColorSpaceNames::WireNames::None;
  OcioRefreshLive(in);
  EXPECT_EQ(g_ocio_off, OcioOff::PilotBuiltIn);
  g_ocio_following = false;
  // A new configuration generation empties the cache at once.
  ++g_ocio.generation;
    ++g_ocio.configGeneration;
  OcioRefreshLive(in);
  // The cache had held the five rows and the request for "Nowhere"; with the old slots gone, five
  // are left: the live request and its four neighbours.
  EXPECT_EQ(g_ocio_programs.size(), 5u);  // asked again under the new generation
  OcioClearPrograms();
  // The notice hook refers to this test's local vector, so it must be gone before the function
  // returns.
  g_ocio_view_env = OcioViewEnv{};
  OcioNoteOff(OcioOff::None, "");
}

}  // namespace

#include "color/ocio_config_loader.h"

namespace {

// The whole road of a chosen config, and a broken one after it: the viewer
// keeps drawing with the working program.
TEST_F(OcioCache, BrokenConfigLeavesTheWorkingProgramOnScreen) {
  // SetUp installed a config directly; this test drops it, and the current program below, so that
  // what appears next can only come through the loader.
  OcioUseBuiltIn(g_ocio);
  OcioResetLiveForTests();
  gdata.ocio_program.reset();
  std::vector<std::string> notices;
  g_ocio_notice = [&](const std::string& t) { notices.push_back(t); };
  g_ocio_view_wanted = {};
  ++g_ocio_view_generation;
  OcioLiveInputs in;
  // No row is current, so the request rests on track_a_space alone.
  in.current_row = -1;
  in.track_a_space = "sRGB - Texture";
  StartOcioConfigLoad({OcioConfigLogic::OcioSource::File,
                       std::string(VP_FIXTURES) + "/ocio/cg-config-v1.0.0_aces-v1.3_ocio-v2.1.ocio"});
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The load moves on only when polled, so the loop polls until the program is ready, with a time
  // limit so that a stuck load fails the test instead of hanging it.
  while (!(gdata.ocio_program && gdata.ocio_program->ready) && std::chrono::steady_clock::now() < until) {
    PollOcioConfigLoad(in);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(gdata.ocio_program && gdata.ocio_program->ready);
  // This copy keeps the program alive, so the comparison below cannot be met by a new program at
  // the same address.
  auto working = gdata.ocio_program;
  const std::string broken = std::string(VP_BINARY_DIR) + "/tests/broken_view.ocio";
  // The temporary stream closes at the end of this statement, so the whole text, with its bracket
  // left open, is on disk before the load starts.
  std::ofstream(broken) << "ocio_profile_version: 2\ncolorspaces: [\n";
  StartOcioConfigLoad({OcioConfigLogic::OcioSource::File, broken});
  until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (g_ocio.loadingRequest != 0 && std::chrono::steady_clock::now() < until) {
    PollOcioConfigLoad(in);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Further polls after the load has ended give a late change of program the chance to show.
  for (int i = 0; i < 20; ++i) PollOcioConfigLoad(in);
  EXPECT_EQ(gdata.ocio_program, working);
  ASSERT_FALSE(notices.empty());
  EXPECT_EQ(notices.back().rfind("OCIO config not loaded: broken_view.ocio: it cannot be read", 0), 0u)
      << notices.back();
  EXPECT_NE(notices.back().find("still using cg-config"), std::string::npos);
  // The load was given a full path, but the notice may name only the file.
  EXPECT_EQ(notices.back().find(VP_BINARY_DIR), std::string::npos);  // no folders shown
  g_ocio_notice = nullptr;
  gdata.ocio_program.reset();
}

}  // namespace
