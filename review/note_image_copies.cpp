// Note images copied beside a saved playlist, and the worker that does it.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "app/core/thread_names.h"
#include "review/review_notes.h"

namespace NoteAttachments {

std::vector<SidecarCopy> SidecarCopies(const std::vector<std::vector<NoteAttachment>>& lists,
                                       const std::string& playlist_path) {
  std::vector<SidecarCopy> out;
  std::set<std::string> seen;
  const std::string folder = SidecarFolderName(playlist_path);
  for (const auto& list : lists)
    for (const NoteAttachment& a : list) {
      if (!IsSha256Text(a.sha256) || !seen.insert(a.sha256).second) continue;
      out.push_back(SidecarCopy{a.sha256, folder + "/" + a.sha256 + ExtensionForContentType(a.content_type), a.bytes});
    }
  return out;
}

}  // namespace NoteAttachments

namespace {

std::string FolderOfPlaylist(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

int64_t FileSize(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return -1;
  const auto n = std::filesystem::file_size(path, ec);
  return ec ? -1 : static_cast<int64_t>(n);
}

}  // namespace

std::string NoteAttachmentStore::Locate(const std::string& sha256) const {
  for (const std::string& p : PlacesOf(sha256))
    if (FileSize(p) >= 0) return p;
  return std::string();
}

bool NoteAttachmentStore::SizeIs(const std::string& path, int64_t bytes) {
  const int64_t n = FileSize(path);
  return n >= 0 && n == bytes;
}

int32_t NoteAttachmentStore::WriteBeside(const std::string& playlist_path,
                                         const std::vector<NoteAttachments::SidecarCopy>& copies) const {
  int32_t not_written = 0;
  const std::filesystem::path base = FolderOfPlaylist(playlist_path);
  const int delay_ms = CopyDelayMs();
  for (const auto& c : copies) {
    const std::string target = (base / c.target).string();
    if (c.bytes > 0 && SizeIs(target, c.bytes)) continue;
    const std::string source = Locate(c.sha256);
    if (source.empty()) {
      ++not_written;
      continue;
    }
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(target).parent_path(), ec);
    if (delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
    const std::string part = target + ".part";
    ec.clear();
    std::filesystem::copy_file(source, part, std::filesystem::copy_options::overwrite_existing, ec);
    if (!ec) {
      std::error_code ignore;
      std::filesystem::remove(target, ignore);
      std::filesystem::rename(part, target, ec);
    }
    const int64_t expected = c.bytes > 0 ? c.bytes : FileSize(source);
    if (ec || !SizeIs(target, expected)) {
      std::error_code ignore;
      std::filesystem::remove(part, ignore);
      ++not_written;
    }
  }
  return not_written;
}

void NoteAttachmentStore::SetRunner(Runner runner) {
  std::lock_guard<std::mutex> lk(mutex_);
  runner_ = std::move(runner);
}

bool NoteAttachmentStore::RunOrQueue(Task task) {
  Runner runner;
  {
    std::lock_guard<std::mutex> lk(mutex_);
    runner = runner_;
  }
  if (runner) {
    runner(std::move(task));
    return true;
  }
  task();
  return false;
}

void NoteAttachmentStore::SetNotWrittenReporter(NotWrittenReporter reporter) {
  std::lock_guard<std::mutex> lk(mutex_);
  reporter_ = std::move(reporter);
}

void NoteAttachmentStore::ReportNotWritten(int32_t count, const std::string& playlist_path) const {
  NotWrittenReporter reporter;
  {
    std::lock_guard<std::mutex> lk(mutex_);
    reporter = reporter_;
  }
  if (reporter) reporter(count, playlist_path);
}

std::string NoteImagesNotWrittenText(int32_t count) {
  return "Playlist saved; " + std::to_string(count) + " note image(s) not found, not written beside it";
}

namespace {

struct NoteImageWorker {
  std::mutex mut;
  std::condition_variable cv;
  std::deque<NoteAttachmentStore::Task> queue;
  bool busy = false, stop = false;
  std::thread thread;

  void Loop() {
    std::unique_lock<std::mutex> lk(mut);
    for (;;) {
      cv.wait(lk, [&] { return stop || !queue.empty(); });
      if (queue.empty()) break;  // stopping with nothing left
      NoteAttachmentStore::Task task = std::move(queue.front());
      queue.pop_front();
      busy = true;
      lk.unlock();
      task();
      lk.lock();
      busy = false;
      cv.notify_all();
    }
  }
};

NoteImageWorker& Worker() {
  static NoteImageWorker* w = new NoteImageWorker();  // lives until the process ends
  return *w;
}

}  // namespace

void RunOnNoteImageWorker(NoteAttachmentStore::Task task) {
  NoteImageWorker& w = Worker();
  std::lock_guard<std::mutex> lk(w.mut);
  if (w.stop) {
    task();  // after shutdown the copy still happens, on the caller's thread
    return;
  }
  w.queue.push_back(std::move(task));
  if (!w.thread.joinable()) w.thread = ThreadNames::StartNamedThread("vp-note-images", [&w] { w.Loop(); });
  w.cv.notify_all();
}

bool WaitForNoteImageTasks(int timeout_ms) {
  NoteImageWorker& w = Worker();
  std::unique_lock<std::mutex> lk(w.mut);
  return w.cv.wait_for(lk, std::chrono::milliseconds(std::max(0, timeout_ms)),
                       [&] { return w.queue.empty() && !w.busy; });
}

void StopNoteImageWorker() {
  NoteImageWorker& w = Worker();
  {
    std::lock_guard<std::mutex> lk(w.mut);
    w.stop = true;
    w.cv.notify_all();
  }
  if (w.thread.joinable()) w.thread.join();
}
