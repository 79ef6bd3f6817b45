/*
 * Draws Flash files on background threads and leaves each finished path in a list that the main
 * loop empties. StartSwfRenderAsync marks the path, then starts a worker that runs
 * g_swf_rasterizer while a second thread counts PNGs on disk for the progress notices. The worker
 * list, the pending lists and the shut flag have separate mutexes; where two are needed together,
 * g_swf_life_mut is taken before g_swf_pending_mut. StopSwfRenders sets the flag before it waits,
 * so a late worker finds it set and hands nothing over.
 */
#include "export/swf_background.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <memory>
#include <system_error>
#include <thread>

#include "app/core/profile.h"
#include "app/core/thread_names.h"
#include "export/swf_render.h"
#include "media/swf_sources.h"
#include "ui/shell/notifications.h"

std::mutex g_swf_pending_mut;
// A path enters on an accepted request and leaves when its render ends, good or bad, or when its
// thread could not start; that is what makes a second request for it a no-op.
std::set<std::string> g_swf_rendering;
std::vector<PendingSwfRender> g_swf_rendered_ready;

namespace {

namespace fs = std::filesystem;

// The workers, joined by the close rather than left detached.
struct SwfWorker {
  std::thread thread;
  // Set as the worker's last act, so a join after reading true waits only for the thread to
  // return.
  std::atomic<bool> done{false};
};
std::mutex g_swf_workers_mut;
// Never destroyed: a worker still listed at exit must not end the process
// through a joinable thread's destructor.
std::vector<std::shared_ptr<SwfWorker>>& Workers() {
  static auto* workers = new std::vector<std::shared_ptr<SwfWorker>>;
  return *workers;
}
// Held while a worker hands its render over, and by the close when it
// starts: once g_swf_shut is set nothing touches the pending lists again.
std::mutex g_swf_life_mut;
bool g_swf_shut = false;

bool ShutDown() {
  std::lock_guard<std::mutex> lock(g_swf_life_mut);
  return g_swf_shut;
}

// Joins the workers that have finished (the caller holds g_swf_workers_mut).
void JoinFinishedWorkers() {
  std::vector<std::shared_ptr<SwfWorker>>& workers = Workers();
  for (auto it = workers.begin(); it != workers.end();) {
    if ((*it)->done.load()) {
      if ((*it)->thread.joinable()) (*it)->thread.join();
      it = workers.erase(it);
    } else {
      ++it;
    }
  }
}

std::string FileNameOf(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Also returns 0 for a folder that does not exist yet or an empty path, which SwfProgressNotice
// turns into no notice at all.
int CountPngs(const std::string& folder) {
  int n = 0;
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  if (ec) return 0;
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    std::string ext = it->path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    std::error_code sec;
    if (ext == ".png" && it->is_regular_file(sec)) ++n;
  }
  return n;
}

// Counts about every 400 ms (40 steps of 10 ms). It owns copies of its arguments and shares only
// the flag, which RenderWorker sets before joining it.
void ProgressLoop(std::string folder, std::shared_ptr<std::atomic<bool>> done, std::string name, SwfHeader header) {
  // 0 stands for an unknown total, as with an LZMA file, and drops the " / total" part of the
  // notice.
  const int total = header.ok && header.frame_count > 0 ? header.frame_count : 0;
  while (!done->load()) {
    // Short steps, so the worker's join never waits a whole period.
    for (int i = 0; i < 40 && !done->load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (done->load()) return;
    const std::string text = SwfProgressNotice(name, CountPngs(folder), total);
    if (!text.empty()) ShowMediaNotice(text);
  }
}

void RenderWorker(std::string path, int target, std::string name) {
  const SwfHeader header = ReadSwfHeader(path);
  std::string folder;
  try {
    folder = SwfRenderDir(GetUserDataDir(), path);
  } catch (const std::exception&) {
    folder.clear();
  }
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::thread progress;
  try {
    progress = ThreadNames::StartNamedThread("vp-swf-progress", ProgressLoop, folder, done, name, header);
  } catch (const std::exception&) {
    // The render goes on without its progress notices.
  }
  bool ok = false;
  std::string first, error;
  std::int32_t frames = 0;
  double fps = 24.0;
  if (g_swf_rasterizer) ok = g_swf_rasterizer(path, &first, &frames, &fps, &error);
  done->store(true);
  // Joined before the result is handed over, so no progress notice can follow the final one.
  if (progress.joinable()) progress.join();
  // Held to the end of the function: the close either waits for this whole hand-over or is seen by
  // the check below, never half of each.
  std::lock_guard<std::mutex> life(g_swf_life_mut);
  if (g_swf_shut) return;
  // Shown before g_swf_pending_mut is taken, because that mutex must not be held during a notice.
  if (ok) ShowMediaNotice(name + ": " + std::to_string(frames) + " Flash frames rendered");
  std::lock_guard<std::mutex> lock(g_swf_pending_mut);
  g_swf_rendering.erase(path);
  if (ok) g_swf_rendered_ready.push_back({path, target});
}

// Holds its own reference to the worker record, so the flag stays valid even after the list has
// let go of it.
void RunWorker(std::shared_ptr<SwfWorker> self, std::string path, int target, std::string name) {
  RenderWorker(std::move(path), target, std::move(name));
  self->done.store(true);
}

}  // namespace

std::string SwfProgressNotice(const std::string& file_name, int count, int total) {
  if (count <= 0) return std::string();
  std::string text = file_name + ": rendering Flash frames " + std::to_string(count);
  if (total > 0) text += " / " + std::to_string(total);
  return text + "...";
}

void StartSwfRenderAsync(const std::string& path, int target) {
  if (ShutDown()) return;
  {
    std::lock_guard<std::mutex> lock(g_swf_pending_mut);
    // Test and mark are one step under the lock, so of two requests for the same path only one
    // goes on.
    if (!g_swf_rendering.insert(path).second) return;
  }
  const std::string name = FileNameOf(path);
  ShowMediaNotice(name + ": rendering Flash frames...");
  try {
    std::lock_guard<std::mutex> lock(g_swf_workers_mut);
    // Each new start clears out the finished threads, so the list does not grow with every file
    // opened.
    JoinFinishedWorkers();
    auto worker = std::make_shared<SwfWorker>();
    worker->thread = ThreadNames::StartNamedThread("vp-swf", RunWorker, worker, path, target, name);
    Workers().push_back(std::move(worker));
  } catch (const std::exception&) {
    // No thread: the path must not stay marked as rendering forever.
    std::lock_guard<std::mutex> lock(g_swf_pending_mut);
    g_swf_rendering.erase(path);
  }
}

std::vector<PendingSwfRender> TakeFinishedSwfRenders() {
  std::vector<PendingSwfRender> out;
  std::lock_guard<std::mutex> lock(g_swf_pending_mut);
  out.swap(g_swf_rendered_ready);
  return out;
}

int StopSwfRenders(int wait_ms) {
  {
    std::lock_guard<std::mutex> lock(g_swf_life_mut);
    g_swf_shut = true;
  }
  // Ending the exporter children lets the workers blocked on them return, which makes the wait
  // below short.
  StopSwfExporters();
  std::vector<std::shared_ptr<SwfWorker>> workers;
  {
    std::lock_guard<std::mutex> lock(g_swf_workers_mut);
    // Taken out under the lock but waited for without it, so RunningSwfRenders is not held up
    // meanwhile.
    workers.swap(Workers());
  }
  // One deadline for all workers: with 500 ms and three workers the wait is 500 ms in total, not
  // 1500.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  int left = 0;
  for (auto& w : workers) {
    while (!w->done.load() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (w->done.load()) {
      if (w->thread.joinable()) w->thread.join();
    } else {
      // Past the bound: it touches nothing shared any more, and the process
      // ends without waiting for it.
      ++left;
      if (w->thread.joinable()) w->thread.detach();
    }
  }
  return left;
}

int RunningSwfRenders() {
  std::lock_guard<std::mutex> lock(g_swf_workers_mut);
  int n = 0;
  for (const auto& w : Workers()) n += w->done.load() ? 0 : 1;
  return n;
}

namespace swfdetail {
void ResetSwfRendersForTests() {
  {
    std::lock_guard<std::mutex> lock(g_swf_life_mut);
    g_swf_shut = false;
  }
  ResetSwfExportersForTests();
}
}  // namespace swfdetail
