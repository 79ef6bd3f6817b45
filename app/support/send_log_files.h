// Which files a support upload carries (the log, the rotated log, the newest
// crash report) and whether a crash report of an earlier run is offered at
// start. Small synchronous file-system functions that never throw.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace SendLog {

struct FileItem {
  std::string kind;  // "log", "log1" or "crash": also the part's name
  std::string name;
  std::string path;
  std::uint64_t size = 0;
};

std::string JoinPath(const std::string& folder, const std::string& name);
bool FileSize(const std::string& path, std::uint64_t* size);
std::vector<std::string> FileNamesIn(const std::string& folder);
bool ReadFileRange(const std::string& path, std::uint64_t offset, std::uint64_t length, std::string* out);
std::vector<FileItem> CollectFiles(const std::string& profile_dir);

// The offer marker's report name, or empty when it is absent or malformed.
std::string ReadOfferMarker(const std::string& crashes_dir);
// The newest report of the last 7 days not offered yet, or empty.
std::string CrashReportToOffer(const std::string& profile_dir, std::int64_t now_s);
// Rewrites the marker with `name` and "\n"; false when it cannot be written.
bool WriteOfferMarker(const std::string& profile_dir, const std::string& name);

}  // namespace SendLog

// The report found at start waiting for an answer, and whether the window
// is to open for it (the send-log notices clear it).
extern std::string g_send_log_offered;
extern bool g_send_log_offer_pending;

// At start, after the update check: finds a report to offer and logs it.
void OfferCrashReportAtStart(const std::string& profile_dir);
