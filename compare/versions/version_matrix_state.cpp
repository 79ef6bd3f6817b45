/*
 * Keeps the shared version matrix and the pending version requests, and moves media between them,
 * the playlist and the two tracks. Playlist rows and board JSON are filed under g_matrix_mut.
 * Playing a version copies its path out under that lock, releases it, and then either loads the
 * media or records a request and sends an event. Rows added while a board is being built are
 * queued per thread and filed after the lock is free. Matrix changes and request changes have
 * separate generation counters.
 */
#include "compare/versions/version_matrix_state.h"

#include <algorithm>
#include <chrono>

#include "app/core/log.h"
#include "compare/versions/essential_facts.h"
#include "app/core/profile.h"
#include "app/core/text.h"
#include "media/media_kind.h"
#include "media/movie_thread_a.h"
#include "media/movie_thread_b.h"
#include "media/sequence_store.h"
#include "playlist/add_media.h"
#include "playlist/media_identity.h"
#include "playlist/playlist_manager.h"
#include "ui/shell/notifications.h"

using nlohmann::json;

std::mutex g_matrix_mut;
VersionMatrix g_matrix;
std::atomic<uint64_t> g_matrix_generation{0};
VersionRequests g_version_requests;

namespace {

// Built on first use, so installing and reading work in either order. Until something is installed
// the functions in it are empty, which is why callers test a hook before calling it.
VersionPlayHooks& Hooks() {
  static VersionPlayHooks h;
  return h;
}

std::string Slashes(std::string s) {
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

void Log(const std::string& line) { LogMsg(line); }

// Rows added while this thread holds the matrix lock (board data adding its
// media to the playlist) are filed once the lock is released.
thread_local bool t_holding_matrix = false;
thread_local std::vector<std::string> t_deferred_ingests;

// Compares the strings exactly, without normalising slashes or case, and returns the first of
// several rows with the same path.
int FindRowOfPath(const std::string& path) {
  std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
  for (size_t i = 0; i < g_playlist.size(); ++i)
    if (g_playlist[i].path == path) return int(i);
  return -1;
}

}  // namespace

// A steady clock, so a change of the system time neither expires requests early nor keeps them
// longer. The value is only good for differences within this run.
double VersionsNowSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void LoadNamingRules() {
  std::string dir;
  try {
    dir = GetUserDataDir();
  } catch (const std::exception&) {
    return;  // no profile folder: the built-in rule stays
  }
  LoadNamingRulesFrom(dir, g_naming_rules, g_shot_steps_params, g_shot_steps_params_generation, &Log);
}

void InstallVersionPlayHooks(VersionPlayHooks hooks) { Hooks() = std::move(hooks); }
const VersionPlayHooks& CurrentVersionPlayHooks() { return Hooks(); }

bool IngestMediaToMatrix(const PlaylistItem& row) {
  // Lives across calls, one per thread, so a compiled pattern can outlast a single row without
  // being shared between threads.
  thread_local ShotSteps::CompiledRegex t_naming_re;
  std::lock_guard<std::mutex> lk(g_matrix_mut);
  return IngestRowIntoMatrix(g_matrix, row, g_naming_rules, t_naming_re, g_matrix_generation, &Log);
}

void IngestPlaylistPathToMatrix(const std::string& path) {
  // g_matrix_mut is not recursive, so filing here would lock it a second time on the same thread.
  // The path waits until BuildMatrixFromRequest has released the lock.
  if (t_holding_matrix) {
    t_deferred_ingests.push_back(path);
    return;
  }
  PlaylistItem row;
  bool found = false;
  {
    // The row is copied and this lock dropped before IngestMediaToMatrix takes g_matrix_mut;
    // calling it from inside this block would reverse the lock order.
    std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
    for (size_t i = 0; i < g_playlist.size() && !found; ++i)
      if (g_playlist[i].path == path) {
        row = g_playlist[i];
        found = true;
      }
  }
  // A path without a row is still filed, with a name made from the file name less its last
  // extension: "shots/a.b.mov" becomes "a.b".
  if (!found) {
    row.path = path;
    const size_t slash = path.find_last_of("/\\");
    row.display_name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = row.display_name.rfind('.');
    if (dot != std::string::npos) row.display_name.resize(dot);
  }
  IngestMediaToMatrix(row);
}

bool MatrixContainsPath(const std::string& path) { return MatrixContainsPathIn(g_matrix, path); }

// The result points into g_matrix, so callers copy what they need before they release the lock.
MatrixVersion* MatrixLocateVersion(const std::string& id, std::string* seq, std::string* shot, std::string* dept) {
  return MatrixLocateVersionIn(g_matrix, id, seq, shot, dept);
}

int MatrixForgetPathElsewhere(const std::string& path, const std::string& seq, const std::string& shot,
                              const std::string& dept) {
  return MatrixForgetPathElsewhereIn(g_matrix, path, seq, shot, dept);
}

// Makes an item for a board version from its path and ids alone. "X:\s\sh01_v3.MOV" gives the path
// "X:/s/sh01_v3.MOV", the name "sh01_v3" and the extension "mov" for the video test. The folder is
// cut off before the dot is searched, so a dot in a folder name is not taken for an extension.
PlaylistItem BoardOnlyMedia(const BoardVersionSpec& spec, const std::string& fallback_name) {
  PlaylistItem row;
  row.path = Slashes(spec.path);
  const size_t slash = row.path.find_last_of('/');
  std::string file = slash == std::string::npos ? row.path : row.path.substr(slash + 1);
  const size_t dot = file.rfind('.');
  std::string ext = dot == std::string::npos ? std::string() : file.substr(dot + 1);
  // std::tolower is undefined for negative values, which a plain char above 127 can be.
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (dot != std::string::npos) file.resize(dot);
  row.display_name = row.path.empty() ? fallback_name : file;
  row.version_tag = spec.version;
  row.is_video = !ext.empty() && IsVideoExtension(ext);
  row.x_tracking = spec.x_tracking;
  return row;
}

// Lets TakeDepartmentVersions reach the playlist through callbacks while the caller holds
// g_matrix_mut. The callbacks that lock the playlist do so only for one short access, which keeps
// the order matrix first, playlist second.
void MatrixTakeDepartmentVersions(const std::string& seq, const std::string& shot, const std::string& dept,
                                  const json& value) {
  BoardRowsHooks<PlaylistItem> h;
  h.normalize_path = [](const std::string& p) { return Slashes(p); };
  h.row_count = [] { return int(g_playlist.size()); };
  h.row_path = [](int i) {
    std::string p;
    g_playlist.GetItemPath(size_t(i), p);
    return p;
  };
  // Adding a row can lead back into IngestPlaylistPathToMatrix on this thread; t_holding_matrix
  // makes that call queue the path instead of locking again.
  h.add_row = [](const std::string& p) { AddToPlaylist(p); };
  h.row_has_tracking = [](int i) {
    std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
    // The index is checked again under the lock, because the row count was read in an earlier,
    // separate call. A negative index becomes a huge size_t and fails the same test.
    return size_t(i) < g_playlist.size() && g_playlist[size_t(i)].x_tracking.IsSet();
  };
  h.set_row_tracking = [](int i, const TrackingMetadata& t) {
    std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
    if (size_t(i) < g_playlist.size()) g_playlist[size_t(i)].x_tracking = t;
  };
  h.row_copy = [](int i) {
    PlaylistItem row;
    g_playlist.GetItemCopy(size_t(i), row);
    return row;
  };
  h.board_only_row = &BoardOnlyMedia;
  h.forget_path_elsewhere = [](const std::string& p, const std::string& s, const std::string& sh,
                               const std::string& d) { MatrixForgetPathElsewhere(p, s, sh, d); };
  TakeDepartmentVersions(g_matrix, seq, shot, dept, value, h, g_matrix_generation);
}

std::map<std::string, std::vector<std::string>> MatrixPathsByDepartment() {
  std::map<std::string, std::vector<std::string>> out;
  for (const auto& [sk, seq] : g_matrix)
    for (const auto& [hk, shot] : seq.shots)
      for (const auto& [dk, dept] : shot.departments) {
        // The entry is made before the versions are walked, so a department without versions
        // appears with an empty list.
        auto& paths = out[sk + "/" + hk + "/" + dk];
        for (const auto& v : dept.versions) paths.push_back(v.item.path);
      }
  return out;
}

void RelinkMediaInMatrix(const std::string& old_path, const PlaylistItem& row) {
  bool found;
  {
    // The lock ends with this block because IngestMediaToMatrix below takes the same mutex. It is
    // called when no version was relinked, so the row is filed either way.
    std::lock_guard<std::mutex> lk(g_matrix_mut);
    found = RelinkVersionTable(g_matrix, old_path, row);
  }
  if (!found) IngestMediaToMatrix(row);
  g_matrix_generation.fetch_add(1);
}

// Copies the version's item first and takes the playlist lock afterwards, so the two locks are not
// held together. Unknown ids, items without tracking and items without a path change nothing.
void GiveRowTheIdsOfBoardVersion(const std::string& version_id) {
  PlaylistItem item;
  {
    std::lock_guard<std::mutex> lk(g_matrix_mut);
    const MatrixVersion* v = MatrixLocateVersion(version_id);
    if (!v) return;
    item = v->item;
  }
  if (!item.x_tracking.IsSet() || item.path.empty()) return;
  std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
  for (size_t i = 0; i < g_playlist.size(); ++i)
    if (g_playlist[i].path == item.path) {
      // Ids the row already has win over the board's. The search ends at the first row with this
      // path even when nothing was written.
      if (!g_playlist[i].x_tracking.IsSet()) g_playlist[i].x_tracking = item.x_tracking;
      return;
    }
}

// Track 1 answers with B's video path or the first file of its sequence; any other track answers
// with the current playlist row, or an empty string when no row is current.
std::string VersionRequestView(int track) {
  if (track == 1) {
    if (g_is_video_b.load()) {
      std::lock_guard<std::mutex> lk(g_video_path_mut);
      return g_video_path_b;
    }
    return g_sequence_store_b.First();
  }
  std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
  const int32_t row = g_current_playlist_idx.load();
  // The current index is tested under the same lock as the access, since rows may have been
  // removed after it was set.
  if (row < 0 || size_t(row) >= g_playlist.size()) return std::string();
  return g_playlist[size_t(row)].path;
}

bool RequestBoardVersion(const std::string& version_id, int track) {
  // Read before g_matrix_mut is taken, because VersionRequestView takes other locks of its own.
  const std::string view = VersionRequestView(track);
  std::string seq, shot, dept, label, event;
  bool fresh = false;
  {
    std::lock_guard<std::mutex> lk(g_matrix_mut);
    const MatrixVersion* v = MatrixLocateVersion(version_id, &seq, &shot, &dept);
    if (!v) return false;
    label = shot + " " + v->name;
    // Must be looked up before the assignment below, which creates the entry. Asking again for a
    // pending version updates its track, time and view but sends no second event: asked for A at
    // 100 s and for B at 200 s, it stays one request, now for B, and expires after 3800 s instead
    // of 3700 s.
    fresh = g_version_requests.pending.find(version_id) == g_version_requests.pending.end();
    g_version_requests.pending[version_id] = {track == 1 ? 1 : 0, VersionsNowSeconds(), view};
    if (fresh) {
      ++g_version_requests.generation;
      // The text is built while the lock keeps `v` valid and is sent after the release. The
      // replace handler swaps invalid UTF-8 for a substitute character, where the default would
      // throw.
      event = MediaRequestEvent(seq, shot, dept, v->name, v->id, track, v->item.x_tracking)
                  .dump(-1, ' ', false, json::error_handler_t::replace);
    }
  }
  if (fresh) {
    if (Hooks().send_event) Hooks().send_event(event);
    LogMsg("[Versions] " + label + " asked of the pipeline, for track " + (track == 1 ? "B" : "A"));
  }
  ShowMediaNotice("Downloading " + label + "...");
  return true;
}

// Ends in one of three ways: the media is shown (true, `requested` false), the pipeline is asked
// (true, `requested` true), or nothing is done (false, with the reason in `why` if it was passed).
// The version's path and state are copied out first, so no hook runs with g_matrix_mut held.
bool PlayBoardVersion(const std::string& version_id, int track, bool& requested, std::string* why) {
  requested = false;
  std::string path;
  bool available = false;
  {
    std::lock_guard<std::mutex> lk(g_matrix_mut);
    const MatrixVersion* v = MatrixLocateVersion(version_id);
    if (!v) {
      if (why) *why = "no version " + version_id + " on the Version Board, or its format is not in this build";
      return false;
    }
    path = v->item.path;
    available = v->available;
  }
  if (available && !path.empty()) {
    // Track B is given the path directly and needs no playlist row, so the row search and
    // may_switch_rows apply to track A alone.
    if (track == 1) {
      if (!Hooks().put_on_b) {
        if (why) *why = "track B cannot be changed in this run";
        return false;
      }
      Hooks().put_on_b(path);
      return true;
    }
    std::string refusal;
    // Asked before any row is added, so a refusal leaves the playlist as it was. Without this
    // hook, switching is allowed.
    if (Hooks().may_switch_rows && !Hooks().may_switch_rows(refusal)) {
      if (why) *why = refusal;
      return false;
    }
    // The facts know the row of a version; a board filed in this very frame
    // is not in them yet.
    int row = EssentialRowOfVersionPath(path);
    if (row < 0) row = FindRowOfPath(path);
    if (row < 0) {
      // Success is judged by growth: with 5 rows before and 6 after, the new row is taken to be
      // index 5. An unchanged count means nothing was added.
      const size_t before = g_playlist.size();
      AddToPlaylist(path);
      if (g_playlist.size() <= before) {
        if (why) *why = "no version " + version_id + " on the Version Board, or its format is not in this build";
        return false;
      }
      row = int(before);
      if (Hooks().load_row) Hooks().load_row(row);
      // The row was made from a bare path, so the board's ids are filled in afterwards, by path
      // and only where the row has none.
      GiveRowTheIdsOfBoardVersion(version_id);
      return true;
    }
    if (Hooks().load_row) Hooks().load_row(row);
    return true;
  }
  // Media that is not available can be requested even where may_switch_rows would refuse, as the
  // row on screen does not change here.
  requested = RequestBoardVersion(version_id, track);
  if (!requested && why) *why = "no version " + version_id + " on the Version Board, or its format is not in this build";
  return requested;
}

void BuildMatrixLocked(const json& req);

// Builds the reply in two passes: the tree under g_matrix_mut, then the statuses under the
// playlist lock. The locks are taken one after the other, and the final merge touches only local
// data.
json MatrixReplyJson() {
  json seqs = json::object();
  std::map<std::string, int32_t> statuses;
  {
    std::lock_guard<std::mutex> lk(g_matrix_mut);
    for (const auto& [sk, seq] : g_matrix) {
      json shots = json::object();
      for (const auto& [hk, shot] : seq.shots) {
        json depts = json::object();
        for (const auto& [dk, dept] : shot.departments) {
          json versions = json::array();
          for (const auto& v : dept.versions)
            versions.push_back(json{{"name", v.name},
                                    {"id", v.id},
                                    {"path", v.item.path},
                                    {"status", v.item.status},
                                    {"available", v.available},
                                    {"requested", !v.id.empty() && g_version_requests.pending.count(v.id) > 0}});
          depts[dk] = json{{"id", dept.id}, {"active_version", dept.active}, {"versions", versions}};
        }
        shots[hk] = json{{"id", shot.id}, {"departments", depts}};
      }
      seqs[sk] = json{{"id", seq.id}, {"shots", shots}};
    }
  }
  // A row's review status is the playlist's, which the matrix copy may lag.
  {
    std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
    // When several rows share a path, the last one's status is kept.
    for (size_t i = 0; i < g_playlist.size(); ++i) statuses[g_playlist[i].path] = g_playlist[i].status;
  }
  for (auto& [sk, seq] : seqs.items())
    for (auto& [hk, shot] : seq["shots"].items())
      for (auto& [dk, dept] : shot["departments"].items())
        for (auto& v : dept["versions"]) {
          // Versions whose path is not in the playlist, board-only ones among them, keep the
          // status from the matrix.
          const auto it = statuses.find(v["path"].get<std::string>());
          if (it != statuses.end()) v["status"] = it->second;
        }
  return json{{"status", "ok"}, {"cmd", "get-matrix"}, {"naming_regex", g_naming_rules.regex}, {"sequences", seqs}};
}

void BuildMatrixFromRequest(const json& req) {
  {
    std::lock_guard<std::mutex> lk(g_matrix_mut);
    // Declared after the lock and so destroyed before it: the flag is cleared while the mutex is
    // still held, also when building throws. A flag left set would make later calls on this thread
    // queue their paths instead of filing them.
    struct Holding {
      Holding() { t_holding_matrix = true; }
      ~Holding() { t_holding_matrix = false; }
    } holding;
    BuildMatrixLocked(req);
  }
  std::vector<std::string> later;
  // The swap empties the queue before it is worked through. By now the flag is off and the mutex
  // free, so each path is filed directly.
  later.swap(t_deferred_ingests);
  for (const std::string& p : later) IngestPlaylistPathToMatrix(p);
}

// Runs with g_matrix_mut held and t_holding_matrix set. It merges into what is there: an id the
// request leaves out keeps its old value, and shots it does not name stay.
void BuildMatrixLocked(const json& req) {
  const std::string seq = VersionRequestDetail::Text(req, "sequence", "");
  // The lookup creates the sequence, so a request without shots still leaves an empty one.
  MatrixSequence& s = g_matrix[seq];
  if (const auto it = req.find("id"); it != req.end() && it->is_string()) s.id = it->get<std::string>();
  if (const auto shots = req.find("shots"); shots != req.end() && shots->is_array()) {
    for (const json& e : *shots) {
      // Entries without a usable name share this one shot. An entry that is not an object creates
      // it too, but adds nothing to it.
      std::string name = "UnknownShot";
      if (e.is_object())
        if (const auto n = e.find("name"); n != e.end() && n->is_string()) name = n->get<std::string>();
      MatrixShot& sh = g_matrix[seq].shots[name];
      if (!e.is_object()) continue;
      if (const auto id = e.find("id"); id != e.end() && id->is_string()) sh.id = id->get<std::string>();
      const auto depts = e.find("departments");
      if (depts == e.end()) continue;
      if (depts->is_object()) {
        for (const auto& [dk, dv] : depts->items()) MatrixTakeDepartmentVersions(seq, name, dk, dv);
      } else if (depts->is_array()) {
        // A list has no department names, so the position serves as the key: the first is "0", the
        // second "1".
        for (size_t i = 0; i < depts->size(); ++i)
          MatrixTakeDepartmentVersions(seq, name, std::to_string(i), (*depts)[i]);
      }
    }
  }
  g_matrix_generation.fetch_add(1);
  bool dropped = false;
  // Versions may have gone in the rebuild, so requests whose id can no longer be found are
  // dropped. erase returns the next entry, which is why the iterator advances only in the other
  // branch.
  for (auto it = g_version_requests.pending.begin(); it != g_version_requests.pending.end();) {
    if (!MatrixLocateVersion(it->first)) {
      it = g_version_requests.pending.erase(it);
      dropped = true;
    } else {
      ++it;
    }
  }
  if (dropped) ++g_version_requests.generation;
}

// `now` must come from VersionsNowSeconds, the clock behind asked_at. A request exactly 3600 s old
// stays; one sweep raises the counter once, however many it drops.
void KeepVersionRequestsCurrent(double now) {
  bool dropped = false;
  for (auto it = g_version_requests.pending.begin(); it != g_version_requests.pending.end();) {
    if (now - it->second.asked_at > 3600.0) {
      it = g_version_requests.pending.erase(it);
      dropped = true;
    } else {
      ++it;
    }
  }
  if (dropped) ++g_version_requests.generation;
}

void ForgetVersionMatrix() {
  {
    std::lock_guard<std::mutex> lk(g_matrix_mut);
    g_matrix.clear();
  }
  g_matrix_generation.fetch_add(1);
  if (!g_version_requests.pending.empty()) {
    g_version_requests.pending.clear();
    ++g_version_requests.generation;
  }
}

namespace {

// `norm_path` must already be normalised; only the stored paths are converted here.
bool ShotShows(const MatrixShot& shot, const std::string& norm_path) {
  for (const auto& [key, dept] : shot.departments)
    for (const MatrixVersion& v : dept.versions)
      if (NormalizePath(v.item.path) == norm_path) return true;
  return false;
}

// An `active` of -1 or past the end means the department has no active version and is skipped.
// `except` must be normalised, and an empty one excludes nothing. The paths go out as stored, not
// normalised.
void AppendActiveVersions(const MatrixShot& shot, const std::string& except, std::vector<std::string>& out) {
  for (const auto& [key, dept] : shot.departments) {
    if (dept.active < 0 || dept.active >= static_cast<int32_t>(dept.versions.size())) continue;
    const std::string& path = dept.versions[static_cast<size_t>(dept.active)].item.path;
    if (except.empty() || NormalizePath(path) != except) out.push_back(path);
  }
}

}  // namespace

// Finds the first sequence that holds `shown` and lists its media in order of use: other
// departments of the shot, the shot before, the shot after. If the rows show sh020 then sh010, and
// sh005 has no row, the order is sh020, sh010, sh005; for sh010 the neighbours are therefore sh020
// and sh005, not those next to it by name.
std::vector<std::string> MatrixNeighbourPathsIn(const VersionMatrix& matrix, const std::string& shown,
                                                const std::vector<std::string>& row_paths) {
  std::vector<std::string> out;
  const std::string target = NormalizePath(shown);
  if (target.empty()) return out;
  std::vector<std::string> rows;
  rows.reserve(row_paths.size());
  for (const std::string& p : row_paths) rows.push_back(NormalizePath(p));
  for (const auto& [seq_name, seq] : matrix) {
    // The sequence's shots in the order the playlist shows them, then the rest by name.
    std::vector<const MatrixShot*> order;
    for (const std::string& row : rows) {
      if (row.empty()) continue;
      for (const auto& [shot_name, shot] : seq.shots) {
        if (!ShotShows(shot, row)) continue;
        // Several rows may belong to one shot; it keeps the place of its first row.
        if (std::find(order.begin(), order.end(), &shot) == order.end()) order.push_back(&shot);
        break;
      }
    }
    for (const auto& [shot_name, shot] : seq.shots)
      if (std::find(order.begin(), order.end(), &shot) == order.end()) order.push_back(&shot);
    // order.size() stands for "not found" and also ends the search loop at the first match.
    size_t at = order.size();
    for (size_t i = 0; i < order.size() && at == order.size(); ++i)
      if (ShotShows(*order[i], target)) at = i;
    if (at == order.size()) continue;
    AppendActiveVersions(*order[at], target, out);
    if (at > 0) AppendActiveVersions(*order[at - 1], std::string(), out);
    if (at + 1 < order.size()) AppendActiveVersions(*order[at + 1], std::string(), out);
    return out;
  }
  return out;
}

std::vector<std::string> MatrixNeighbourPaths(const std::string& shown) {
  // Held through the whole search, which keeps pointers to shots inside g_matrix. The playlist
  // lock nests inside it, in the agreed order, just long enough to copy the paths.
  std::lock_guard<std::mutex> lk(g_matrix_mut);
  if (g_matrix.empty()) return {};
  std::vector<std::string> rows;
  {
    std::lock_guard<std::recursive_mutex> pl(g_playlist.lock);
    for (const PlaylistItem& it : g_playlist.rows_unlocked()) rows.push_back(it.path);
  }
  return MatrixNeighbourPathsIn(g_matrix, shown, rows);
}
