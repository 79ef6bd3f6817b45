/*
 * Runs note image jobs one at a time on a single background thread and hands their results back
 * for the UI thread. Callers put jobs in a shared queue under its mutex, which also starts the
 * thread on first use; the loop runs each job without the lock, stores the result and calls the
 * wake function. Each queued job raises jobsOutstanding and its result lowers it again, even after
 * a failure. At close, WaitNoteImageCopies must come before StopNoteImageWorker, because stopping
 * leaves queued jobs unrun.
 */
#include "review/note_image_worker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include <chrono>

#include "app/core/log.h"
#include "app/core/thread_names.h"
#include "review/note_attachment.h"

namespace {

// These pointers are atomic because they are set without the queue mutex while the worker may be
// reading them; null means not installed.
std::atomic<void (*)()> g_wake{nullptr};
std::atomic<NoteImageDetail::Decoder> g_decoder{nullptr};
std::atomic<NoteImageDetail::Starter> g_starter{nullptr};

// Called with the queue mutex released, so the installed function may take it.
void Wake() {
  if (auto* w = g_wake.load()) w();
}

void WorkerMain();

bool StartWorkerThread() {
  if (auto* s = g_starter.load()) return s(&WorkerMain);
  try {
    std::thread t = ThreadNames::StartNamedThread("vp-note-images", [] { WorkerMain(); });
    // Nobody joins this thread, and destroying a joinable std::thread would end the process.
    t.detach();
    return true;
  } catch (...) {
    return false;
  }
}

NoteImageResult ResultOf(const NoteImageJob& job) {
  NoteImageResult r;
  r.kind = job.kind;
  r.row = job.row;
  r.media_path = job.media_path;
  return r;
}

// Hands a result in; the caller holds the lock.
void HandInLocked(NoteImageQueues& q, NoteImageResult result, bool was_copy) {
  q.results.push_back(std::move(result));
  --q.jobsOutstanding;
  q.resultsPending = true;
  // fetch_sub answers the old value, so 1 means the last copy has just finished. With two in
  // flight the first one to finish gets 2 and notifies nobody.
  if (was_copy && q.copiesInFlight.fetch_sub(1) == 1) q.copiesDone.notify_all();
}

void DoJob(NoteImageJob& job, NoteImageResult& r) {
  switch (job.kind) {
    case kNoteJobAttach: {
      auto added = AttachFileToStore(NoteAttachmentStoreOfProcess(), job.source);
      r.code = added.code;
      r.attachment = std::move(added.image);
      break;
    }
    case kNoteJobTile:
    case kNoteJobFull:
      r.image = job.attachment;
      // Without a decoder the result still goes back, with `found` false and no pixels.
      if (auto d = g_decoder.load()) d(job, r);
      break;
    case kNoteJobCopy:
    case kNoteJobRelay:
      if (job.task) job.task();
      break;
    default:
      break;
  }
}

void WorkerMain() {
  NoteImageQueues& q = NoteImages();
  for (;;) {
    NoteImageJob job;
    {
      std::unique_lock<std::mutex> lk(q.mutex);
      q.jobReady.wait(lk, [&] { return q.stopping || !q.jobs.empty(); });
      // Checked before the queue, so stopping wins over jobs that still wait.
      if (q.stopping) return;
      job = std::move(q.jobs.front());
      q.jobs.pop_front();
      // Set under the same lock that removes the job, so NoteImageJobsOfKind sees it either queued
      // or running, with no gap between.
      q.running_kind = job.kind;
    }
    NoteImageResult r = ResultOf(job);
    std::string failure;
    // An exception leaving the thread's function would end the process, so every failure is turned
    // into text here.
    try {
      DoJob(job, r);
    } catch (const std::exception& e) {
      failure = e.what();
    } catch (...) {
      failure = "unknown error";
    }
    const bool copy = job.kind == kNoteJobCopy;
    NoteImageResult notice;
    if (!failure.empty()) {
      LogMsg("[Notes] a note image job failed: " + failure);
      if (job.kind == kNoteJobAttach) r.code = kAttachUnreadable;
    }
    {
      std::lock_guard<std::mutex> lk(q.mutex);
      q.running_kind = -1;
      HandInLocked(q, std::move(r), copy);
      // An attach job reports through its own code; the other kinds have none and get a separate
      // notice. It is pushed directly because HandInLocked would lower jobsOutstanding a second
      // time for one job.
      if (!failure.empty() && job.kind != kNoteJobAttach) {
        // A failed task says so where the user looks; the worker goes on.
        NoteImageResult n;
        n.kind = kNoteJobNotice;
        n.notice = "A note image task failed (" + failure + "); the others go on.";
        n.warning = true;
        q.results.push_back(std::move(n));
      }
    }
    Wake();
  }
}

// Starts the worker when needed; the caller holds the lock. When it cannot
// start, every queued job is answered with a failure so nothing waits for ever.
void EnsureWorkerLocked(NoteImageQueues& q) {
  if (q.workerStarted || q.stopping) return;
  q.workerStarted = true;
  if (StartWorkerThread()) return;
  // Cleared again, so the next queued job makes another attempt to start the worker.
  q.workerStarted = false;
  LogMsg("[Notes] the note image worker could not start");
  while (!q.jobs.empty()) {
    NoteImageJob job = std::move(q.jobs.front());
    q.jobs.pop_front();
    NoteImageResult r = ResultOf(job);
    if (job.kind == kNoteJobAttach) r.code = kAttachUnreadable;
    HandInLocked(q, std::move(r), job.kind == kNoteJobCopy);
  }
  NoteImageResult n;
  n.kind = kNoteJobNotice;
  n.notice = "Note images cannot be handled now: their worker could not start.";
  n.warning = true;
  q.results.push_back(std::move(n));
}

}  // namespace

NoteImageQueues& NoteImages() {
  static NoteImageQueues* q = new NoteImageQueues();  // lives until the process ends
  return *q;
}

void SetNoteImageWake(void (*wake)()) { g_wake = wake; }

void QueueNoteImageJob(NoteImageJob job) {
  NoteImageQueues& q = NoteImages();
  {
    std::lock_guard<std::mutex> lk(q.mutex);
    q.jobs.push_back(std::move(job));
    ++q.jobsOutstanding;
    EnsureWorkerLocked(q);
    // EnsureWorkerLocked does nothing while stopping, so the job just pushed is still at the back.
    if (q.stopping) {
      // After close began nothing runs any more: answer at once.
      NoteImageJob left = std::move(q.jobs.back());
      q.jobs.pop_back();
      NoteImageResult r = ResultOf(left);
      if (left.kind == kNoteJobAttach) r.code = kAttachUnreadable;
      HandInLocked(q, std::move(r), false);
    }
  }
  q.jobReady.notify_one();
  // Needed even though the job may not have run yet: a failed start or a close has already put
  // results in the list.
  Wake();
}

void RunOnNoteImageWorker(std::function<void()> task) {
  NoteImageQueues& q = NoteImages();
  bool run_here = false;
  {
    std::lock_guard<std::mutex> lk(q.mutex);
    if (q.stopping) {
      run_here = true;
    } else {
      NoteImageJob job;
      job.kind = kNoteJobCopy;
      job.task = std::move(task);
      // Copies overtake queued decodes and keep their own order.
      auto at = q.jobs.begin();
      while (at != q.jobs.end() && at->kind == kNoteJobCopy) ++at;
      // With a copy and two tiles queued, the new copy goes in at index 1, after the first copy
      // and before both tiles.
      q.jobs.insert(at, std::move(job));
      ++q.jobsOutstanding;
      // Raised before the worker is started, because a failed start answers this job at once and
      // lowers the count again.
      q.copiesInFlight.fetch_add(1);
      EnsureWorkerLocked(q);
    }
  }
  // After shutdown the copy still happens, on the caller's thread.
  if (run_here) {
    // The task was not moved away on this path, and it runs after the lock is released, so it may
    // use the queue itself.
    if (task) task();
    return;
  }
  q.jobReady.notify_one();
}

// False means the time ran out; the copies are not cancelled by that. A negative timeout checks
// once without waiting.
bool WaitNoteImageCopies(int timeout_ms) {
  NoteImageQueues& q = NoteImages();
  if (q.copiesInFlight.load() == 0) return true;
  std::unique_lock<std::mutex> lk(q.mutex);
  if (q.copiesDone.wait_for(lk, std::chrono::milliseconds(std::max(0, timeout_ms)),
                            [&] { return q.copiesInFlight.load() == 0; }))
    return true;
  LogMsg("[Notes] close: " + std::to_string(q.copiesInFlight.load()) +
         " copy job(s) of note images beside a playlist cut by the time limit (the profile's store keeps them)");
  return false;
}

void StopNoteImageWorker() {
  NoteImageQueues& q = NoteImages();
  {
    std::lock_guard<std::mutex> lk(q.mutex);
    // Set under the mutex, so the worker cannot miss it between testing its condition and going to
    // sleep. This call does not wait for the thread to end.
    q.stopping = true;
  }
  q.jobReady.notify_all();
}

// Goes straight to the results without passing the worker, so jobsOutstanding stays as it is.
void ApplyOnRenderThread(std::function<void()> task) {
  NoteImageQueues& q = NoteImages();
  {
    std::lock_guard<std::mutex> lk(q.mutex);
    NoteImageResult r;
    r.kind = kNoteJobUiTask;
    r.task = std::move(task);
    q.results.push_back(std::move(r));
    q.resultsPending = true;
  }
  Wake();
}

void PostNoteImageNotice(const std::string& text, bool warning) {
  NoteImageQueues& q = NoteImages();
  {
    std::lock_guard<std::mutex> lk(q.mutex);
    NoteImageResult r;
    r.kind = kNoteJobNotice;
    r.notice = text;
    r.warning = warning;
    q.results.push_back(std::move(r));
    q.resultsPending = true;
  }
  Wake();
}

int32_t NoteImagesPending() {
  NoteImageQueues& q = NoteImages();
  std::lock_guard<std::mutex> lk(q.mutex);
  // A finished job moves from one count to the other under this lock, so the sum never drops to
  // zero while its result waits.
  return static_cast<int32_t>(q.results.size()) + q.jobsOutstanding;
}

int32_t NoteImageJobsOfKind(int32_t kind) {
  NoteImageQueues& q = NoteImages();
  std::lock_guard<std::mutex> lk(q.mutex);
  int32_t n = 0;
  for (const NoteImageJob& j : q.jobs) n += j.kind == kind ? 1 : 0;
  return n + (q.running_kind == kind ? 1 : 0);
}

NoteAttachmentStore::Added AttachFileToStore(NoteAttachmentStore& store, const std::string& path) {
  NoteAttachmentStore::Added refused;
  refused.code = kAttachUnreadable;
  if (path.empty()) return refused;
  // Non-blocking open, then a test of what was opened: a FIFO swapped in
  // after a check of the name can never hold the worker.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return refused;
  // Closes the descriptor on every return, and also when allocating the buffer throws.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return refused;
  // Size limits are tested before the buffer is allocated.
  if (st.st_size == 0) {
    refused.code = kAttachEmpty;
    return refused;
  }
  if (st.st_size > NoteAttachments::kMaxImageBytes) {
    refused.code = kAttachTooLarge;
    return refused;
  }
  std::string bytes(static_cast<size_t>(st.st_size), '\0');
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // End of file before the measured size means the file shrank while being read, so it is
    // refused.
    if (n <= 0) return refused;
    done += static_cast<size_t>(n);
  }
  return store.AddBytes(bytes, path);
}

namespace NoteImageDetail {
void SetDecoder(Decoder decoder) { g_decoder = decoder; }
void SetStarterForTests(Starter starter) { g_starter = starter; }
}  // namespace NoteImageDetail
