/*
 * Fetches an installer in the background and gives it its final name once size and SHA-256 match.
 * Downloader::Start creates a Shared record and a detached thread; that thread runs RunDownload,
 * which loops over ranged requests, appends the bytes to the part file and feeds them to a running
 * hash. Snapshots are copied into the record under its mutex, while Cancel and Wake reach the loop
 * through its atomic flag and condition variable. The part file, the hash and snap.received must
 * describe the same bytes, because a resumed request continues from all three.
 */
#include "app/update/update_download.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "app/core/range_get.h"
#include "app/core/profile.h"
#include "app/core/thread_names.h"

UpdateInstall::Downloader g_update_downloader;

namespace fs = std::filesystem;

std::string UpdatesDir() {
  try {
    return (fs::path(GetUserDataDir()) / "updates").string();
  } catch (const std::exception&) {
    return std::string();
  }
}

namespace UpdateInstall {

namespace {

bool IsHex64(const std::string& s) {
  if (s.size() != 64) return false;
  for (char c : s) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}


// Rounds down, so 999 of 1000 bytes gives 99 and 100 appears only when nothing is left; an unknown
// total gives 0 instead of a division by zero.
int Percent(std::uint64_t received, std::uint64_t total) {
  if (total == 0) return 0;
  if (received >= total) return 100;
  return static_cast<int>(received * 100 / total);
}

// Hashes in 1 MiB blocks so that the installer is never held in memory whole. A file that cannot
// be opened gives size 0 and the digest of no bytes, not an empty string, so callers must compare
// the size as well.
std::string FileDigest(const std::string& path, std::uint64_t* size) {
  std::ifstream in(path, std::ios::binary);
  Sha256 sha;
  std::vector<char> block(1u << 20);
  *size = 0;
  while (in) {
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    // The last, short read sets the stream's fail state, yet gcount still reports its bytes; they
    // are hashed before the loop condition ends the loop.
    const std::streamsize n = in.gcount();
    if (n <= 0) break;
    sha.Update(block.data(), static_cast<std::size_t>(n));
    *size += static_cast<std::uint64_t>(n);
  }
  if (in.bad()) return std::string();
  return sha.HexDigest();
}

bool CopyWaiter(const DownloadPlan& plan) {
  std::error_code ec;
  fs::copy_file(plan.waiter_source, plan.waiter_target, fs::copy_options::overwrite_existing, ec);
  return !ec;
}

}  // namespace

RangeResult RangeGetWithHttpTransport(const std::string& url, std::uint64_t offset, const RangeSink& sink,
                                      const std::string& user_agent) {
  return RangeGetOnceWithHttpTransport(url, offset, sink, user_agent, RangeGetOptions{}).result;
}

int VerifyInstaller(std::uint64_t received, const std::string& sha256_hex, std::uint64_t size,
                    const std::string& announced) {
  // Size comes first, so a truncated file reports 2 although its digest would differ too.
  if (size == 0 || size != received) return 2;
  if (!IsHex64(announced) || Lower(announced) != Lower(sha256_hex)) return 3;
  return 1;
}

std::string InstallerFileName(const std::string& url, const std::string& version) {
  std::string path = url.substr(0, url.find_first_of("?#"));
  const std::size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  bool plain = name.size() >= 5 && name.size() <= 120 && name[0] != '.';
  for (char c : name) {
    plain = plain && (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_');
  }
  const std::string lower = Lower(name);
  if (plain && lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".exe") == 0 &&
      lower != "vestrelupdatewaiter.exe") {
    return name;
  }
  // Keeps digits and dots only, so the version cannot bring a separator into the file name:
  // "v1.2/beta" becomes "1.2", and a version with neither becomes "update".
  std::string digits;
  for (char c : version) {
    if ((c >= '0' && c <= '9') || c == '.') digits += c;
  }
  return "VestrelReview-" + (digits.empty() ? std::string("update") : digits) + "-setup.exe";
}

DownloadSnapshot RunDownload(const DownloadPlan& plan, const RangeGetFn& request, const DownloadHooks& hooks,
                             const std::atomic<bool>& cancel, const PublishFn& publish_fn) {
  DownloadSnapshot snap;
  snap.total = plan.size;
  auto publish = [&] {
    if (publish_fn) publish_fn(snap);
  };
  const std::string part = plan.installer_path + ".part";
  std::error_code ec;
  // Removes the part file and hands back the failed snapshot, so that each error exit is a single
  // return. An installer that already has its final name is left alone.
  auto fail = [&](const std::string& text, int verdict) {
    std::error_code rm;
    fs::remove(part, rm);
    snap.phase = kFailed;
    snap.text = text;
    snap.verdict = verdict;
    publish();
    return snap;
  };
  const fs::path folder = fs::path(plan.installer_path).parent_path();
  if (!folder.empty()) fs::create_directories(folder, ec);

  // An installer from an earlier download is used again without a request if size and digest still
  // match; otherwise it is deleted and fetched anew.
  if (fs::exists(plan.installer_path, ec)) {
    std::uint64_t have = 0;
    const std::string digest = FileDigest(plan.installer_path, &have);
    if (plan.size != 0 && have == plan.size && IsHex64(plan.sha256) && !digest.empty() &&
        Lower(plan.sha256) == digest) {
      if (!plan.waiter_source.empty() && !CopyWaiter(plan))
        return fail("the waiter could not be copied next to the installer", 1);
      snap.phase = kReady;
      snap.received = have;
      snap.verdict = 1;
      snap.reused = true;
      publish();
      return snap;
    }
    fs::remove(plan.installer_path, ec);
  }
  // A part file left by an earlier call cannot be continued, because the hash state for its bytes
  // is gone.
  fs::remove(part, ec);
  auto sha = std::make_unique<Sha256>();
  snap.received = 0;
  // Counts transport errors over the whole call; progress does not reset it and pauses do not add
  // to it.
  int failures = 0;

  for (;;) {
    if (cancel.load()) {
      fs::remove(part, ec);
      snap.phase = kCancelled;
      publish();
      return snap;
    }
    if (hooks.may_run && !hooks.may_run()) {
      snap.phase = kWaiting;
      publish();
      while (!cancel.load() && !hooks.may_run()) {
        if (hooks.wait) {
          hooks.wait();
        } else {
          std::this_thread::sleep_for(std::chrono::milliseconds(hooks.poll_ms));
        }
      }
      // Goes back to the top because the wait also ends on a cancel, which is handled there.
      continue;
    }
    snap.phase = kDownloading;
    publish();
    std::FILE* file = std::fopen(part.c_str(), snap.received > 0 ? "ab" : "wb");
    if (!file) return fail("the updates folder cannot be written", 0);

    bool over = false, write_failed = false, paused = false, refused = false;
    std::string refusal;
    int last_percent = Percent(snap.received, snap.total);
    RangeSink sink;
    // Accepts a 200 for a request from offset 0, and for a resume either a 206 starting exactly at
    // snap.received or a 200 with the whole file. A 206 starting elsewhere is refused, since its
    // bytes would be appended at the wrong place.
    sink.on_response = [&](int status, const std::string& range) {
      if (snap.received > 0 && status == 206 && ContentRangeStartsAt(range, snap.received)) return true;
      if (snap.received > 0 && status == 200) {
        // The server ignored the range: the file starts over.
        std::FILE* again = std::freopen(part.c_str(), "wb", file);
        if (!again) {
          // freopen closes the old stream even when it fails, so the pointer is cleared to keep
          // the later fclose off it.
          file = nullptr;
          write_failed = true;
          return false;
        }
        file = again;
        // Count and hash restart together with the truncated file; leaving one behind would break
        // the final check.
        snap.received = 0;
        sha = std::make_unique<Sha256>();
        ++snap.restarts;
        last_percent = 0;
        return true;
      }
      if (snap.received == 0 && status == 200) return true;
      refused = true;
      refusal = "HTTP " + std::to_string(status);
      return false;
    };
    sink.on_data = [&](const char* data, std::size_t size) {
      if (cancel.load()) return false;
      if (hooks.may_run && !hooks.may_run()) {
        paused = true;
        return false;
      }
      // Tested before writing, so the part file never grows past the announced size: with 900 of
      // 1000 bytes stored, a block of 200 is refused whole.
      if (snap.received + size > plan.size) {
        over = true;
        return false;
      }
      if (!file || std::fwrite(data, 1, size, file) != size) {
        write_failed = true;
        return false;
      }
      sha->Update(data, size);
      snap.received += size;
      const int p = Percent(snap.received, snap.total);
      // Publishes on a new percentage rather than per block, which spares the lock and the wake
      // callback.
      if (p != last_percent) {
        last_percent = p;
        publish();
      }
      return true;
    };
    ++snap.requests;
    const RangeResult result = request(plan.url, snap.received, sink);
    // Buffered bytes may reach the disk only at the close, so an error here counts as a failed
    // write.
    if (file && std::fclose(file) != 0) write_failed = true;
    file = nullptr;

    // The flags set by the callbacks are examined before result.error, because a transfer stopped
    // on purpose may also come back as an error and a pause must not use up a retry.
    if (cancel.load()) continue;
    if (over) return fail("more bytes than announced", 2);
    if (write_failed) return fail("the updates folder cannot be written", 0);
    if (paused) {
      ++snap.pauses;
      continue;
    }
    if (refused) return fail(refusal, 0);
    if (!result.error.empty()) {
      // The first four errors wait and resume from snap.received; the fifth ends the download.
      if (++failures < 5) {
        std::this_thread::sleep_for(std::chrono::milliseconds(hooks.retry_ms));
        continue;
      }
      return fail(result.error, 0);
    }
    const int verdict = VerifyInstaller(snap.received, sha->HexDigest(), plan.size, plan.sha256);
    if (verdict == 2) return fail("its size is not the one announced", 2);
    if (verdict == 3) return fail("its SHA-256 is not the one announced", 3);
    if (verdict != 1) return fail("no answer from the server", verdict);
    fs::remove(plan.installer_path, ec);
    fs::rename(part, plan.installer_path, ec);
    if (ec) return fail("the installer could not be named", 1);
    // If this copy fails the installer keeps its final name, so a later call finds it, verifies it
    // and tries just the copy again.
    if (!plan.waiter_source.empty() && !CopyWaiter(plan))
      return fail("the waiter could not be copied next to the installer", 1);
    snap.phase = kReady;
    snap.verdict = 1;
    publish();
    return snap;
  }
}

bool Downloader::Start(const DownloadPlan& plan, RangeGetFn request, DownloadHooks hooks) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (shared_) {
    // Lock order is mutex_, which guards the pointer, then the record's mutex, which guards its
    // fields.
    std::lock_guard<std::mutex> inner(shared_->mutex);
    if (shared_->snapshot.phase == kDownloading || shared_->snapshot.phase == kWaiting) return false;
  }
  auto shared = std::make_shared<Shared>();
  // Set before the thread exists, so a second Start is refused at once.
  shared->snapshot.phase = kDownloading;
  shared->snapshot.total = plan.size;
  shared_ = shared;
  std::weak_ptr<Shared> weak = shared;
  hooks.wait = [weak] {
    const std::shared_ptr<Shared> s = weak.lock();
    if (!s) return;
    std::unique_lock<std::mutex> l(s->mutex);
    // The woken flag keeps a Wake that arrives just before the wait from being lost; the 60-second
    // limit makes may_run be asked again even without one.
    s->cv.wait_for(l, std::chrono::seconds(60), [&] { return s->woken; });
    s->woken = false;
  };
  ThreadNames::StartNamedThread("vp-update-dl", [shared, plan, request = std::move(request),
                                                 hooks = std::move(hooks)] {
    if (hooks.on_start) hooks.on_start();
    RunDownload(plan, request, hooks, shared->cancel, [&](const DownloadSnapshot& s) {
      {
        std::lock_guard<std::mutex> l(shared->mutex);
        shared->snapshot = s;
      }
      // Called after the lock is released, so the callback may itself ask for the snapshot.
      if (hooks.wake) hooks.wake();
    });
  }).detach();
  return true;
}

DownloadSnapshot Downloader::Get() {
  return CurrentSnapshot<DownloadSnapshot>(mutex_, shared_);
}

void Downloader::Wake() {
  std::shared_ptr<Shared> s;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    s = shared_;
  }
  if (!s) return;
  {
    std::lock_guard<std::mutex> l(s->mutex);
    s->woken = true;
  }
  s->cv.notify_all();
}

void Downloader::Cancel() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (shared_) shared_->cancel.store(true);
  }
  // The flag is stored first so that the woken loop sees it. Wake locks mutex_ itself, hence the
  // inner block that releases it.
  Wake();
}

}  // namespace UpdateInstall
