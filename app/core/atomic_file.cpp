#include "app/core/atomic_file.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <unordered_set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<unsigned long long> g_temp_seq{0};
std::atomic<atomic_file_detail::BeforeRenameHook> g_before_rename{nullptr};
std::atomic<WriteOutcomeObserver> g_outcome_observer{nullptr};

std::mutex& PrivateFolderMutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}
std::string& PrivateFolder() {
  static std::string* s = new std::string;
  return *s;
}

mode_t ModeFor(const std::string& path, mode_t mode) {
  std::lock_guard<std::mutex> lock(PrivateFolderMutex());
  const std::string& folder = PrivateFolder();
  if (!folder.empty() && path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
      path[folder.size()] == '/')
    return mode & 0600;
  return mode;
}

void TellOutcome(bool ok, const std::string& path, const std::string* error) {
  if (const WriteOutcomeObserver observer = g_outcome_observer.load())
    observer(ok, path, ok || !error ? std::string() : *error);
}

void SetError(std::string* error, const std::string& what, const std::string& path, int err) {
  if (error) *error = what + " " + path + ": " + std::strerror(err);
}

std::string ParentFolder(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string FileNameOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool WriteAll(int fd, const char* p, size_t left, int* err) {
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      *err = errno;
      return false;
    }
    if (n == 0) {
      *err = EIO;
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

bool ProcessIsGone(long pid) {
  if (pid <= 0) return false;
  return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// Temporaries left by writers that were killed (their process is gone and the
// file has not changed for a while) would pile up beside the target; a live
// writer's temporary is never touched.
void SweepLeftovers(const std::string& path) {
  // Once per target and process: leftovers come from crashes, which are rare,
  // and a folder of many small files (a thumbnail cache) written file by file
  // would otherwise be listed again at every write.
  {
    static std::mutex mut;
    static std::unordered_set<std::string>* swept = new std::unordered_set<std::string>;
    std::lock_guard<std::mutex> lock(mut);
    if (!swept->insert(path).second) return;
  }
  const std::string folder = ParentFolder(path);
  const std::string name = FileNameOf(path);
  DIR* d = ::opendir(folder.c_str());
  if (!d) return;
  const int dfd = ::dirfd(d);
  const std::time_t now = std::time(nullptr);
  while (const dirent* e = ::readdir(d)) {
    const std::string entry = e->d_name;
    long pid = 0;
    const bool ours = atomic_file_detail::IsTempNameOf(entry, name, &pid);
    // The fixed "<name>.tmp" of older versions is a leftover too.
    const bool old_fixed = entry == name + ".tmp";
    if (!ours && !old_fixed) continue;
    if (ours && !ProcessIsGone(pid)) continue;
    struct stat st {};
    if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (now - st.st_mtime < atomic_file_detail::kLeftoverAgeSeconds) continue;
    ::unlinkat(dfd, e->d_name, 0);
  }
  ::closedir(d);
}

bool WriteAtomicCore(const std::string& path, mode_t mode, std::string* error, bool sweep,
                     const std::function<bool(int fd, int* err, std::string* what)>& fill);

// The shared core: a temporary of our own, filled by `fill`, synced, renamed;
// the outcome goes to the observer.
bool WriteAtomicWith(const std::string& path, mode_t mode, std::string* error, bool sweep,
                     const std::function<bool(int fd, int* err, std::string* what)>& fill) {
  std::string local;
  std::string* why = error ? error : &local;
  const bool ok = WriteAtomicCore(path, ModeFor(path, mode), why, sweep, fill);
  TellOutcome(ok, path, why);
  return ok;
}

bool WriteAtomicCore(const std::string& path, mode_t mode, std::string* error, bool sweep,
                     const std::function<bool(int fd, int* err, std::string* what)>& fill) {
  if (path.empty()) {
    if (error) *error = "cannot write a file without a name";
    return false;
  }
  // A rename would replace a device, a pipe or a folder with a plain file
  // (as root, /dev/full itself): only a file or a link to one is replaced.
  {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
      if (error) *error = "cannot replace " + path + ": it is not a regular file";
      return false;
    }
  }
  const long pid = static_cast<long>(::getpid());
  std::string tmp;
  int fd = -1;
  // O_EXCL | O_NOFOLLOW: the name is ours alone, and nothing planted there
  // (a file, a link) is ever written through. A clash moves on to the next name.
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    tmp = atomic_file_detail::TempPathFor(path, pid, g_temp_seq.fetch_add(1) + 1);
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0 && errno != EEXIST && errno != ELOOP) break;
  }
  if (fd < 0) {
    SetError(error, "cannot create", tmp, errno);
    return false;
  }
  int err = 0;
  std::string what = "cannot write";
  if (!fill(fd, &err, &what)) {
    ::close(fd);
    ::unlink(tmp.c_str());
    SetError(error, what, what == "cannot write" ? tmp : path, err);
    return false;
  }
  if (::fsync(fd) != 0) {
    err = errno;
    ::close(fd);
    ::unlink(tmp.c_str());
    SetError(error, "cannot flush", tmp, err);
    return false;
  }
  if (::close(fd) != 0) {
    err = errno;
    ::unlink(tmp.c_str());
    SetError(error, "cannot close", tmp, err);
    return false;
  }
  if (auto hook = g_before_rename.load()) hook(tmp.c_str());
  // The temporary's own name reaches the disk before it replaces the target.
  SyncFolder(ParentFolder(path), nullptr);
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    err = errno;
    ::unlink(tmp.c_str());
    SetError(error, "cannot replace", path, err);
    return false;
  }
  // The rename is only durable once the folder is on disk; the file itself
  // is already whole, so a failure here is not reported as a failed write.
  SyncFolder(ParentFolder(path), nullptr);
  if (sweep) SweepLeftovers(path);
  return true;
}

}  // namespace

void SetPrivateFolder(const std::string& folder) {
  std::string f = folder;
  while (f.size() > 1 && f.back() == '/') f.pop_back();
  std::lock_guard<std::mutex> lock(PrivateFolderMutex());
  PrivateFolder() = f;
}

void SetWriteOutcomeObserver(WriteOutcomeObserver observer) { g_outcome_observer.store(observer); }

bool WriteFileAtomic(const std::string& path, std::string_view bytes, std::string* error, mode_t mode) {
  return WriteAtomicWith(path, mode, error, true, [&](int fd, int* err, std::string*) {
    return WriteAll(fd, bytes.data(), bytes.size(), err);
  });
}

bool CopyFileAtomic(const std::string& from, const std::string& to, std::string* error, mode_t mode) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    SetError(error, "cannot open", from, errno);
    return false;
  }
  struct stat st {};
  if (::fstat(in, &st) != 0) {
    const int err = errno;
    ::close(in);
    SetError(error, "cannot read", from, err);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(in);
    if (error) *error = "cannot copy " + from + ": not a regular file";
    return false;
  }
  // Copies fill fresh folders one file after another; listing the folder
  // for leftovers at every file would make a large copy quadratic.
  const bool ok = WriteAtomicWith(to, mode, error, false, [&](int fd, int* err, std::string* what) {
    char buf[65536];
    for (;;) {
      const ssize_t n = ::read(in, buf, sizeof buf);
      if (n < 0) {
        if (errno == EINTR) continue;
        *err = errno;
        *what = "cannot read " + from + " to copy it to";
        return false;
      }
      if (n == 0) return true;
      if (!WriteAll(fd, buf, static_cast<size_t>(n), err)) return false;
    }
  });
  ::close(in);
  return ok;
}

bool SyncFolder(const std::string& folder, std::string* error) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    SetError(error, "cannot open the folder", folder, errno);
    return false;
  }
  const bool ok = ::fsync(fd) == 0;
  const int err = errno;
  ::close(fd);
  if (!ok) SetError(error, "cannot flush the folder", folder, err);
  return ok;
}

bool ReadWholeFile(const std::string& path, std::string* out, std::string* error) {
  if (out) out->clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    SetError(error, "cannot open", path, errno);
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    SetError(error, "cannot read", path, EISDIR);
    return false;
  }
  std::string data;
  if (st.st_size > 0) data.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      SetError(error, "cannot read", path, err);
      return false;
    }
    if (n == 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  if (out) *out = std::move(data);
  return true;
}

namespace atomic_file_detail {

std::string TempPathFor(const std::string& path, long pid, unsigned long long seq) {
  return path + "." + std::to_string(pid) + "-" + std::to_string(seq) + ".tmp";
}

bool IsTempNameOf(const std::string& name, const std::string& target_name, long* pid) {
  const std::string head = target_name + ".";
  const std::string tail = ".tmp";
  if (name.size() <= head.size() + tail.size() || name.compare(0, head.size(), head) != 0 ||
      name.compare(name.size() - tail.size(), tail.size(), tail) != 0) {
    return false;
  }
  const std::string mid = name.substr(head.size(), name.size() - head.size() - tail.size());
  const size_t dash = mid.find('-');
  if (dash == std::string::npos || dash == 0 || dash + 1 == mid.size() || dash > 18 ||
      mid.size() - dash - 1 > 20) {
    return false;
  }
  for (size_t i = 0; i < mid.size(); ++i) {
    if (i != dash && (mid[i] < '0' || mid[i] > '9')) return false;
  }
  if (pid) *pid = std::stol(mid.substr(0, dash));
  return true;
}

void SetBeforeRenameHookForTests(BeforeRenameHook hook) { g_before_rename.store(hook); }

}  // namespace atomic_file_detail
