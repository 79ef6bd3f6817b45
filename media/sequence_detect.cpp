/*
 * Finds the numbered sequence around a picture by listing its folder, grouping the numbered names
 * and keeping the group that holds the picture. Cheap evidence comes first: paths known to be
 * movies, single frames or unnumbered return before the listing, and picture headers are read just
 * when the names alone do not settle the matter. The remaining functions compare given frame lists
 * with that result, or maintain the single-frame set and the auto-detect setting that steer it.
 * Shared state sits behind mutexes or atomics, except the next-add choice, which is per thread.
 */
#include "media/sequence_detect.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <string_view>

#include "media/frame_numbers.h"
#include "media/picture_header.h"
#include "media/sequence_group.h"

namespace {

std::string Normalized(std::string_view path) {
  std::string out(path);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

std::string LowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Lower-case extension after the last "."; empty when the dot starts the base name.
std::string ExtensionOfPath(std::string_view path) {
  size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return {};
  // A dot inside a folder name is no extension: "/shots.v2/plate" gives an empty result, as does
  // "/shots/.exr".
  size_t sep = path.find_last_of("/\\");
  if (sep != std::string_view::npos && (dot < sep || dot == sep + 1)) return {};
  if (sep == std::string_view::npos && dot == 0) return {};
  return LowerAscii(path.substr(dot + 1));
}

bool IsMovieExtension(std::string_view ext) {
  static constexpr std::array<std::string_view, 17> kMovies = {
      "mp4", "mov", "avi", "mkv", "webm", "mpg", "mpeg", "wmv", "flv",
      "ts",  "m4v", "mxf", "vob", "3gp", "ogv", "r3d", "braw"};
  if (!ext.empty() && ext.front() == '.') ext.remove_prefix(1);
  for (std::string_view m : kMovies)
    if (m == ext) return true;
  return ext == "ari" || ext == "swf";
}

bool PathExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// This mutex and the hooks below are allocated once and never freed, so threads still running at
// process exit can use them.
std::mutex& HookMutex() {
  static auto* m = new std::mutex;
  return *m;
}
SequenceLogic::SniffArmedHook& SniffHook() {
  static auto* h = new SequenceLogic::SniffArmedHook;
  return *h;
}
SequenceLogic::SessionSaveHook& SaveHook() {
  static auto* h = new SequenceLogic::SessionSaveHook;
  return *h;
}

bool SniffSaysMovie(const std::string& path) {
  SequenceLogic::SniffArmedHook hook;
  {
    // The hook is copied under the lock and called after it is released, so a slow hook holds up
    // nobody and may itself install hooks without a deadlock.
    std::lock_guard<std::mutex> lock(HookMutex());
    hook = SniffHook();
  }
  return hook && hook(path);
}

struct Listed {
  std::string name;
  std::string full;  // empty for an entry that was not found on disk
};

// One listing of `folder`, without descending; only regular files (or links
// and unreported types whose target is one) whose names carry a frame number.
void ListNumberedFiles(const std::string& folder, std::vector<Listed>* out) {
  SequenceLogic::DetectionCounters().listings.fetch_add(1, std::memory_order_relaxed);
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  std::string prefix = folder;
  if (prefix.empty() || prefix.back() != '/') prefix.push_back('/');
  for (;;) {
    errno = 0;
    dirent* e = ::readdir(dir);
    if (!e) break;  // the end, or a listing error: keep what was gathered
    std::string_view name(e->d_name);
    if (name == "." || name == "..") continue;
    // The name test needs no disk access, so it comes before the stat that links and unreported
    // types require.
    if (!FindSequenceFrameNumber(name, nullptr)) continue;
    std::string full = prefix + std::string(name);
    bool regular = e->d_type == DT_REG;
    // Some file systems report no entry type; stat settles those and also follows links to their
    // target.
    if (!regular && (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN)) {
      struct stat st;
      regular = ::stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    }
    if (!regular) continue;
    out->push_back({std::string(name), Normalized(full)});
  }
  ::closedir(dir);
}

std::vector<std::string> SortedNormalized(const std::vector<std::string>& paths) {
  std::vector<std::string> out;
  out.reserve(paths.size());
  for (const std::string& p : paths) out.push_back(Normalized(p));
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

namespace StillsLogic {

bool LooksLikeSequence(const std::vector<std::string>& names, PictureSize first, PictureSize last,
                       bool backslash_separates) {
  if (names.size() < 2) return false;
  for (const std::string& n : names) {
    FrameNumberSpan span;
    if (!FindSequenceFrameNumber(framenumberdetail::BaseNameOf(n, backslash_separates), &span) ||
        span.length > 8)
      return false;
  }
  // Sizes count only when all four numbers are positive. Callers use this by passing empty sizes
  // first, which tests the names alone, and real ones later.
  bool known = first.width > 0 && first.height > 0 && last.width > 0 && last.height > 0;
  if (known && (first.width != last.width || first.height != last.height)) return false;
  return true;
}

bool NamesSayRender(const std::vector<std::string>& names, bool backslash_separates) {
  if (names.size() < 2) return false;
  size_t prev_count = 0;
  uint64_t prev_value = 0;
  for (size_t i = 0; i < names.size(); ++i) {
    std::string_view base = framenumberdetail::BaseNameOf(names[i], backslash_separates);
    FrameNumberSpan span;
    // The number must follow a dot: "shot.0101.exr" qualifies, "shot_0101.exr" does not, and
    // neither does a name that starts with its number.
    if (!FindSequenceFrameNumber(base, &span) || span.start == 0 || base[span.start - 1] != '.')
      return false;
    uint64_t value = 0;
    // The calls in this file run LooksLikeSequence first, which limits the number to 8 digits, so
    // the value cannot overflow there.
    for (size_t k = 0; k < span.length; ++k) value = value * 10 + static_cast<uint64_t>(base[span.start + k] - '0');
    // Digit counts must match as well as values: 0101, 0102 passes, while 0101, 0103 has a gap and
    // 99, 100 changes length.
    if (i > 0 && (span.length != prev_count || value != prev_value + 1)) return false;
    prev_count = span.length;
    prev_value = value;
  }
  return true;
}

PictureSize HeaderPictureSize(const std::string& path) {
  SequenceLogic::DetectionCounters().header_reads.fetch_add(1, std::memory_order_relaxed);
  PictureSize size;
  int w = 0, h = 0;
  // On failure the size stays 0 x 0, which LooksLikeSequence takes as unknown and not as a
  // mismatch.
  if (GetImageResolution(path, w, h)) {
    size.width = w;
    size.height = h;
  }
  return size;
}

}  // namespace StillsLogic

namespace SequenceLogic {

SingleFramePaths& SingleFrameRows() {
  static auto* rows = new SingleFramePaths;
  return *rows;
}

NextAddRow& NextAddSingleFrame() {
  // A choice left by one thread is invisible to the others, so it must be set on the thread that
  // then calls DecideSingleFrame.
  thread_local NextAddRow row;
  return row;
}

std::atomic<bool>& AutoDetectSequenceSetting() {
  static std::atomic<bool> on{true};
  return on;
}

void SetSniffArmedHook(SniffArmedHook hook) {
  std::lock_guard<std::mutex> lock(HookMutex());
  SniffHook() = std::move(hook);
}

void SetSessionSaveHook(SessionSaveHook hook) {
  std::lock_guard<std::mutex> lock(HookMutex());
  SaveHook() = std::move(hook);
}

DetectCounters& DetectionCounters() {
  static auto* c = new DetectCounters;
  return *c;
}

}  // namespace SequenceLogic

void SimulateSlowShareProbe() {
  // The variable is read during the first call only; later changes to the environment have no
  // effect.
  static const long delay_ms = [] {
    const char* v = std::getenv("VESTREL_TEST_PROBE_DELAY_MS");
    if (!v || !*v) return 0L;
    long ms = 0;
    for (const char* p = v; *p; ++p) {
      if (*p < '0' || *p > '9') return 0L;
      // Clamping after every digit keeps long input from overflowing: "123456" runs through 12345
      // and then stays at 60000.
      ms = std::min(60000L, ms * 10 + (*p - '0'));
    }
    return ms;
  }();
  if (delay_ms <= 0) return;
  // Splits milliseconds into whole seconds and nanoseconds: 1500 becomes 1 s and 500000000 ns. A
  // signal that cuts the sleep short makes the loop continue with the time left.
  timespec req{delay_ms / 1000, (delay_ms % 1000) * 1000000L};
  timespec rem{};
  while (::nanosleep(&req, &rem) != 0 && errno == EINTR) req = rem;
}

std::vector<std::string> DetectSequence(const std::string& path) {
  SimulateSlowShareProbe();
  // A sniffed movie goes back exactly as given, while the later returns use the forward-slash
  // form.
  if (SniffSaysMovie(path)) return {path};

  std::string normalized = Normalized(path);
  size_t sep = path.find_last_of("/\\");
  bool has_folder = sep != std::string::npos;
  std::string folder = has_folder ? path.substr(0, sep) : std::string();
  // A file directly under the root, such as "/a.0001.exr", leaves an empty folder text that has to
  // become "/".
  if (has_folder && folder.empty()) folder = "/";
  std::string base = has_folder ? path.substr(sep + 1) : path;
  bool numbered = FindSequenceFrameNumber(base, nullptr);
  bool movie = IsMovieExtension(ExtensionOfPath(path));

  bool single = false;
  {
    // The block ends the lock before the folder listing, so a slow disk does not keep other
    // threads from the set. Entries are stored normalised, hence the lookup by `normalized`.
    SequenceLogic::SingleFramePaths& set = SequenceLogic::SingleFrameRows();
    std::lock_guard<std::mutex> lock(set.mutex);
    single = set.paths.count(normalized) > 0;
  }
  if (single || movie || !numbered) return {normalized};

  std::vector<Listed> listed;
  if (has_folder) ListNumberedFiles(folder, &listed);  // no folder part: nothing to list

  size_t own = listed.size();
  for (size_t i = 0; i < listed.size(); ++i)
    if (listed[i].name == base) {
      own = i;
      break;
    }
  // A picture missing from the listing still joins the grouping, so its neighbours on disk can be
  // found. Its empty full path keeps it out of the result, and `own` already equals the index it
  // gets here.
  if (own == listed.size()) listed.push_back({base, std::string()});

  std::vector<std::string> names;
  names.reserve(listed.size());
  for (const Listed& l : listed) names.push_back(l.name);
  std::vector<uint64_t> groups = GroupSequenceFrames(names, false);
  // Frame order: value, then text (the value read once per name).
  std::vector<std::pair<uint64_t, const Listed*>> ordered;
  // Only the asked picture's group is kept. The stored pointers stay valid because `listed` no
  // longer grows.
  for (size_t i = 0; i < listed.size(); ++i)
    if (groups[i] == groups[own]) ordered.emplace_back(StillsLogic::FrameNumberValue(listed[i].name, false), &listed[i]);
  std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    return a.second->name < b.second->name;
  });
  std::vector<const Listed*> members;
  members.reserve(ordered.size());
  for (const auto& o : ordered) members.push_back(o.second);

  std::vector<std::string> member_names;
  member_names.reserve(members.size());
  for (const Listed* m : members) member_names.push_back(m->name);

  bool accept = false;
  // This first pass checks just the count and the digit limit. A consecutive dotted series is then
  // accepted without opening a picture; other names, such as img_1.jpg and img_2.jpg, must also
  // have no known size difference between the first and last frame.
  if (StillsLogic::LooksLikeSequence(member_names, {}, {}, false)) {
    if (StillsLogic::NamesSayRender(member_names, false)) {
      accept = true;
    } else {
      StillsLogic::PictureSize last, first;
      // Either end may be the asked picture that was not listed; its size then stays unknown and
      // cannot reject the group.
      if (!members.back()->full.empty()) last = StillsLogic::HeaderPictureSize(members.back()->full);
      if (!members.front()->full.empty()) first = StillsLogic::HeaderPictureSize(members.front()->full);
      accept = StillsLogic::LooksLikeSequence(member_names, first, last, false);
    }
  }

  std::vector<std::string> result;
  if (accept) {
    result.reserve(members.size());
    for (const Listed* m : members)
      if (!m->full.empty()) result.push_back(m->full);
  } else if (!listed[own].full.empty()) {
    result.push_back(listed[own].full);
  }
  // Covers a picture that exists but was not listed, for example when the path has no folder part
  // or the folder cannot be opened. If it does not exist either, the result stays empty.
  if (result.empty() && PathExists(path)) result.push_back(normalized);
  // Kept in frame order (not byte order): position k is frame k, also for
  // unpadded numbers (x_1, x_2 ... x_10).
  return result;
}

bool FramesLookLikeASequenceBySize(const std::vector<std::string>& paths) {
  if (paths.size() < 2) return false;
  std::vector<std::string> ordered = paths;
  // The header check compares the first and last frame, so the caller's list, which may come in
  // any order, is sorted in a copy first.
  std::stable_sort(ordered.begin(), ordered.end(), [](const std::string& a, const std::string& b) {
    return StillsLogic::FrameOrderLess(a, b, false);
  });
  // The same staged test as in DetectSequence, applied to the given paths without listing a
  // folder.
  if (!StillsLogic::LooksLikeSequence(ordered, {}, {}, false)) return false;
  if (StillsLogic::NamesSayRender(ordered, false)) return true;
  StillsLogic::PictureSize last = StillsLogic::HeaderPictureSize(ordered.back());
  StillsLogic::PictureSize first = StillsLogic::HeaderPictureSize(ordered.front());
  return StillsLogic::LooksLikeSequence(ordered, first, last, false);
}

bool FramesMakeASequenceOnDisk(const std::vector<std::string>& paths) {
  if (paths.size() < 2) return false;
  // The first path stands for the whole list: every other one must belong to the sequence detected
  // from it. The sequence may hold further files.
  std::vector<std::string> detected = DetectSequence(paths.front());
  if (detected.size() < 2) return false;
  // Binary search needs byte order, whereas detection returns frame order, where x_2 comes before
  // x_10.
  std::sort(detected.begin(), detected.end());
  for (const std::string& p : paths)
    if (!std::binary_search(detected.begin(), detected.end(), Normalized(p))) return false;
  return true;
}

std::vector<std::string> SequenceGrownOnDisk(const std::vector<std::string>& frames) {
  if (frames.empty()) return {};
  std::vector<std::string> detected = DetectSequence(frames.front());
  if (detected.size() <= frames.size()) return {};
  std::vector<std::string> given = SortedNormalized(frames);
  std::vector<std::string> found = SortedNormalized(detected);
  // std::includes needs both lists sorted alike. Growth that came with a lost frame fails here:
  // given 1, 2, 3 and found 2, 3, 4, 5 gives an empty list.
  if (!std::includes(found.begin(), found.end(), given.begin(), given.end())) return {};
  // The sorted copies served the comparison; the caller gets the detected list in frame order.
  return detected;
}

bool DecideSingleFrame(const std::string& row_path, bool row_is_movie) {
  SequenceLogic::NextAddRow& next = SequenceLogic::NextAddSingleFrame();
  // The choice is taken and reset before it is examined, so it applies to one row at most, even
  // when its path turns out not to match. The explicit clear is needed because a moved-from string
  // has no defined content.
  SequenceLogic::NextAddRow choice = std::move(next);
  next.path.clear();
  next.single_frame = -1;

  std::string_view base = framenumberdetail::BaseNameOf(row_path, false);
  bool numbered = FindSequenceFrameNumber(base, nullptr);
  bool as_sequence = SequenceLogic::AutoDetectSequenceSetting().load();
  // A matching choice overrides the global setting in both directions; without one, the setting
  // decides.
  if (choice.single_frame != -1 && Normalized(choice.path) == row_path)
    as_sequence = choice.single_frame == 0;
  bool single = numbered && !as_sequence && !row_is_movie;

  SequenceLogic::SingleFramePaths& set = SequenceLogic::SingleFrameRows();
  std::lock_guard<std::mutex> lock(set.mutex);
  // A row that is not single must also be erased, otherwise a mark from an earlier add would make
  // DetectSequence keep returning the picture alone.
  if (single) set.paths.insert(Normalized(row_path));
  else set.paths.erase(Normalized(row_path));
  return single;
}

void SetAutoDetectSequence(bool value, bool save) {
  // The exchange stores the value and reports the old one in a single step, so an unchanged
  // setting triggers no save, and the hook runs when the new value is already in place.
  if (SequenceLogic::AutoDetectSequenceSetting().exchange(value) == value) return;
  if (!save) return;
  SequenceLogic::SessionSaveHook hook;
  {
    std::lock_guard<std::mutex> lock(HookMutex());
    hook = SaveHook();
  }
  if (hook) hook();
}
