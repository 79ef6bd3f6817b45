/*
 * Queues file loads on a shared slot and reads them one after another on a detached thread, which
 * ends when the queue is empty. StartCdlLoad tags a request and queues it, the worker passes it
 * through ReadCdlFile, and Take hands over what was posted. The slot's mutex guards the queue, the
 * results and the running flag.
 */
#include "color/cdl_loader.h"

#include "app/core/thread_names.h"

#include <fstream>
#include <sys/stat.h>

std::atomic<void (*)()> g_color_worker_wake{nullptr};

namespace {
void WakeUi() {
  if (auto fn = g_color_worker_wake.load()) fn();
}
}  // namespace

CdlLoader g_cdl_loader(&ReadCdlFile, &WakeUi);
uint64_t g_cdl_load_tag = 0;
std::unordered_map<std::string, uint64_t> g_cdl_row_tag;

void CdlLoader::Start(CdlLoadRequest request) {
  std::unique_lock<std::mutex> lock(slot_->mutex);
  slot_->queue.push_back(std::move(request));
  // The worker clears running under the same lock in which it finds the queue empty. While the
  // flag is set, it will still come back and see this request, so no second thread is needed.
  if (slot_->running) return;
  slot_->running = true;
  lock.unlock();
  // The thread holds its own share of the slot and copies of both function pointers, so it never
  // touches the loader object. A reader set later applies from the next worker on.
  std::shared_ptr<Slot> s = slot_;
  Reader reader = reader_;
  Wake wake = wake_;
  ThreadNames::StartNamedThread("vp-cdl", [s, reader, wake] {
    while (true) {
      CdlLoadRequest req;
      {
        std::lock_guard<std::mutex> g(s->mutex);
        if (s->queue.empty()) {
          s->running = false;
          return;
        }
        req = std::move(s->queue.front());
        s->queue.pop_front();
      }
      CdlLoadResult r = reader(req);
      {
        std::lock_guard<std::mutex> g(s->mutex);
        s->results.push_back(std::move(r));
        s->ready = true;
      }
      if (wake) wake();
    }
  }).detach();
}

size_t CdlLoader::Backlog() {
  std::lock_guard<std::mutex> g(slot_->mutex);
  return slot_->queue.size() + (slot_->running ? 1 : 0);
}

std::vector<CdlLoadResult> CdlLoader::Take() {
  std::vector<CdlLoadResult> out;
  if (!slot_->ready.load()) return out;
  std::lock_guard<std::mutex> g(slot_->mutex);
  out.swap(slot_->results);
  slot_->ready = false;
  return out;
}

CdlLoadResult ReadCdlFile(const CdlLoadRequest& req) {
  CdlLoadResult r;
  r.request = req;
  r.file_name = CdlLogic::FileNameOf(req.path);
  try {
    struct stat st {};
    if (::stat(req.path.c_str(), &st) != 0) {
      r.error = r.file_name + " cannot be read";
      return r;
    }
    if (st.st_size > 4194304) {
      r.error = r.file_name + " is larger than 4 MiB";
      return r;
    }
    std::ifstream in(req.path, std::ios::binary);
    if (!in) {
      r.error = r.file_name + " cannot be opened";
      return r;
    }
    std::string text(static_cast<size_t>(st.st_size), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // The file may have shrunk since stat, so only the bytes really read are kept.
    text.resize(static_cast<size_t>(in.gcount()));
    std::string err;
    if (CdlLogic::ParseCdlText(text, r.file, err))
      r.ok = true;
    else
      r.error = r.file_name + ": " + err;
  } catch (const std::exception&) {
    r.ok = false;
    r.error = r.file_name + " cannot be read";
  }
  return r;
}

void StartCdlLoad(const std::string& path, const CdlLogic::AskedRows& rows, const std::string& want_id,
                  bool from_automation, bool on_given, bool on) {
  CdlLoadRequest req;
  req.tag = ++g_cdl_load_tag;
  req.path = path;
  req.want_id = want_id;
  req.rows = rows.rows;
  req.row_paths = rows.paths;
  req.from_automation = from_automation;
  req.on_given = on_given;
  req.on = on;
  // The newest load of a row wins: after loads 5 and 6 for one path the map holds 6, which no
  // longer matches the tag in result 5.
  for (const std::string& p : rows.paths) g_cdl_row_tag[p] = req.tag;
  g_cdl_loader.Start(std::move(req));
}
