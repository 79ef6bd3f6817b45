// The installer download of the one-click update: ranged requests into a
// ".part" file of the updates folder, paused while `may_run` says no,
// resumed where it stopped, retried after transport failures, checked
// against the announced size and SHA-256, and only then given its name.
// This build never runs, opens or hands on what it downloaded.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "app/core/update_check.h"

// The profile folder's "updates"; empty when the profile folder is unknown.
std::string UpdatesDir();

namespace UpdateInstall {

// A ranged GET with the user agent bound: (URL, offset, sink) -> result.
using RangeGetFn = std::function<RangeResult(const std::string& url, std::uint64_t offset, const RangeSink& sink)>;

// GET with "Accept-Encoding: identity" and, past offset 0, "Range: bytes=N-";
// 10 s to connect, 30 s to read and write, no proxy for a loopback host.
RangeResult RangeGetWithHttpTransport(const std::string& url, std::uint64_t offset, const RangeSink& sink,
                                      const std::string& user_agent);

// 1 verified, 2 the size differs (or none was announced), 3 the digest differs
// or the announced one is not 64 hex characters.
int VerifyInstaller(std::uint64_t received, const std::string& sha256_hex, std::uint64_t size,
                    const std::string& announced_sha256);

// The URL's last name when it is a plain ".exe" name of 5 to 120 characters
// other than the waiter's, else "VestrelReview-<version>-setup.exe".
std::string InstallerFileName(const std::string& url, const std::string& version);

struct DownloadPlan {
  std::string url;
  std::string installer_path;
  std::uint64_t size = 0;
  std::string sha256;
  std::string waiter_source;  // empty: no waiter is copied
  std::string waiter_target;
};

struct DownloadHooks {
  std::function<bool()> may_run;  // empty: always
  std::function<void()> wake;
  std::function<void()> on_start;
  std::function<void()> wait;  // Downloader::Start puts its own here
  int poll_ms = 200;
  int retry_ms = 1000;
};

enum DownloadPhase : int { kNone = 0, kDownloading = 1, kWaiting = 2, kReady = 3, kFailed = 4, kCancelled = 5 };

struct DownloadSnapshot {
  int phase = kNone;
  std::uint64_t received = 0;
  std::uint64_t total = 0;
  int verdict = 0;
  std::string text;
  int requests = 0;
  int restarts = 0;
  int pauses = 0;
  bool reused = false;
};

using PublishFn = std::function<void(const DownloadSnapshot&)>;

DownloadSnapshot RunDownload(const DownloadPlan& plan, const RangeGetFn& request, const DownloadHooks& hooks,
                             const std::atomic<bool>& cancel, const PublishFn& publish);

class Downloader {
 public:
  struct Shared {
    std::mutex mutex;
    DownloadSnapshot snapshot;
    std::atomic<bool> cancel{false};
    std::condition_variable cv;
    bool woken = false;
  };
  // Refused while a download runs or waits; else a fresh record and the
  // detached thread "vp-update-dl".
  bool Start(const DownloadPlan& plan, RangeGetFn request, DownloadHooks hooks);
  DownloadSnapshot Get();
  void Wake();
  void Cancel();

 private:
  std::mutex mutex_;
  std::shared_ptr<Shared> shared_;
};

}  // namespace UpdateInstall

extern UpdateInstall::Downloader g_update_downloader;
