#include "media/image_library.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

#include "app/core/log.h"
#include "app/core/thread_names.h"

namespace ImageLibrary {

namespace {

namespace fs = std::filesystem;

constexpr const char* kModule = "vestrel-images.so";

struct State {
  std::mutex mutex;
  std::condition_variable done;
  bool loading = false;
  bool tried = false;
  std::atomic<const Calls*> calls{nullptr};
  std::string error;
  std::thread ahead;
  std::atomic<bool> asked{false};
};

// Never destroyed: a decode worker may ask for the calls while the process ends.
State& S() {
  static State* s = new State();
  return *s;
}

// Beside the program first; the build tree's test and benchmark programs sit
// in folders below the one that holds the module.
std::vector<fs::path> Candidates() {
  std::vector<fs::path> out;
  char buf[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return out;
  fs::path dir = fs::path(std::string(buf, std::size_t(n))).parent_path();
  for (int up = 0; up < 4 && !dir.empty(); ++up) {
    out.push_back(dir / kModule);
    if (dir == dir.root_path()) break;
    dir = dir.parent_path();
  }
  return out;
}

// Whether the program holds copies of library data (copy relocations):
// a library searching its own libraries first would then read the
// library's original, which the program's copy stands in for (the C
// library's single-thread flag among them).
bool ProgramCopiesLibraryData() {
  bool copies = true;  // unknown counts as copies
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* out) {
        bool& found = *static_cast<bool*>(out);
        found = false;
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          if (info->dlpi_phdr[i].p_type != PT_DYNAMIC) continue;
          const auto* dyn = reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
          const ElfW(Rela)* rela = nullptr;
          std::size_t bytes = 0, each = sizeof(ElfW(Rela));
          for (; dyn->d_tag != DT_NULL; ++dyn) {
            // The loader has made these addresses absolute already.
            if (dyn->d_tag == DT_RELA) rela = reinterpret_cast<const ElfW(Rela)*>(dyn->d_un.d_ptr);
            if (dyn->d_tag == DT_RELASZ) bytes = dyn->d_un.d_val;
            if (dyn->d_tag == DT_RELAENT && dyn->d_un.d_val) each = dyn->d_un.d_val;
          }
          for (std::size_t k = 0; rela && k < bytes / each; ++k)
            if (ELF64_R_TYPE(rela[k].r_info) == R_X86_64_COPY) found = true;
        }
        return 1;  // the first entry is the program itself
      },
      &copies);
  return copies;
}

// The sanitizers' runtimes refuse a library that searches its own first.
constexpr bool kSanitized =
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    true;
#else
    false;
#endif
#else
    false;
#endif

const Calls* LoadNow(std::string& error) {
  const auto t0 = std::chrono::steady_clock::now();
  for (const fs::path& path : Candidates()) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) continue;
    // Never closed: its threads and caches live as long as the process.
    // Lazy: its libraries' functions are bound when first called, which
    // shortens the time the load holds the loader's lock. Its own libraries
    // searched first (where that is sound): each of its 250 libraries'
    // lookups then ends among them instead of after a walk through the
    // program's 150, a load of 90 ms instead of 210.
    const bool own_first = !kSanitized && !ProgramCopiesLibraryData();
    void* handle = ::dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL | (own_first ? RTLD_DEEPBIND : 0));
    if (!handle) {
      const char* why = ::dlerror();
      error = "the image library (" + path.string() + ") could not be loaded: " + (why ? why : "unknown error");
      LogMsg("[Images] " + error);
      return nullptr;
    }
    using Entry = const Calls* (*)(int);
    const auto entry = reinterpret_cast<Entry>(::dlsym(handle, "vestrel_image_library_calls"));
    const Calls* calls = entry ? entry(kAbi) : nullptr;
    if (!calls || calls->abi != kAbi) {
      error = "the image library (" + path.string() + ") belongs to another build of the player";
      LogMsg("[Images] " + error);
      return nullptr;
    }
    char ms[32];
    std::snprintf(ms, sizeof ms, "%.0f ms",
                  std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    char thread[16] = {};
    pthread_getname_np(pthread_self(), thread, sizeof thread);
    LogMsg("[Images] image library loaded in " + std::string(ms) + " on " + thread + " from " + path.string() +
           (own_first ? " (its own libraries first)" : ""));
    return calls;
  }
  error = std::string("the image library (") + kModule + ") is not beside the player";
  LogMsg("[Images] " + error);
  return nullptr;
}

// True when this caller is to load; otherwise waits for a load under way.
bool ClaimOrWait(State& s) {
  std::unique_lock<std::mutex> lock(s.mutex);
  if (s.tried) return false;
  if (s.loading) {
    s.done.wait(lock, [&] { return !s.loading; });
    return false;
  }
  s.loading = true;
  return true;
}

void Load(State& s) {
  std::string error;
  const Calls* calls = LoadNow(error);
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    s.calls.store(calls, std::memory_order_release);
    s.error = error;
    s.loading = false;
    s.tried = true;
  }
  s.done.notify_all();
}

}  // namespace

const Calls* Get() {
  State& s = S();
  if (const Calls* c = s.calls.load(std::memory_order_acquire)) return c;
  if (ClaimOrWait(s)) Load(s);
  return s.calls.load(std::memory_order_acquire);
}

std::string LoadError() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.error.empty() ? std::string("the image library is not loaded") : s.error;
}

void LoadAhead() {
  State& s = S();
  // Asked every turn of the loop once due: the lock only the first time.
  if (s.asked.exchange(true)) return;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.tried || s.loading || s.ahead.joinable()) return;
    s.loading = true;
  }
  try {
    std::thread t = ThreadNames::StartNamedThread("vp-images-load", [&s] { Load(s); });
    std::lock_guard<std::mutex> lock(s.mutex);
    s.ahead = std::move(t);
  } catch (const std::exception&) {
    // No worker: the first use loads it.
    {
      std::lock_guard<std::mutex> lock(s.mutex);
      s.loading = false;
    }
    s.done.notify_all();
  }
}

void FinishLoadAhead() {
  State& s = S();
  std::thread t;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    t = std::move(s.ahead);
  }
  if (t.joinable()) t.join();
}

bool Loaded() { return S().calls.load(std::memory_order_acquire) != nullptr; }

}  // namespace ImageLibrary
