/*
 * Keeps decoded frames on disk, one file per frame, so they can be read back instead of decoded
 * again. queue_write puts a frame in a memory queue, writer_loop takes it out on its own thread,
 * and write_one stores it as a header plus raw pixels; read_frame runs on the caller's thread and
 * takes a file only if its header matches the request. mutex_ guards the settings and the byte
 * total, queue_mutex_ the queue and the stop state, and the two are not held together. Destruction
 * stops the writer first, then clears the folder if asked and closes it.
 */
#include "media/disk_cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

#include "app/core/log.h"
#include "app/core/thread_names.h"
#include "media/memory_pool.h"

std::atomic<DiskCache*> g_disk_cache{nullptr};

namespace SpillFormat {
namespace {

// The two marks differ only in the last character, which is what ParseHeader tests to tell whether
// a key follows the fixed 40 bytes.
constexpr char kKeyedMagic[4] = {'V', 'C', 'A', '3'};
constexpr char kCurrentMagic[4] = {'V', 'C', 'A', '2'};

// Appending field by field leaves no padding, so the offsets that ParseHeader reads are simply the
// sums of the sizes before them.
template <class T>
void Put(std::string& out, T v) {
  char b[sizeof(T)];
  std::memcpy(b, &v, sizeof(T));  // the machines we build for are little-endian
  out.append(b, sizeof(T));
}

// Does no bounds check: the caller must first make sure that s holds at + sizeof(T) bytes. The
// copy also allows offsets that are not aligned for T, such as the 8-byte count at 20.
template <class T>
T Get(const std::string& s, std::size_t at) {
  T v{};
  std::memcpy(&v, s.data() + at, sizeof(T));
  return v;
}

std::uint64_t Fnv(std::string_view s, std::uint64_t h) {
  for (unsigned char c : s) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  return h;
}

// The offset is compared with the file size before the subtraction, since the unsigned difference
// would otherwise wrap to a huge number and pass. Bytes after the pixels are tolerated.
bool SizesAgree(Header& h, std::uint64_t file_size) {
  if (PixelChannels(h.width, h.height, h.gl_type, h.byte_count) == 0) return false;
  if (h.pixel_offset > file_size || file_size - h.pixel_offset < h.byte_count) return false;
  return true;
}

}  // namespace

// Works backwards from the byte count. With one-byte samples, 1920 x 1080 is 2,073,600 pixels, so
// 6,220,800 bytes give 3 and 8,294,400 give 4; any other count gives 0. The limit on the sides
// keeps these products far below 64-bit overflow, even for sides read from a damaged file.
int PixelChannels(std::int32_t width, std::int32_t height, std::uint32_t gl_type, std::uint64_t byte_count) {
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide || byte_count == 0) return 0;
  const std::uint64_t sample = RgbaPixelBytes(gl_type) / 4;
  if (sample == 0) return 0;
  const std::uint64_t pixels = std::uint64_t(width) * std::uint64_t(height);
  // Movies without alpha are RGB; everything else is RGBA.
  if (byte_count == pixels * sample * 3) return 3;
  if (byte_count == pixels * sample * 4) return 4;
  return 0;
}

// The order and widths here must match the offsets in ParseHeader: path length at 40, frame at 44,
// layer at 48, path from 52. Pixels follow the path directly, so a 30-byte path puts them at byte
// 82.
std::string BuildHeader(const FrameID& key, const FrameData& f) {
  std::string out;
  out.reserve(kHeaderBytes + 12 + key.path.size());
  out.append(kKeyedMagic, 4);
  Put<std::int32_t>(out, f.width);
  Put<std::int32_t>(out, f.height);
  Put<std::uint32_t>(out, f.gl_type);
  Put<float>(out, f.scale);
  Put<std::uint64_t>(out, f.byte_count);
  Put<std::uint64_t>(out, f.source_signature);
  Put<float>(out, f.decode_ms);
  Put<std::uint32_t>(out, std::uint32_t(key.path.size()));
  Put<std::int32_t>(out, key.frame);
  Put<std::int32_t>(out, key.layer);
  out += key.path;
  return out;
}

std::optional<Header> ParseHeader(const std::string& head, std::uint64_t file_size) {
  Header h;
  if (head.size() >= 4 && (std::memcmp(head.data(), kKeyedMagic, 4) == 0 ||
                           std::memcmp(head.data(), kCurrentMagic, 4) == 0)) {
    const bool keyed = head[3] == '3';
    if (head.size() < kHeaderBytes) return std::nullopt;
    h.layout = keyed ? Layout::Keyed : Layout::Current;
    h.width = Get<std::int32_t>(head, 4);
    h.height = Get<std::int32_t>(head, 8);
    h.gl_type = Get<std::uint32_t>(head, 12);
    h.scale = Get<float>(head, 16);
    h.byte_count = Get<std::uint64_t>(head, 20);
    h.source_signature = Get<std::uint64_t>(head, 28);
    h.decode_ms = Get<float>(head, 36);
    h.pixel_offset = kHeaderBytes;
    if (keyed) {
      if (head.size() < kHeaderBytes + 12) return std::nullopt;
      const std::uint32_t len = Get<std::uint32_t>(head, 40);
      // The length is bounded before it is used in a sum or a copy. 4096 is also the path room in
      // kMaxHeadBytes, so a longer path could not be wholly inside the head a reader loads.
      if (len > 4096 || head.size() < kHeaderBytes + 12 + len) return std::nullopt;
      h.has_key = true;
      h.key.frame = Get<std::int32_t>(head, 44);
      h.key.layer = Get<std::int32_t>(head, 48);
      h.key.path.assign(head.data() + kHeaderBytes + 12, len);
      h.pixel_offset = kHeaderBytes + 12 + len;
    }
  } else if (head.size() >= 4 && Get<std::uint32_t>(head, 0) == 0x56434143u) {  // "VCAC" stored big-end first
    // This layout stores no signature, decode time or key, so those fields keep their defaults and
    // read_frame does not accept such a file.
    if (head.size() < 28) return std::nullopt;
    h.layout = Layout::OldVcac;
    h.width = Get<std::int32_t>(head, 4);
    h.height = Get<std::int32_t>(head, 8);
    h.gl_type = Get<std::uint32_t>(head, 12);
    h.scale = Get<float>(head, 16);
    h.byte_count = Get<std::uint64_t>(head, 20);
    h.pixel_offset = 28;
  } else {
    // With no mark to go by, the pixel count is taken to be all that follows 12 bytes, and
    // SizesAgree decides whether that makes sense. A 100 x 50 RGBA image with one-byte samples
    // must be exactly 20,012 bytes long. The size test also keeps the subtraction below from
    // wrapping.
    if (head.size() < 12 || file_size < 12) return std::nullopt;
    h.layout = Layout::Headerless;
    h.width = Get<std::int32_t>(head, 0);
    h.height = Get<std::int32_t>(head, 4);
    h.gl_type = Get<std::uint32_t>(head, 8);
    h.scale = 1.0f;
    h.byte_count = file_size - 12;
    h.pixel_offset = 12;
  }
  if (!SizesAgree(h, file_size)) return std::nullopt;
  return h;
}

// The zero bytes keep the parts apart: without them path "a1" with frame 2 and path "a" with frame
// 12 would both hash "a12". Two hashes with different start values make 32 hex digits. Two keys
// could still share a name, which is why the key is stored in the file and compared on reading.
std::string FileNameFor(const FrameID& key) {
  std::string k = key.path;
  k.push_back('\0');
  k += std::to_string(key.frame);
  k.push_back('\0');
  k += std::to_string(key.layer);
  char name[64];
  std::snprintf(name, sizeof name, "%016llx%016llx.bin", (unsigned long long)Fnv(k, 0xcbf29ce484222325ull),
                (unsigned long long)Fnv(k, 0x84222325cbf29ce4ull));
  return name;
}

}  // namespace SpillFormat

namespace {

bool EndsWith(const char* s, const char* suffix) {
  const std::size_t n = std::strlen(s), m = std::strlen(suffix);
  return n >= m && std::strcmp(s + n - m, suffix) == 0;
}

std::int64_t SteadyNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// write may take only part of the data or be interrupted by a signal, so the loop continues from
// where it stopped. On false, part of the data may already be in the file.
bool WriteAll(int fd, const void* data, std::size_t n) {
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= std::size_t(w);
  }
  return true;
}

// Reaching the end of the file before n bytes counts as failure, so a file cut short is not taken
// for a whole frame.
bool ReadAll(int fd, void* data, std::size_t n) {
  char* p = static_cast<char*>(data);
  while (n > 0) {
    const ssize_t r = ::read(fd, p, n);
    if (r < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (r == 0) return false;
    p += r;
    n -= std::size_t(r);
  }
  return true;
}

struct DirFile {
  std::string name;
  std::uint64_t size = 0;
  std::int64_t mtime_ns = 0;
};

std::vector<DirFile> ListFolder(int dir_fd) {
  std::vector<DirFile> out;
  // closedir closes the descriptor it was given, so it gets a duplicate and dir_fd stays open.
  // Duplicates share one read position, hence the rewind: without it a second listing would start
  // where the last one ended. Failure to open gives an empty list, the same as an empty folder.
  const int fd = ::dup(dir_fd);
  if (fd < 0) return out;
  DIR* d = ::fdopendir(fd);
  if (!d) {
    ::close(fd);
    return out;
  }
  ::rewinddir(d);
  while (dirent* e = ::readdir(d)) {
    if (e->d_name[0] == '.') continue;
    struct stat st {};
    if (::fstatat(dir_fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    out.push_back({e->d_name, std::uint64_t(st.st_size),
                   std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec});
  }
  ::closedir(d);
  return out;
}

}  // namespace

std::string DiskCache::DefaultFolder() {
  std::error_code ec;
  std::filesystem::path tmp = std::filesystem::temp_directory_path(ec);
  if (ec || tmp.empty()) tmp = "/tmp";
  // The user id gives each user a folder of their own, since open_folder refuses one that belongs
  // to somebody else.
  return (tmp / ("VestrelCache-" + std::to_string(::getuid()))).string();
}

DiskCache::DiskCache() : DiskCache(DefaultFolder()) {}

DiskCache::DiskCache(const std::string& folder) {
  // Process id and time keep two caches from writing to the same temporary file. One name is
  // enough per cache because its single writer finishes one file before the next. The name and the
  // folder must be set before the thread starts, as the writer uses both.
  temp_name_ = "spill-" + std::to_string(::getpid()) + "-" + std::to_string(SteadyNowNs()) + ".part";
  open_folder(folder);
  thread_ = ThreadNames::StartNamedThread("vp-disk-cache", [this] { writer_loop(); });
}

void DiskCache::open_folder(const std::string& folder) {
  folder_ = folder;
  ::mkdir(folder.c_str(), 0700);  // an existing folder is checked below
  // The checks below look at the opened descriptor, not the path, and later file access goes
  // through that same descriptor, so the folder that was checked stays the one in use even if the
  // path is changed. A symbolic link as the last part of the path is refused.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st {};
  if (fd < 0) {
    refusal_ = "cannot open the folder (" + std::string(std::strerror(errno)) + ")";
  } else if (::fstat(fd, &st) != 0) {
    refusal_ = "cannot read the folder's owner";
  } else if (st.st_uid != ::geteuid()) {
    refusal_ = "the folder belongs to another user";
  } else if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    refusal_ = "the folder is writable by other users";
  }
  // After a refusal dir_fd_ stays -1, which set_enabled tests, so the cache can't be switched on
  // later. The object remains usable: reads and writes just return false.
  if (!refusal_.empty()) {
    if (fd >= 0) ::close(fd);
    enabled_ = false;
    LogMsg("[DiskCache] spill cache off: " + folder + ": " + refusal_);
    return;
  }
  dir_fd_ = fd;
  // Only stale ".part" files: a younger one may be another player's write.
  const std::int64_t now_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                  std::chrono::system_clock::now().time_since_epoch())
                                  .count();
  const std::int64_t ten_minutes = std::int64_t(600) * 1000000000;
  for (const DirFile& f : ListFolder(dir_fd_)) {
    if (EndsWith(f.name.c_str(), ".part")) {
      if (now_ns - f.mtime_ns > ten_minutes) ::unlinkat(dir_fd_, f.name.c_str(), 0);
    } else if (EndsWith(f.name.c_str(), ".bin")) {
      // Files left by earlier runs count towards the quota. Nothing is deleted for it here; that
      // waits for the next write or quota change.
      disk_bytes_ += f.size;
    }
  }
}

DiskCache::~DiskCache() {
  std::uint64_t drained = 0, dropped = 0;
  const auto t0 = std::chrono::steady_clock::now();
  // The writer must have ended before the folder is cleared or its descriptor closed; otherwise a
  // late write could bring a file back or use a closed descriptor.
  close(2000.0, &drained, &dropped);
  if (drained || dropped) {
    const long long ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    LogMsg("[DiskCache] shutdown: wrote " + std::to_string(drained) + ", dropped " + std::to_string(dropped) +
           " frames in " + std::to_string(ms) + " ms");
  }
  if (owner_.load() && clear_on_exit()) clear();
  if (dir_fd_ >= 0) ::close(dir_fd_);
}

// Only the first call sets the budget; a later one finds the thread joined and reports zeros,
// because the counts are reset once read. The budget is tested between writes, so a write begun at
// 1,990 ms of 2,000 still runs to its end.
void DiskCache::close(double drain_budget_ms, std::uint64_t* drained, std::uint64_t* dropped) {
  {
    std::lock_guard<std::mutex> lock(queue_mutex_);
    if (!stopping_) {
      stop_time_ = std::chrono::steady_clock::now();
      drain_budget_ms_ = drain_budget_ms;
      stopping_ = true;
    }
  }
  queue_signal_.notify_all();
  if (thread_.joinable()) thread_.join();
  std::deque<PendingWrite> rest;
  {
    std::lock_guard<std::mutex> lock(queue_mutex_);
    if (drained) *drained = drained_writes_;
    if (dropped) *dropped = dropped_at_stop_;
    drained_writes_ = 0;
    dropped_at_stop_ = 0;
    rest.swap(pending_);
    pending_bytes_.store(0);
  }
}

std::string DiskCache::get_path(const FrameID& key) const {
  return folder_ + "/" + SpillFormat::FileNameFor(key);
}

// Tells only that a file of that name exists. read_frame may still refuse it for its key, scale or
// signature.
bool DiskCache::has_frame(const FrameID& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!enabled_ || dir_fd_ < 0) return false;
  struct stat st {};
  return ::fstatat(dir_fd_, SpillFormat::FileNameFor(key).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// The queue shares the pixel buffer and does not copy it, so the pixels must not change until the
// writer is done. False means that the frame was not taken, and nothing here tries it again.
bool DiskCache::queue_write(const FrameID& key, const SharedFrame& frame) {
  if (!frame || !frame->pixels || frame->byte_count == 0 || frame->gpu_tag != 0) return false;
  if (frame->pixels->size() < frame->byte_count) return false;  // never write past the buffer
  // A file no reader would take back is not worth the disk.
  if (SpillFormat::PixelChannels(frame->width, frame->height, frame->gl_type, frame->byte_count) == 0) return false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!enabled_) return false;
  }
  PendingWrite w;
  w.key = key;
  w.width = frame->width;
  w.height = frame->height;
  w.gl_type = frame->gl_type;
  w.scale = frame->scale;
  w.byte_count = frame->byte_count;
  w.source_signature = frame->source_signature;
  w.decode_ms = frame->decode_ms;
  w.pixels = frame->pixels;
  {
    std::lock_guard<std::mutex> lock(queue_mutex_);
    if (stopping_) return false;
    // Bounds the memory held by waiting frames. With the default limit of 1,073,741,824 bytes and
    // 1,000,000,000 waiting, a frame of 80,000,000 is dropped and counted. A frame larger than the
    // limit is dropped even when the queue is empty.
    if (pending_bytes_.load() + w.byte_count > pending_limit_) {
      dropped_full_.fetch_add(1);
      return false;
    }
    pending_bytes_.fetch_add(w.byte_count);
    pending_.push_back(std::move(w));
  }
  queue_signal_.notify_one();
  return true;
}

// Writes under the temporary name and renames at the end, so a reader opening the final name gets
// a complete file, old or new. mutex_ is held only at the start and the end, so other callers
// don't wait for the disk.
bool DiskCache::write_one(PendingWrite& w) {
  std::string final_name, temp;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!enabled_ || dir_fd_ < 0) return false;
    final_name = SpillFormat::FileNameFor(w.key);
    temp = temp_name_;
  }
  const int fd = ::openat(dir_fd_, temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  FrameData facts;
  facts.width = w.width;
  facts.height = w.height;
  facts.gl_type = w.gl_type;
  facts.scale = w.scale;
  facts.byte_count = w.byte_count;
  facts.source_signature = w.source_signature;
  facts.decode_ms = w.decode_ms;
  const std::string head = SpillFormat::BuildHeader(w.key, facts);
  bool ok = WriteAll(fd, head.data(), head.size()) && WriteAll(fd, w.pixels->data(), std::size_t(w.byte_count));
  // The close comes first in the expression so that it also runs after a failed write, and its
  // result counts because some write errors are reported only then.
  ok = (::close(fd) == 0) && ok;
  if (!ok) {
    ::unlinkat(dir_fd_, temp.c_str(), 0);
    return false;
  }
  // The size of a file about to be replaced has to be read before the rename, or it would stay in
  // the total. With a total of 1,000, a new file of 82 + 400 bytes over an old one of 482 leaves
  // 1,000.
  struct stat st {};
  const std::uint64_t old_size =
      ::fstatat(dir_fd_, final_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? std::uint64_t(st.st_size) : 0;
  if (::renameat(dir_fd_, temp.c_str(), dir_fd_, final_name.c_str()) != 0) {
    ::unlinkat(dir_fd_, temp.c_str(), 0);
    return false;
  }
  files_written_.fetch_add(1);
  std::lock_guard<std::mutex> lock(mutex_);
  const std::uint64_t grown = disk_bytes_ + head.size() + w.byte_count;
  disk_bytes_ = grown > old_size ? grown - old_size : 0;
  enforce_quota();
  return true;
}

void DiskCache::writer_loop() {
  std::unique_lock<std::mutex> lock(queue_mutex_);
  for (;;) {
    while (pending_.empty() && !stopping_) queue_signal_.wait(lock);
    // A stop does not end the loop at once: queued frames are still written until the queue is
    // empty or the budget is spent, and what remains is counted as dropped.
    if (stopping_) {
      const double ms =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - stop_time_).count();
      if (pending_.empty() || ms >= drain_budget_ms_) {
        dropped_at_stop_ += pending_.size();
        pending_.clear();
        pending_bytes_.store(0);
        writing_ = false;
        idle_signal_.notify_all();
        return;
      }
      ++drained_writes_;
    }
    PendingWrite w = std::move(pending_.front());
    pending_.pop_front();
    writing_ = true;
    // The queue is unlocked during the disk write so that queue_write can go on adding frames.
    // writing_ stays true meanwhile, which tells wait_idle that an empty queue is not yet the end
    // of the work.
    lock.unlock();
    if (w.pixels && w.byte_count) write_one(w);
    if (MemoryPool* pool = buffer_pool_.load()) pool->release(w.pixels);
    w.pixels.reset();
    lock.lock();
    // The frame's bytes are given back only now, after its buffer was let go, so the pending limit
    // covers the frame being written as well as those waiting.
    std::uint64_t cur = pending_bytes_.load();
    pending_bytes_.store(w.byte_count > cur ? 0 : cur - w.byte_count);
    writing_ = false;
    if (pending_.empty()) idle_signal_.notify_all();
  }
}

// Returns false if the time runs out first.
bool DiskCache::wait_idle(int timeout_ms) {
  std::unique_lock<std::mutex> lock(queue_mutex_);
  return idle_signal_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                               [this] { return pending_.empty() && !writing_; });
}

// Deletes the files with the oldest modification time until the total fits; read_frame renews that
// time, so frames in use last longest. With a quota of 100 and files of 40, 50 and 30 from old to
// new, deleting the 40 leaves 80 and the loop ends.
void DiskCache::enforce_quota() {
  if (disk_bytes_ <= quota_bytes_ || dir_fd_ < 0) return;
  std::vector<DirFile> files;
  for (DirFile& f : ListFolder(dir_fd_)) {
    if (EndsWith(f.name.c_str(), ".bin")) files.push_back(std::move(f));
  }
  std::sort(files.begin(), files.end(), [](const DirFile& a, const DirFile& b) { return a.mtime_ns < b.mtime_ns; });
  for (const DirFile& f : files) {
    if (quota_bytes_ >= disk_bytes_) break;
    ::unlinkat(dir_fd_, f.name.c_str(), 0);
    // The total is a running count and can differ from what the folder holds, so it is set to zero
    // here instead of wrapping below it.
    if (disk_bytes_ < f.size) {
      disk_bytes_ = 0;
      break;
    }
    disk_bytes_ -= f.size;
  }
}

// A write under way is not stopped: its file may appear after the clearing and is then counted
// from zero.
void DiskCache::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (dir_fd_ >= 0) {
    for (const DirFile& f : ListFolder(dir_fd_)) {
      if (EndsWith(f.name.c_str(), ".bin")) ::unlinkat(dir_fd_, f.name.c_str(), 0);
    }
  }
  disk_bytes_ = 0;
}

// Any mismatch or read error returns false, and the caller has to get the frame another way. Once
// the header is accepted the frame's fields and buffer are overwritten before the pixels arrive,
// so after false its contents must not be used.
bool DiskCache::read_frame(const FrameID& key, const SharedFrame& frame, float wanted_scale,
                           std::uint64_t wanted_signature, MemoryPool* pool) {
  if (!frame) return false;
  const auto t0 = std::chrono::steady_clock::now();
  std::string name;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!enabled_ || dir_fd_ < 0) return false;
    name = SpillFormat::FileNameFor(key);
  }
  const int fd = ::openat(dir_fd_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const std::uint64_t size = std::uint64_t(st.st_size);
  // The key's length is not known yet, so this reads enough for the longest header, or the whole
  // file if that is shorter. Asking for more than the file holds would make ReadAll fail.
  std::string head(std::size_t(std::min<std::uint64_t>(size, SpillFormat::kMaxHeadBytes)), '\0');
  if (!ReadAll(fd, head.data(), head.size())) return false;
  const std::optional<SpillFormat::Header> h = SpillFormat::ParseHeader(head, size);
  // Only a file that names its own key can prove it holds this frame.
  if (!h || !h->has_key || h->key != key) return false;
  // A wanted scale of 0 or less accepts any scale, and a wanted signature of 0 any signature. When
  // 0.5 is wanted, a file at 0.505 passes and one at 0.25 does not.
  if (wanted_scale > 0 && std::fabs(wanted_scale - h->scale) > 0.01f) return false;
  if (wanted_signature != 0 && h->source_signature != wanted_signature) return false;

  SharedPixels& buf = frame->pixels;
  // A buffer with enough capacity is kept, which avoids an allocation. It may be longer than the
  // frame, so byte_count, not the buffer's size, tells how many bytes are valid.
  if (buf && buf->capacity() >= h->byte_count) {
    if (buf->size() < h->byte_count) buf->resize(std::size_t(h->byte_count), 0);
  } else if (buf && pool) {
    pool->release(buf);
    buf = pool->acquire(h->byte_count);
  } else if (buf) {
    buf->resize(std::size_t(h->byte_count), 0);
  } else {
    buf = pool ? pool->acquire(h->byte_count) : std::make_shared<PixelBuffer>(std::size_t(h->byte_count), 0);
  }
  frame->width = h->width;
  frame->height = h->height;
  frame->gl_type = h->gl_type;
  frame->byte_count = h->byte_count;
  frame->scale = h->scale;
  frame->source_signature = h->source_signature;
  frame->decode_ms = h->decode_ms;
  // Reading the head usually went on into the pixels, so the position is moved back to their
  // start.
  if (::lseek(fd, off_t(h->pixel_offset), SEEK_SET) < 0) return false;
  if (!ReadAll(fd, buf->data(), std::size_t(h->byte_count))) return false;
  ::futimens(fd, nullptr);  // the quota drops the least recently read first
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  // Small or very quick reads are left out, as fixed costs and clock steps would distort them. The
  // rate is in bytes per millisecond and moves a fifth of the way to each new sample: 8,000,000
  // bytes in 2 ms against a rate of 2,000,000 gives 2,400,000.
  if (h->byte_count >= 4194304 && ms > 0.05) {
    const double rate = double(h->byte_count) / ms;
    const double next = std::clamp(0.2 * rate + 0.8 * read_rate_.load(), 100000.0, 20000000.0);
    read_rate_.store(next);
  }
  return true;
}

bool DiskCache::enabled() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return enabled_;
}
void DiskCache::set_enabled(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  enabled_ = on && dir_fd_ >= 0;  // a refused folder stays off
}
bool DiskCache::clear_on_exit() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return clear_on_exit_;
}
void DiskCache::set_clear_on_exit(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  clear_on_exit_ = on;
}
std::uint64_t DiskCache::quota_bytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return quota_bytes_;
}
// A lower quota deletes files at once, on the calling thread and with mutex_ held.
void DiskCache::set_quota_bytes(std::uint64_t q) {
  std::lock_guard<std::mutex> lock(mutex_);
  quota_bytes_ = q;
  enforce_quota();
}
std::uint64_t DiskCache::pending_limit() const {
  std::lock_guard<std::mutex> lock(queue_mutex_);
  return pending_limit_;
}
// Belongs to the queue, so it takes queue_mutex_ and not mutex_ like the other settings. Frames
// already queued stay queued when the limit is lowered.
void DiskCache::set_pending_limit(std::uint64_t n) {
  std::lock_guard<std::mutex> lock(queue_mutex_);
  pending_limit_ = n;
}
std::uint64_t DiskCache::disk_bytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return disk_bytes_;
}
