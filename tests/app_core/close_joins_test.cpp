// Joining the worker threads at the close: a reader that never answers is
// left at the deadline, slow joins are logged and fast ones are not.
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "app/automation_test_support.h"
#include "app/core/close_joins.h"

using namespace CloseFast;

namespace {

TEST(JoinForClose, AReaderThatNeverAnswersIsLeftAtTheDeadline) {
  automation_test::CaptureLog();
  // A reader stuck until released, as in the open of a pipe nobody writes.
  auto gate = std::make_shared<std::promise<void>>();
  std::shared_future<void> open = gate->get_future().share();
  std::thread stuck([open] { open.wait(); });
  EXPECT_FALSE(JoinReaderForClose(stuck, "the stuck reader", std::chrono::steady_clock::now() + std::chrono::milliseconds(50)));
  EXPECT_FALSE(stuck.joinable());
  EXPECT_EQ(automation_test::LogLinesWith("[Close] the stuck reader still reads after").size(), 1u);
  gate->set_value();

  // One that ends in time is joined.
  std::thread quick([] {});
  EXPECT_TRUE(JoinReaderForClose(quick, "the quick reader", std::chrono::steady_clock::now() + std::chrono::seconds(30)));
  std::thread none;
  EXPECT_TRUE(JoinReaderForClose(none, "nothing", std::chrono::steady_clock::now()));
  EXPECT_TRUE(automation_test::LogLinesWith("quick reader").empty());
  automation_test::StopCapturingLog();
}

TEST(JoinForClose, SlowJoinsAreLoggedFastOnesAreNot) {
  EXPECT_EQ(SlowJoinLogLine("the watcher", 2500.0), std::optional<std::string>("[Close] slow: the watcher took 2500 ms"));
  EXPECT_EQ(SlowJoinLogLine("the watcher", 1900.0), std::nullopt);
  EXPECT_EQ(SlowJoinLogLine("the watcher", 2000.0), std::nullopt);
  automation_test::CaptureLog();
  std::thread t([] {});
  JoinForClose(t, "the history writer");
  EXPECT_FALSE(t.joinable());
  std::thread never;
  JoinForClose(never, "nothing");
  EXPECT_TRUE(automation_test::LogLinesWith("[Close] slow").empty());
  automation_test::StopCapturingLog();
}

}  // namespace
