// Secrets by target and user name in the desktop's Secret Service (libsecret,
// opened at run time), or in memory for the run when none is reachable. The
// legacy plain "tracker-secrets.json" of older runs is moved into the Secret
// Service when one is available; otherwise it is only read, and only when it
// is the user's own file with mode 0600. Nothing here raises.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

enum class CredentialBackend : int {
  Automatic = 0,
  WindowsCredentialManager = 1,
  SecretService = 2,
  MacKeychain = 3,
  Fallback = 4,
};

std::string CredentialBackendName(CredentialBackend backend);

// The error record libsecret fills (a GLib error).
struct SsError {
  unsigned int domain;
  int code;
  char* message;
};

// The message, then ": " and the record's text when there is one; frees the record.
std::string TakeError(const std::string& message, SsError* error);

class CredentialStore {
 public:
  CredentialStore(std::string folder, CredentialBackend backend = CredentialBackend::Automatic);
  virtual ~CredentialStore();

  // `error` receives the reason of a failure and is not cleared on success.
  virtual bool Save(const std::string& target, const std::string& user, const std::string& secret,
                    std::string* error = nullptr);
  // `error` is cleared first.
  virtual std::optional<std::string> Load(const std::string& target, const std::string& user,
                                          std::string* error = nullptr);
  virtual bool Remove(const std::string& target, const std::string& user,
                      std::string* error = nullptr);

  // libsecret loaded, and a session bus named or present.
  static bool SystemStoreAvailable();

  std::string FallbackFile() const;

  const std::string folder;  // may be empty: no memory or file fallback at all
  const CredentialBackend backend;  // resolved, never Automatic
};

// The tracker sites' secret store.
class TrackerSecretStore {
 public:
  virtual ~TrackerSecretStore() = default;
  virtual bool Save(const std::string& target, const std::string& user, const std::string& secret,
                    std::string* error) = 0;
  virtual std::optional<std::string> Load(const std::string& target, const std::string& user,
                                          std::string* error) = 0;
  virtual bool Remove(const std::string& target, const std::string& user, std::string* error) = 0;
  // True when the secrets are held by a system credential store.
  virtual bool Encrypted() = 0;
};

// The trackers' store over a CredentialStore made on first use.
class CredentialStoreSecrets final : public TrackerSecretStore {
 public:
  explicit CredentialStoreSecrets(std::string folder) : folder_(std::move(folder)) {}
  bool Save(const std::string& target, const std::string& user, const std::string& secret,
            std::string* error) override;
  std::optional<std::string> Load(const std::string& target, const std::string& user,
                                  std::string* error) override;
  bool Remove(const std::string& target, const std::string& user, std::string* error) override;
  bool Encrypted() override;

 private:
  CredentialStore& Store();
  std::string folder_;
  std::mutex mutex_;
  std::unique_ptr<CredentialStore> store_;
};

namespace credential_store_detail {
// Whether libsecret opened with all five entry points (loads it on first call).
bool SecretLibraryLoaded();
// Tests only: forget what this process learned from the plain file.
void ResetForTests();
}  // namespace credential_store_detail
