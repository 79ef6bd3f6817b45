// Writers killed at random moments of their saves: the file on disk is always
// the old or the new complete version, never a torn or empty one.
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/close_plan.h"
#include "app/core/atomic_file.h"
#include "color/color_presets.h"
#include "playlist/playlist_file.h"
#include "playlist/playlist_manager.h"
#include "playlist/playlist_test_support.h"

namespace fs = std::filesystem;

namespace {

struct Writer {
  std::string name;
  std::string path;
  std::function<bool(int version)> save;              // runs in the killed child too
  std::function<bool(const std::string& text)> reads;  // the reader's own check of each version
};

std::string Read(const std::string& path) {
  std::string text;
  ReadWholeFile(path, &text, nullptr);
  return text;
}

// Forks a child that saves versions 0 and 1 in turn without end, kills it
// after a random delay, and checks the file; `rounds` times.
void KillDuringSaves(const Writer& w, int rounds) {
  SCOPED_TRACE(w.name);
  ASSERT_TRUE(w.save(0));
  const std::string v0 = Read(w.path);
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_TRUE(w.save(1));
  const auto one_save = std::chrono::steady_clock::now() - t0;
  const std::string v1 = Read(w.path);
  ASSERT_NE(v0, v1);
  ASSERT_TRUE(w.reads(v0));
  ASSERT_TRUE(w.reads(v1));
  // The child starts a save as soon as it has said so; delays up to one save
  // long let the kills fall all over it: creating the temporary, writing,
  // syncing, renaming, and into the next save.
  const auto span_us = std::max<long long>(
      200, std::chrono::duration_cast<std::chrono::microseconds>(one_save).count() * 5 / 4);
  std::mt19937_64 random(20261219 + w.name.size());
  std::uniform_int_distribution<long long> delay_us(0, span_us);
  const std::string folder = fs::path(w.path).parent_path().string();
  const std::string file_name = fs::path(w.path).filename().string();
  int torn = 0, killed_mid_write = 0;
  // More rounds while no kill has fallen inside a save yet, so a slow machine still makes the point.
  for (int round = 0; round < rounds || (killed_mid_write == 0 && round < 3 * rounds); ++round) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives a test that failed
      ::close(fds[0]);
      const int null_fd = ::open("/dev/null", O_WRONLY);
      if (null_fd >= 0) ::dup2(null_fd, STDOUT_FILENO);
      // One save first: the forked child's first writes to its memory copy
      // the pages (slow under the sanitizers), which would push every kill
      // ahead of the saves.
      // Its own save time goes back with the start: a child can save much
      // slower than the parent (copied pages, the sanitizers' bookkeeping).
      const auto c0 = std::chrono::steady_clock::now();
      w.save(round % 2);
      const long long child_us =
          std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - c0).count();
      if (::write(fds[1], &child_us, sizeof child_us) != sizeof child_us) _exit(2);
      for (int i = round + 1;; ++i) w.save(i % 2);
    }
    ::close(fds[1]);
    long long child_us = 0;
    ASSERT_EQ(::read(fds[0], &child_us, sizeof child_us), static_cast<ssize_t>(sizeof child_us));
    ::close(fds[0]);
    // Kills spread over one save of the child's own pace.
    const long long span = std::max(span_us, child_us * 5 / 4);
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random) * span / span_us));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child ended by itself in round " << round;
    const std::string now = Read(w.path);
    // Equal to a version that was read back whole above, or torn.
    if (now != v0 && now != v1) {
      ++torn;
      ADD_FAILURE() << "round " << round << ": the file is neither complete version (" << now.size() << " bytes)";
    }
    // A temporary left behind shows the kill came inside a save.
    for (const auto& e : fs::directory_iterator(folder)) {
      if (atomic_file_detail::IsTempNameOf(e.path().filename().string(), file_name, nullptr)) {
        ++killed_mid_write;
        fs::remove(e.path());
      }
    }
    if (torn > 3) break;  // the point is made; spare the log
  }
  EXPECT_EQ(torn, 0);
  EXPECT_GT(killed_mid_write, 0) << "no kill fell inside a save: the check saw nothing";
}

class KillDuringSave : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(VP_BINARY_DIR) / "tests" / "kill-during-save" /
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  fs::path dir_;
};

constexpr int kRounds = 200;

TEST_F(KillDuringSave, LargePlaylistIsAlwaysTheOldOrTheNewFile) {
  PlaylistManager store;
  store.SetAutoSavePath((dir_ / "autosave.vpl").string());
  store.path_rules = nullptr;
  constexpr int kRows = 1000;
  for (int i = 0; i < kRows; ++i) {
    PlaylistItem row = pltest::Row((dir_ / ("shots/sh" + std::to_string(i) + "/plate_v003.mov")).string());
    SetRowNotes(row, "Note " + std::to_string(i) + ": " + std::string(120, 'a' + i % 26));
    row.status = i % 4;
    row.annotations[i % 50].strokes = {pltest::Stroke(0.1f * static_cast<float>(i % 9), "reviewer")};
    store.push_back(row);
  }
  const std::string path = (dir_ / "large.vpl").string();
  Writer w{"large playlist", path,
           [&](int version) {
             // Both ends change, so a file cut anywhere differs from both.
             SetRowNotes(store[0], "first row, version " + std::to_string(version));
             SetRowNotes(store[kRows - 1], "last row, version " + std::to_string(version));
             return store.SaveToJson(path);
           },
           [](const std::string& text) {
             const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
             return !doc.is_discarded() && doc.contains("playlist") && doc["playlist"].size() == kRows;
           }};
  KillDuringSaves(w, kRounds);
}

// What the close saves of the profile: the session step with the window
// layout the player keeps in "imgui.ini".
TEST_F(KillDuringSave, SessionSaveOfTheCloseIsAlwaysTheOldOrTheNewFile) {
  const std::string path = (dir_ / "imgui.ini").string();
  auto layout = [](int version) {
    std::string ini;
    for (int i = 0; i < 3000; ++i) {
      ini += "[Window][Panel " + std::to_string(i) + "]\nPos=" + std::to_string(i * 3 + version) + ",40\nSize=" +
             std::to_string(300 + version) + ",200\n\n";
    }
    return ini;
  };
  Writer w{"session save", path,
           [&](int version) {
             CloseFast::CloseServices services;
             services.layout_to_save = [&](std::string* p, std::string* bytes) {
               *p = path;
               *bytes = layout(version);
               return true;
             };
             CloseFast::RunCloseStep(CloseFast::CloseStep::SaveProfile, version, std::chrono::steady_clock::now(),
                                     services);
             return true;
           },
           [&](const std::string& text) { return text == layout(0) || text == layout(1); }};
  KillDuringSaves(w, kRounds);
}

TEST_F(KillDuringSave, ColourPresetIsAlwaysTheOldOrTheNewFile) {
  const std::string path = (dir_ / "color_presets" / "Warm.json").string();
  Writer w{"colour preset", path,
           [&](int version) {
             ColorPreset p{"Warm", {}};
             p.grade.white_balance_temp = version == 0 ? 0.25f : -0.5f;
             p.grade.exposure = static_cast<float>(version) + 0.5f;
             std::string error;
             return WriteColorPresetJson(path, ColorPresetToJson(p), error);
           },
           [&](const std::string&) {
             std::string error;
             const auto presets = ReadColorPresetsFile(path, &error, nullptr);
             return presets.size() == 1 && presets[0].name == "Warm";
           }};
  KillDuringSaves(w, kRounds);
}

}  // namespace
