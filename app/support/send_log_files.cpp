/*
 * Finds the log and crash files for a support upload and decides whether a crash report should be
 * offered at start. Crash reports are picked by name alone: the part after "crash-" is compared as
 * text, so the greatest name counts as the newest. CrashReportToOffer weighs that name against a
 * seven-day cutoff and the marker left by WriteOfferMarker. OfferCrashReportAtStart puts the
 * outcome in the two globals. The upload code uses FileSize and ReadFileRange from here too.
 */
#include "app/support/send_log_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>

#include "app/core/atomic_file.h"
#include "app/core/crash_handler.h"
#include "app/core/log.h"

namespace fs = std::filesystem;

std::string g_send_log_offered;
bool g_send_log_offer_pending = false;

namespace SendLog {

// An empty folder gives the bare name, which is then relative to the working directory. Either
// slash at the end counts as a separator.
std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.back() == '/' || folder.back() == '\\') return folder + name;
  return folder + "/" + name;
}

// *size is written only on success, so callers set their own fallback. Directories and other
// non-regular files fail.
bool FileSize(const std::string& path, std::uint64_t* size) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  *size = static_cast<std::uint64_t>(st.st_size);
  return true;
}

std::vector<std::string> FileNamesIn(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // The error_code forms keep a missing or unreadable folder from throwing: the loop ends and the
  // names found so far are returned. Their order is unspecified.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code st;
    if (it->is_regular_file(st)) names.push_back(it->path().filename().string());
  }
  return names;
}

// A short read still succeeds: out is trimmed to the bytes that arrived, and an offset past the
// end gives true with empty text. Callers that need the full length must check out's size.
bool ReadFileRange(const std::string& path, std::uint64_t offset, std::uint64_t length, std::string* out) {
  out->clear();
  try {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    in.seekg(static_cast<std::streamoff>(offset));
    if (!in) return false;
    out->resize(static_cast<std::size_t>(length));
    in.read(out->data(), static_cast<std::streamsize>(length));
    out->resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    return true;
  } catch (const std::exception&) {
    out->clear();
    return false;
  }
}

namespace {

// Returns the greatest name in text order, or empty when none fits.
std::string NewestReport(const std::string& crashes, std::size_t min_length) {
  std::string best;
  for (const std::string& n : FileNamesIn(crashes)) {
    if (n.size() >= min_length && n.rfind("crash-", 0) == 0 && n > best) best = n;
  }
  return best;
}

}  // namespace

std::vector<FileItem> CollectFiles(const std::string& profile) {
  std::vector<FileItem> items;
  FileItem log{"log", "player_debug.log", JoinPath(profile, "player_debug.log"), 0};
  // The main log is listed even when it is missing, with size 0, so the result has at least one
  // item. The other files are added only if they exist.
  if (!FileSize(log.path, &log.size)) log.size = 0;
  items.push_back(log);
  try {
    FileItem log1{"log1", "player_debug.log.1", JoinPath(profile, "player_debug.log.1"), 0};
    if (FileSize(log1.path, &log1.size)) items.push_back(log1);
    const std::string crashes = JoinPath(profile, "crashes");
    const std::string newest = NewestReport(crashes, 7);
    if (!newest.empty()) {
      FileItem crash{"crash", newest, JoinPath(crashes, newest), 0};
      if (FileSize(crash.path, &crash.size)) items.push_back(crash);
    }
  } catch (const std::exception&) {
  }
  return items;
}

std::string ReadOfferMarker(const std::string& crashes) {
  std::string text;
  if (!ReadFileRange(JoinPath(crashes, "send_log_offered.txt"), 0, 4096, &text)) return std::string();
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text.size() > 6 && text.rfind("crash-", 0) == 0 ? text : std::string();
}

std::string CrashReportToOffer(const std::string& profile, std::int64_t now_s) {
  try {
    const std::string crashes = JoinPath(profile, "crashes");
    const std::string newest = NewestReport(crashes, 7);
    if (newest.empty()) return std::string();
    // 604800 seconds are seven days. The cutoff is zero-padded to 15 characters, year first, so
    // text order is time order.
    const crash_detail::CivilTime t = crash_detail::CivilFromSeconds(now_s - 604800);
    char cutoff[32];
    std::snprintf(cutoff, sizeof cutoff, "%04lld%02d%02d-%02d%02d%02d", static_cast<long long>(t.year), t.month,
                  t.day, t.hour, t.minute, t.second);
    const std::string marker = ReadOfferMarker(crashes);
    // More than 20 characters means that the 6 of "crash-" and the 15 of the time are both there
    // to compare. Only the newest report is considered, and it must sort after the marker, so an
    // older one that was passed over is not offered later.
    if (newest.size() > 20 && newest.compare(6, 15, cutoff) >= 0 && (marker.empty() || newest > marker))
      return newest;
  } catch (const std::exception&) {
  }
  return std::string();
}

bool WriteOfferMarker(const std::string& profile, const std::string& name) {
  // With an empty profile the joined path would be relative and the marker would land under the
  // working directory.
  if (profile.empty() || name.empty()) return false;
  return WriteFileAtomic(JoinPath(JoinPath(profile, "crashes"), "send_log_offered.txt"), name + "\n", nullptr);
}

}  // namespace SendLog

// The marker is not written here, so a report whose offer is never recorded is found again at the
// next start.
void OfferCrashReportAtStart(const std::string& profile) {
  if (profile.empty()) return;
  const std::string name = SendLog::CrashReportToOffer(profile, static_cast<std::int64_t>(std::time(nullptr)));
  if (name.empty()) return;
  g_send_log_offered = name;
  g_send_log_offer_pending = true;
  LogMsg("[SendLog] the last run closed unexpectedly (" + name + "): asking whether to send it");
}
