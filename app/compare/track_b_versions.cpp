/*
 * Finds where B's clip stands among its shot's versions, steps B to the next or previous one, and
 * times how long the new version takes to appear. CurrentTrackBVersions copies the department's
 * list under g_matrix_mut and TrackBNeighbours picks the two neighbours. StepTrackBVersion passes
 * the chosen path to the put_on_b hook, which must be installed first, and fills
 * g_b_version_switch; NoteTrackBFrameShown stops its clock and TrackBSwitchStatusJson reports it.
 * Choosing a folder by dialog is a separate way to a clip and leaves that record alone.
 */
#include "app/compare/track_b_versions.h"

#include <algorithm>
#include <filesystem>

#include "app/core/log.h"
#include "app/core/native_dialog.h"
#include "app/playback_globals.h"
#include "compare/versions/version_matrix_state.h"
#include "media/frame_data.h"
#include "media/media_kind.h"
#include "media/movie_thread_a.h"
#include "media/movie_thread_b.h"
#include "media/sequence_store.h"

// Holds the latest step only. The functions here take no lock for it, so they rely on being called
// from one thread.
BVersionSwitch g_b_version_switch;

namespace {

TrackBStepHooks& Hooks() {
  static TrackBStepHooks h;
  return h;
}

std::string Slashes(std::string s) {
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

}  // namespace

void InstallTrackBStepHooks(TrackBStepHooks hooks) { Hooks() = std::move(hooks); }

// A movie without a path yet falls through to the sequence's first file. The path is copied under
// its mutex.
std::string TrackBIdentityNow() {
  if (g_is_video_b.load()) {
    std::lock_guard<std::mutex> lk(g_video_path_mut);
    if (!g_video_path_b.empty()) return g_video_path_b;
  }
  return g_sequence_store_b.First();
}

// Chooses by version number, not list position. For names numbered 3, 1, 4, 6 and a current number
// of 3, previous is index 1 and next is index 2. Names without a number (-1) are skipped, and
// among equal numbers the first listed wins because the comparisons are strict.
void TrackBNeighbours(TrackBVersions& v) {
  v.previous = v.next = -1;
  if (v.current_number == -1 || v.names.empty()) return;
  int32_t below = -1, above = -1;
  for (size_t i = 0; i < v.names.size(); ++i) {
    const int32_t n = VersionNumberOf(v.names[i]);
    if (n == -1) continue;
    if (n < v.current_number && (v.previous < 0 || n > below)) {
      v.previous = int32_t(i);
      below = n;
    }
    if (n > v.current_number && (v.next < 0 || n < above)) {
      v.next = int32_t(i);
      above = n;
    }
  }
}

// Looks for B's clip on the board by path first. If no entry matches, it reads sequence, shot,
// department and version from the file name with the naming rule, so a clip absent from the board
// can still find its siblings.
TrackBVersions CurrentTrackBVersions() {
  TrackBVersions out;
  out.identity = TrackBIdentityNow();
  if (out.identity.empty()) return out;
  const std::string key = FrameID(out.identity, 0).path;
  const size_t sep = out.identity.find_last_of("/\\");
  const std::string file = sep == std::string::npos ? out.identity : out.identity.substr(sep + 1);
  static ShotSteps::CompiledRegex re;
  {
    // Held until the names, paths, flags and ids are copied, because `dept` points into g_matrix.
    // The static regex holder is also used only under this lock.
    std::lock_guard<std::mutex> lk(g_matrix_mut);
    const MatrixDepartment* dept = nullptr;
    for (const auto& [sk, seq] : g_matrix)
      for (const auto& [hk, shot] : seq.shots)
        for (const auto& [dk, d] : shot.departments)
          for (size_t i = 0; i < d.versions.size() && !dept; ++i)
            if (Slashes(d.versions[i].item.path) == key) {
              dept = &d;
              out.current = int32_t(i);
            }
    if (!dept) {
      const NamingRules& r = g_naming_rules;
      // The highest capture group the rule refers to. m.size() also counts the whole match, so a
      // top of 4 needs a size of at least 5; a negative index yields an empty string.
      const int top = std::max({r.sequence, r.shot, r.department, r.version});
      std::smatch m;
      const std::regex* rx = re.Get(r.regex);
      if (rx && top > 0 && ShotSteps::NameFitsRuleSearch(file) && std::regex_search(file, m, *rx) && int(m.size()) > top) {
        const auto g = [&](int i) { return i < 0 ? std::string() : m.str(size_t(i)); };
        const auto s = g_matrix.find(g(r.sequence));
        if (s != g_matrix.end()) {
          const auto h = s->second.shots.find(g(r.shot));
          if (h != s->second.shots.end()) {
            const auto d = h->second.departments.find(g(r.department));
            if (d != h->second.departments.end()) dept = &d->second;
          }
        }
        // Lets an unlisted clip be placed between listed versions: numbered 4 on a board holding 3
        // and 5, it gets 3 as previous and 5 as next. With no department found the names stay
        // empty and there are no neighbours.
        out.current_number = VersionNumberOf("v" + g(r.version));
      }
    }
    if (dept)
      for (const auto& v : dept->versions) {
        out.names.push_back(v.name);
        out.paths.push_back(v.item.path);
        out.available.push_back(v.available);
        out.ids.push_back(v.id);
      }
  }
  if (out.current >= 0) {
    out.current_name = out.names[size_t(out.current)];
    out.current_number = VersionNumberOf(out.current_name);
  } else {
    out.current_name = ExtractVersion(file);
  }
  TrackBNeighbours(out);
  return out;
}

// True means the switch was made or the missing version was requested; `why` is set only when the
// result is false. Any step other than 1 goes backwards.
bool StepTrackBVersion(int step, std::string& why) {
  if (!g_ab_mode_on.load()) {
    why = "A/B mode is off";
    return false;
  }
  // Stepping through a Compare Selection belongs to the selection's own
  // stepper; this build steps the shot's versions.
  const TrackBVersions v = CurrentTrackBVersions();
  if (v.identity.empty()) {
    why = "track B is empty";
    return false;
  }
  if (v.names.empty()) {
    why = "track B's clip is not on the Version Board";
    return false;
  }
  const int32_t pos = step == 1 ? v.next : v.previous;
  if (pos < 0) {
    why = std::string(step == 1 ? "no version after " : "no version before ") +
          (v.current_name.empty() ? std::string("B's clip") : v.current_name);
    return false;
  }
  const std::string& name = v.names[size_t(pos)];
  const std::string& path = v.paths[size_t(pos)];
  BVersionSwitch& sw = g_b_version_switch;
  // An entry without an availability flag is taken as present.
  const bool here = size_t(pos) >= v.available.size() || v.available[size_t(pos)];
  if (here && !path.empty()) {
    sw.requested.clear();
    // Asked before put_on_b, since putting the clip on B can itself change what is cached.
    sw.preloaded = Hooks().preloaded ? Hooks().preloaded(path) : false;
    // The clock starts before put_on_b, so the reported time includes opening the clip as well as
    // decoding its first shown frame.
    sw.start = std::chrono::steady_clock::now();
    if (!Hooks().put_on_b) {
      why = "track B cannot be changed in this run";
      return false;
    }
    Hooks().put_on_b(path);
    sw.waiting = true;
    sw.media_key = FrameID(path, 0).path;
    sw.from = v.current_name;
    sw.to = name;
    sw.direction = step == 1 ? "next" : "prev";
    // Stays at -1 until a frame of the new clip is shown.
    sw.milliseconds = -1.0;
    LogMsg("[A/B] track B: " + sw.from + " -> " + sw.to + (sw.preloaded ? " (pre-loaded)" : "") + ": " + path);
    return true;
  }
  const std::string id = size_t(pos) < v.ids.size() ? v.ids[size_t(pos)] : std::string();
  // The version is not on this computer, so the board is asked for it by id. B keeps its present
  // clip and no timing starts; "requested" carries the name for the status.
  if (RequestBoardVersion(id, 1)) {
    sw.from = v.current_name;
    sw.to = name;
    sw.direction = step == 1 ? "next" : "prev";
    sw.requested = name;
    return true;
  }
  why = name + " is not on this computer";
  return false;
}

void NoteTrackBFrameShown(const std::string& key) {
  BVersionSwitch& sw = g_b_version_switch;
  // Frames of the old clip may still be shown after the switch, so only the new clip's key stops
  // the clock, and only the first time.
  if (!sw.waiting || key != sw.media_key) return;
  sw.waiting = false;
  sw.milliseconds =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sw.start).count();
}

nlohmann::json TrackBSwitchStatusJson() {
  const BVersionSwitch& sw = g_b_version_switch;
  // The direction is empty until a first step succeeds, so the status is null before that.
  if (sw.direction.empty()) return nullptr;
  return nlohmann::json{{"from", sw.from},         {"to", sw.to},
                        {"direction", sw.direction}, {"preloaded", sw.preloaded},
                        {"ms", sw.milliseconds},     {"requested", sw.requested}};
}

namespace VersionBChooser {

// Line ends go first, since they would hide a trailing slash: "/shots/v2/" plus a newline becomes
// "/shots/v2". A lone "/" is kept so the root stays a valid folder.
std::string TrimChosenFolder(std::string folder) {
  while (!folder.empty() && (folder.back() == '\n' || folder.back() == '\r')) folder.pop_back();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

// Returns the first match in directory order, which the standard leaves unspecified, so it need
// not be the first by name. Subfolders are not entered, and an unreadable folder gives an empty
// string.
std::string FirstMediaFileInFolder(const std::string& folder, const std::function<bool(const std::string&)>& is_movie,
                                   bool allow_kevo) {
  namespace fs = std::filesystem;
  if (folder.empty()) return std::string();
  try {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code st;
      if (!it->is_regular_file(st) || st) continue;
      std::string ext = it->path().extension().string();
      // The dot is removed and the letters lowered, so ".EXR" is compared, and passed to is_movie,
      // as "exr".
      if (!ext.empty()) ext.erase(0, 1);
      for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
      const bool image = ext == "png" || ext == "jpg" || ext == "jpeg" || ext == "exr" || ext == "dpx" ||
                         ext == "tiff" || ext == "tif" || (allow_kevo && ext == "kvfx");
      if (image || (is_movie && is_movie(ext))) return it->path().string();
    }
  } catch (...) {
  }
  return std::string();
}

}  // namespace VersionBChooser

void ChooseVersionBFolder(std::function<void(const std::string& path)> put_on_b, std::function<void()> no_media) {
  NativeDialogRequest request;
  request.name = "Select Version B Folder";
  request.kind = NativeDialogKind::Folder;
  // The callbacks are captured by value so they stay valid after this function returns. A
  // cancelled dialog does nothing, whereas a folder without media calls no_media.
  const bool started = StartNativeDialog(request, [put_on_b, no_media](std::vector<std::string> paths) {
    if (paths.empty() || paths.front().empty()) return;
    const std::string folder = VersionBChooser::TrimChosenFolder(paths.front());
    const std::string file = VersionBChooser::FirstMediaFileInFolder(
        folder, [](const std::string& ext) { return IsVideoExtension(ext); }, true);
    if (file.empty()) {
      if (no_media) no_media();
      return;
    }
    if (put_on_b) put_on_b(file);
  });
  if (!started) LogMsg("[VersionB] Load Version B Folder: a chooser is already open");
}
