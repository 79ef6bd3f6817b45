// The update manifest of the download site and the one background check per
// run that reads it: this build's block, whether it is newer, and its
// release notes. The check's thread hands one snapshot to the UI thread
// through a small shared record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "app/core/update_check.h"

namespace UpdateCheck {

inline constexpr std::size_t kManifestMaxBytes = 262144;
inline constexpr std::size_t kNotesShownBytes = 65536;
// Notes past this are not read further: a hostile site cannot fill memory.
inline constexpr std::size_t kNotesReadBytes = 4u << 20;

struct ManifestEntry {
  std::string version, date, url, sha256, notes_url;
  std::uint64_t size = 0;
  std::string public_version;  // empty unless a public version
};

struct ManifestResult {
  int status = 0;  // 0 read, 1 not an object, 2 no block, 3 no valid version
  ManifestEntry entry;
  std::string error;
};
ManifestResult ReadManifest(const std::string& text, const std::string& platform_key);

struct FetchResult {
  int status = 0;     // the HTTP status, 0 when no answer came
  std::string body;   // status 200 only
  std::string error;  // empty on success
};

// One GET of `url` with this User-Agent, no proxy for a loopback host, every
// time-out `timeout_s`. Redirects are not followed. The body is given up once
// it holds `max_bytes` + 1 bytes (the caller sees it is too long).
FetchResult FetchWithHttpTransport(const std::string& url, const std::string& user_agent, int timeout_s,
                                   std::size_t max_bytes);
// The fetch with the user agent and the time-out bound.
using FetchFn = std::function<FetchResult(const std::string& url, std::size_t max_bytes)>;

struct CheckPlan {
  std::string manifest_url, platform_key, this_version, set_aside_version, user_agent;
};

enum Phase : int { kIdle = 0, kOff = 1, kRunning = 2, kUpToDate = 3, kAvailable = 4, kFailed = 5 };
const char* PhaseWord(int phase);

struct CheckSnapshot {
  int phase = kIdle;
  std::string manifest_url;
  std::string latest;
  ManifestEntry entry;
  std::string error;
  int notes_state = 0;  // 0 not fetched, 1 fetched, 2 unavailable
  std::string notes_text;
  std::uint64_t notes_bytes = 0;
  bool notes_cut = false;
  std::string shown_version;
};

CheckSnapshot RunCheck(const CheckPlan& plan, const FetchFn& fetch);

// The notes as shown: cut at 64 KiB on a character boundary with the note
// that the rest is on the download page, made displayable.
void SetNotes(CheckSnapshot& s, const std::string& body);

// "[Update] no check: off_env", "[Update] URL: 1.0.7 is available (this build 1.0.0630)", ...
std::string LogLine(const CheckSnapshot& s, Policy policy, const std::string& build_version);

class Checker {
 public:
  struct Shared {
    std::mutex mutex;
    CheckSnapshot snapshot;
    bool finished = false;
    std::uint64_t generation = 0;
  };

  Checker() : shared_(std::make_shared<Shared>()) {}
  // Starts the check on the detached thread "vp-update"; `wake` (may be
  // empty) is called once it has published its result.
  void Start(const CheckPlan& plan, FetchFn fetch, std::function<void()> wake);
  // The launch kept the check off: phase off, a new generation, no "finished".
  void MarkOff();
  // Under the lock: copies the snapshot when the generation moved past
  // `*seen_generation`, and returns the "finished" flag (cleared when asked).
  bool Read(std::uint64_t* seen_generation, CheckSnapshot* out, bool clear_finished);
  // A copy of the current snapshot.
  CheckSnapshot Snapshot();

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace UpdateCheck

extern UpdateCheck::Checker g_update_checker;
