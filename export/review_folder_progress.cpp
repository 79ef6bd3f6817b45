/*
 * Keeps the shared record of one export and moves its finished files into place. Prepare creates a
 * staging folder beside the target, writers are then admitted one by one, and Publish closes the
 * record, waits for admitted writes and renames the results into the target. The mutex guards
 * states, counters and lists, while file work runs outside it with writes_in_progress holding
 * Publish back. Report compares what was written with what was published and gives a reason for
 * each missing picture.
 */
#include "export/review_folder_progress.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

#include "app/core/thread_names.h"

namespace fs = std::filesystem;

namespace {

// Without this, "out/" would make the staging path "out/.part", inside the target, rather than
// "out.part" beside it. A lone separator is kept.
std::string TrimSeparators(std::string s) {
  while (s.size() > 1 && (s.back() == '/' || s.back() == '\\')) s.pop_back();
  return s;
}

bool IsDir(const std::string& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

// Up to 20 tries, `pause` after each failed one.
bool RenameWithTries(const ReviewDirRename& rename, const std::string& from, const std::string& to,
                     std::chrono::milliseconds pause) {
  // Every failure is followed by the pause, the last one included, so with 50 ms a hopeless rename
  // takes about a second.
  for (int i = 0; i < 20; ++i) {
    std::error_code ec;
    rename(from, to, ec);
    if (!ec) return true;
    std::this_thread::sleep_for(pause);
  }
  return false;
}

// Refuses targets that name no folder of their own: dot names, a bare drive such as "C:", a root,
// or a name without a parent path.
bool TargetUsable(const std::string& target) {
  const fs::path p(target);
  const std::string last = p.filename().string();
  if (last.empty() || last == "." || last == "..") return false;
  if (last.size() == 2 && last[1] == ':') return false;
  if (!p.has_parent_path() || p == p.root_path()) return false;
  return true;
}

}  // namespace

ReviewExportProgress::ReviewExportProgress(const std::string& target_folder)
    : target(TrimSeparators(target_folder)), part(TrimSeparators(target_folder) + ".part") {}

void ReviewExportProgress::SetPictures(std::vector<ReviewExportFrame> list) {
  std::lock_guard<std::mutex> lock(mutex);
  pictures = std::move(list);
  states.assign(pictures.size(), kPending);
  reasons.assign(pictures.size(), std::string());
  std::set<std::string> seen;
  for (size_t i = 0; i < pictures.size(); ++i) {
    // Two pictures with one file name would overwrite each other. The first keeps the name and
    // later ones fail here, before any writing.
    if (!seen.insert(pictures[i].image).second) {
      states[i] = kFailed;
      reasons[i] = "same name";
    }
  }
  cv.notify_all();
}

bool ReviewExportProgress::Prepare() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (closed) return false;
    // Preparation counts as a write, so a Publish that starts meanwhile waits for its answer.
    ++writes_in_progress;
  }
  auto answer = [&]() -> bool {
    if (!TargetUsable(target)) return false;
    std::error_code ec;
    // The link itself is examined, not what it points to, so a symbolic link at the staging path
    // is refused instead of having its destination emptied.
    const fs::file_status st = fs::symlink_status(part, ec);
    if (!ec && fs::exists(st)) {
      if (!fs::is_directory(st)) return false;
      const std::vector<std::string> names = ReviewDirEntries(part);
      // The mark identifies a staging folder left by an earlier export, which may be cleared. An
      // empty unmarked folder is accepted as well.
      const bool marked = std::find(names.begin(), names.end(), kReviewDirStagingMark) != names.end();
      if (!marked && !names.empty()) return false;  // someone else's folder: never touched
      for (const std::string& n : names) {
        // The mark goes last, with the folder: if clearing stops halfway, the next attempt still
        // recognises the folder.
        if (n == kReviewDirStagingMark) continue;
        std::error_code rec;
        fs::remove_all(fs::path(part) / n, rec);
        if (rec) return false;
      }
      std::error_code rec;
      fs::remove_all(part, rec);
      if (rec || fs::exists(part, rec)) return false;
    }
    std::error_code cec;
    fs::create_directories(part, cec);
    // Checks the result instead of the error code: the folder must exist and be empty before it
    // gets its mark.
    if (!IsDir(part) || !ReviewDirEntries(part).empty()) return false;
    std::ofstream mark(fs::path(part) / kReviewDirStagingMark, std::ios::binary);
    return static_cast<bool>(mark);
  }();
  std::lock_guard<std::mutex> lock(mutex);
  --writes_in_progress;
  prepared = answer;
  cv.notify_all();
  return answer;
}

void ReviewExportProgress::Publish() {
  bool ready = false;
  {
    std::unique_lock<std::mutex> lock(mutex);
    // Only the first caller publishes; a later one returns at once, and WaitPublished is the way
    // to wait for the result.
    if (closed) return;
    // Closing comes before the wait, so no new write is admitted while the admitted ones finish.
    closed = true;
    cv.notify_all();
    cv.wait(lock, [&] { return writes_in_progress == 0; });
    ready = prepared;
  }
  std::vector<std::string> list;
  // Runs without the lock, so that Report and the waiting calls are not blocked by slow renames.
  const bool ok = ready && PublishReviewDir(part, target, list);
  std::lock_guard<std::mutex> lock(mutex);
  publish_ok = ok;
  published = std::move(list);
  publish_finished = true;
  cv.notify_all();
}

bool ReviewExportProgress::WaitDone(double seconds) {
  std::unique_lock<std::mutex> lock(mutex);
  // Zero or negative seconds only ask for the current state.
  if (seconds > 0)
    cv.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return done; });
  return done;
}

bool ReviewExportProgress::WaitPublished(double seconds) {
  std::unique_lock<std::mutex> lock(mutex);
  if (seconds > 0)
    cv.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return publish_finished; });
  return publish_finished;
}

void ReviewExportProgress::MarkDone() {
  std::lock_guard<std::mutex> lock(mutex);
  done = true;
  cv.notify_all();
}

// A file counts as written only if it also reached the target. A picture still pending is put down
// to the time limit when the staging folder was ready, otherwise to "not written".
ReviewExportReport ReviewExportProgress::Report() {
  std::lock_guard<std::mutex> lock(mutex);
  ReviewExportReport r;
  const std::set<std::string> pub(published.begin(), published.end());
  for (const std::string& n : written)
    if (pub.count(n)) r.written.push_back(n);
  for (size_t i = 0; i < pictures.size(); ++i) {
    const ReviewExportFrame& p = pictures[i];
    const bool reached = pub.count(p.image) > 0;
    if (states[i] == kWritten && reached) continue;
    std::string reason;
    if (states[i] == kWritten) reason = "not published";
    else if (states[i] == kFailed) reason = reasons[i];
    else reason = prepared ? "time limit" : "not written";
    r.missing.push_back({p.row, p.shot, p.frame, p.display_frame, p.image, reason});
  }
  r.published = publish_ok;
  // Other files count too: one refused or failed page or attachment makes the export incomplete
  // even when all pictures arrived.
  r.complete = done && publish_ok && r.missing.empty() && not_written.empty();
  return r;
}

// Runs a write between admission and settlement, like StorePicture does for pictures. Refused
// names are remembered as not written, and a failed write's partial file is removed so that it is
// not published.
bool ReviewExportProgress::AdmittedWrite(const std::string& name, const std::function<bool(const std::string&)>& write) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (closed || !prepared) {
      not_written.push_back(name);
      return false;
    }
    ++writes_in_progress;
  }
  const std::string path = part + "/" + name;
  bool ok = false;
  try {
    ok = write(path);
  } catch (...) {
    ok = false;
  }
  if (!ok) RemoveQuietly(path);
  std::lock_guard<std::mutex> lock(mutex);
  --writes_in_progress;
  (ok ? written : not_written).push_back(name);
  cv.notify_all();
  return ok;
}

bool ReviewExportProgress::WriteFile(const std::string& name, const std::string& bytes) {
  return AdmittedWrite(name, [&](const std::string& path) { return WriteExportFile(path, bytes); });
}

bool ReviewExportProgress::CopyFile(const std::string& source, const std::string& name) {
  return AdmittedWrite(name, [&](const std::string& path) {
    std::error_code ec;
    return fs::copy_file(source, path, fs::copy_options::overwrite_existing, ec) && !ec;
  });
}

void ReviewExportProgress::RemoveQuietly(const std::string& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

// Sorted because directory iteration has no fixed order. A folder that cannot be read gives an
// empty list, the same as an empty folder.
std::vector<std::string> ReviewDirEntries(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  while (!ec && it != end) {
    names.push_back(it->path().filename().string());
    it.increment(ec);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Pictures and attachments go first, then the page, then export.json: b.jpg, export.json, a.jpg,
// export.html in sorted order become a.jpg, b.jpg, export.html, export.json. The stable sort keeps
// the rest alphabetical.
void ReviewDirPublishOrder(std::vector<std::string>& names) {
  auto rank = [](const std::string& n) { return n == "export.json" ? 2 : n == "export.html" ? 1 : 0; };
  std::stable_sort(names.begin(), names.end(),
                   [&](const std::string& a, const std::string& b) { return rank(a) < rank(b); });
}

bool PublishReviewDir(const std::string& part, const std::string& target, std::vector<std::string>& list,
                      const ReviewDirRename& rename, std::chrono::milliseconds pause) {
  list.clear();
  if (!IsDir(part)) return false;
  std::vector<std::string> names;
  for (const std::string& n : ReviewDirEntries(part)) {
    std::error_code ec;
    if (n != kReviewDirStagingMark && fs::is_regular_file(fs::path(part) / n, ec)) names.push_back(n);
  }
  ReviewDirPublishOrder(names);
  std::error_code sec;
  const bool target_there = fs::exists(fs::symlink_status(target, sec)) && !sec;
  // With no target yet, one rename moves the whole folder, so it appears complete in a single
  // step. If the target exists or that rename keeps failing, files are moved one by one below.
  if (!target_there && RenameWithTries(rename, part, target, pause)) {
    // The mark travelled along with the folder and is not part of the result.
    ReviewExportProgress::RemoveQuietly(target + "/" + kReviewDirStagingMark);
    list = names;
    return true;
  }
  std::error_code cec;
  fs::create_directories(target, cec);
  if (!IsDir(target)) return false;
  bool all = true;
  // A file that cannot be moved does not stop the others; list names just those that arrived.
  for (const std::string& n : names) {
    if (RenameWithTries(rename, part + "/" + n, target + "/" + n, pause)) list.push_back(n);
    else all = false;
  }
  ReviewExportProgress::RemoveQuietly(target + "/" + kReviewDirStagingMark);
  // The staging folder stays when a file is left behind, since it holds the only copy.
  if (!all) return false;
  std::error_code rec;
  fs::remove_all(part, rec);
  return true;
}

bool PublishReviewDir(const std::string& part, const std::string& target, std::vector<std::string>& list) {
  return PublishReviewDir(part, target, list, [](const std::string& from, const std::string& to, std::error_code& ec) {
    fs::rename(from, to, ec);
  });
}

// Calls the action only if the export is not done within the given seconds. The thread is
// detached, so it holds its own shared reference to keep the record alive.
void AwaitReviewDirExport(std::shared_ptr<ReviewExportProgress> record, double seconds, std::function<void()> action) {
  try {
    ThreadNames::StartNamedThread("vp-review-pub", [record, seconds, action = std::move(action)] {
      if (!record->WaitDone(seconds) && action) action();
    }).detach();
  } catch (...) {
    // No waiter: the export thread still publishes at its end.
  }
}

bool WriteExportFile(const std::string& path, const void* data, size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool all = size == 0 || std::fwrite(data, 1, size, f) == size;
  // Buffered data may reach the disk only at closing, so a full disk can first show up here.
  const bool closed = std::fclose(f) == 0;
  return all && closed;
}

bool WriteExportFile(const std::string& path, const std::string& bytes) {
  return WriteExportFile(path, bytes.data(), bytes.size());
}
