/*
 * Hashes a file's size and last-write time into one number without reading its contents.
 * SourceSignature asks a process-wide memo first, then the file system, and stores whatever came
 * back, a failure's 0 included. One mutex guards the memo and is held only for the lookup and the
 * store.
 */
#include "media/source_signature.h"

#include <chrono>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <unordered_map>
#include <utility>

namespace source_signature_detail {

namespace {
constexpr uint64_t kOffsetBasis = 0x14650fb0739d0383ULL;
constexpr uint64_t kPrime = 0x100000001b3ULL;
}  // namespace

uint64_t SignatureOf(uint64_t size, int64_t write_ticks) {
  uint64_t h = kOffsetBasis;
  auto mix = [&h](uint64_t v) {
    // Bytes are taken lowest first by shifting, so the result does not depend on the machine's
    // byte order.
    for (int i = 0; i < 8; ++i) {
      h ^= (v >> (8 * i)) & 0xffu;
      h *= kPrime;
    }
  };
  mix(size);
  mix(static_cast<uint64_t>(write_ticks));
  return h == 0 ? 1 : h;
}

uint64_t ClipKeyHash(const std::string& text) {
  uint64_t h = kOffsetBasis;
  for (unsigned char c : text) {
    h ^= c;
    h *= kPrime;
  }
  return h == 0 ? 1 : h;
}

}  // namespace source_signature_detail

namespace {

struct MemoEntry {
  uint64_t signature = 0;
  std::chrono::steady_clock::time_point taken;
};

std::mutex& MemoMutex() {
  static std::mutex m;
  return m;
}

std::unordered_map<std::string, MemoEntry>& Memo() {
  // The map is allocated once and not destroyed at exit, so threads still running then can use it.
  static auto* memo = new std::unordered_map<std::string, MemoEntry>();
  return *memo;
}

}  // namespace

uint64_t SourceSignature(const std::string& path) {
  const auto now = std::chrono::steady_clock::now();
  {
    std::lock_guard<std::mutex> lock(MemoMutex());
    auto it = Memo().find(path);
    if (it != Memo().end() && now - it->second.taken < std::chrono::seconds(10)) {
      return it->second.signature;
    }
  }
  // The file system is read outside the lock: two threads may compute the same
  // signature at once and the later store wins.
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  uint64_t sig = 0;
  if (!ec) {
    const auto when = std::filesystem::last_write_time(path, ec);
    if (!ec) {
      sig = source_signature_detail::SignatureOf(static_cast<uint64_t>(size),
                                                 static_cast<int64_t>(when.time_since_epoch().count()));
    }
  }
  std::lock_guard<std::mutex> lock(MemoMutex());
  // The stamp is the time from before the file was read, so a slow read cannot extend an entry's
  // life.
  Memo()[path] = MemoEntry{sig, now};
  return sig;
}
