/*
 * These tests pin down how worker threads are named, restarted after running out of memory, and
 * put to sleep until the application stops. The naming tests run short threads that report their
 * own name through CurrentName, and they join each thread before reading the result. The stop and
 * sleep tests share the process-wide g_application_running flag, which RunningRestorer sets back
 * to true. The restart tests also share the installed relief handler and g_relief_calls, so each
 * installs its handler first and removes it afterwards. Long limits with a twenty-second bound
 * tell an early wake-up from a sleep that merely ran out.
 */
#include "app/core/thread_names.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <chrono>
#include <climits>
#include <future>
#include <memory>
#include <new>
#include <stdexcept>

#include "app/core/app_state.h"
#include "app/core/loop_turns.h"
#include "app/core/memory_relief.h"

namespace {

std::string CurrentName() {
  // Zero-filled, so a failed query yields an empty string rather than stray bytes.
  char buf[32] = {};
  pthread_getname_np(pthread_self(), buf, sizeof buf);
  return buf;
}

struct Worker {
  std::string seen;
  int got = 0;
  void Loop(int v) {
    seen = CurrentName();
    got = v;
  }
};

struct ReliefCall {
  std::string context;
  int frame;
  std::string detail;
  std::uint64_t bytes;
};
// Grows across tests, because CountingRelief only appends; a test that counts entries has to clear
// it first.
std::vector<ReliefCall> g_relief_calls;
void CountingRelief(const std::string& context, int frame, const std::string& detail, std::uint64_t bytes) {
  g_relief_calls.push_back({context, frame, detail, bytes});
}

// Puts the run flag back however a test ends.
struct RunningRestorer {
  // Stores true instead of a remembered value, so it assumes that the flag was set when the test
  // began.
  ~RunningRestorer() { g_application_running.store(true); }
};

}  // namespace

// A Linux thread name holds 15 characters plus the terminator, so the base is cut to make room for
// the suffix. With index 10 the suffix "-10" takes 3 and leaves 12 characters of the base; with
// INT_MAX "-2147483647" takes 11 and leaves only "vp-d". Index -1 means no suffix, while 0 is a
// real number and is shown.
TEST(ThreadNames, ShorteningKeepsTheNumberWhole) {
  const std::string fifteen = "vp-fifteen-char";  // 15
  ASSERT_EQ(fifteen.size(), 15u);
  struct Case {
    std::string base;
    int index;
    std::string want;
  } cases[] = {
      {"vp-decode", 3, "vp-decode-3"},
      {"vp-decode", 0, "vp-decode-0"},
      {"vp-main", -1, "vp-main"},
      {"vp-thumb-timeln", 2, "vp-thumb-time-2"},
      {fifteen, -1, fifteen},
      {fifteen, 10, "vp-fifteen-c-10"},
      {"", 7, "-7"},
      {"", -1, ""},
      {"vp-dictate-fetch", -1, "vp-dictate-fetc"},
      {"vp-prores-vk-init", -1, "vp-prores-vk-in"},
      {"vp-gpu-decode-init", -1, "vp-gpu-decode-i"},
      {"vp-csheet", 1, "vp-csheet-1"},
      {"vp-decode", INT_MAX, "vp-d-2147483647"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ThreadNames::ThreadNameFor(c.base, c.index), c.want) << c.base << " " << c.index;
    EXPECT_LE(ThreadNames::ThreadNameFor(c.base, c.index).size(), 15u);
  }
}

TEST(ThreadNames, StartedThreadsNameThemselvesBeforeTheirWork) {
  std::string seen;
  // The join makes the thread's write to the captured string visible before it is read below.
  ThreadNames::StartNamedThread("vp-decode-3", [&seen] { seen = CurrentName(); }).join();
  EXPECT_EQ(seen, "vp-decode-3");

  ThreadNames::StartNamedThread("vp-cache-give-back", [&seen] { seen = CurrentName(); }).join();
  EXPECT_EQ(seen, "vp-cache-give-b");

  Worker w;
  // A member function pointer, its object and an argument are accepted the way std::thread takes
  // them.
  ThreadNames::StartNamedThread("vp-ipc", &Worker::Loop, &w, 42).join();
  EXPECT_EQ(w.seen, "vp-ipc");
  EXPECT_EQ(w.got, 42);

  // Arguments are moved into the thread; a shared object lives until the work ends.
  auto shared = std::make_shared<int>(5);
  // Watches the object without owning it. Since the caller's pointer is moved away, the object can
  // expire only when the thread's own copies are gone.
  std::weak_ptr<int> watch = shared;
  auto unique = std::make_unique<int>(9);
  int sum = 0;
  std::thread th = ThreadNames::StartNamedThread(
      "vp-earlier-thm",
      [&sum](std::shared_ptr<int> s, std::unique_ptr<int> u) { sum = *s + *u; }, std::move(shared),
      std::move(unique));
  th.join();
  EXPECT_EQ(sum, 14);
  EXPECT_TRUE(watch.expired());
}

TEST(ThreadNames, SetCurrentAndNameOnce) {
  std::string first, second, after_set;
  // A plain std::thread starts without having used NameThisThreadOnce, so the first call here must
  // take effect. The second must change nothing, whereas SetCurrentThreadName replaces the name
  // regardless.
  std::thread([&] {
    ThreadNames::NameThisThreadOnce("vp-audio");
    first = CurrentName();
    ThreadNames::NameThisThreadOnce("vp-voice-out");
    second = CurrentName();
    ThreadNames::SetCurrentThreadName("vp-online-review");
    after_set = CurrentName();
  }).join();
  EXPECT_EQ(first, "vp-audio");
  EXPECT_EQ(second, "vp-audio");
  EXPECT_EQ(after_set, "vp-online-revie");

  std::string other;
  std::thread([&] {
    ThreadNames::NameThisThreadOnce("vp-voice-in");
    other = CurrentName();
  }).join();
  EXPECT_EQ(other, "vp-voice-in");  // the flag is per thread
}

TEST(RunWorkerGuarded, RestartsAfterOutOfMemoryAndRefusesReentry) {
  g_relief_calls.clear();
  SetMemoryReliefHandler(&CountingRelief);
  int runs = 0;
  // Starts as true so that the false expected below can only come from the refused inner call.
  bool inner_ran = false, inner_result = true;
  const bool ok = RunWorkerGuarded("vp-thumb", [&] {
    ++runs;
    if (runs == 1) {
      inner_result = RunWorkerGuarded("vp-inner", [&] { inner_ran = true; });
    }
    // Runs 1 and 2 throw and run 3 returns, which gives three runs and two relief calls, one after
    // each failure.
    if (runs <= 2) throw std::bad_alloc();
  });
  // Uninstalled before the checks, so that a failed assertion cannot leave the handler in place
  // for later tests.
  SetMemoryReliefHandler(nullptr);
  EXPECT_TRUE(ok);
  EXPECT_EQ(runs, 3);
  EXPECT_FALSE(inner_result);
  EXPECT_FALSE(inner_ran);
  ASSERT_EQ(g_relief_calls.size(), 2u);
  for (const auto& c : g_relief_calls) {
    EXPECT_EQ(c.context, "vp-thumb");
    EXPECT_EQ(c.frame, -1);
    EXPECT_EQ(c.detail, "");
    EXPECT_EQ(c.bytes, 0u);
  }
  // Done with the guard: a new guarded body runs again on this thread.
  bool again = false;
  EXPECT_TRUE(RunWorkerGuarded("vp-thumb", [&] { again = true; }));
  EXPECT_TRUE(again);
}

TEST(RunWorkerGuarded, StopsRestartingOnceTheApplicationStops) {
  RunningRestorer restore;
  SetMemoryReliefHandler(&CountingRelief);
  int runs = 0;
  // The body clears the flag before it throws, so the failure is handled with the application
  // already stopping. It must not run again, and the call still returns true: false is kept for a
  // refused nested call.
  EXPECT_TRUE(RunWorkerGuarded("vp-csheet", [&] {
    ++runs;
    g_application_running.store(false);
    throw std::bad_alloc();
  }));
  SetMemoryReliefHandler(nullptr);
  EXPECT_EQ(runs, 1);
}

TEST(RunWorkerGuarded, OtherFailuresLeaveAndReleaseTheGuard) {
  // Only running out of memory leads to a restart; a runtime_error reaches the caller. The next
  // call would return false if the guard stayed held while the exception passed through.
  EXPECT_THROW(RunWorkerGuarded("vp-x", [] { throw std::runtime_error("boom"); }), std::runtime_error);
  bool ran = false;
  EXPECT_TRUE(RunWorkerGuarded("vp-x", [&] { ran = true; }));
  EXPECT_TRUE(ran);
}

TEST(SleepUnlessStopping, ReturnsSoonAfterTheApplicationStops) {
  // Declared before the future, hence destroyed after it. The future's destructor waits for its
  // thread, so the flag stays false until the sleeper has left.
  RunningRestorer restore;
  std::promise<void> started;
  auto done = std::async(std::launch::async, [&started] {
    started.set_value();
    SleepUnlessStopping(600000);  // ten minutes unless stopped
  });
  started.get_future().wait();
  g_application_running.store(false);
  // Generous bound: an unannounced stop is seen within 100 ms.
  EXPECT_EQ(done.wait_for(std::chrono::seconds(20)), std::future_status::ready);
}

TEST(SleepUnlessStopping, NothingToSleep) {
  RunningRestorer restore;
  // Zero and negative times must return while the application is still running.
  SleepUnlessStopping(0);
  SleepUnlessStopping(-5);
  g_application_running.store(false);
  auto done = std::async(std::launch::async, [] { SleepUnlessStopping(600000); });
  EXPECT_EQ(done.wait_for(std::chrono::seconds(20)), std::future_status::ready);
}

// A nap is ended by the interface's next turn or an announced stop, not by its
// ten-minute limit; a turn that ended before the nap began ends it at once.
TEST(NapUntilTurnAfter, TheNextTurnOrAStopEndsIt) {
  RunningRestorer restore;
  const std::uint64_t before = LoopTurnNow();
  NoteLoopTurn();
  EXPECT_EQ(LoopTurnNow(), before + 1);
  NapUntilTurnAfter(before, 600000);  // returns at once: a turn already ended

  std::promise<void> started;
  // Read before the thread starts, so the turn noted below counts whether it comes before or
  // during the nap.
  const std::uint64_t seen = LoopTurnNow();
  auto nap = std::async(std::launch::async, [&started, seen] {
    started.set_value();
    NapUntilTurnAfter(seen, 600000);
  });
  started.get_future().wait();
  NoteLoopTurn();
  EXPECT_EQ(nap.wait_for(std::chrono::seconds(20)), std::future_status::ready);

  const std::uint64_t now = LoopTurnNow();
  auto napping = std::async(std::launch::async, [now] { NapUntilTurnAfter(now, 600000); });
  auto sleeping = std::async(std::launch::async, [] { SleepUnlessStopping(600000); });
  // The flag is cleared before the wake-up, so that a woken thread finds the stop already set.
  g_application_running.store(false);
  WakeSleepersToStop();
  EXPECT_EQ(napping.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(sleeping.wait_for(std::chrono::seconds(20)), std::future_status::ready);
}

TEST(SleepUnlessStopping, SleepsItsWholeTimeWhileRunning) {
  RunningRestorer restore;
  const auto t0 = std::chrono::steady_clock::now();
  NoteLoopTurn();  // a turn is no stop
  SleepUnlessStopping(35);
  // Only the lower bound is checked, as the scheduler may add any delay.
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(35));
}

TEST(SecondsSinceStart, MonotonicFromTheFirstCall) {
  const double a = SecondsSinceStart();
  const double b = SecondsSinceStart();
  EXPECT_GE(a, 0.0);
  EXPECT_GE(b, a);
}
