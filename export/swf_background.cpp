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
std::set<std::string> g_swf_rendering;
std::vector<PendingSwfRender> g_swf_rendered_ready;

namespace {

namespace fs = std::filesystem;

std::string FileNameOf(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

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

void ProgressLoop(std::string folder, std::shared_ptr<std::atomic<bool>> done, std::string name, SwfHeader header) {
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
  if (progress.joinable()) progress.join();
  if (ok) ShowMediaNotice(name + ": " + std::to_string(frames) + " Flash frames rendered");
  std::lock_guard<std::mutex> lock(g_swf_pending_mut);
  g_swf_rendering.erase(path);
  if (ok) g_swf_rendered_ready.push_back({path, target});
}

}  // namespace

std::string SwfProgressNotice(const std::string& file_name, int count, int total) {
  if (count <= 0) return std::string();
  std::string text = file_name + ": rendering Flash frames " + std::to_string(count);
  if (total > 0) text += " / " + std::to_string(total);
  return text + "...";
}

void StartSwfRenderAsync(const std::string& path, int target) {
  {
    std::lock_guard<std::mutex> lock(g_swf_pending_mut);
    if (!g_swf_rendering.insert(path).second) return;
  }
  const std::string name = FileNameOf(path);
  ShowMediaNotice(name + ": rendering Flash frames...");
  try {
    ThreadNames::StartNamedThread("vp-swf", RenderWorker, path, target, name).detach();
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
