/*
 * Keeps secrets under a target and a user, in the Secret Service through libsecret when that can
 * be used, else in a memory table that ends with the process. A JSON file in the store's folder is
 * an older source that is read, moved or deleted whole, but not rewritten. The constructor picks
 * the backend and tries the move; Load asks the service, then the table, then the file, while Save
 * and Remove also see to it that an old file value no longer counts. The stores of a process share
 * the tables, under one mutex.
 */
#include "app/core/credential_store.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <tuple>

#include "app/core/log.h"

namespace {

using nlohmann::json;

constexpr const char* kPlainFileName = "tracker-secrets.json";
// With flags 0 a lookup also matches this name, so after a change secrets stored before are no
// longer found.
constexpr const char* kSchemaName = "com.tamsellab.VestrelReview.Tracker";

// The Secret Service schema record as libsecret lays it out.
struct SsSchemaAttribute {
  const char* name;
  int type;  // 0: text
};
struct SsSchema {
  const char* name;
  int flags;  // 0: none, the schema name is matched on lookup
  // The library reads this record through a pointer and nothing checks its layout, so the field
  // order and the array size must stay.
  SsSchemaAttribute attributes[32];
  int reserved;
  void* reserved1;
  void* reserved2;
  void* reserved3;
  void* reserved4;
  void* reserved5;
  void* reserved6;
  void* reserved7;
};

using StoreFn = int (*)(const SsSchema*, const char*, const char*, const char*, void*, SsError**, ...);
using LookupFn = char* (*)(const SsSchema*, void*, SsError**, ...);
using ClearFn = int (*)(const SsSchema*, void*, SsError**, ...);
using FreeFn = void (*)(char*);
using ErrorFreeFn = void (*)(SsError*);

// Some pointers may be set while others are null; only `loaded` says that all of them can be
// called.
struct SecretLib {
  bool loaded = false;
  StoreFn store = nullptr;
  LookupFn lookup = nullptr;
  ClearFn clear = nullptr;
  FreeFn free_password = nullptr;
  ErrorFreeFn free_error = nullptr;
};

// Resolved at first use and remembered even when it fails, so a library installed later is seen
// only by the next process.
const SecretLib& Secret() {
  static const SecretLib lib = [] {
    SecretLib l;
    void* handle = ::dlopen("libsecret-1.so.0", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return l;
    l.store = reinterpret_cast<StoreFn>(::dlsym(handle, "secret_password_store_sync"));
    l.lookup = reinterpret_cast<LookupFn>(::dlsym(handle, "secret_password_lookup_sync"));
    l.clear = reinterpret_cast<ClearFn>(::dlsym(handle, "secret_password_clear_sync"));
    l.free_password = reinterpret_cast<FreeFn>(::dlsym(handle, "secret_password_free"));
    // A GLib function, found because dlsym also searches the libraries that this one depends on.
    l.free_error = reinterpret_cast<ErrorFreeFn>(::dlsym(handle, "g_error_free"));
    l.loaded = l.store && l.lookup && l.clear && l.free_password && l.free_error;
    // The library stays loaded for the life of the process.
    return l;
  }();
  return lib;
}

// Static, so the pointer given to the library stays valid. The attributes left null end the list.
const SsSchema& Schema() {
  static const SsSchema schema = [] {
    SsSchema s{};
    s.name = kSchemaName;
    s.flags = 0;
    s.attributes[0] = {"target", 0};
    s.attributes[1] = {"user", 0};
    return s;
  }();
  return schema;
}

using Key = std::tuple<std::string, std::string, std::string>;  // folder, target, user

// Guards the memory table, the removal marks and every use of the plain file.
std::mutex& FileMutex() {
  static std::mutex m;
  return m;
}
// The key holds the folder, so stores on different folders do not see each other's entries here;
// the Secret Service gets only target and user, so there they share them. Folders are compared as
// written: "a" and "a/" are two keys for one file.
std::map<Key, std::string>& FallbackSecrets() {
  static std::map<Key, std::string> table;
  return table;
}
// Pairs removed or replaced in this run whose old value the plain file still
// holds (it is never rewritten in the clear): the file's value no longer counts.
std::set<Key>& SupersededInFile() {
  static std::set<Key> marks;
  return marks;
}
std::set<std::string>& NoticedFiles() {
  static std::set<std::string> files;
  return files;
}
std::set<std::string>& MigratedFolders() {
  static std::set<std::string> folders;
  return folders;
}

// Once per file and process.
void LogOnce(const std::string& path, const std::string& line) {
  // Needs FileMutex. Both notices about a path use the same mark, so the first one logged silences
  // the other.
  if (NoticedFiles().insert(path).second) LogMsg(line);
}

struct PlainFile {
  bool present = false;  // a file is there (whether or not it may be used)
  bool usable = false;   // its entries may be read
  std::string error;     // why it could not be read
  json entries = json::array();
};

// Reads the legacy file. Without `any_mode` it must be the user's own regular
// file with mode 0600; with it (moving into the Secret Service) only the owner counts.
PlainFile ReadPlainFile(const std::string& path, bool any_mode) {
  // Three outcomes: `usable` with entries; an `error` when a file is there but cannot be read or
  // parsed; neither when it is missing or ignored, which callers treat as no file.
  PlainFile f;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return f;
  f.present = true;
  // A symbolic link fails to open and gives the error. fstat looks at the opened file, so the
  // owner and mode checked belong to what is read, even if the path has changed since lstat.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 || ::fstat(fd, &st) != 0) {
    if (fd >= 0) ::close(fd);
    f.error = "the plain credential file cannot be read";
    return f;
  }
  const bool owned = S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
  if (!owned || (!any_mode && (st.st_mode & 0777) != 0600)) {
    ::close(fd);
    LogOnce(path, "[Secrets] " + path +
                      " is ignored: plain secret files are read only when they belong to this "
                      "user and have mode 0600");
    return f;
  }
  std::string text;
  char buf[8192];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof(buf))) > 0) text.append(buf, static_cast<size_t>(n));
  ::close(fd);
  if (n < 0) {
    f.error = "the plain credential file cannot be read";
    return f;
  }
  // Parses without exceptions: broken text, or an empty file, gives a discarded value that is no
  // object.
  const json j = json::parse(text, nullptr, false);
  if (!j.is_object() || !j.contains("entries") || !j["entries"].is_array()) {
    f.error = "the plain credential file is not in the expected format";
    return f;
  }
  f.usable = true;
  f.entries = j["entries"];
  return f;
}

// Presence and type are tested before each read: get would throw on another type, and the const
// lookup needs an existing key.
bool EntryMatches(const json& e, const std::string& target, const std::string& user) {
  return e.is_object() && e.contains("target") && e["target"].is_string() && e.contains("user") &&
         e["user"].is_string() && e.contains("secret") && e["secret"].is_string() &&
         e["target"].get<std::string>() == target && e["user"].get<std::string>() == user;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string Label(const std::string& target) {
  return "Vestrel Review tracker secret (" + target + ")";
}

// Replaces the value of a pair already stored. The library must be loaded, since the pointers may
// be null otherwise.
bool SsStore(const std::string& target, const std::string& user, const std::string& secret,
             std::string* error) {
  SsError* err = nullptr;
  // The attributes go as name and value pairs up to a null. The cast gives that null a pointer
  // type, as a variadic call converts nothing to the type the library reads.
  const int ok = Secret().store(&Schema(), "default", Label(target).c_str(), secret.c_str(),
                                nullptr, &err, "target", target.c_str(), "user", user.c_str(),
                                static_cast<const char*>(nullptr));
  if (ok && err == nullptr) return true;
  const std::string text = TakeError("the Secret Service refused to store the secret", err);
  if (error) *error = text;
  return false;
}

// Drops the plain file's copy of a pair: the file is deleted when nothing else
// is in it; otherwise (it is never rewritten) the pair is marked superseded.
// Called with FileMutex held.
bool DropPlainCopy(const std::string& folder, const std::string& target, const std::string& user,
                   std::string* error) {
  const std::string path = JoinPath(folder, kPlainFileName);
  const PlainFile f = ReadPlainFile(path, false);
  if (!f.error.empty()) {
    if (error) *error = f.error;
    return false;
  }
  // Load skips a missing or ignored file as well, so nothing needs dropping.
  if (!f.usable) return true;
  bool found = false;
  bool others = false;
  for (const json& e : f.entries) {
    // Malformed entries count as others and keep the file; the same pair listed twice does not.
    if (EntryMatches(e, target, user)) found = true;
    else others = true;
  }
  if (!found) return true;
  if (!others) return ::unlink(path.c_str()) == 0 || errno == ENOENT;
  SupersededInFile().insert(Key{folder, target, user});
  return true;
}

// With a Secret Service: every entry of the plain file moves into it at once
// and the file is deleted; when one cannot be stored the file stays for the
// next run. Called with FileMutex held.
void MigratePlainFile(const std::string& folder) {
  // The mark is set first, so a move that fails is not tried again in this process. The caller's
  // lock is held through the service calls, and other users of the tables wait meanwhile.
  if (!MigratedFolders().insert(folder).second) return;
  const std::string path = JoinPath(folder, kPlainFileName);
  // The mode does not matter for a file about to be deleted, but it must still be a regular file
  // of this user.
  const PlainFile f = ReadPlainFile(path, true);
  if (!f.usable) return;
  size_t moved = 0;
  bool all = true;
  for (const json& e : f.entries) {
    // Passed over without clearing `all`, so such entries do not keep the file. Save takes no
    // empty target either.
    if (!e.is_object() || !e.contains("target") || !e["target"].is_string() ||
        !e.contains("user") || !e["user"].is_string() || !e.contains("secret") ||
        !e["secret"].is_string() || e["target"].get<std::string>().empty()) {
      continue;
    }
    if (SsStore(e["target"].get<std::string>(), e["user"].get<std::string>(),
                e["secret"].get<std::string>(), nullptr)) {
      ++moved;
    } else {
      // The loop goes on, so the rest still moves. The file stays whole, and the next run stores
      // the moved ones again.
      all = false;
    }
  }
  if (all && ::unlink(path.c_str()) == 0) {
    LogMsg("[Secrets] moved " + std::to_string(moved) +
           " secret(s) of the plain file into the Secret Service and deleted " + path);
  } else if (!all) {
    LogMsg("[Secrets] the Secret Service did not take every secret of " + path +
           ": the file stays until it does");
  }
}

}  // namespace

std::string CredentialBackendName(CredentialBackend backend) {
  switch (backend) {
    case CredentialBackend::Automatic: return "automatic";
    case CredentialBackend::WindowsCredentialManager: return "Windows Credential Manager";
    case CredentialBackend::SecretService: return "Secret Service (libsecret)";
    case CredentialBackend::MacKeychain: return "macOS keychain";
    case CredentialBackend::Fallback:
      return "kept for this run only (not protected by a system credential store)";
  }
  return "unknown";
}

// Takes over `error` and frees it, so the caller must not use it afterwards. Its text is added
// after a colon; null gives the message alone.
std::string TakeError(const std::string& message, SsError* error) {
  std::string out = message;
  if (error != nullptr) {
    if (error->message != nullptr && error->message[0] != '\0') out += std::string(": ") + error->message;
    if (Secret().free_error) Secret().free_error(error);
  }
  return out;
}

namespace {

// SecretService comes out only when the library is loaded, which the calls through its pointers
// rely on. Asking for it by name skips the session bus test that Automatic makes; the Windows and
// macOS stores end in Fallback.
CredentialBackend Resolve(CredentialBackend asked) {
  switch (asked) {
    case CredentialBackend::Automatic:
      return CredentialStore::SystemStoreAvailable() ? CredentialBackend::SecretService
                                                     : CredentialBackend::Fallback;
    case CredentialBackend::SecretService:
      return Secret().loaded ? CredentialBackend::SecretService : CredentialBackend::Fallback;
    case CredentialBackend::WindowsCredentialManager:
    case CredentialBackend::MacKeychain:
      return CredentialBackend::Fallback;
    default:
      return asked;
  }
}

}  // namespace

CredentialStore::CredentialStore(std::string folder_in, CredentialBackend asked)
    : folder(std::move(folder_in)), backend(Resolve(asked)) {
  // The move comes before this store can be used; without a folder there is no file to move.
  if (backend == CredentialBackend::SecretService && !folder.empty()) {
    std::lock_guard<std::mutex> lock(FileMutex());
    MigratePlainFile(folder);
  }
}

CredentialStore::~CredentialStore() = default;

// Looks for signs only and contacts no service: the library, then a bus address, then a "bus"
// entry in the runtime folder. After a true answer a call can still fail, which Save, Load and
// Remove handle on their own.
bool CredentialStore::SystemStoreAvailable() {
  if (!Secret().loaded) return false;
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (bus != nullptr && bus[0] != '\0') return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || runtime[0] == '\0') return false;
  struct stat st {};
  return ::lstat((std::string(runtime) + "/bus").c_str(), &st) == 0;
}

std::string CredentialStore::FallbackFile() const { return JoinPath(folder, kPlainFileName); }

bool CredentialStore::Save(const std::string& target, const std::string& user,
                           const std::string& secret, std::string* error) {
  if (target.empty()) {
    if (error) *error = "no credential target";
    return false;
  }
  if (backend == CredentialBackend::SecretService) {
    // Stored first: the old copies go only once the service has the new value. A failure to drop
    // them is not reported, as the secret itself is saved.
    if (!SsStore(target, user, secret, error)) return false;
    if (!folder.empty()) {
      std::lock_guard<std::mutex> lock(FileMutex());
      FallbackSecrets().erase(Key{folder, target, user});
      DropPlainCopy(folder, target, user, nullptr);
    }
    return true;
  }
  // With neither a service nor a folder nothing is kept, not even in memory.
  if (folder.empty()) {
    if (error) *error = "no folder for the plain credential file";
    return false;
  }
  std::lock_guard<std::mutex> lock(FileMutex());
  // Set before the file is handled, so the new value counts for this run even when the call
  // returns false.
  FallbackSecrets()[Key{folder, target, user}] = secret;
  return DropPlainCopy(folder, target, user, error);
}

std::optional<std::string> CredentialStore::Load(const std::string& target,
                                                 const std::string& user, std::string* error) {
  // Cleared, so that no value and an empty text mean nothing was found rather than a failure.
  if (error) error->clear();
  if (backend == CredentialBackend::SecretService) {
    SsError* err = nullptr;
    char* found = Secret().lookup(&Schema(), nullptr, &err, "target", target.c_str(), "user",
                                  user.c_str(), static_cast<const char*>(nullptr));
    if (err != nullptr) {
      const std::string text = TakeError("the Secret Service lookup failed", err);
      if (found) Secret().free_password(found);
      found = nullptr;
      // A caller that passes `error` gets the failure; without it the search goes on in the table
      // and the file.
      if (error) {
        *error = text;
        return std::nullopt;
      }
    }
    if (found != nullptr) {
      std::string secret(found);
      Secret().free_password(found);
      return secret;
    }
  }
  if (folder.empty()) return std::nullopt;
  std::lock_guard<std::mutex> lock(FileMutex());
  const Key key{folder, target, user};
  auto it = FallbackSecrets().find(key);
  // The table comes before the marks: a pair replaced in this run can be in both, and its new
  // value must win. A removed pair is in the marks alone and yields none, though the file still
  // holds it.
  if (it != FallbackSecrets().end()) return it->second;
  if (SupersededInFile().count(key)) return std::nullopt;
  const std::string path = FallbackFile();
  const PlainFile f = ReadPlainFile(path, false);
  if (!f.error.empty()) {
    if (error) *error = f.error;
    return std::nullopt;
  }
  if (!f.usable) return std::nullopt;
  if (!f.entries.empty() && backend == CredentialBackend::Fallback) {
    LogOnce(path, "[Secrets] " + path +
                      " holds tracker secrets in plain text: no system credential store is "
                      "reachable, so they are not protected");
  }
  for (const json& e : f.entries) {
    if (EntryMatches(e, target, user)) return e["secret"].get<std::string>();
  }
  return std::nullopt;
}

// Clears the service, the table and the file's copy; a pair that was nowhere counts as removed.
bool CredentialStore::Remove(const std::string& target, const std::string& user,
                             std::string* error) {
  bool result = true;
  std::string* fallback_error = error;
  if (backend == CredentialBackend::SecretService) {
    SsError* err = nullptr;
    const int ok = Secret().clear(&Schema(), nullptr, &err, "target", target.c_str(), "user",
                                  user.c_str(), static_cast<const char*>(nullptr));
    (void)ok;  // false only means nothing was there
    if (err != nullptr) {
      const std::string text = TakeError("the Secret Service refused to clear the secret", err);
      if (error) *error = text;
      result = false;
      fallback_error = nullptr;  // keep this message
    }
  }
  if (folder.empty()) return result;
  std::lock_guard<std::mutex> lock(FileMutex());
  FallbackSecrets().erase(Key{folder, target, user});
  // Runs even after the service refused, so the local copies go anyway; true needs both to
  // succeed.
  const bool file_ok = DropPlainCopy(folder, target, user, fallback_error);
  return result && file_ok;
}

// Built at first use, which is when the backend is chosen and the plain file moved. The
// constructor may take FileMutex while `mutex_` is held, so code holding FileMutex must not call
// this.
CredentialStore& CredentialStoreSecrets::Store() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!store_) store_ = std::make_unique<CredentialStore>(folder_, CredentialBackend::Automatic);
  return *store_;
}

bool CredentialStoreSecrets::Save(const std::string& target, const std::string& user,
                                  const std::string& secret, std::string* error) {
  return Store().Save(target, user, secret, error);
}

std::optional<std::string> CredentialStoreSecrets::Load(const std::string& target,
                                                        const std::string& user,
                                                        std::string* error) {
  return Store().Load(target, user, error);
}

bool CredentialStoreSecrets::Remove(const std::string& target, const std::string& user,
                                    std::string* error) {
  return Store().Remove(target, user, error);
}

bool CredentialStoreSecrets::Encrypted() {
  return Store().backend != CredentialBackend::Fallback;
}

namespace credential_store_detail {
bool SecretLibraryLoaded() { return Secret().loaded; }
// Leaves the loaded library and the files on disk alone; a store made afterwards can try the move
// for its folder again.
void ResetForTests() {
  std::lock_guard<std::mutex> lock(FileMutex());
  FallbackSecrets().clear();
  SupersededInFile().clear();
  NoticedFiles().clear();
  MigratedFolders().clear();
}
}  // namespace credential_store_detail
