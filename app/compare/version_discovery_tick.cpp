/*
 * Looks on disk for other versions of the current shot without blocking the caller, files them
 * into the version matrix, and builds the list behind the versions menu. DiscoverVersionsTick
 * turns a change of the current row into a pending plan, starts it as the scanner's job when there
 * is room, and passes the finished job to FileFinished. The menu reads the matrix first and falls
 * back to cached folder listings, which detached workers fill and the tick collects. Scans and
 * listings are held back by one shared count of running workers. InstallVersionDiscoveryWake lets
 * workers wake the loop, and StopVersionDiscovery ends that.
 */
#include "app/compare/version_discovery_tick.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <thread>

#include "app/core/log.h"
#include "app/core/text.h"
#include "app/core/thread_names.h"
#include "compare/versions/version_matrix_state.h"
#include "media/movie_thread_a.h"
#include "media/redraw.h"
#include "media/sequence_store.h"
#include "playlist/add_media.h"
#include "playlist/media_identity.h"
#include "playlist/playlist_manager.h"
#include <imgui.h>
#include "ui/shell/notifications.h"

VersionDiscovery::Scanner g_version_scanner;

namespace {

// The wake call and whether it may still be made, owned jointly by the UI
// and every worker, so a worker that outlives the loop never calls into it.
struct WakeGate {
  std::mutex mut;
  bool open = true;
  std::function<void()> wake;
};
// Made on first use and shared by pointer, so a detached worker's copy keeps the gate alive for as
// long as the worker needs it.
std::shared_ptr<WakeGate>& Gate() {
  static std::shared_ptr<WakeGate> g = std::make_shared<WakeGate>();
  return g;
}

std::function<void()> GatedWake() {
  std::shared_ptr<WakeGate> g = Gate();
  return [g] {
    // The lock is held through the call, so closing the gate waits for a wake already under way.
    std::lock_guard<std::mutex> lk(g->mut);
    if (g->open && g->wake) g->wake();
  };
}

// Folder listings for the "Versions" menu, filled only by workers.
struct FolderJob {
  VersionDiscovery::FolderListing listing;
  // Hands `listing` over: the worker sets it after its last write, and the listing must not be
  // read before it is seen true.
  std::atomic<bool> done{false};
};
struct FolderCache {
  std::map<std::string, VersionDiscovery::FolderListing> listings;
  std::map<std::string, std::shared_ptr<FolderJob>> in_flight;
  std::map<std::string, double> asked_at;
};
FolderCache g_folders;

struct TickState {
  // Differs from -1, the value for no current row, so the first tick sees a change in either case.
  int32_t row = -2;
  uint64_t rows = 0;
  uint64_t forgets = 0;
  std::string path;
  ShotSteps::CompiledRegex naming_re;
  uint64_t abandoned = 0;
  bool gate_full_said = false;
  uint64_t filed_total = 0;
  std::string last_line;
};
TickState g_tick;

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// "/shots/a.mov" gives "/shots", "/a.mov" gives "/", and a bare "a.mov" gives an empty string.
std::string FolderOfPath(const std::string& p) {
  const size_t sep = p.find_last_of("/\\");
  if (sep == std::string::npos) return std::string();
  return sep == 0 ? p.substr(0, 1) : p.substr(0, sep);
}

void TakeFolderListing(VersionDiscovery::FolderListing listing) {
  if (listing.folder.empty()) return;
  g_folders.listings[listing.folder] = std::move(listing);
}

// Room for a new worker exists while at most 2 are running, which caps them at three. A worker
// given up on still counts until it returns. StartFolderListing does not test this itself, so its
// caller must.
bool GateHasRoom() { return g_version_scanner.running->load() <= 2; }

void StartFolderListing(const std::string& folder) {
  auto job = std::make_shared<FolderJob>();
  // Entered before the thread starts, so a menu drawn in the meantime does not ask for the same
  // folder again.
  g_folders.in_flight[folder] = job;
  g_folders.asked_at[folder] = Now();
  auto running = g_version_scanner.running;
  running->fetch_add(1);
  try {
    std::thread t(
        [job, running, folder](decltype(g_version_scanner.list_folder) list, std::function<void()> wake,
                               double budget) {
          ThreadNames::SetCurrentThreadName("vp-version-scan");
          const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(budget);
          // An exception that left the thread function would end the program; a failed listing
          // becomes an empty one instead.
          try {
            job->listing = list(folder, [deadline] { return std::chrono::steady_clock::now() >= deadline; });
          } catch (...) {
            job->listing = VersionDiscovery::FolderListing();
          }
          // Set after success and failure alike, because TakeFolderListing drops a listing without
          // a folder name. An empty result is thus cached too, and the folder is not asked for
          // again at once.
          job->listing.folder = folder;
          job->done.store(true, std::memory_order_release);
          // The place is given back before the wake, so the tick that it brings about can already
          // use it.
          running->fetch_sub(1);
          if (wake) wake();
        },
        g_version_scanner.list_folder, GatedWake(), g_version_scanner.budget_seconds);
    t.detach();
  } catch (...) {
    // The thread never started, so nobody else would lower the count. Without this the place would
    // be lost for good, and the in-flight entry would stay until it timed out.
    running->fetch_sub(1);
    g_folders.in_flight.erase(folder);
  }
}

void CollectFolderListings(double now) {
  for (auto it = g_folders.in_flight.begin(); it != g_folders.in_flight.end();) {
    if (it->second->done.load(std::memory_order_acquire)) {
      TakeFolderListing(std::move(it->second->listing));
      it = g_folders.in_flight.erase(it);
    } else if (now - g_folders.asked_at[it->first] >= 3.0) {
      // A folder that does not answer keeps no place: the menu goes on
      // with what it has, and asks again later.
      it = g_folders.in_flight.erase(it);
    } else {
      ++it;
    }
  }
}

// Speaks once per waiting spell: the flag stays set while the gate is full and clears when there
// is room or nothing waits.
void SayWhenGateIsFull(bool waiting) {
  const bool full = waiting && !GateHasRoom();
  if (full && !g_tick.gate_full_said) {
    ShowMediaNotice("Version discovery is waiting: three folders have not answered yet; other shots are looked "
                    "for as soon as one of them answers");
    LogMsg("[Versions] version discovery is waiting for folders that do not answer");
  }
  g_tick.gate_full_said = full;
}

void FileFinished(const std::shared_ptr<VersionDiscovery::Scanner::Job>& job, double now) {
  VersionDiscovery::Scanner& sc = g_version_scanner;
  sc.done_keys.insert(job->plan.key);
  VersionDiscovery::Plan plan = std::move(job->plan);
  // `job` refers to the scanner's own pointer, so whatever is needed later must be moved out
  // before the reset below empties it.
  std::vector<VersionDiscovery::FoundVersion> found = std::move(job->found);
  TakeFolderListing(std::move(job->listing));
  const double listed_ms = (now - sc.started_at) * 1000.0;
  sc.job.reset();
  // The next scan starts before this one is filed, so its folder is being read while the matrix is
  // updated.
  if (sc.pending.ok && GateHasRoom()) sc.Start(now);
  const auto t0 = std::chrono::steady_clock::now();
  int count = 0;
  {
    std::lock_guard<std::mutex> lk(g_matrix_mut);
    const auto s = g_matrix.find(plan.name.sequence);
    if (s != g_matrix.end()) {
      const auto h = s->second.shots.find(plan.name.shot);
      if (h != s->second.shots.end()) {
        const auto d = h->second.departments.find(plan.name.department);
        if (d != h->second.departments.end()) {
          bool holds = false;
          // The matrix may have changed while the folder was read. The results are filed only if
          // the department still exists and still holds the file the plan was made for; find()
          // keeps a vanished shot from being created again.
          for (const auto& v : d->second.versions) holds = holds || v.item.path == plan.path;
          if (holds) {
            count = VersionDiscovery::FileIntoDepartment(d->second, found, [&](const VersionDiscovery::FoundVersion& f) {
              BoardVersionSpec spec;
              spec.version = f.version;
              spec.path = f.path;
              spec.available = true;
              spec.playlist = false;
              return BoardOnlyMedia(spec, plan.name.shot);
            });
            // The generation moves only when something was filed, so an empty result does not mark
            // the matrix as changed.
            if (count != 0) g_matrix_generation.fetch_add(1);
          }
        }
      }
    }
  }
  const long long us =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count();
  g_tick.filed_total += uint64_t(count);
  g_tick.last_line = "[Versions] " + plan.name.shot + " " + plan.name.department + ": " + std::to_string(count) +
                     " other version(s) filed from the disk; listed off this thread in " +
                     std::to_string((long long)listed_ms) + " ms, filed here in " + std::to_string(us) + " us";
  LogMsg(g_tick.last_line);
  if (count != 0) RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Other);
}

}  // namespace

void InstallVersionDiscoveryWake(std::function<void()> wake) {
  std::shared_ptr<WakeGate> g = Gate();
  {
    std::lock_guard<std::mutex> lk(g->mut);
    g->wake = std::move(wake);
    g->open = true;
  }
  g_version_scanner.on_done = GatedWake();
}

// Once this returns, no gated wake is running and none will start until a new one is installed. It
// must not be called from inside the wake itself, which already holds this non-recursive lock.
void StopVersionDiscovery() {
  std::shared_ptr<WakeGate> g = Gate();
  std::lock_guard<std::mutex> lk(g->mut);
  g->open = false;
  g->wake = nullptr;
}

// Workers still listing keep their own share of the job and finish normally, but with the
// in-flight entries gone their results are not collected.
void ForgetVersionDiscovery() {
  g_version_scanner.Forget();
  g_folders.listings.clear();
  g_folders.in_flight.clear();
}

void DiscoverVersionsTick(bool on) {
  if (!on) return;
  VersionDiscovery::Scanner& sc = g_version_scanner;
  const int32_t row = g_current_playlist_idx.load();
  const uint64_t rows = g_playlist.rows_revision.load();
  if (row != g_tick.row || rows != g_tick.rows || sc.forgets != g_tick.forgets) {
    // Never waits for the playlist: if the lock is taken, the remembered values stay as they were
    // and the next tick tries again.
    std::unique_lock<std::recursive_mutex> lk(g_playlist.lock, std::try_to_lock);
    if (lk.owns_lock()) {
      std::string path;
      if (row >= 0 && size_t(row) < g_playlist.size()) path = g_playlist[size_t(row)].path;
      lk.unlock();
      // Rows moved but the current file is the same, so the running job and the pending plan are
      // kept.
      if (path == g_tick.path && sc.forgets == g_tick.forgets) {
        g_tick.row = row;
        g_tick.rows = rows;
      } else {
        g_tick.row = row;
        g_tick.rows = rows;
        g_tick.forgets = sc.forgets;
        g_tick.path = path;
        VersionDiscovery::Plan plan;
        if (!path.empty())
          if (const std::regex* re = g_tick.naming_re.Get(g_naming_rules.regex))
            plan = VersionDiscovery::PlanFor(path, *re, VersionDiscovery::RuleOf(g_naming_rules));
        // The plan of the previous shot is dropped even when the new one yields none; only the
        // latest shot waits for a place.
        sc.pending = VersionDiscovery::Plan();
        if (plan.ok && !sc.done_keys.count(plan.key) && !(sc.job && sc.job->plan.key == plan.key))
          sc.pending = std::move(plan);
      }
    }
  }
  const double now = Now();
  CollectFolderListings(now);
  if (sc.job && sc.job->done.load(std::memory_order_acquire)) {
    FileFinished(sc.job, now);
  } else if (sc.job && now - sc.started_at >= 3.0) {
    // After 3 seconds the job is given up and its key marked done, or the same silent folder would
    // be planned again as soon as its shot came back.
    sc.done_keys.insert(sc.job->plan.key);
    sc.job.reset();
    ++sc.abandoned;
    if (sc.pending.ok && GateHasRoom()) sc.Start(now);
  } else if (!sc.job && sc.pending.ok && GateHasRoom()) {
    sc.Start(now);
  }
  if (sc.abandoned != g_tick.abandoned) {
    g_tick.abandoned = sc.abandoned;
    LogMsg("[Versions] a folder did not answer in time: its shot shows the versions it has");
  }
  SayWhenGateIsFull(sc.pending.ok && !sc.job);
  KeepVersionRequestsCurrent(now);
}

namespace version_menu_detail {

std::vector<VersionItem> FallbackVersions(const std::string& current_path, const std::vector<std::string>& names) {
  std::vector<VersionItem> out;
  // In "sh010_comp_v003.mov" this finds "_v003": the text before it is "sh010_comp" and the number
  // is 3. A "v" inside a word, as in "mov2", does not count.
  static const std::regex kVersion("(_v|\\bv)([0-9]+)", std::regex::icase);
  const size_t sep = current_path.find_last_of("/\\");
  const std::string file = sep == std::string::npos ? current_path : current_path.substr(sep + 1);
  const std::string folder = sep == std::string::npos ? std::string() : current_path.substr(0, sep + 1);
  std::smatch m;
  if (!ShotSteps::NameFitsRuleSearch(file) || !std::regex_search(file, m, kVersion)) return out;
  const std::string prefix = m.prefix().str();
  const std::string current = NormalizePath(current_path);
  std::map<long long, VersionItem> by_number;
  for (const std::string& name : names) {
    std::smatch e;
    if (!ShotSteps::NameFitsRuleSearch(name) || !std::regex_search(name, e, kVersion) || e.prefix().str() != prefix) continue;
    long long n = 0;
    try {
      // A number too long for long long throws, and that name is skipped.
      n = std::stoll(e.str(2));
    } catch (...) {
      continue;
    }
    std::string label = e.str(0);
    if (!label.empty() && label[0] == '_') label.erase(0, 1);
    VersionItem item;
    item.name = label;
    item.path = folder + name;
    item.current = NormalizePath(item.path) == current;
    item.available = true;
    // Keyed by number, so v9 comes before v10. Names that share a number, such as v3 and v003,
    // leave one entry, the last one listed.
    by_number[n] = item;
  }
  for (auto& [n, item] : by_number) out.push_back(std::move(item));
  return out;
}

}  // namespace version_menu_detail

std::vector<VersionItem> GetAvailableVersionsForCurrentMedia() {
  std::string path;
  {
    std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
    const int32_t row = g_current_playlist_idx.load();
    if (row >= 0 && size_t(row) < g_playlist.size()) path = g_playlist[size_t(row)].path;
  }
  if (path.empty() && g_is_video.load()) {
    std::lock_guard<std::mutex> lk(g_video_path_mut);
    path = g_video_path;
  }
  if (path.empty()) path = g_sequence_store_a.First();
  std::vector<VersionItem> out;
  if (path.empty()) return out;
  const std::string norm = NormalizePath(path);
  {
    std::lock_guard<std::mutex> lk(g_matrix_mut);
    for (const auto& [sk, seq] : g_matrix)
      for (const auto& [hk, shot] : seq.shots)
        for (const auto& [dk, dept] : shot.departments)
          for (const auto& v : dept.versions) {
            if (NormalizePath(v.item.path) != norm) continue;
            for (size_t i = 0; i < dept.versions.size(); ++i) {
              const MatrixVersion& w = dept.versions[i];
              VersionItem item;
              item.name = w.name.empty() ? "Version " + std::to_string(i + 1) : w.name;
              item.path = w.item.path;
              item.current = NormalizePath(w.item.path) == norm;
              item.available = w.available;
              item.id = w.id;
              out.push_back(std::move(item));
            }
            // The first department holding the file supplies the whole list, including versions
            // that are not available.
            return out;
          }
  }
  // The folder's listing as the scanner last read it; a folder not read
  // yet is asked for, and the menu shows the one version on screen meanwhile.
  const std::string folder = FolderOfPath(path);
  const auto it = g_folders.listings.find(folder);
  if (it != g_folders.listings.end()) out = version_menu_detail::FallbackVersions(path, it->second.names);
  const double now = Now();
  // A folder is asked for when it has no listing or was last asked for more than 10 seconds ago.
  // The old listing goes on serving the menu until the new one arrives.
  const bool stale = it == g_folders.listings.end() ||
                     (g_folders.asked_at.count(folder) && now - g_folders.asked_at[folder] > 10.0);
  if (!folder.empty() && stale && !g_folders.in_flight.count(folder) && GateHasRoom()) StartFolderListing(folder);
  if (out.empty()) out.push_back(VersionItem{"v01 (Current)", path, true, true, ""});
  return out;
}

void DrawVersionsMenuItems(const std::function<void(std::int32_t row)>& switch_row,
                           const std::function<bool(const char* label, bool ticked)>& item) {
  // The list is a copy, so an action that changes the playlist or matrix does not disturb the
  // loop.
  const std::vector<VersionItem> list = GetAvailableVersionsForCurrentMedia();
  if (list.empty()) {
    ImGui::MenuItem("No versions found", nullptr, false, false);
    return;
  }
  for (size_t i = 0; i < list.size(); ++i) {
    const VersionItem& v = list[i];
    const bool pending = !v.id.empty() && g_version_requests.pending.count(v.id) > 0;
    const std::string label = VersionMenuLabel(v.name, v.available, pending) + "##version" + std::to_string(i);
    if (!item(label.c_str(), v.current) || v.current) continue;
    const int32_t row = PlaylistRowOfPath(v.path);
    if (row >= 0) {
      if (switch_row) switch_row(row);
    } else if (v.available) {
      // The old size is the new row's index, used only if the playlist really grew.
      const size_t before = g_playlist.size();
      AddToPlaylist(v.path);
      if (g_playlist.size() > before && switch_row) switch_row(int32_t(before));
      GiveRowTheIdsOfBoardVersion(v.id);
    } else {
      RequestBoardVersion(v.id, 0);
    }
  }
}
