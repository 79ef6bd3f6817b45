// The speech-model download: one open-ended ranged GET per file into a
// ".part" beside its final name, resumed by rehashing what is there, hashed
// as it arrives, and named only once size and SHA-256 match the catalogue.
// Runs happen on the detached thread "vp-dict-fetch".
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/core/update_check.h"
#include "review/dictation/model_store.h"

namespace ModelDownload {

// (URL, first byte, sink) -> the final answer's status and error.
using RangeFn = std::function<UpdateInstall::RangeResult(const std::string& url, std::uint64_t offset,
                                                         const UpdateInstall::RangeSink& sink)>;

// One GET from `offset` to the end with its own redirects (at most 5): never
// from https to http, no user part, no "//", relative ones on the same host;
// loopback hosts without a proxy.
UpdateInstall::RangeResult ModelRangeGet(const std::string& url, std::uint64_t offset,
                                         const UpdateInstall::RangeSink& sink, const std::string& user_agent);

// The next address of a redirect, empty when the rules refuse it.
std::string RedirectTarget(const std::string& current, const std::string& location);

struct ModelPlan {
  const ModelStore::ModelEntry* entry = nullptr;
  std::string url;
  std::string target;
};

enum FetchState : std::int32_t { kIdle = 0, kRunning = 1, kDone = 2, kFailed = 3, kCancelled = 4 };

struct FetchSnapshot {
  std::int32_t state = kIdle;
  std::uint64_t received = 0;
  std::uint64_t total = 0;
  std::string current;
  std::string message;
  std::uint32_t requests = 0;
  std::uint32_t restarts = 0;
  std::uint64_t resumed_from = 0;
  std::uint64_t generation = 0;
};

enum OutcomeCode : std::int32_t {
  kFetched = 0,
  kNotExpected = 1,
  kTooLong = 2,
  kTransferFailed = 3,
  kRefusedStatus = 4,
  kRedirectRefused = 5,
  kWriteFailed = 6,
  kStopped = 7,
};

struct ModelOutcome {
  std::int32_t code = kTransferFailed;
  std::string message;
  std::uint64_t bytes = 0;
  std::uint32_t requests = 0;
  std::uint32_t restarts = 0;
  std::uint64_t resumed = 0;
  bool discarded = false;
};

ModelOutcome RunModelDownload(const ModelPlan& plan, const RangeFn& range, const std::atomic<bool>& stop,
                              const std::function<void(std::uint64_t)>& progress, std::int32_t retry_ms);

// The run's sentence for a failed file (empty without a row).
std::string FailureSentence(const ModelStore::ModelEntry* entry, const ModelOutcome& outcome);

// Up to three tries 100 ms apart, each removing the target first.
bool RenameInPlace(const std::string& source, const std::string& target);

class ModelFetcher {
 public:
  struct Shared {
    std::mutex mutex;
    FetchSnapshot snapshot;  // under mutex
    std::atomic<bool> stop{false};
  };
  bool Start(std::vector<ModelPlan> plans, RangeFn range, std::function<void()> thread_start,
             std::function<void()> changed, std::int32_t retry_ms);
  FetchSnapshot Get();
  void RequestStop();

 private:
  std::mutex mutex_;
  std::shared_ptr<Shared> current_;
  std::uint64_t generation_ = 0;
};

}  // namespace ModelDownload
