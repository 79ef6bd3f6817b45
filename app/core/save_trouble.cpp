/*
 * Keeps, per folder, the files whose last write failed and the reason, and decides from that when
 * a failure is worth a message. An outcome passes through NoteWriteOutcome, which updates the
 * shared record under one mutex and sends the sentence to the log and the sink after releasing it.
 * The status reply reads the same record under the same mutex.
 */
#include "app/core/save_trouble.h"

#include <atomic>
#include <map>
#include <mutex>
#include <set>

#include "app/core/log.h"

namespace {

// A folder stays failing while any of its files' last write failed, so a
// small file that still fits does not make the notice come and go.
struct Failing {
  std::string reason;
  long failures = 0;
  std::set<std::string> paths;
};

struct State {
  std::mutex mut;
  std::map<std::string, Failing> failing;
  long told = 0;
};

State& S() {
  static State* s = new State;  // writes go on during static destruction
  return *s;
}

std::atomic<SaveTroubleSink> g_sink{nullptr};

std::string FolderOf(const std::string& path) {
  // "a/b.json" gives "a", "b.json" gives "." and "/b.json" gives "/".
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The system's reason is the writer's sentence after its last ": ".
std::string ReasonOf(const std::string& error) {
  const auto colon = error.rfind(": ");
  // "cannot write a.json: disk full" yields "disk full"; without a ": " the whole sentence is the
  // reason.
  return colon == std::string::npos ? error : error.substr(colon + 2);
}

}  // namespace

void SetSaveTroubleSink(SaveTroubleSink sink) { g_sink.store(sink); }

std::string SaveTroubleText(const std::string& folder, const std::string& error) {
  return "Could not save in " + folder + " (" + ReasonOf(error) +
         "): changes are kept and saved again once the folder can be written.";
}

void NoteWriteOutcome(bool ok, const std::string& path, const std::string& error) {
  const std::string folder = FolderOf(path);
  std::string tell;
  {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mut);
    auto it = s.failing.find(folder);
    if (ok) {
      if (it != s.failing.end()) {
        it->second.paths.erase(path);
        if (it->second.paths.empty()) s.failing.erase(it);
      }
      return;
    }
    const std::string reason = ReasonOf(error);
    // A changed reason counts as a new failure: the count restarts, so it is 1 after the increment
    // below, while the failing paths gathered earlier stay.
    if (it == s.failing.end() || it->second.reason != reason) {
      Failing& f = s.failing[folder];
      f.reason = reason;
      f.failures = 0;
      tell = SaveTroubleText(folder, error);
      ++s.told;
      it = s.failing.find(folder);
    }
    ++it->second.failures;
    it->second.paths.insert(path);
  }
  // Sent only after the lock is released, so a sink that calls back into this module does not
  // deadlock.
  if (tell.empty()) return;
  LogMsg("[Save] " + tell);
  if (const SaveTroubleSink sink = g_sink.load()) sink(tell);
}

nlohmann::json SaveTroubleStatusJson() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mut);
  nlohmann::json failing = nlohmann::json::array();
  for (const auto& [folder, f] : s.failing)
    failing.push_back({{"folder", folder}, {"reason", f.reason}, {"failures", f.failures}});
  return {{"failing", failing}, {"told", s.told}};
}

namespace save_trouble_detail {
void ForgetForTests() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mut);
  s.failing.clear();
  s.told = 0;
}
}  // namespace save_trouble_detail
