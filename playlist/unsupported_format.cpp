/*
 * Gathers paths under one mutex until the interface takes them. Taking swaps the buffer out inside
 * the lock, so a path posted meanwhile lands in this batch or the next.
 */
#include "playlist/unsupported_format.h"

#include <mutex>

std::string g_unsupported_format_path;

namespace {

std::mutex g_pending_mutex;
std::string g_unsupported_format_pending;

}  // namespace

void PostUnsupportedFormat(const std::string& paths) {
  if (paths.empty()) return;
  std::lock_guard<std::mutex> lock(g_pending_mutex);
  // A final newline is not doubled: "a\n" then "b" waits as "a\nb".
  if (!g_unsupported_format_pending.empty() && g_unsupported_format_pending.back() != '\n')
    g_unsupported_format_pending += '\n';
  g_unsupported_format_pending += paths;
}

std::string TakeUnsupportedFormatPending() {
  std::lock_guard<std::mutex> lock(g_pending_mutex);
  std::string out;
  out.swap(g_unsupported_format_pending);
  return out;
}

bool UnsupportedFormatPending() {
  std::lock_guard<std::mutex> lock(g_pending_mutex);
  return !g_unsupported_format_pending.empty();
}
