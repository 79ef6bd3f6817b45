/*
 * Exercises attaching files from disk and the background worker that runs note image jobs. Jobs go
 * into the process-wide queues returned by NoteImages(), the worker answers with results, and
 * TakeResults plays the part of the consumer that drains them. Because the queues are shared
 * between tests, the worker tests that count results drain leftovers first. The test for a worker
 * that cannot start runs in a child process, where no worker exists yet.
 */
#include "review/note_image_worker.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "review/note_attachment.h"

namespace fs = std::filesystem;

namespace {

std::string PngBytes(uint32_t w, uint32_t h) {
  std::string b("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  for (uint32_t v : {w, h})
    for (int i = 3; i >= 0; --i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  b.resize(64, 'p');
  return b;
}

std::string Dir(const char* name) {
  const std::string d = ::testing::TempDir() + "/note_worker_" + name;
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

// Results handed in so far, taken out of the queue.
std::vector<NoteImageResult> TakeResults(size_t at_least) {
  NoteImageQueues& q = NoteImages();
  std::vector<NoteImageResult> out;
  // The deadline turns a lost result into a failed count instead of a test that hangs.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < until) {
    {
      std::lock_guard<std::mutex> lk(q.mutex);
      while (!q.results.empty()) {
        out.push_back(std::move(q.results.front()));
        q.results.pop_front();
      }
      // Cleared while the lock is still held, so the flag and the emptied queue change together.
      q.resultsPending = false;
    }
    // With at_least 0 this leaves after one pass, which is how tests discard old results.
    if (out.size() >= at_least) break;
    // Sleeps with the lock released so that the worker can hand in more.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return out;
}

}  // namespace

TEST(NoteImageAttachFile, EachKindOfBadFileGetsItsCode) {
  const std::string d = Dir("files");
  NoteAttachmentStore store;
  store.SetFolderProvider([d] { return d + "/store"; });
  std::ofstream(d + "/empty.png").close();
  std::ofstream(d + "/text.png") << "plain words, not a picture at all";
  std::ofstream(d + "/ok.jpg", std::ios::binary) << PngBytes(30, 20);
  std::ofstream(d + "/wide.png", std::ios::binary) << PngBytes(9000, 100);
  {
    std::ofstream big(d + "/big.png", std::ios::binary);
    big << PngBytes(10, 10);
  }
  // Extends the small PNG with zeros to one byte over the limit; the header stays valid, so size
  // is the sole reason to refuse it.
  fs::resize_file(d + "/big.png", NoteAttachments::kMaxImageBytes + 1);
  // Opening a pipe for reading normally blocks until a writer appears, and none does here. The
  // attach has to turn it down without waiting, or the test would hang.
  ASSERT_EQ(::mkfifo((d + "/pipe.png").c_str(), 0600), 0);
  fs::create_directories(d + "/folder.png");
  const std::pair<std::string, int32_t> cases[] = {
      {"empty.png", kAttachEmpty},          {"text.png", kAttachUnsupportedType},
      {"wide.png", kAttachBadDimensions},   {"big.png", kAttachTooLarge},
      {"pipe.png", kAttachUnreadable},      {"folder.png", kAttachUnreadable},
      {"missing.png", kAttachUnreadable},   {"/dev/null", kAttachUnreadable},
      {"ok.jpg", kAttachStored},
  };
  for (const auto& [name, code] : cases) {
    // Absolute names such as /dev/null are used as they are.
    const std::string path = name[0] == '/' ? name : d + "/" + name;
    EXPECT_EQ(AttachFileToStore(store, path).code, code) << name;
  }
  const auto ok = AttachFileToStore(store, d + "/ok.jpg");
  // The bytes are PNG although the file is called ok.jpg: type and stored extension follow the
  // content, the display name keeps the original.
  EXPECT_EQ(ok.image.content_type, "image/png");
  EXPECT_EQ(ok.image.name, "ok.jpg");
  EXPECT_TRUE(fs::is_regular_file(d + "/store/" + ok.image.sha256 + ".png"));
}

TEST(NoteImageWorker, RunsJobsInOrderWithCopiesFirstAndSurvivesAThrowingTask) {
  NoteImageQueues& q = NoteImages();
  TakeResults(0);
  std::mutex gate;
  // The test holds the gate, so the first task blocks on it and the order of the remaining jobs is
  // decided by the queue, not by timing.
  std::unique_lock<std::mutex> held(gate);
  std::vector<int> order;
  std::mutex order_mut;
  std::atomic<bool> running{false};
  auto note = [&](int n) {
    std::lock_guard<std::mutex> lk(order_mut);
    order.push_back(n);
  };
  // The first relay task holds the worker while the rest queue up behind it.
  NoteImageJob first;
  first.kind = kNoteJobRelay;
  first.task = [&] {
    running = true;
    std::lock_guard<std::mutex> wait_for_gate(gate);
    note(0);
  };
  QueueNoteImageJob(std::move(first));
  // Waits up to about 20 seconds until the worker is inside the first task. Queued earlier, the
  // copies below could overtake it and 0 would not come first.
  for (int i = 0; i < 20000 && !running.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(running.load());
  for (int i = 1; i <= 3; ++i) {
    NoteImageJob j;
    j.kind = kNoteJobRelay;
    // The number is captured by value because the loop variable is gone when the task runs.
    j.task = [&, i] { note(i); };
    QueueNoteImageJob(std::move(j));
  }
  NoteImageJob throwing;
  throwing.kind = kNoteJobRelay;
  throwing.task = [] { throw std::runtime_error("disk on fire"); };
  QueueNoteImageJob(std::move(throwing));
  RunOnNoteImageWorker([&] { note(10); });
  RunOnNoteImageWorker([&] { note(11); });
  // The wait gives up after 50 ms and reports false, since both copies are still queued.
  EXPECT_FALSE(WaitNoteImageCopies(50));  // held behind the gate
  held.unlock();
  EXPECT_TRUE(WaitNoteImageCopies(20000));
  // Waiting for the copies does not cover the relay tasks, which refer to locals of this test.
  // Collecting all eight results makes sure they have finished before those locals go away.
  const auto results = TakeResults(8);
  {
    std::lock_guard<std::mutex> lk(order_mut);
    // Copies 10 and 11 were queued last but pass the waiting relay jobs; within each group the
    // order of queueing holds. The throwing task leaves no number.
    EXPECT_EQ(order, (std::vector<int>{0, 10, 11, 1, 2, 3}));
  }
  int notices = 0;
  for (const auto& r : results)
    if (r.kind == kNoteJobNotice) {
      ++notices;
      EXPECT_TRUE(r.warning);
      EXPECT_NE(r.notice.find("disk on fire"), std::string::npos);
    }
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(results.size(), 8u);  // seven answers and the notice
  EXPECT_EQ(NoteImagesPending(), 0);
  EXPECT_EQ(q.copiesInFlight.load(), 0);
}

TEST(NoteImageWorker, AWorkerThatCannotStartAnswersEveryJobWithANotice) {
  // A fresh process of its own, where no worker has started yet.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child reports through its exit code. Two jobs must leave four results, with the answer to
  // each job ahead of its notice, the counters back at zero and the copy task not run.
  EXPECT_EXIT(
      {
        NoteImageDetail::SetStarterForTests([](void (*)()) { return false; });
        NoteImageJob j;
        j.kind = kNoteJobAttach;
        j.row = 2;
        j.source = "/nowhere.png";
        QueueNoteImageJob(std::move(j));
        bool copied = false;
        RunOnNoteImageWorker([&] { copied = true; });
        NoteImageQueues& q = NoteImages();
        std::lock_guard<std::mutex> lk(q.mutex);
        const bool ok = !q.workerStarted && q.jobs.empty() && q.jobsOutstanding == 0 &&
                        q.copiesInFlight.load() == 0 && q.results.size() == 4 &&
                        q.results[0].kind == kNoteJobAttach && q.results[0].code == kAttachUnreadable &&
                        q.results[1].kind == kNoteJobNotice && q.results[1].warning && !copied;
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(NoteImageWorker, NoticesAndUiTasksWaitForThePump) {
  TakeResults(0);
  PostNoteImageNotice("Playlist saved; 1 note image(s) not found, not written beside it", true);
  int ran = 0;
  ApplyOnRenderThread([&] { ++ran; });
  EXPECT_TRUE(NoteImages().resultsPending.load());
  auto results = TakeResults(2);
  // Stops here on a wrong count, because the lines below index into the results.
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].kind, kNoteJobNotice);
  EXPECT_EQ(results[1].kind, kNoteJobUiTask);
  EXPECT_EQ(ran, 0);  // runs only where the pump calls it
  // The test stands in for the pump: taking the result out of the queue does not run it, calling
  // it does.
  results[1].task();
  EXPECT_EQ(ran, 1);
}
