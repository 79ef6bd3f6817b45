/*
 * Downloads model files into a ".part" file beside the target, resuming what an earlier run left,
 * and renames it once size and digest are accepted. ModelFetcher runs a list of plans on a
 * detached thread, calling RunModelDownload for each and publishing progress in a shared snapshot.
 * RunModelDownload receives data through the RangeFn it is given, while a BlockSink writes and
 * hashes on a helper thread. The byte count, the file and the hash must describe the same bytes at
 * all times, so whatever resets one of them resets all three.
 */
#include "review/dictation/model_download.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

#include "app/core/range_get.h"
#include "app/core/thread_names.h"

namespace ModelDownload {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kBlock = 1u << 20;
// A slow transfer still reaches the disk within this time.
constexpr auto kBlockAge = std::chrono::milliseconds(200);

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// Writes and hashes full blocks on a helper thread while the next block is
// received; one block at a time is in its hands.
class BlockSink {
 public:
  // The file and hash are borrowed and must stay valid until the sink is drained, reset or
  // destroyed.
  BlockSink(std::FILE* file, UpdateInstall::Sha256* sha)
      : file_(file), sha_(sha), worker_(ThreadNames::StartNamedThread("vp-dict-write", [this] { Run(); })) {}
  // A block still in hand is written before the worker quits.
  ~BlockSink() {
    Drain();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      quit_ = true;
    }
    cv_.notify_all();
    worker_.join();
  }
  // False once a write failed.
  bool Hand(std::string& block) {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait(lock, [&] { return !busy_; });
    if (failed_) return false;
    work_.swap(block);
    block.clear();
    busy_ = true;
    cv_.notify_all();
    return true;
  }
  // Waits for the block in hand; false when a write failed.
  bool Drain() {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait(lock, [&] { return !busy_; });
    return !failed_;
  }
  // Drains first, so the worker is idle when the pointers change, and clears an earlier failure.
  void Reset(std::FILE* file, UpdateInstall::Sha256* sha) {
    Drain();
    std::lock_guard<std::mutex> lock(mutex_);
    file_ = file;
    sha_ = sha;
    failed_ = false;
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
      cv_.wait(lock, [&] { return busy_ || quit_; });
      if (!busy_) return;
      // The write runs unlocked. busy_ protects work_, file_ and sha_ meanwhile, because the other
      // methods touch them only after it has turned false.
      lock.unlock();
      bool ok = file_ && std::fwrite(work_.data(), 1, work_.size(), file_) == work_.size() && !std::ferror(file_);
      if (ok && sha_->ok()) sha_->Update(work_.data(), work_.size());
      lock.lock();
      if (!ok) failed_ = true;
      busy_ = false;
      cv_.notify_all();
    }
  }
  std::FILE* file_;
  UpdateInstall::Sha256* sha_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::string work_;
  bool busy_ = false, failed_ = false, quit_ = false;
  // Declared last, so every member that Run uses is constructed before the thread starts.
  std::thread worker_;
};

// Rounds down, so 999 of 1000 gives 99 and 100 appears only when everything has arrived. A size of
// zero gives 0.
std::uint64_t Percent(std::uint64_t have, std::uint64_t size) {
  if (size == 0) return 0;
  if (have >= size) return 100;
  return have * 100 / size;
}

// A missing or unreadable file counts as empty.
std::uint64_t SizeOnDisk(const std::string& path) {
  std::error_code ec;
  const auto n = fs::file_size(path, ec);
  return ec ? 0 : static_cast<std::uint64_t>(n);
}

}  // namespace

// Returns the address to follow, or an empty string to refuse. A path starting with one slash is
// joined to the current scheme and host; a full address must be http or https in lower case.
// Refused are spaces and control characters, a leading double slash, other relative forms, a step
// from https down to http, and a host containing "@".
std::string RedirectTarget(const std::string& current, const std::string& location) {
  if (location.empty()) return {};
  for (unsigned char c : location)
    if (c <= 32 || c == 127) return {};
  const bool cur_https = StartsWith(current, "https://");
  if (!cur_https && !StartsWith(current, "http://")) return {};
  if (StartsWith(location, "//")) return {};
  const bool abs_https = StartsWith(location, "https://");
  const bool abs_http = StartsWith(location, "http://");
  if (location[0] != '/' && !abs_https && !abs_http) return {};
  if (cur_https && abs_http) return {};
  if (abs_https || abs_http) {
    const std::string host = ModelStore::UrlHost(location);
    if (host.empty() || host.find('@') != std::string::npos) return {};
    return location;
  }
  const std::string host = ModelStore::UrlHost(current);
  if (host.empty()) return {};
  return std::string(cur_https ? "https" : "http") + "://" + host + location;
}

// Follows redirects itself so that each hop passes RedirectTarget before the next request. Every
// hop uses the same offset and sink.
UpdateInstall::RangeResult ModelRangeGet(const std::string& url, std::uint64_t offset,
                                         const UpdateInstall::RangeSink& sink, const std::string& user_agent) {
  std::string current = url;
  for (int redirects = 0;; ++redirects) {
    UpdateInstall::RangeGetOptions options;
    options.connect_timeout_s = 15;
    options.read_timeout_s = 60;
    options.write_timeout_s = 60;
    options.verbatim_path = redirects > 0;
    options.hold_redirects = true;
    const UpdateInstall::RangeGetOnce once =
        UpdateInstall::RangeGetOnceWithHttpTransport(current, offset, sink, user_agent, options);
    if (!once.redirect) return once.result;
    const std::string next = RedirectTarget(current, once.location);
    // Five redirects are followed and the sixth is refused. RunModelDownload compares this exact
    // text, so the two strings must stay equal.
    if (next.empty() || redirects >= 5) return {0, "redirect refused"};
    current = next;
  }
}

// Makes up to three attempts, 100 ms apart. When all fail the source is still there, and the next
// run can check and rename it without a request.
bool RenameInPlace(const std::string& source, const std::string& target) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::error_code ec;
    fs::remove(target, ec);
    fs::rename(source, target, ec);
    if (!ec) return true;
  }
  return false;
}

// Runs one plan to its end and returns the outcome. A stop or a broken transfer keeps the part
// file for the next run; too many bytes or a refused digest deletes it.
ModelOutcome RunModelDownload(const ModelPlan& plan, const RangeFn& range, const std::atomic<bool>& stop,
                              const std::function<void(std::uint64_t)>& progress, std::int32_t retry_ms) {
  ModelOutcome out;
  const auto report = [&](std::uint64_t n) {
    if (progress) progress(n);
  };
  if (!plan.entry || plan.url.empty() || plan.target.empty()) {
    out.code = kWriteFailed;
    return out;
  }
  const ModelStore::ModelEntry& row = *plan.entry;
  // In the target's own folder, so the final rename does not cross file systems.
  const std::string part = plan.target + ".part";
  std::error_code ec;
  const fs::path folder = fs::path(plan.target).parent_path();
  // An error is not examined here; a folder that is still missing shows up when the part file
  // cannot be opened.
  if (!folder.empty()) fs::create_directories(folder, ec);

  auto sha = std::make_unique<UpdateInstall::Sha256>();
  std::uint64_t have = 0;
  // Clears file, count and hash together; clearing only one would let old bytes into the digest.
  const auto restart = [&] {
    std::error_code rm;
    fs::remove(part, rm);
    have = 0;
    sha = std::make_unique<UpdateInstall::Sha256>();
  };

  // Resume: rehash what an earlier run left.
  const std::uint64_t s = SizeOnDisk(part);
  if (s > 0) {
    // More bytes than the model has cannot be a prefix of it, so the download starts over.
    if (s > row.size) {
      restart();
      out.discarded = true;
    } else {
      std::FILE* in = std::fopen(part.c_str(), "rb");
      std::uint64_t read = 0;
      bool stopped = false;
      if (in) {
        std::vector<char> block(1u << 20);
        while (read < s) {
          if (stop.load()) {
            stopped = true;
            break;
          }
          const std::size_t n = std::fread(block.data(), 1, block.size(), in);
          if (n == 0) break;
          sha->Update(block.data(), n);
          read += n;
        }
        std::fclose(in);
      }
      if (stopped) {
        out.code = kStopped;
        out.bytes = s;
        return out;
      }
      // The part file could not be opened or read to its end, so its hash is incomplete and it is
      // given up.
      if (read < s) {
        restart();
        // Everything had already arrived: this run only checks and renames, and sends no request.
        out.discarded = true;
      } else if (s == row.size) {
        if (ModelStore::KeepDownloaded(row, s, sha->HexDigest())) {
          out.code = RenameInPlace(part, plan.target) ? kFetched : kWriteFailed;
          out.bytes = s;
          out.resumed = s;
          report(s);
          return out;
        }
        restart();
        out.discarded = true;
      } else {
        have = s;
        out.resumed = s;
      }
    }
  } else {
    restart();
  }
  report(have);

  // Shared by all kinds of retry and not reset by progress: four retries in all, and the fifth
  // failure ends the run.
  int retries = 0;
  while (have < row.size) {
    if (stop.load()) {
      out.code = kStopped;
      out.bytes = have;
      return out;
    }
    // Appending keeps the bytes that have already been counted and hashed; "wb" empties the file
    // when starting from zero.
    std::FILE* file = std::fopen(part.c_str(), have == 0 ? "wb" : "ab");
    if (!file) {
      out.code = kWriteFailed;
      out.bytes = have;
      return out;
    }
    // Pieces arrive a few KiB at a time: they are written and hashed in 1 MiB
    // blocks, which costs a fraction of doing it piece by piece.
    std::setvbuf(file, nullptr, _IONBF, 0);
    std::string block;
    block.reserve(kBlock);
    bool too_long = false, refused = false, write_failed = false;
    BlockSink writer(file, sha.get());
    auto handed = std::chrono::steady_clock::now();
    const auto flush = [&] {
      // After the first failed write nothing more is handed over.
      if (!block.empty() && !write_failed && !writer.Hand(block)) write_failed = true;
      block.reserve(kBlock);
      handed = std::chrono::steady_clock::now();
    };
    int status = 0;
    std::uint64_t last_percent = Percent(have, row.size);
    UpdateInstall::RangeSink sink;
    // have changes while data arrives, but the response must be judged by the offset that was
    // requested.
    const std::uint64_t asked = have;
    sink.on_response = [&](int st, const std::string& content_range) {
      status = st;
      // From offset zero only a plain 200 is accepted, not a 206.
      if (asked == 0) {
        if (st == 200) return true;
        refused = true;
        return false;
      }
      if (st == 206) {
        // A range starting elsewhere would be appended in the wrong place.
        if (UpdateInstall::ContentRangeStartsAt(content_range, asked)) return true;
        refused = true;
        return false;
      }
      if (st == 200) {
        // The server ignores ranges: the whole file comes, from zero.
        writer.Drain();
        std::FILE* again = std::freopen(part.c_str(), "wb", file);
        file = again;
        if (again) std::setvbuf(again, nullptr, _IONBF, 0);
        block.clear();
        have = 0;
        sha = std::make_unique<UpdateInstall::Sha256>();
        writer.Reset(file, sha.get());
        ++out.restarts;
        last_percent = 0;
        // A failed reopen has already closed the old stream. file is null now, which keeps the
        // code after the transfer from closing it again.
        if (!again) {
          write_failed = true;
          return false;
        }
        return true;
      }
      refused = true;
      return false;
    };
    sink.on_data = [&](const char* data, std::size_t size) {
      if (stop.load()) return false;
      // Checked before the piece is stored. With 90 of 100 bytes received, a piece of 10 is
      // accepted and one of 11 ends the transfer.
      if (have + size > row.size) {
        too_long = true;
        return false;
      }
      block.append(data, size);
      if (block.size() >= kBlock || std::chrono::steady_clock::now() - handed >= kBlockAge) flush();
      if (write_failed) return false;
      // Counts bytes received, some of which may still be in the block or with the worker.
      have += size;
      const std::uint64_t p = Percent(have, row.size);
      // Reports once per whole percent, not once per piece.
      if (p != last_percent) {
        last_percent = p;
        report(have);
      }
      return true;
    };
    ++out.requests;
    const UpdateInstall::RangeResult result = range(plan.url, have, sink);
    // The last partial block has to be on disk before the count is trusted: a retry appends at
    // have, and the final check compares it with the file size.
    flush();
    if (!writer.Drain()) write_failed = true;
    if (file && (std::ferror(file) || std::fclose(file) != 0)) write_failed = true;
    out.bytes = have;

    if (too_long) {
      restart();
      out.code = kTooLong;
      out.bytes = 0;
      return out;
    }
    if (write_failed) {
      out.code = kWriteFailed;
      return out;
    }
    if (stop.load() && have < row.size) continue;  // ends with code 7 above
    if (refused) {
      // The server rejects the offset itself, so the part file is dropped and the next request
      // starts at zero, without a pause.
      if (status == 416 && asked != 0 && ++retries <= 4) {
        restart();
        out.discarded = true;
        continue;
      }
      out.code = kRefusedStatus;
      out.message = "HTTP " + std::to_string(status);
      return out;
    }
    if (result.error == "redirect refused") {
      out.code = kRedirectRefused;
      return out;
    }
    // A transfer that ends early without an error is also retried, and resumes from the bytes
    // already kept.
    if (!result.error.empty() || have < row.size) {
      if (++retries <= 4) {
        std::this_thread::sleep_for(std::chrono::milliseconds(retry_ms));
        continue;
      }
      out.code = kTransferFailed;
      out.message = result.error.empty() ? "the connection ended early" : result.error;
      return out;
    }
  }

  // The digest covers the bytes received, not the file, so the size on disk is compared before the
  // file is accepted.
  if (SizeOnDisk(part) != have) {
    restart();
    out.code = kNotExpected;
    out.bytes = 0;
    return out;
  }
  const std::string digest = sha->HexDigest();
  if (have == row.size && ModelStore::KeepDownloaded(row, have, digest)) {
    if (!RenameInPlace(part, plan.target)) {
      out.code = kWriteFailed;
      return out;
    }
    out.code = kFetched;
    out.bytes = have;
    report(have);
    return out;
  }
  restart();
  out.code = kNotExpected;
  out.bytes = 0;
  return out;
}

// Gives an empty string for success and for a missing entry. The message is used only for failed
// transfers and refused statuses.
std::string FailureSentence(const ModelStore::ModelEntry* entry, const ModelOutcome& o) {
  if (!entry) return {};
  const std::string head = "The speech model " + entry->label;
  switch (o.code) {
    case kNotExpected:
      return head + " was refused: the file received is not the expected one (its SHA-256 differs). It was deleted; "
                    "nothing was kept.";
    case kTooLong:
      return head + " was refused: the server sent more bytes than the model has. It was deleted; nothing was kept.";
    case kTransferFailed:
      return head + " could not be downloaded (" + o.message + "). What arrived is kept: the next try resumes it.";
    case kRefusedStatus:
      return head + " could not be downloaded: the server answered " + o.message + ".";
    case kRedirectRefused:
      return head + " was not downloaded: the server sent it elsewhere, to an address that is refused.";
    case kWriteFailed:
      return head + " could not be written in the models' folder.";
    case kStopped:
      return head + "'s download was stopped. What arrived is kept: the next try resumes it.";
    default:
      return {};
  }
}

// Returns false when a run is in progress or there is nothing to fetch. The plans are moved into
// the thread but their entries are plain pointers, so the entries must outlive the run.
bool ModelFetcher::Start(std::vector<ModelPlan> plans, RangeFn range, std::function<void()> thread_start,
                         std::function<void()> changed, std::int32_t retry_ms) {
  if (Get().state == kRunning || plans.empty()) return false;
  // Each run has its own state, so a finished run cannot write into a later one's snapshot. The
  // thread holds this and not the fetcher itself.
  auto shared = std::make_shared<Shared>();
  shared->snapshot.state = kRunning;
  for (const ModelPlan& p : plans)
    if (p.entry) shared->snapshot.total += p.entry->size;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    current_ = shared;
    shared->snapshot.generation = ++generation_;
  }
  ThreadNames::StartNamedThread("vp-dict-fetch", [shared, plans = std::move(plans), range = std::move(range),
                                                  thread_start = std::move(thread_start),
                                                  changed = std::move(changed), retry_ms] {
    if (thread_start) thread_start();
    const auto notify = [&] {
      if (changed) changed();
    };
    std::uint64_t finished = 0;
    for (const ModelPlan& plan : plans) {
      {
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->snapshot.current = plan.entry ? plan.entry->label : std::string();
      }
      notify();
      const ModelOutcome o = RunModelDownload(plan, range, shared->stop, [&](std::uint64_t n) {
        {
          std::lock_guard<std::mutex> lock(shared->mutex);
          // Progress spans all plans: with models of 100 and 50 bytes, half of the second reads
          // 125 of 150. It can fall when a download starts over.
          shared->snapshot.received = finished + n;
        }
        notify();
      }, retry_ms);
      {
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->snapshot.requests += o.requests;
        shared->snapshot.restarts += o.restarts;
        shared->snapshot.resumed_from += o.resumed;
      }
      notify();
      // The first plan that fails or is stopped ends the run. Later plans are not tried, and
      // models fetched before it stay in place.
      if (o.code != kFetched) {
        {
          std::lock_guard<std::mutex> lock(shared->mutex);
          shared->snapshot.state = o.code == kStopped ? kCancelled : kFailed;
          shared->snapshot.message = FailureSentence(plan.entry, o);
        }
        notify();
        return;
      }
      if (plan.entry) finished += plan.entry->size;
    }
    {
      std::lock_guard<std::mutex> lock(shared->mutex);
      shared->snapshot.state = kDone;
      shared->snapshot.received = finished;
      shared->snapshot.current.clear();
      shared->snapshot.message = "The speech models are downloaded and checked.";
    }
    notify();
  }).detach();
  return true;
}

FetchSnapshot ModelFetcher::Get() {
  return UpdateInstall::CurrentSnapshot<FetchSnapshot>(mutex_, current_);
}

// Only sets a flag, which is checked before each request, for each piece of data and while
// rehashing. A retry pause is not cut short.
void ModelFetcher::RequestStop() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (current_) current_->stop.exchange(true);
}

}  // namespace ModelDownload
