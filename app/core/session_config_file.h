// The profile's "session_config.json": read once per run, checked key by key,
// and written whole under an advisory lock, so the single-shot child and a
// running player sharing the file never lose each other's keys.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// The written form of profile files: 4-space indentation, sorted keys, UTF-8
// as it is (bad bytes replaced so the file stays JSON), no final line break.
std::string ProfileJsonText(const nlohmann::json& doc);

// Replaces `path` with `doc` through the shared atomic writer (unique
// temporary, synced file and folder). False with a sentence in `error`.
bool WriteJsonAtomically(const std::string& path, const nlohmann::json& doc, std::string* error);

// An exclusive advisory lock on "<path>.lock" for a read-modify-write of a
// file other processes write too. Blocks until held.
class ProfileFileLock {
 public:
  explicit ProfileFileLock(const std::string& path);
  ~ProfileFileLock();
  ProfileFileLock(const ProfileFileLock&) = delete;
  ProfileFileLock& operator=(const ProfileFileLock&) = delete;
  bool held() const { return fd_ >= 0; }
  const std::string& error() const { return error_; }

 private:
  int fd_ = -1;
  std::string error_;
};

// Under the lock: reads `path` (a missing file reads as an empty object), lets
// `edit` change the object and writes it back atomically. A file that does
// not parse as an object is first renamed to "<path>.corrupt".
bool UpdateJsonFileLocked(const std::string& path, const std::function<void(nlohmann::json&)>& edit,
                          std::string* error);

namespace session_config_detail {

enum class Kind { Bool, Integer, Number, String, Object, Array };

// One kept key with the JSON type its reader takes. `strict` keys were the
// ones whose wrong type once made the whole file unreadable: such a value
// is now dropped alone and the file is kept aside for the user.
struct KeyRule {
  const char* key;
  Kind kind;
  bool strict;
};
const std::vector<KeyRule>& KeyRules();

bool KindMatches(const nlohmann::json& value, Kind kind);
const char* KindName(Kind kind);

}  // namespace session_config_detail

struct SessionConfigRead {
  bool existed = false;
  bool unreadable = false;                       // not JSON, or not an object
  nlohmann::json doc = nlohmann::json::object();  // the keys that read
  std::vector<std::string> dropped_keys;          // wrong-typed keys left out
  std::vector<std::string> problems;              // one sentence each
  std::string corrupt_path;                       // where the file was kept aside
};

// Reads and checks one file. A file that does not parse is renamed to
// "<path>.corrupt"; a file with wrong-typed values is copied there once and
// stays in place, the other keys reading as usual.
SessionConfigRead ReadSessionConfigFile(const std::string& path);

// The profile's own file ("" when there is no profile folder).
std::string SessionConfigPath();

// The profile's document as read at the first call of the run (every reader
// of kept settings takes its keys from here), and what that read found.
const nlohmann::json& SessionConfigAtStart();
const SessionConfigRead& SessionConfigLoadResult();

// Each owner of kept settings registers one writer (by name, replacing an
// older one) once its settings hold their kept values; every save runs all.
using SessionConfigWriter = std::function<void(nlohmann::json& doc, std::int32_t playhead)>;
void RegisterSessionConfigWriter(const std::string& name, SessionConfigWriter writer);

// Rebuilds the kept settings into the file: the file's own members stay
// (keys of owners not in this build, another process's keys), the writers'
// keys replace theirs, then `members` replace theirs. Logged on failure.
bool SaveSessionConfigWith(const nlohmann::json& members, std::int32_t playhead, std::string* error);
bool SaveSessionConfig(std::int32_t playhead, std::string* error = nullptr);
// With the playhead of the installed source (0 without one).
void SaveSessionConfigAuto();
void SetSessionPlayheadSource(std::function<std::int32_t()> source);
std::int32_t SessionPlayheadNow();

// "session_config" of the status reply.
nlohmann::json SessionConfigStatusJson();
