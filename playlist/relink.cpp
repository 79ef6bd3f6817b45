/*
 * Finds media that moved and points the playlist at the new place. MissingRows lists the missing
 * entries, StartRelinkSearch hands that list to a worker thread, and one of the two finders
 * returns new paths with their probes. ApplyRelink then writes the findings into the rows and kept
 * notes. The playlist can change while the search runs, so a finding carries its old path and is
 * matched against the rows again before it is applied.
 */
#include "playlist/relink.h"

#include <filesystem>
#include <thread>

#include "app/core/text.h"
#include "app/core/thread_names.h"
#include "media/frame_numbers.h"
#include "media/media_kind.h"
#include "media/redraw.h"
#include "playlist/add_media.h"
#include "playlist/path_rules.h"
#include "playlist/playlist_file.h"
#include "review/review_notes.h"

namespace {

// Only ASCII letters are folded; the bytes of other UTF-8 characters stay as they are.
std::string Lowered(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string NameAfterSeparator(const std::string& path, bool windows) {
  const size_t cut = path.find_last_of(windows ? "/\\" : "/");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Reads the digits right before the last dot: "shot.0101.exr" gives 101, "shot.exr" gives -1. The
// limit of 12 digits keeps std::stoll within range.
int64_t FrameBeforeLastDot(const std::string& name) {
  const size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || dot == 0) return -1;
  size_t b = dot;
  while (b > 0 && name[b - 1] >= '0' && name[b - 1] <= '9') --b;
  const size_t n = dot - b;
  if (n == 0 || n > 12) return -1;
  return std::stoll(name.substr(b, n));
}

MediaProbe ProbeOf(const std::string& path) {
  return ProbeMediaForPlaylist(path, IsVideoExtension(MediaNotesExtension(path)));
}

// A frame entry without strokes does not count as a drawing.
bool HoldsNotes(const ClipAnnotations& e) {
  if (!IsBlankText(e.notes)) return true;
  for (const auto& [frame, a] : e.annotations)
    if (!a.strokes.empty()) return true;
  return false;
}

}  // namespace

// Rows come first in playlist order, then kept notes whose media has no row. Two rows with the
// same missing path are both listed, each with its own index.
RelinkMissing PlaylistManager::MissingRows() const {
  std::lock_guard<std::recursive_mutex> lk(lock);
  RelinkMissing out;
  if (missing_paths.empty()) return out;
  std::set<std::string> keys;
  for (size_t i = 0; i < rows_.size(); ++i) {
    const std::string& p = rows_[i].path;
    if (p.empty()) continue;
    // The key goes in before the missing test, so that the kept-notes pass below skips media of
    // every row, found or not.
    keys.insert(MediaKeyOf(p));
    if (missing_paths.count(p)) out.emplace_back(static_cast<uint64_t>(i), p);
  }
  for (const auto& [key, e] : kept_notes_) {
    if (keys.count(key) || !missing_paths.count(NormalizePath(e.path)) || !HoldsNotes(e)) continue;
    out.emplace_back(kRelinkNoRow, e.path);
  }
  return out;
}

bool PlaylistManager::MarkMediaMissing(const std::string& path) {
  if (path.empty()) return false;
  std::lock_guard<std::recursive_mutex> lk(lock);
  // Only a path not yet marked advances the epoch, so marking the same file again does not open
  // the relink window a second time.
  if (!missing_paths.insert(NormalizePath(path)).second) return false;
  ++missing_media_epoch;
  return true;
}

bool PlaylistManager::ForgetMediaMissing(const std::string& path) {
  std::lock_guard<std::recursive_mutex> lk(lock);
  return missing_paths.erase(NormalizePath(path)) > 0;
}

bool PlaylistManager::IsMediaMissing(const std::string& path) const {
  std::lock_guard<std::recursive_mutex> lk(lock);
  return !missing_paths.empty() && missing_paths.count(NormalizePath(path)) > 0;
}

// Puts new media into an existing row and carries the kept notes of the old path over to the new
// one. Listeners and the autosave come last, when the fields set here are complete.
bool PlaylistManager::RelinkRow(size_t index, const std::string& new_path, const MediaProbe& probe) {
  std::lock_guard<std::recursive_mutex> lk(lock);
  if (index >= rows_.size() || new_path.empty()) return false;
  PlaylistItem& row = rows_[index];
  // A copy, because the path is overwritten below while the old one is still needed to find the
  // kept notes.
  const std::string old = row.path;
  const PlaylistItem fresh = MakeItemForPath(new_path);
  row.path = fresh.path;
  rows_revision.fetch_add(1);
  // A row that had no path keeps its display name and version tag.
  if (!old.empty()) {
    row.display_name = fresh.display_name;
    row.version_tag = fresh.version_tag;
  }
  row.is_video = fresh.is_video;
  row.duration_frames = probe.ok ? probe.frames : 0;
  if (!old.empty()) RelinkKeptNotes(old, new_path);
  kept_notes_match_pending = true;
  NotifyItemModified(index, row);
  AutoSave();
  return true;
}

// Returns the index of each row changed, and -1 for kept notes relinked without a row. The lock is
// held throughout so that the indices stay valid; it is recursive, so RelinkRow can take it again.
std::vector<int32_t> PlaylistManager::ApplyRelink(const std::vector<RelinkFind>& finds) {
  std::lock_guard<std::recursive_mutex> lk(lock);
  std::vector<int32_t> out;
  for (const RelinkFind& f : finds) {
    if (f.row == kRelinkNoRow) {
      if (RelinkKeptNotes(f.old_path, f.new_path)) out.push_back(-1);
      continue;
    }
    // The row paths are compared with forward slashes, so the old path is brought to that form
    // first.
    std::string key = f.old_path;
    for (char& c : key)
      if (c == '\\') c = '/';
    size_t at = rows_.size();
    // The remembered index is tried first, then the first row with the old path. If a row was
    // inserted above, the finding for row 3 lands on row 4. With duplicate rows, a relinked one no
    // longer matches, so the next finding reaches the next duplicate.
    if (f.row < rows_.size() && rows_[f.row].path == key) {
      at = static_cast<size_t>(f.row);
    } else {
      for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].path == key) {
          at = i;
          break;
        }
    }
    if (at == rows_.size()) continue;  // the row went while the search ran
    if (RelinkRow(at, f.new_path, f.probe)) out.push_back(static_cast<int32_t>(at));
  }
  return out;
}

// With collapse, the frame number becomes "#", so "shot.0101.exr" and "shot.0102.exr" share the
// key "shot.#.exr".
std::string RelinkNameKey(const std::string& name, bool collapse, bool fold) {
  std::string key = fold ? Lowered(name) : name;
  FrameNumberSpan span;
  if (collapse && FindSequenceFrameNumber(key, &span))
    key = key.substr(0, span.start) + "#" + key.substr(span.start + span.length);
  return key;
}

// Picks the best candidate for one missing path, or an empty string. The same file name beats
// another frame of the same sequence; among equals, more shared parent folders win.
std::string FindRelinkTarget(const std::string& missing_path, const std::vector<std::string>& candidates,
                             bool is_movie, bool windows_paths) {
  const bool fold = windows_paths;
  const std::string name = NameAfterSeparator(missing_path, windows_paths);
  if (name.empty()) return std::string();
  const std::string exact = RelinkNameKey(name, false, fold);
  const std::string sequence = RelinkNameKey(name, true, fold);
  // The keys differ only when a frame number was found. A movie needs its exact name, since a
  // number there can tell two different clips apart.
  const bool sequences = !is_movie && sequence != exact;
  std::vector<std::string> folders = path_mapping_detail::Components(missing_path, windows_paths);
  if (!folders.empty()) folders.pop_back();
  const std::string* choice = nullptr;
  int choice_kind = 0;
  size_t choice_shared = 0;
  int64_t choice_frame = -1;
  for (const std::string& c : candidates) {
    const std::string cname = NameAfterSeparator(c, windows_paths);
    int kind;
    if (RelinkNameKey(cname, false, fold) == exact) {
      kind = 2;
    } else if (sequences && RelinkNameKey(cname, true, fold) == sequence) {
      // Without this, a sequence frame with more shared folders would replace an exact name in the
      // test below.
      if (choice && choice_kind == 2) continue;
      kind = 1;
    } else {
      continue;
    }
    std::vector<std::string> cf = path_mapping_detail::Components(c, windows_paths);
    if (!cf.empty()) cf.pop_back();
    // Folders are compared from the file upwards: /old/show/sh010/a.mov and /new/show/sh010/a.mov
    // share two, sh010 and show.
    size_t shared = 0;
    while (shared < cf.size() && shared < folders.size()) {
      const std::string& x = cf[cf.size() - 1 - shared];
      const std::string& y = folders[folders.size() - 1 - shared];
      if (fold ? Lowered(x) != Lowered(y) : x != y) break;
      ++shared;
    }
    const int64_t frame = FrameBeforeLastDot(cname);
    // A full tie between exact names keeps the earlier candidate. A tie between sequence frames
    // takes the lowest number, so 1001 is chosen from 1001 to 1100.
    const bool better = !choice || kind > choice_kind || shared > choice_shared ||
                        (kind == 1 && shared == choice_shared && frame < choice_frame);
    if (better) {
      choice = &c;
      choice_kind = kind;
      choice_shared = shared;
      choice_frame = frame;
    }
  }
  return choice ? *choice : std::string();
}

std::vector<RelinkFind> FindMissingMediaInFolder(const RelinkMissing& missing, const std::string& folder,
                                                 size_t limit) {
  std::vector<RelinkFind> out;
  if (missing.empty() || folder.empty()) return out;
  std::vector<std::string> files;
  std::error_code ec;
  std::filesystem::recursive_directory_iterator it(folder, std::filesystem::directory_options::skip_permission_denied,
                                                   ec);
  // The limit counts regular files, not folders. An error while advancing ends the walk, and the
  // files gathered so far are still searched.
  for (; !ec && it != std::filesystem::recursive_directory_iterator() && files.size() < limit; it.increment(ec)) {
    // Its own error code, so that one unreadable entry does not end the walk.
    std::error_code fe;
    if (it->is_regular_file(fe)) files.push_back(it->path().generic_string());
  }
  for (const auto& [index, old_path] : missing) {
    const bool movie = IsVideoExtension(MediaNotesExtension(old_path));
    const std::string target = FindRelinkTarget(old_path, files, movie, false);
    if (!target.empty()) out.push_back(RelinkFind{index, old_path, target, ProbeOf(target)});
  }
  return out;
}

// Replacing /old with /new tries a missing /old/sh010/a.mov as /new/sh010/a.mov, and reports it
// only when that file exists.
std::vector<RelinkFind> FindMissingMediaByStart(const RelinkMissing& missing, const std::string& from,
                                                const std::string& to) {
  std::vector<RelinkFind> out;
  if (from.empty() || to.empty()) return out;
  const std::vector<PathRule> rules = {PathRule{from, to, to, to}};
  for (const auto& [index, old_path] : missing) {
    const PathRuleMatch m = MapPathRule(old_path, rules, PathOs::Linux);
    if (m.path == old_path) continue;
    std::error_code ec;
    // A NUL would cut the path short in the system call, and the test would answer for a different
    // file.
    const bool there = m.path.find('\0') == std::string::npos && std::filesystem::exists(m.path, ec) && !ec;
    if (there) out.push_back(RelinkFind{index, old_path, m.path, ProbeOf(m.path)});
  }
  return out;
}

std::shared_ptr<RelinkJob> StartRelinkSearch(RelinkSearch search) {
  auto job = std::make_shared<RelinkJob>();
  // The list is taken before the thread starts, so the search works on a snapshot without holding
  // the playlist lock.
  RelinkMissing missing = g_playlist.MissingRows();
  job->missing_count = static_cast<int32_t>(missing.size());
  std::thread t = ThreadNames::StartNamedThread(
      "vp-relink", [job, missing = std::move(missing), search = std::move(search)]() {
        std::vector<RelinkFind> found = search ? search(missing) : std::vector<RelinkFind>();
        job->found = std::move(found);
        // Set after found is filled: a reader that sees done may read found without a lock.
        job->done.exchange(true);
        RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Other);
      });
  // The thread holds its own reference to the job, so the caller may drop the job while the search
  // still runs.
  t.detach();
  return job;
}
