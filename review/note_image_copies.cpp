// Note images copied beside a saved playlist, and the worker that does it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "app/core/log.h"
#include "review/note_attachment.h"
#include "review/review_notes.h"

namespace NoteAttachments {

// Gathers one copy per distinct SHA-256 across all the lists, so a picture attached to several
// notes is written once. The first record with a given hash supplies the content type, and with it
// the extension, and the size. Targets are relative to the playlist's own folder, which is how
// WriteBeside joins them.
std::vector<SidecarCopy> SidecarCopies(const std::vector<std::vector<NoteAttachment>>& lists,
                                       const std::string& playlist_path) {
  std::vector<SidecarCopy> out;
  std::set<std::string> seen;
  const std::string folder = SidecarFolderName(playlist_path);
  for (const auto& list : lists)
    for (const NoteAttachment& a : list) {
      // The hash becomes a file name, so a record whose hash text is malformed is left out before
      // it can reach a path.
      if (!IsSha256Text(a.sha256) || !seen.insert(a.sha256).second) continue;
      out.push_back(SidecarCopy{a.sha256, folder + "/" + a.sha256 + ExtensionForContentType(a.content_type), a.bytes,
                                a.content_type});
    }
  return out;
}

}  // namespace NoteAttachments

namespace {

// A bare "a.list" gives ".", "/a.list" gives "/", and "/x/a.list" gives "/x". Without the middle
// case the root would come out as an empty string.
std::string FolderOfPlaylist(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Answers -1 for a missing path, a non-regular file or a failed query, which keeps those apart
// from an empty file's 0. The error_code overloads keep filesystem errors from throwing.
int64_t FileSize(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return -1;
  const auto n = std::filesystem::file_size(path, ec);
  return ec ? -1 : static_cast<int64_t>(n);
}

}  // namespace

namespace {

// The whole file when it is a regular file (a link is never followed) of
// exactly `bytes` bytes.
bool ReadExactly(const std::string& path, int64_t bytes, std::string* out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  // The opened descriptor is tested, not the name, so a file swapped in after the open cannot
  // change what is read. A negative `bytes` matches no file.
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == bytes;
  if (ok) {
    out->assign(static_cast<size_t>(bytes), '\0');
    size_t done = 0;
    while (ok && done < out->size()) {
      const ssize_t n = ::read(fd, out->data() + done, out->size() - done);
      if (n < 0 && errno == EINTR) continue;
      // Zero here means the file shrank after fstat; it counts as a failure, as a partial picture
      // must not be hashed.
      if (n <= 0) ok = false;
      else done += static_cast<size_t>(n);
    }
  }
  ::close(fd);
  return ok;
}

}  // namespace

// Tries the store file first, then the other places known for this hash, and answers empty when no
// copy passes. With prove_store_file the store file must also hash to the record's SHA-256;
// without it an equal size is enough, which spares reading the whole picture.
std::string NoteAttachmentStore::Locate(const NoteAttachment& image, bool prove_store_file) {
  if (!NoteAttachments::IsSha256Text(image.sha256)) return std::string();
  const std::string own = StoreFileOf(image);
  const std::vector<std::string> places = PlacesOf(image.sha256);
  if (!own.empty() && SizeIs(own, image.bytes)) {
    if (!prove_store_file) return own;
    std::string bytes;
    if (ReadExactly(own, image.bytes, &bytes) && Sha256OfBytes(bytes.data(), bytes.size()) == image.sha256) return own;
    LogMsg("[Notes] the stored note image " + own + " does not match its SHA-256; it counts as missing");
  }
  // ReadExactly allocates the recorded size up front, so the limit is applied before any of the
  // other places is read.
  if (image.bytes < 1 || image.bytes > NoteAttachments::kMaxImageBytes) return std::string();
  for (const std::string& q : places) {
    if (q == own) continue;
    std::string bytes;
    if (!ReadExactly(q, image.bytes, &bytes) || Sha256OfBytes(bytes.data(), bytes.size()) != image.sha256) continue;
    // A good copy found elsewhere is put back into the store, so that the next call can find it
    // there.
    if (!own.empty() && Keep(image, bytes)) {
      // Keep may have found a damaged store file of the right size in place.
      if (!prove_store_file) return own;
      std::string again;
      if (ReadExactly(own, image.bytes, &again) && again == bytes) return own;
    }
    // The store could not take the picture or still holds wrong bytes, so the verified copy is
    // answered from where it lies.
    return q;
  }
  return std::string();
}

// The test for n >= 0 stops a recorded size of -1 from matching the -1 that FileSize gives for a
// missing file.
bool NoteAttachmentStore::SizeIs(const std::string& path, int64_t bytes) {
  const int64_t n = FileSize(path);
  return n >= 0 && n == bytes;
}

// Answers how many copies could not be written; one failure does not stop the rest.
int32_t NoteAttachmentStore::WriteBeside(const std::string& playlist_path,
                                         const std::vector<NoteAttachments::SidecarCopy>& copies) {
  int32_t not_written = 0;
  const std::filesystem::path base = FolderOfPlaylist(playlist_path);
  const int delay_ms = CopyDelayMs();
  for (const auto& c : copies) {
    const std::string target = (base / c.target).string();
    // A target of the recorded size is taken as already written, so saving the same playlist again
    // copies nothing for it.
    if (c.bytes > 0 && SizeIs(target, c.bytes)) continue;
    NoteAttachment wanted;
    wanted.sha256 = c.sha256;
    wanted.content_type = c.content_type;
    wanted.bytes = c.bytes;
    // Proof is requested, so a damaged store file is not passed on to the playlist's folder.
    const std::string source = Locate(wanted, true);
    if (source.empty()) {
      ++not_written;
      continue;
    }
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(target).parent_path(), ec);
    if (delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
    // The copy grows under a ".part" name and is renamed when complete, so an interrupted copy
    // does not leave half a picture under the final name.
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

// True means the runner took the task, which may still be waiting; false means it has already run
// on this thread. The runner is copied out and called without the lock, because a task that calls
// CopyDelayMs or Folder takes the same non-recursive mutex.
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
  // Called outside the lock for the same reason as the runner; a count of zero is passed on as
  // well.
  if (reporter) reporter(count, playlist_path);
}

std::string NoteImagesNotWrittenText(int32_t count) {
  return "Playlist saved; " + std::to_string(count) + " note image(s) not found, not written beside it";
}
