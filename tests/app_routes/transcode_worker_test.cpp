#include "app/routes/transcode_worker.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/core/profile.h"

namespace fs = std::filesystem;

namespace {

struct LinkCase {
  const char* output;
  const char* link;
};

TEST(TranscodeUploadOutput, LinkIsTheTextAfterTheMarker) {
  const LinkCase cases[] = {
      {"uploading...\nPRE-SIGNED URL: https://r2/x.mp4?sig=1 \r\n", "https://r2/x.mp4?sig=1"},
      {"PRE-SIGNED URL: https://a\t\n", "https://a\t"},        // a tab before the line end stays
      {"nothing to see\n", ""},                                  // no marker: no link
      {"PRE-SIGNED URL: https://a\nmore\nlines\n\n", "https://a\nmore\nlines"},
      {"PRE-SIGNED URL: one\nPRE-SIGNED URL: two\n", "one\nPRE-SIGNED URL: two"},  // the first marker counts
      {"", ""},
  };
  for (const LinkCase& c : cases) EXPECT_EQ(transcodedetail::UploadLinkFrom(c.output), c.link) << c.output;
}

TEST(TranscodeUploadOutput, LoggedOutputHidesTheLink) {
  const std::string logged = transcodedetail::OutputForLog("ok\nPRE-SIGNED URL: https://r2/x?X-Amz-Signature=abc\n");
  EXPECT_EQ(logged.find("abc"), std::string::npos);
  EXPECT_NE(logged.find("ok\nPRE-SIGNED URL: "), std::string::npos);
  EXPECT_EQ(transcodedetail::OutputForLog("no link\n"), "no link\n");
}

TEST(TranscodeJobFields, UnsafeCharactersAreRefused) {
  for (const char* bad : {"", "a&b.mov", "s;1", "x|y", "a\"b", "$HOME", "50%", "a<b", "a>b", "a^b", "a`b", "a\nb",
                          "a\x7f"})
    EXPECT_FALSE(transcodedetail::FieldIsSafe(bad)) << bad;
  for (const char* good : {"/shots/my clip (v2).mov", "it's.mov", "/média/été.mov", "session-42_A"})
    EXPECT_TRUE(transcodedetail::FieldIsSafe(good)) << good;
}

// A fake upload: "python" on PATH runs the script with sh, and the script
// answers with a link made of its arguments, so the test sees exactly what
// reached it and as how many arguments.
class TranscodeWorkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::path(VP_BINARY_DIR) / "test_fixtures" / "transcode" / std::to_string(getpid());
    fs::create_directories(root_ / "bin");
    WriteExecutable(root_ / "bin" / "python", "#!/bin/sh\nexec /bin/sh \"$@\"\n");
    // The worker finds the script beside the program, where every test
    // process of this program looks: it is put there whole (renamed into
    // place, the same text each time) and left, so a test running beside
    // this one never meets it missing or half written.
    const fs::path script = fs::path(GetExecutableDir()) / "r2_upload.py";
    const fs::path written = root_ / "r2_upload.py";
    WriteExecutable(written,
                    "echo \"args $#\"\n"
                    "echo \"PRE-SIGNED URL: $(basename \"$1\")|$2 \"\n");
    std::error_code ec;
    fs::copy_file(written, script.string() + "." + std::to_string(getpid()), fs::copy_options::overwrite_existing, ec);
    fs::rename(script.string() + "." + std::to_string(getpid()), script, ec);
    old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", ((root_ / "bin").string() + ":" + old_path_).c_str(), 1);
    saved_ = TranscodeWorkerServices();
    TranscodeServices& s = TranscodeWorkerServices();
    s.output_folder = [this] { return (root_ / "proxies").string(); };
    s.make_proxy = [this](const std::string& media, const std::string& folder, const std::string& session,
                          ExportProgress& progress) { return FakeProxy(media, folder, session, progress); };
    s.report_uploading = [this](std::int32_t row, const std::string& path) {
      std::lock_guard<std::mutex> l(mut_);
      uploading_.push_back(std::to_string(row) + " " + path);
      return true;
    };
    s.report_ready = [this](std::int32_t row, const std::string& path, const std::string& link) {
      std::lock_guard<std::mutex> l(mut_);
      ready_.push_back(std::to_string(row) + " " + path + " -> " + link);
      cv_.notify_all();
      return true;
    };
  }
  void TearDown() override {
    {
      std::lock_guard<std::mutex> l(mut_);
      hold_ = false;
      cv_.notify_all();
    }
    StopTranscodeWorker();
    EXPECT_EQ(g_transcode_alive.WaitForZero(30000), 0);
    TranscodeWorkerServices() = saved_;
    setenv("PATH", old_path_.c_str(), 1);
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  static void WriteExecutable(const fs::path& p, const std::string& text) {
    std::ofstream(p) << text;
    chmod(p.c_str(), 0755);
  }

  SessionProxyResult FakeProxy(const std::string& media, const std::string& folder, const std::string& session,
                               ExportProgress& progress) {
    std::unique_lock<std::mutex> l(mut_);
    made_.push_back(media);
    threads_.push_back(std::this_thread::get_id());
    cv_.notify_all();
    SessionProxyResult r;
    if (block_first_ && made_.size() == 1) {
      // The proxy of a long shot: runs until its cancel is asked, then still
      // takes a while to end (held by the test).
      // The cancel is an atomic flag, not a wake-up: look at it often.
      while (!progress.CancelRequested() && hold_) cv_.wait_for(l, std::chrono::milliseconds(5));
      cancel_seen_ = progress.CancelRequested();
      cv_.notify_all();
      cv_.wait(l, [&] { return !hold_; });
      r.error = "no proxy for " + fs::path(media).filename().string() + ": cancelled";
      return r;
    }
    fs::create_directories(folder);
    r.proxy_path = (fs::path(folder) / SessionProxyFileName(session, media)).string();
    std::ofstream(r.proxy_path) << "mp4";
    r.ok = true;
    r.written_by = "fake";
    return r;
  }

  template <class Pred>
  bool WaitFor(Pred pred) {
    std::unique_lock<std::mutex> l(mut_);
    return cv_.wait_for(l, std::chrono::seconds(30), pred);
  }

  fs::path root_;
  std::string old_path_;
  TranscodeServices saved_;
  std::mutex mut_;
  std::condition_variable cv_;
  std::vector<std::string> made_, uploading_, ready_;
  std::vector<std::thread::id> threads_;
  bool block_first_ = false, hold_ = true, cancel_seen_ = false;
};

TEST_F(TranscodeWorkerTest, OneWorkerMakesAndUploadsRowsInOrder) {
  QueueTranscodeJob(0, "/shots/a.mov", "S1");
  QueueTranscodeJob(1, "/shots/b clip (v2) été.mov", "S1");
  QueueTranscodeJob(2, "/shots/c.mov", "S 2 'x'");
  ASSERT_TRUE(WaitFor([&] { return ready_.size() == 3; }));
  EXPECT_EQ(made_, (std::vector<std::string>{"/shots/a.mov", "/shots/b clip (v2) été.mov", "/shots/c.mov"}));
  EXPECT_EQ(threads_[0], threads_[1]);
  EXPECT_EQ(threads_[1], threads_[2]);
  EXPECT_EQ(uploading_, (std::vector<std::string>{"0 /shots/a.mov", "1 /shots/b clip (v2) été.mov", "2 /shots/c.mov"}));
  // The script got the proxy's path and the session id as one argument each.
  EXPECT_EQ(ready_[0], "0 /shots/a.mov -> S1_a.mp4|S1");
  EXPECT_EQ(ready_[1], "1 /shots/b clip (v2) été.mov -> S1_b_clip__v2____t__.mp4|S1");
  EXPECT_EQ(ready_[2], "2 /shots/c.mov -> S_2__x__c.mp4|S 2 'x'");
  EXPECT_TRUE(g_transcode_active.load());  // idle, still polling for more
}

TEST_F(TranscodeWorkerTest, EmptyOrUnsafeJobsNeverReachTheExport) {
  QueueTranscodeJob(0, "/shots/a.mov", "");
  QueueTranscodeJob(0, "", "S1");
  {
    std::lock_guard<std::mutex> l(g_transcode_mut);
    EXPECT_TRUE(g_transcode_queue.empty());
  }
  EXPECT_FALSE(g_transcode_active.load());
  QueueTranscodeJob(0, "/shots/a&b.mov", "S1");
  QueueTranscodeJob(1, "/shots/b.mov", "S;1");
  QueueTranscodeJob(2, "/shots/c.mov", "S1");
  ASSERT_TRUE(WaitFor([&] { return ready_.size() == 1; }));
  EXPECT_EQ(made_, std::vector<std::string>{"/shots/c.mov"});
}

TEST_F(TranscodeWorkerTest, StopCancelsTheRunningProxyAndDropsTheQueueWithoutWaiting) {
  block_first_ = true;
  QueueTranscodeJob(0, "/shots/a.mov", "S1");
  QueueTranscodeJob(1, "/shots/b.mov", "S1");
  QueueTranscodeJob(2, "/shots/c.mov", "S1");
  ASSERT_TRUE(WaitFor([&] { return made_.size() == 1; }));
  // The fake export is held by this test until it lets go: returning from
  // the stop at all shows that the stop did not wait for it.
  StopTranscodeWorker();
  EXPECT_FALSE(g_transcode_active.load());
  {
    std::lock_guard<std::mutex> l(g_transcode_mut);
    EXPECT_TRUE(g_transcode_queue.empty());
  }
  ASSERT_TRUE(WaitFor([&] { return cancel_seen_; }));
  {
    std::lock_guard<std::mutex> l(mut_);
    hold_ = false;
    cv_.notify_all();
  }
  EXPECT_EQ(g_transcode_alive.WaitForZero(30000), 0);
  EXPECT_EQ(made_, std::vector<std::string>{"/shots/a.mov"});
  EXPECT_TRUE(ready_.empty());
}

TEST_F(TranscodeWorkerTest, QueueAfterStopStartsAFreshWorkerWhileTheOldOneFinishes) {
  block_first_ = true;
  QueueTranscodeJob(0, "/shots/a.mov", "S1");
  ASSERT_TRUE(WaitFor([&] { return made_.size() == 1; }));
  StopTranscodeWorker();
  ASSERT_TRUE(WaitFor([&] { return cancel_seen_; }));
  QueueTranscodeJob(1, "/shots/b.mov", "S2");
  EXPECT_TRUE(g_transcode_active.load());
  {
    std::lock_guard<std::mutex> l(g_transcode_alive.mutex);
    EXPECT_EQ(g_transcode_alive.count, 2);  // the old one is still being joined
  }
  {
    std::lock_guard<std::mutex> l(mut_);
    hold_ = false;
    cv_.notify_all();
  }
  ASSERT_TRUE(WaitFor([&] { return ready_.size() == 1; }));
  EXPECT_EQ(ready_[0], "1 /shots/b.mov -> S2_b.mp4|S2");
  ASSERT_EQ(threads_.size(), 2u);
  EXPECT_NE(threads_[0], threads_[1]);
  // The old worker's cancel did not leak into the new job: it was made.
  EXPECT_EQ(made_.back(), "/shots/b.mov");
}

TEST_F(TranscodeWorkerTest, MissingProxyFileLeavesTheRowAlone) {
  TranscodeWorkerServices().make_proxy = [](const std::string&, const std::string& folder, const std::string&,
                                            ExportProgress&) {
    SessionProxyResult r;
    r.ok = true;
    r.proxy_path = folder + "/never_written.mp4";
    return r;
  };
  QueueTranscodeJob(0, "/shots/a.mov", "S1");
  QueueTranscodeJob(1, "/shots/b.mov", "S1");
  // Both jobs are taken and the queue drains with no report.
  for (int i = 0; i < 3000; ++i) {
    {
      std::lock_guard<std::mutex> l(g_transcode_mut);
      if (g_transcode_queue.empty()) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  StopTranscodeWorker();
  EXPECT_EQ(g_transcode_alive.WaitForZero(30000), 0);
  std::lock_guard<std::mutex> l(mut_);
  EXPECT_TRUE(uploading_.empty());
  EXPECT_TRUE(ready_.empty());
}

}  // namespace
