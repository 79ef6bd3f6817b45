/*
 * Reads, replaces and renames the cache's files, reporting failure through a false return and,
 * where the caller passes one, an error text.
 */
#include "media/compression_cache_files.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "app/core/atomic_file.h"

namespace CompressionCacheDetail {

namespace {
std::atomic<unsigned long long> g_temp_counter{0};
std::string Generic(const std::string& p) { return std::filesystem::path(p).generic_string(); }
}  // namespace

std::string AtomicTempPath(const std::string& target) {
  // fetch_add returns the value before the increment, so numbering starts at 1. The atomic counter
  // gives threads different numbers and the pid separates processes.
  return atomic_file_detail::TempPathFor(target, long(::getpid()), g_temp_counter.fetch_add(1) + 1);
}

bool AtomicWriteText(const std::string& target, const std::string& text, std::string* error) {
  return WriteFileAtomic(target, text, error);
}

bool ReadText(const std::string& path, std::string& out) {
  for (int attempt = 0;; ++attempt) {
    std::ifstream in(path, std::ios::binary);
    if (in) {
      out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      return !in.bad();
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    // It exists: another writer may hold it for a moment.
    if (attempt >= 24) return false;
    // Up to 25 opens with 24 pauses of 20 ms between them, about 480 ms before giving up. A path
    // that stat cannot find fails at once.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool MoveReplace(const std::string& from, const std::string& to, std::string* error) {
  if (std::rename(from.c_str(), to.c_str()) == 0) return true;
  if (error) *error = "cannot move " + Generic(from) + ": " + std::strerror(errno);
  return false;
}

}  // namespace CompressionCacheDetail
