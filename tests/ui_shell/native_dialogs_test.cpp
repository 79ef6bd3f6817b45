// The system file dialogs: the helper's arguments, its answer, running it
// without a shell, the broker's one-at-a-time rule and delivery, and the
// problem channel.
#include "ui/shell/native_dialogs.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using namespace NativeDialogsDetail;

// Gives the running test an empty directory of its own. The process id keeps simultaneous runs
// apart, and removing the directory first clears what an earlier run with the same id left behind.
// The path has no trailing slash, so callers add one.
std::string Dir() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string d = std::string(VP_BINARY_DIR) + "/tests/tmp/native_dialogs/" + std::to_string(::getpid()) + "/" +
                        info->name();
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

std::string Script(const std::string& dir, const std::string& name, const std::string& body) {
  const std::string p = dir + "/" + name;
  // The temporary stream is destroyed at the end of this statement, so the script is flushed and
  // closed before it is made executable and run.
  std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
  ::chmod(p.c_str(), 0755);
  return p;
}

// The title is the same for all kinds, which is why the save and folder rows below also expect
// "Open File or Sequence".
NativeDialogRequest Req(NativeDialogKind kind, bool several, std::vector<NativeDialogFilter> filters = {}) {
  NativeDialogRequest r;
  r.name = "Open File or Sequence";
  r.kind = kind;
  r.several = several;
  r.filters = std::move(filters);
  return r;
}

// Takes and returns the request by value so that it can wrap Req inside a table initialiser.
NativeDialogRequest Named(NativeDialogRequest r, const std::string& name) {
  r.default_name = name;
  return r;
}

// Waits (bounded) until the broker has delivered a result.
bool DeliverWithin(NativeDialogBroker& b, double seconds) {
  // A steady clock keeps the deadline independent of changes to the system time. The loop polls
  // without sleeping and stops at the first delivery, so one call never consumes two results.
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end)
    if (b.Deliver()) return true;
  return false;
}

// Whole argument vectors are compared, so order and spelling count. Zenity and Qarma rows take one
// --file-filter per filter as "name | patterns", while Kdialog takes a single argument of
// "patterns|name" entries joined by newlines. Folder dialogs drop the filters even when the
// request has them.
TEST(NativeDialogs, HelperArgumentsPerKind) {
  const std::vector<NativeDialogFilter> media = {{"Media", "*.mov *.exr"}, {"All", "*"}};
  struct Case {
    DialogHelper helper;
    NativeDialogRequest request;
    std::string folder;
    std::vector<std::string> argv;
  };
  // The zenity style marks a start folder with a trailing slash, "/shots/", and leaves --filename
  // out when there is neither a folder nor a name. Kdialog takes its start path by position, so an
  // empty folder becomes "." and a proposed name becomes "./keymap.json". No helper gives an empty
  // vector.
  const Case cases[] = {
      {DialogHelper::Zenity, Req(NativeDialogKind::Open, true, media), "/shots",
       {"zenity", "--file-selection", "--title=Open File or Sequence", "--multiple", "--separator=\n",
        "--filename=/shots/", "--file-filter=Media | *.mov *.exr", "--file-filter=All | *"}},
      {DialogHelper::Qarma, Req(NativeDialogKind::Folder, false, media), "",
       {"qarma", "--file-selection", "--title=Open File or Sequence", "--directory"}},
      {DialogHelper::Zenity, Req(NativeDialogKind::Save, false, {{"Vestrel Playlist", "*.vpl"}}), "",
       {"zenity", "--file-selection", "--title=Open File or Sequence", "--save", "--confirm-overwrite",
        "--file-filter=Vestrel Playlist | *.vpl"}},
      {DialogHelper::Kdialog, Req(NativeDialogKind::Open, true, media), "/shots",
       {"kdialog", "--title", "Open File or Sequence", "--getopenfilename", "/shots", "*.mov *.exr|Media\n*|All",
        "--multiple", "--separate-output"}},
      {DialogHelper::Kdialog, Req(NativeDialogKind::Folder, false), "",
       {"kdialog", "--title", "Open File or Sequence", "--getexistingdirectory", "."}},
      {DialogHelper::None, Req(NativeDialogKind::Open, false), "", {}},
      // A proposed file name goes into the save dialog, in the last folder.
      {DialogHelper::Zenity, Named(Req(NativeDialogKind::Save, false), "keymap.json"), "/home/me",
       {"zenity", "--file-selection", "--title=Open File or Sequence", "--save", "--confirm-overwrite",
        "--filename=/home/me/keymap.json"}},
      {DialogHelper::Zenity, Named(Req(NativeDialogKind::Save, false), "keymap.json"), "",
       {"zenity", "--file-selection", "--title=Open File or Sequence", "--save", "--confirm-overwrite",
        "--filename=keymap.json"}},
      {DialogHelper::Kdialog, Named(Req(NativeDialogKind::Save, false), "keymap.json"), "",
       {"kdialog", "--title", "Open File or Sequence", "--getsavefilename", "./keymap.json"}},
      // An open dialog has no proposed name.
      {DialogHelper::Zenity, Named(Req(NativeDialogKind::Open, false), "keymap.json"), "/shots",
       {"zenity", "--file-selection", "--title=Open File or Sequence", "--filename=/shots/"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(HelperArgv(c.helper, c.request, c.folder), c.argv) << HelperProgramName(c.helper);
}

TEST(NativeDialogs, AnswerBecomesPaths) {
  EXPECT_EQ(PathsOfAnswer("/a/one.mov\n/a/two.mov\n", true), (std::vector<std::string>{"/a/one.mov", "/a/two.mov"}));
  // When one path was asked for, the first line wins and the rest are dropped.
  EXPECT_EQ(PathsOfAnswer("/a/one.mov\n/a/two.mov\n", false), (std::vector<std::string>{"/a/one.mov"}));
  // Both the carriage return and the folder's trailing slash are cut off.
  EXPECT_EQ(PathsOfAnswer("/shots/seq/\r\n", false), (std::vector<std::string>{"/shots/seq"}));
  // The root is the exception to the slash rule, since cutting its slash would leave no path at
  // all.
  EXPECT_EQ(PathsOfAnswer("/\n", false), (std::vector<std::string>{"/"}));
  // Blank lines yield no entries, so an answer of newlines alone counts as nothing picked.
  EXPECT_TRUE(PathsOfAnswer("\n\n", true).empty());
  // A path with "|" or spaces stays whole.
  EXPECT_EQ(PathsOfAnswer("/a/b|c d.mov\n", true), (std::vector<std::string>{"/a/b|c d.mov"}));
}

TEST(NativeDialogs, HelperRunsWithoutAShell) {
  const std::string d = Dir();
  // Prints each argument on a line; a shell would have expanded or split them.
  const std::string echo = Script(d, "echo-args", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done; exit 3");
  // A shell would run the touch command, split "two words" and expand the star. The script has to
  // receive all three unchanged, and its exit code 3 has to come back beside the output.
  const HelperRun r = RunHelper({echo, "$(touch " + d + "/ran)", "two words", "*"});
  EXPECT_TRUE(r.started);
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(r.out, "$(touch " + d + "/ran)\ntwo words\n*\n");
  // The printed text alone would not show that the command was never run; the absent file does.
  EXPECT_FALSE(fs::exists(d + "/ran"));

  // A program that cannot be started is told apart by started being false and by the code -1, the
  // same code that FailureRule counts as a failure.
  const HelperRun missing = RunHelper({d + "/no-such-helper"});
  EXPECT_FALSE(missing.started);
  EXPECT_EQ(missing.exit_code, -1);
}

// A non-empty answer outweighs both code and time. For an empty one the time matters too: code 1
// after 3 s is a cancel, but the same code after 0.1 s lies under the 0.25 s limit and is a
// failure.
TEST(NativeDialogs, FailureRule) {
  struct Case {
    bool empty;
    int code;
    double seconds;
    bool failed;
  };
  const Case cases[] = {
      {true, 1, 3.0, false},   // a cancel after a while
      {true, 1, 0.1, true},    // back at once: the helper did not show
      {true, 5, 3.0, true},    // an error code
      {true, 0, 0.1, true},    // nothing within 0.25 s, whatever the code
      {false, 0, 0.1, false},  // a pick is never a failure
      {false, 5, 3.0, false},
      {true, -1, 3.0, true},   // could not start or was killed
  };
  for (const Case& c : cases)
    EXPECT_EQ(DialogFailed(c.empty, c.code, c.seconds), c.failed) << c.code << " after " << c.seconds;
  EXPECT_EQ(CouldNotOpenText("Open Folder", 5),
            "\"Open Folder\" could not open: the system's file dialog program stopped with an error (code 5).\n"
            "Meanwhile, media can be dragged onto the player.");
}

TEST(NativeDialogs, BrokerOpensOneAtATimeAndDeliversOnPoll) {
  NativeDialogBroker b;
  // The run function blocks on this mutex in the dialog's thread, so the first dialog stays open
  // for as long as the test holds it. The test thread locked it and must also be the one to unlock
  // it.
  std::mutex gate;
  gate.lock();  // holds the first dialog open until released
  std::vector<std::string> got;
  int first_done = 0, second_done = 0;
  std::string hook_thread;
  // The hook asks for the name of the thread it runs on, so it yields "vp-dialog" only if it is
  // called on the dialog's thread after the name was set.
  b.thread_start_hook = [&hook_thread] {
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    hook_thread = name;
  };
  ASSERT_TRUE(b.Start(
      "First",
      [&gate] {
        std::lock_guard<std::mutex> l(gate);
        return std::vector<std::string>{"/a.mov"};
      },
      [&](std::vector<std::string> p) {
        got = std::move(p);
        ++first_done;
      }));
  EXPECT_TRUE(b.busy());
  // A start while busy is refused, not queued: the title stays "First", the started count stays at
  // 1 and the second callback is never called.
  EXPECT_FALSE(b.Start("Second", [] { return std::vector<std::string>{}; },
                       [&](std::vector<std::string>) { ++second_done; }));
  EXPECT_EQ(b.title(), "First");
  // The gate is still locked, so the run function cannot have returned and there is nothing to
  // deliver.
  EXPECT_FALSE(b.Deliver());  // still open
  gate.unlock();
  // The values checked below are plain variables without a lock, so they may be read only once the
  // delivery has been seen.
  ASSERT_TRUE(DeliverWithin(b, 10));
  EXPECT_EQ(first_done, 1);
  EXPECT_EQ(second_done, 0);
  EXPECT_EQ(got, (std::vector<std::string>{"/a.mov"}));
  EXPECT_EQ(hook_thread, "vp-dialog");
  EXPECT_EQ(b.started(), 1);
  EXPECT_EQ(b.ended(), 1);
  EXPECT_FALSE(b.busy());

  // A throwing run counts as a cancel; the next dialog may start.
  bool empty_delivered = false;
  // The exception must not leave the dialog's thread, where it would end the process. It arrives
  // as an empty list, and the dialog still counts as started and ended.
  ASSERT_TRUE(b.Start("Third", []() -> std::vector<std::string> { throw std::runtime_error("x"); },
                      [&](std::vector<std::string> p) { empty_delivered = p.empty(); }));
  ASSERT_TRUE(DeliverWithin(b, 10));
  EXPECT_TRUE(empty_delivered);
  EXPECT_EQ(b.started(), 2);
  EXPECT_EQ(b.ended(), 2);
}

TEST(NativeDialogs, NewestProblemIsTakenOnce) {
  // The problem channel outlives a single test, so anything left in it is taken out first.
  TakeDialogProblem();
  SayDialogProblem("first");
  // The channel keeps one message, so the second replaces the first, and taking it empties the
  // channel.
  SayDialogProblem("second");
  EXPECT_EQ(TakeDialogProblem(), "second");
  EXPECT_EQ(TakeDialogProblem(), "");
}

}  // namespace
