#include "app/core/credential_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string SelfPath() {
  char buf[4096] = {};
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

bool HaveProgram(const char* name) {
  return std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs one test of this binary again in a child process, with `prefix`
// before the command (environment settings, a wrapper), and returns its
// exit code; the child's output goes to `log`.
int RunSelf(const std::string& prefix, const std::string& test, const fs::path& log) {
  const std::string cmd = prefix + " '" + SelfPath() + "' --gtest_filter='" + test + "' >'" +
                          log.string() + "' 2>&1";
  const int rc = std::system(cmd.c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

class EnvSet {
 public:
  void Set(const char* k, const char* v) {
    if (!old_.count(k)) {
      const char* o = std::getenv(k);
      old_[k] = {o != nullptr, o ? o : ""};
    }
    if (v) ::setenv(k, v, 1);
    else ::unsetenv(k);
  }
  ~EnvSet() {
    for (const auto& [k, v] : old_) {
      if (v.first) ::setenv(k.c_str(), v.second.c_str(), 1);
      else ::unsetenv(k.c_str());
    }
  }

 private:
  std::map<std::string, std::pair<bool, std::string>> old_;
};

void WritePlain(const fs::path& path, const std::string& entries_json, mode_t mode = 0600) {
  std::ofstream(path) << R"({"encrypted":false,"entries":)" << entries_json
                      << R"(,"note":"Tracker secrets of Vestrel Review, NOT encrypted: no system credential store was reachable."})";
  ::chmod(path.c_str(), mode);
}

class CredentialStoreFallback : public ::testing::Test {
 protected:
  void SetUp() override {
    credential_store_detail::ResetForTests();
    root_ = fs::path(::testing::TempDir()) / ("credstore_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "profile");
    fs::create_directories(root_ / "run");
    env_.Set("DBUS_SESSION_BUS_ADDRESS", nullptr);
    env_.Set("XDG_RUNTIME_DIR", (root_ / "run").c_str());  // no "bus" in it
    folder_ = (root_ / "profile").string();
    plain_ = root_ / "profile" / "tracker-secrets.json";
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
    credential_store_detail::ResetForTests();
  }
  EnvSet env_;
  fs::path root_;
  std::string folder_;
  fs::path plain_;
};

TEST_F(CredentialStoreFallback, WithoutABusSecretsStayInMemoryOnly) {
  EXPECT_FALSE(CredentialStore::SystemStoreAvailable());
  CredentialStore store(folder_);
  EXPECT_EQ(store.backend, CredentialBackend::Fallback);
  EXPECT_EQ(store.FallbackFile(), folder_ + "/tracker-secrets.json");
  CredentialStoreSecrets trackers(folder_);
  EXPECT_FALSE(trackers.Encrypted());

  std::string error;
  EXPECT_TRUE(store.Save("kitsu.example", "ann", "s3cret-value", &error)) << error;
  EXPECT_TRUE(store.Save("kitsu.example", "", "empty-user-ok", &error));
  EXPECT_EQ(store.Load("kitsu.example", "ann", &error), "s3cret-value");
  EXPECT_TRUE(error.empty());
  EXPECT_EQ(CredentialStore(folder_).Load("kitsu.example", ""), "empty-user-ok");  // same folder
  EXPECT_EQ(CredentialStore((root_ / "other").string()).Load("kitsu.example", "ann"), std::nullopt);
  EXPECT_EQ(trackers.Load("kitsu.example", "ann", nullptr), "s3cret-value");
  // Nothing of it reaches the disk.
  for (const auto& e : fs::recursive_directory_iterator(root_)) {
    if (e.is_regular_file()) {
      EXPECT_EQ(ReadFile(e.path()).find("s3cret-value"), std::string::npos) << e.path();
    }
  }
  EXPECT_FALSE(fs::exists(plain_));
  EXPECT_TRUE(store.Remove("kitsu.example", "ann", &error));
  EXPECT_EQ(store.Load("kitsu.example", "ann", &error), std::nullopt);
  EXPECT_TRUE(store.Remove("nowhere", "nobody", &error));
}

TEST_F(CredentialStoreFallback, RefusalsAndBackendsNamed) {
  std::string error;
  CredentialStore store(folder_);
  EXPECT_FALSE(store.Save("", "ann", "x", &error));
  EXPECT_EQ(error, "no credential target");
  CredentialStore no_folder("", CredentialBackend::Fallback);
  EXPECT_FALSE(no_folder.Save("t", "u", "x", &error));
  EXPECT_EQ(error, "no folder for the plain credential file");
  EXPECT_EQ(no_folder.Load("t", "u", &error), std::nullopt);
  EXPECT_TRUE(error.empty());
  EXPECT_TRUE(no_folder.Remove("t", "u", &error));
  for (CredentialBackend b : {CredentialBackend::WindowsCredentialManager, CredentialBackend::MacKeychain,
                              CredentialBackend::Fallback}) {
    EXPECT_EQ(CredentialStore(folder_, b).backend, CredentialBackend::Fallback);
  }
  EXPECT_EQ(CredentialBackendName(CredentialBackend::Automatic), "automatic");
  EXPECT_EQ(CredentialBackendName(CredentialBackend::SecretService), "Secret Service (libsecret)");
  EXPECT_EQ(CredentialBackendName(CredentialBackend::WindowsCredentialManager), "Windows Credential Manager");
  EXPECT_EQ(CredentialBackendName(CredentialBackend::MacKeychain), "macOS keychain");
  EXPECT_NE(CredentialBackendName(CredentialBackend::Fallback).find("this run only"), std::string::npos);
  EXPECT_EQ(CredentialBackendName(static_cast<CredentialBackend>(9)), "unknown");
  EXPECT_EQ(TakeError("the Secret Service lookup failed", nullptr), "the Secret Service lookup failed");
}

TEST_F(CredentialStoreFallback, LegacyPlainFileIsReadButNeverRewritten) {
  WritePlain(plain_, R"([{"target":"t1","user":"u","secret":"first"},
                         {"target":"t1","user":"u","secret":"second"},
                         {"target":"t2","user":"u","secret":"other"},
                         {"target":"t3","user":"u"}, 7])");
  const std::string before = ReadFile(plain_);
  CredentialStore store(folder_);
  std::string error;
  EXPECT_EQ(store.Load("t1", "u", &error), "first");
  EXPECT_EQ(store.Load("t3", "u", &error), std::nullopt);
  EXPECT_TRUE(error.empty());

  // A new value lives in memory; the file keeps its bytes (no rewrite in the clear).
  EXPECT_TRUE(store.Save("t1", "u", "new", &error));
  EXPECT_EQ(store.Load("t1", "u"), "new");
  EXPECT_TRUE(store.Remove("t2", "u", &error));
  EXPECT_EQ(store.Load("t2", "u"), std::nullopt) << "a removed secret does not come back this run";
  EXPECT_EQ(ReadFile(plain_), before);
  struct stat st {};
  ASSERT_EQ(::stat(plain_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A file that holds only the removed pair is deleted outright.
  WritePlain(plain_, R"([{"target":"t9","user":"u","secret":"only"}])");
  EXPECT_EQ(store.Load("t9", "u"), "only");
  EXPECT_TRUE(store.Remove("t9", "u", &error));
  EXPECT_FALSE(fs::exists(plain_));
}

TEST_F(CredentialStoreFallback, PlainFileMustBeTheUsersOwnWithMode0600) {
  const char* entries = R"([{"target":"t","user":"u","secret":"plain"}])";
  WritePlain(plain_, entries, 0644);
  CredentialStore store(folder_);
  std::string error;
  EXPECT_EQ(store.Load("t", "u", &error), std::nullopt);
  EXPECT_TRUE(error.empty());
  EXPECT_TRUE(store.Remove("t", "u", &error));
  EXPECT_TRUE(fs::exists(plain_)) << "a file we may not read is left alone";

  fs::remove(plain_);
  WritePlain(root_ / "elsewhere.json", entries);
  fs::create_symlink(root_ / "elsewhere.json", plain_);
  EXPECT_EQ(store.Load("t", "u", &error), std::nullopt);

  fs::remove(plain_);
  WritePlain(plain_, entries);
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(plain_.c_str(), 65534, 65534), 0);
    EXPECT_EQ(store.Load("t", "u", &error), std::nullopt);
    ASSERT_EQ(::chown(plain_.c_str(), 0, 0), 0);
  }
  EXPECT_EQ(store.Load("t", "u", &error), "plain");
}

TEST_F(CredentialStoreFallback, MalformedPlainFile) {
  std::ofstream(plain_) << "not json";
  ::chmod(plain_.c_str(), 0600);
  CredentialStore store(folder_);
  std::string error;
  EXPECT_EQ(store.Load("t", "u", &error), std::nullopt);
  EXPECT_EQ(error, "the plain credential file is not in the expected format");
  EXPECT_FALSE(store.Remove("t", "u", &error));
  EXPECT_EQ(error, "the plain credential file is not in the expected format");
  EXPECT_EQ(ReadFile(plain_), "not json");
  WritePlain(plain_, R"({"t":1})");
  EXPECT_EQ(store.Load("t", "u", &error), std::nullopt);
  EXPECT_EQ(error, "the plain credential file is not in the expected format");
}

TEST(CredentialStoreLibrary, MissingEntryPointMeansNoSecretService) {
  if (std::getenv("VP_FAKE_LIBSECRET_CHILD")) {
    EXPECT_FALSE(credential_store_detail::SecretLibraryLoaded());
    EXPECT_FALSE(CredentialStore::SystemStoreAvailable()) << "even with a bus address set";
    EXPECT_EQ(CredentialStore("", CredentialBackend::SecretService).backend, CredentialBackend::Fallback);
    EXPECT_EQ(CredentialStore("", CredentialBackend::Automatic).backend, CredentialBackend::Fallback);
    return;
  }
  const fs::path lib_dir = fs::path(VP_BINARY_DIR) / "tests" / "fake_libsecret";
  ASSERT_TRUE(fs::exists(lib_dir / "libsecret-1.so.0"));
  const fs::path log = fs::path(::testing::TempDir()) / ("fake_libsecret_" + std::to_string(::getpid()) + ".log");
  const int rc = RunSelf("VP_FAKE_LIBSECRET_CHILD=1 DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent "
                         "LD_LIBRARY_PATH='" + lib_dir.string() + "'",
                         "CredentialStoreLibrary.MissingEntryPointMeansNoSecretService", log);
  const std::string out = ReadFile(log);
  EXPECT_EQ(rc, 0) << out;
  EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
  fs::remove(log);
}

// Against a real Secret Service: a private session bus with gnome-keyring,
// this same test run again inside it.
TEST(CredentialStoreKeyring, StoreFindRemoveAndMoveThePlainFile) {
  if (!std::getenv("VP_KEYRING_CHILD")) {
    if (!HaveProgram("dbus-run-session") || !HaveProgram("gnome-keyring-daemon")) {
      GTEST_SKIP() << "dbus-run-session and gnome-keyring-daemon are needed (scripts/setup-deps.sh)";
    }
    const fs::path root = fs::path(::testing::TempDir()) / ("keyring_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "home");
    fs::create_directories(root / "run");
    ::chmod((root / "run").c_str(), 0700);
    const std::string prefix =
        "cd '" + root.string() + "' && VP_KEYRING_CHILD=1 VP_KEYRING_ROOT='" + root.string() +
        "' HOME='" + (root / "home").string() + "' XDG_RUNTIME_DIR='" + (root / "run").string() +
        "' XDG_DATA_HOME='" + (root / "home" / "data").string() +
        "' dbus-run-session -- sh -c 'echo keyring-test-password | gnome-keyring-daemon --unlock "
        "--components=secrets >/dev/null 2>&1; exec \"$0\" \"$@\"'";
    const fs::path log = root / "child.log";
    const int rc = RunSelf(prefix, "CredentialStoreKeyring.StoreFindRemoveAndMoveThePlainFile", log);
    const std::string out = ReadFile(log);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
    if (std::getenv("VP_KEEP_KEYRING_LOG")) std::fprintf(stderr, "%s", out.c_str());
    std::error_code ec;
    fs::remove_all(root, ec);
    return;
  }

  ASSERT_TRUE(credential_store_detail::SecretLibraryLoaded()) << "libsecret-1.so.0 did not load";
  ASSERT_TRUE(CredentialStore::SystemStoreAvailable());
  const fs::path root = std::getenv("VP_KEYRING_ROOT");
  fs::create_directories(root / "a");
  fs::create_directories(root / "b");
  CredentialStore a((root / "a").string());
  ASSERT_EQ(a.backend, CredentialBackend::SecretService);
  CredentialStoreSecrets trackers((root / "a").string());
  EXPECT_TRUE(trackers.Encrypted());
  // A store on another folder shares no memory with `a`: what it finds is in the keyring.
  CredentialStore b((root / "b").string());

  std::string error;
  ASSERT_TRUE(a.Save("https://kitsu.example", "ann", "keyring-secret", &error)) << error;
  EXPECT_EQ(b.Load("https://kitsu.example", "ann", &error), "keyring-secret") << error;
  EXPECT_EQ(b.Load("https://kitsu.example", "bob", &error), std::nullopt);
  ASSERT_TRUE(a.Save("https://kitsu.example", "ann", "replaced", &error)) << error;
  EXPECT_EQ(b.Load("https://kitsu.example", "ann", &error), "replaced");
  EXPECT_TRUE(a.Save("relay", "", "empty-user", &error)) << error;
  EXPECT_EQ(b.Load("relay", ""), "empty-user");
  EXPECT_TRUE(a.Remove("https://kitsu.example", "ann", &error)) << error;
  EXPECT_EQ(b.Load("https://kitsu.example", "ann", &error), std::nullopt);
  EXPECT_TRUE(a.Remove("https://kitsu.example", "ann", &error)) << "nothing there is still a success";

  // The plain file of an older run moves into the keyring at once and is deleted,
  // whatever its mode, as long as it is the user's own.
  fs::create_directories(root / "legacy");
  WritePlain(root / "legacy" / "tracker-secrets.json",
             R"([{"target":"ftrack.example","user":"u1","secret":"old-one"},
                 {"target":"flow.example","user":"u2","secret":"old-two"},
                 {"target":"broken"}])",
             0644);
  CredentialStore legacy((root / "legacy").string());
  EXPECT_FALSE(fs::exists(root / "legacy" / "tracker-secrets.json"));
  EXPECT_EQ(b.Load("ftrack.example", "u1"), "old-one");
  EXPECT_EQ(b.Load("flow.example", "u2"), "old-two");

  // Saving to the keyring also drops a plain copy of the same pair.
  WritePlain(root / "legacy" / "tracker-secrets.json",
             R"([{"target":"late.example","user":"u","secret":"stale"}])");
  EXPECT_TRUE(legacy.Save("late.example", "u", "fresh", &error)) << error;
  EXPECT_FALSE(fs::exists(root / "legacy" / "tracker-secrets.json"));
  EXPECT_EQ(b.Load("late.example", "u"), "fresh");
}

}  // namespace
