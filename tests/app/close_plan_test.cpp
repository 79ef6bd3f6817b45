// The close plan: its order for every combination of inputs, each step's
// effects through fake services, the timing lines, the atomic layout save
// and the end of the process.
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/close_plan.h"
#include "app/core/app_state.h"
#include "app/core/instance_channel.h"
#include "app/ipc/ipc_server.h"
#include "automation_test_support.h"

using namespace CloseFast;
namespace fs = std::filesystem;

namespace {

using S = CloseStep;

// Builds the expected plan beside ClosePlan for all 16 input patterns and compares the two. For
// bits = 5 (review folder and disk cache clearing) that is SaveProfile, CloseDiskCache,
// ClearDiskCache, HandOffInstance, PublishReviewDir, StopAutomation, StopServices, StopExport,
// EndProcess.
TEST(ClosePlan, OrderForEveryCombinationOfInputs) {
  for (int bits = 0; bits < 16; ++bits) {
    CloseInputs in;
    in.review_dir_set = bits & 1;
    // Varied but absent from the expected order below, so an empty playlist must not add, drop or
    // move a step.
    in.playlist_empty = bits & 2;
    in.clear_disk_cache = bits & 4;
    in.online_review_open = bits & 8;
    std::vector<CloseStep> want{S::SaveProfile};
    // The two disk cache steps come as a pair, closing before clearing, and both precede the
    // hand-off.
    if (in.clear_disk_cache) {
      want.push_back(S::CloseDiskCache);
      want.push_back(S::ClearDiskCache);
    }
    want.push_back(S::HandOffInstance);
    // Publishing has to come before StopAutomation, because the step announces its result to the
    // client connected to the IPC server.
    if (in.review_dir_set) want.push_back(S::PublishReviewDir);
    want.insert(want.end(), {S::StopAutomation, S::StopServices, S::StopExport});
    if (in.online_review_open) want.push_back(S::AwaitOnlineReview);
    want.push_back(S::EndProcess);
    EXPECT_EQ(ClosePlan(in), want) << "inputs " << bits;
  }
  // The two orders spelled out.
  EXPECT_EQ(ClosePlan({}), (std::vector<CloseStep>{S::SaveProfile, S::HandOffInstance, S::StopAutomation,
                                                  S::StopServices, S::StopExport, S::EndProcess}));
  // The inputs are positional, so reordering the fields of CloseInputs would silently change which
  // case this checks.
  EXPECT_EQ(ClosePlan({true, false, true, true}),
            (std::vector<CloseStep>{S::SaveProfile, S::CloseDiskCache, S::ClearDiskCache, S::HandOffInstance,
                                    S::PublishReviewDir, S::StopAutomation, S::StopServices, S::StopExport,
                                    S::AwaitOnlineReview, S::EndProcess}));
}

// Runs close steps against services whose callbacks only record what was asked of them. A test
// installs the callbacks it needs in services_, runs a step or a whole plan, then checks calls_,
// end_codes_ and the captured log.
class CloseSteps : public ::testing::Test {
 protected:
  void SetUp() override {
    automation_test::CaptureLog();
    // Each test gets a folder under its own name, emptied first, so files left by an earlier run
    // cannot affect checks that list the folder.
    dir_ = fs::path(VP_BINARY_DIR) / "tests" / "close-plan" /
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // Replaces the real end of the process: the exit code is recorded and the call returns, so the
    // test can go on after EndProcess.
    services_.end_process = [this](int code) { end_codes_.push_back(code); };
  }
  void TearDown() override {
    // EndProcess clears this process-wide flag, so it is set again for the tests that follow.
    g_application_running.store(true);
    automation_test::StopCapturingLog();
  }
  std::vector<std::string> Lines(const std::string& part) { return automation_test::LogLinesWith(part); }

  fs::path dir_;
  CloseServices services_;
  std::vector<int> end_codes_;
  std::vector<std::string> calls_;
};

// Runs the longest plan with every service recording into calls_, so one list shows the order both
// across steps and within them.
TEST_F(CloseSteps, PlanRunsEveryStepInOrderAndTimesEach) {
  IPCServer server;
  ASSERT_TRUE(server.Start(0));
  LiveCount fills;
  services_.save_session_config = [this](std::int32_t frame, std::string*) {
    calls_.push_back("session " + std::to_string(frame));
    return true;
  };
  services_.close_disk_cache = [this](std::uint64_t* w, std::uint64_t* d) {
    calls_.push_back("disk close");
    *w = 0;
    *d = 0;
  };
  services_.clear_disk_cache = [this] { calls_.push_back("disk clear"); };
  services_.take_instance_batches = [this] {
    calls_.push_back("instance");
    return std::vector<std::vector<std::string>>{};
  };
  // The trailing slash is deliberate: the callback must receive "/tmp/out", and the part folder
  // must be "/tmp/out.part", not "/tmp/out/.part".
  services_.review_dir = "/tmp/out/";
  services_.publish_review_dir = [this](const std::string& folder, const std::string& part, bool empty) {
    calls_.push_back("review " + folder + " " + part + (empty ? " empty" : ""));
    return ReviewDirOutcome{true, 0, "{\"event\":\"review-exported\"}", true};
  };
  services_.ipc_server = &server;
  services_.service_stops = {{"tracker", [this] { calls_.push_back("tracker"); }},
                             {"audio", [this] { calls_.push_back("audio"); }}};
  services_.stop_export = [this] { calls_.push_back("export"); };
  services_.await_online_review = [this](std::chrono::steady_clock::time_point) { calls_.push_back("online"); };
  // Nothing ever enters this count, so the final wait has nothing to wait for and logs 0 fills.
  services_.movie_fills = &fills;
  services_.end_window_system = [this] { calls_.push_back("window"); };

  const auto plan = ClosePlan({true, false, true, true});
  RunClosePlan(plan, 42, std::chrono::steady_clock::now(), services_);
  // "disk close" is expected twice: once from its own step, and again after the service stops and
  // before the export stop. The callback therefore has to accept a second call. "window" comes
  // last, from EndProcess.
  EXPECT_EQ(calls_, (std::vector<std::string>{"session 42", "disk close", "disk clear", "instance",
                                              "review /tmp/out /tmp/out.part", "tracker", "audio", "disk close",
                                              "export", "online", "window"}));
  EXPECT_FALSE(server.Running());
  EXPECT_EQ(end_codes_, std::vector<int>{0});
  EXPECT_FALSE(g_application_running.load());
  // One timing line per step before the end, in plan order.
  const auto timed = Lines("[Close] ");
  std::vector<std::string> names;
  for (const std::string& l : timed) {
    const auto colon = l.find(": ");
    // Picks timing lines out of all the [Close] lines: the text after the 8-character prefix must
    // be one word, then ": ", and the line must end in " ms". In "[Close] SaveProfile: 3 ms" the
    // colon is at 19 and the first space from 8 is at 20, so the name is the 11 characters from 8.
    // "[Close] profile and session saved in 3 ms" has no ": " and is passed over.
    if (colon != std::string::npos && l.size() > 3 && l.compare(l.size() - 3, 3, " ms") == 0 &&
        l.find(' ', 8) == colon + 1) {
      names.push_back(l.substr(8, colon - 8));
    }
  }
  EXPECT_EQ(names, (std::vector<std::string>{"SaveProfile", "CloseDiskCache", "ClearDiskCache", "HandOffInstance",
                                             "PublishReviewDir", "StopAutomation", "StopServices", "StopExport",
                                             "AwaitOnlineReview"}));
  EXPECT_EQ(Lines("[Close] profile and session saved in ").size(), 1u);
  EXPECT_EQ(Lines("[IPC] server stopped in ").size(), 1u);
  // An ASSERT rather than an EXPECT, since the next line indexes the first match and an empty list
  // must stop the test here.
  ASSERT_EQ(Lines("fills still running after").size(), 1u);
  EXPECT_EQ(Lines("fills still running after")[0].rfind("[Close] 0 fills still running after ", 0), 0u);
  EXPECT_EQ(Lines("[Close] the process ends").size(), 1u);
  // Nothing was refused or missing: no review line.
  EXPECT_TRUE(Lines("[ReviewDir]").empty());
}

// The close never claims a save that did not happen.
TEST_F(CloseSteps, SaveProfileLogsOnlyWhatWasSaved) {
  struct Case {
    const char* name;
    int writer;  // 0 none installed, 1 saves, 2 fails
    const char* expected;
  };
  // The expected texts are matched as substrings, so the "saves" entry can stop just before the
  // duration, which varies.
  const Case cases[] = {
      {"no writer", 0, "[Close] the session configuration is not saved: nothing is installed to save it"},
      {"saves", 1, "[Close] profile and session saved in "},
      {"fails", 2, "[Close] the session configuration was not saved: cannot create x.tmp: No space left on device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    automation_test::StopCapturingLog();
    // Capturing again forgets the lines of the previous case; otherwise the counts of exactly one
    // would add up across cases.
    automation_test::CaptureLog();
    // A fresh set of services per case, so that "no writer" really has no callback installed.
    CloseServices s;
    std::vector<std::int32_t> frames;
    if (c.writer != 0) {
      const bool ok = c.writer == 1;
      s.save_session_config = [&frames, ok](std::int32_t frame, std::string* error) {
        frames.push_back(frame);
        // The error is filled in only on failure, and the expected log line must carry this text
        // word for word.
        if (!ok) *error = "cannot create x.tmp: No space left on device";
        return ok;
      };
    }
    RunCloseStep(S::SaveProfile, 17, std::chrono::steady_clock::now(), s);
    EXPECT_EQ(Lines(c.expected).size(), 1u);
    EXPECT_EQ(Lines("[Close] profile and session saved").size(), c.writer == 1 ? 1u : 0u);
    // The writer must be called exactly once with the playhead frame, also when it fails: there is
    // no second attempt.
    EXPECT_EQ(frames, c.writer == 0 ? std::vector<std::int32_t>{} : std::vector<std::int32_t>{17});
  }
}

TEST_F(CloseSteps, LayoutIsWrittenAtomicallyOverTheOldFile) {
  const fs::path layout = dir_ / "default_layout.txt";
  { std::ofstream(layout) << "old layout that is longer than the new one"; }
  // The inode number is kept to tell a rename from a rewrite: a file rewritten in place keeps its
  // inode, while one renamed over it brings its own.
  struct stat before {};
  ASSERT_EQ(stat(layout.c_str(), &before), 0);
  services_.layout_to_save = [&](std::string* path, std::string* bytes) {
    *path = layout.string();
    *bytes = "new layout";
    return true;
  };
  RunCloseStep(S::SaveProfile, 0, std::chrono::steady_clock::now(), services_);
  std::ifstream in(layout);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  // The old text is longer on purpose: writing over it without truncating would leave its tail
  // behind the new bytes.
  EXPECT_EQ(text, "new layout");
  struct stat after {};
  ASSERT_EQ(stat(layout.c_str(), &after), 0);
  // Renamed over, not rewritten in place: a close cut short leaves the old file whole.
  EXPECT_NE(before.st_ino, after.st_ino);
  // Catches a temporary file left beside the layout, as long as its extension is not .txt.
  for (const auto& e : fs::directory_iterator(dir_)) EXPECT_EQ(e.path().extension(), ".txt") << e.path();
  EXPECT_EQ(Lines("[Close] the window layout was saved to " + layout.string()).size(), 1u);

  // A layout that cannot be written is logged and the close goes on.
  services_.layout_to_save = [&](std::string* path, std::string* bytes) {
    *path = (dir_ / "missing-folder" / "imgui.ini").string();
    *bytes = "x";
    return true;
  };
  RunCloseStep(S::SaveProfile, 0, std::chrono::steady_clock::now(), services_);
  EXPECT_EQ(Lines("[Close] the window layout was not saved: ").size(), 1u);
  // The failed save must not create the missing parent folder either.
  EXPECT_FALSE(fs::exists(dir_ / "missing-folder"));
}

TEST_F(CloseSteps, DiskCacheCloseIsLoggedOnlyWhenItWroteOrDropped) {
  std::uint64_t written = 0, dropped = 0;
  // The lambda reads both counts by reference, so changing them between the two runs changes what
  // the next close reports.
  services_.close_disk_cache = [&](std::uint64_t* w, std::uint64_t* d) {
    *w = written;
    *d = dropped;
  };
  RunCloseStep(S::CloseDiskCache, 0, {}, services_);
  EXPECT_TRUE(Lines("[DiskCache]").empty());
  written = 3;
  dropped = 1;
  RunCloseStep(S::CloseDiskCache, 0, {}, services_);
  const auto l = Lines("[DiskCache] close: wrote 3, dropped 1 frames in ");
  ASSERT_EQ(l.size(), 1u);
  EXPECT_EQ(l[0].substr(l[0].size() - 3), " ms");
}

TEST_F(CloseSteps, HandOffStartsANewPlayerForFilesOrAnUpdate) {
  // One row per situation: what arrived during the close, the update state, whether a port was
  // given, whether the launch works, then the expected arguments and log line. In the second row
  // a.mov arrives in two batches but is passed once, in first-seen order, which gives 3 files
  // after the port option. A downloaded update alone starts nothing, while a requested install
  // does.
  const struct {
    std::vector<std::vector<std::string>> batches;
    bool install, ready, port_given, start_ok;
    std::vector<std::string> args;  // empty: nothing started
    std::string log;
  } cases[] = {
      {{}, false, false, false, true, {}, ""},
      {{{"a.mov", "b.mov"}, {"a.mov", "c.exr"}}, false, false, true, true,
       {"--ipc-port", "6000", "a.mov", "b.mov", "c.exr"},
       "[Instance] 3 file(s) received during the close handed to a new player (pid 77)"},
      {{{"a.mov"}}, false, false, false, false, {"a.mov"},
       "[Instance] 1 file(s) received during the close NOT opened: the new player could not start (no exec)"},
      {{}, true, false, false, true, {"__started"}, "[Update] the player starts again as it is (pid 77)"},
      {{{"a.mov"}}, false, true, false, true, {"a.mov"}, "[Update] the player starts again as it is (pid 77)"},
      {{}, false, true, false, true, {}, ""},
      {{}, true, false, false, false, {"__started"}, "[Update] the player could not start again (no exec)"},
  };
  for (const auto& k : cases) {
    automation_test::CaptureLog();
    std::vector<std::string> started;
    bool called = false;
    services_.take_instance_batches = [&] { return k.batches; };
    services_.update_install_requested = [&] { return k.install; };
    services_.update_download_ready = [&] { return k.ready; };
    services_.automation_port_given = k.port_given;
    services_.automation_port = 6000;
    services_.start_detached_player = [&](const std::vector<std::string>& args, int* pid, std::string* error) {
      called = true;
      started = args;
      *pid = 77;
      *error = "no exec";
      return k.start_ok;
    };
    RunCloseStep(S::HandOffInstance, 0, {}, services_);
    if (k.args.empty()) {
      EXPECT_FALSE(called);
    } else if (k.args[0] == "__started") {
      // "__started" is a marker in the table, not an argument: for these rows only the launch
      // itself is checked.
      EXPECT_TRUE(called);
    } else {
      EXPECT_EQ(started, k.args);
    }
    if (k.log.empty()) {
      EXPECT_TRUE(Lines("[Instance]").empty() && Lines("[Update]").empty());
    } else {
      EXPECT_EQ(Lines(k.log).size(), 1u) << k.log;
    }
  }
}

TEST_F(CloseSteps, ReviewFolderIsPublishedAndAnnounced) {
  // Trailing slashes and backslashes are stripped, in any mixture, but a lone "/" stays, as
  // stripping it would leave no folder name.
  EXPECT_EQ(ReviewFolderName("/tmp/out/"), "/tmp/out");
  EXPECT_EQ(ReviewFolderName("/tmp/out\\\\/"), "/tmp/out");
  EXPECT_EQ(ReviewFolderName("/"), "/");
  EXPECT_EQ(ReviewFolderName("out"), "out");

  IPCServer server;
  ASSERT_TRUE(server.Start(0));
  automation_test::Client client(server.Port());
  // connect() can succeed before the server has accepted the connection, so wait until the server
  // knows its client; an announcement sent earlier could have no receiver.
  ASSERT_TRUE(automation_test::WaitFor([&] { return server.ConnectionId() != 0; }));
  services_.ipc_server = &server;
  services_.review_dir = "/tmp/out/";
  services_.publish_review_dir = [](const std::string&, const std::string&, bool) {
    return ReviewDirOutcome{false, 2, "{\"event\":\"review-exported\",\"dir\":\"/tmp/out\"}"};
  };
  RunCloseStep(S::PublishReviewDir, 0, {}, services_);
  EXPECT_EQ(Lines("[ReviewDir] /tmp/out: not all published (the rest in its .part), 2 picture(s) missing").size(), 1u);
  std::string line;
  ASSERT_TRUE(client.ReadLine(line));
  EXPECT_EQ(line, "{\"event\":\"review-exported\",\"dir\":\"/tmp/out\"}");
  server.Stop();
  // A folder not completely published ends the player with a failure status.
  services_.ipc_server = nullptr;
  // Run as a separate step on the same services: the incomplete outcome of the publish step has to
  // be remembered until here to decide the exit code.
  RunCloseStep(S::EndProcess, 0, {}, services_);
  EXPECT_EQ(end_codes_.back(), kReviewDirIncompleteExitCode);
  g_application_running.store(true);
}

TEST_F(CloseSteps, EndWaitsBrieflyForFillsAndEndsEarlyForARunningExport) {
  LiveCount fills;
  fills.Enter();
  fills.Enter();
  services_.movie_fills = &fills;
  // The thread may leave before or during the wait. Both ways the count reaches zero and the end
  // is a normal one with code 0.
  std::thread leaver([&] {
    fills.Leave();
    fills.Leave();
  });
  RunCloseStep(S::EndProcess, 0, {}, services_);
  leaver.join();
  EXPECT_EQ(end_codes_, std::vector<int>{0});
  EXPECT_FALSE(g_application_running.load());

  // Drops the first run's "the process ends" line, so that its absence can be checked for the
  // second run.
  automation_test::CaptureLog();
  g_application_running.store(true);
  services_.review_export_running = [] { return true; };
  RunCloseStep(S::EndProcess, 0, {}, services_);
  // The codes accumulate over both runs: 0 from the first, then the failure status for the export
  // still running.
  EXPECT_EQ(end_codes_, (std::vector<int>{0, kReviewDirIncompleteExitCode}));
  EXPECT_EQ(Lines("[ReviewDir] its export still runs past the limit: the player ends without its static destructors").size(), 1u);
  EXPECT_TRUE(Lines("[Close] the process ends").empty());
  EXPECT_TRUE(g_application_running.load());  // ended before the workers were told
}

TEST_F(CloseSteps, OnlineReviewWaitIsBoundedFromTheStartOfTheClose) {
  const auto started = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point deadline{};
  services_.await_online_review = [&](std::chrono::steady_clock::time_point d) { deadline = d; };
  RunCloseStep(S::AwaitOnlineReview, 0, started, services_);
  // The limit counts from the start of the close, not of this step: if earlier steps took 1500 ms,
  // 500 ms remain for the review.
  EXPECT_EQ(deadline - started, std::chrono::milliseconds(2000));
}

TEST(LiveCount, LeaveNeverGoesBelowZeroAndWakesWaiters) {
  LiveCount c;
  // A leave without an enter must stop at zero. At -1 the next Enter would give 0, and a waiter
  // would return while one fill still runs.
  c.Leave();
  EXPECT_EQ(c.count, 0);
  c.Enter();
  std::atomic<bool> woke{false};
  std::thread waiter([&] {
    EXPECT_EQ(c.WaitForZero(10000), 0);
    woke = true;
  });
  c.Leave();
  waiter.join();
  EXPECT_TRUE(woke.load());
  c.Enter();
  // A zero timeout returns at once with the number still inside, here 1.
  EXPECT_EQ(c.WaitForZero(0), 1);
}

}  // namespace

namespace {

TEST(CloseHandOff, KeptBatchesComeBackWithThoseStillQueued) {
  // The process's channel never started here: only the kept batches come back.
  std::vector<std::vector<std::string>> kept = {{"a.mov"}, {"b.exr", "c.exr"}};
  // Batches must come back in their order and still grouped, not merged into one list.
  const auto all = CloseFast::TakeInstanceBatchesForClose(kept);
  EXPECT_EQ(all, (std::vector<std::vector<std::string>>{{"a.mov"}, {"b.exr", "c.exr"}}));
  EXPECT_FALSE(g_instance_claim.Held());
}

}  // namespace
