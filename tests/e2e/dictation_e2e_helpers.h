// The dictation e2e tests' shared set-up: a data home with the test models,
// the catalogue that pins them and a scripted engine, and the readers of the
// "dictation" block.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "dictation_fixtures.h"
#include "player_harness.h"

namespace dictatione2e {

namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

inline std::string Root(const std::string& leaf) {
  return (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e" / "dictation" / leaf).string();
}

// Read from sha256sum's own output: the tests run side by side, and a digest
// passed through one shared file could be another test's.
inline std::string Sha256Of(const std::string& path) {
  const std::string cmd = "sha256sum '" + path + "'";
  FILE* pipe = ::popen(cmd.c_str(), "r");
  if (!pipe) return {};
  char buf[128] = {};
  const bool got = std::fgets(buf, sizeof buf, pipe) != nullptr;
  if (::pclose(pipe) != 0 || !got) return {};
  std::string digest(buf);
  digest = digest.substr(0, digest.find_first_of(" \t\n"));
  return digest.size() == 64 ? digest : std::string();
}

inline std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A data home with the test models in its models folder, the catalogue
// that pins them and a scripted engine; `env` for the player.
struct Models {
  std::string home;
  fs::path models;
  std::vector<std::string> env;
  std::string speech_file = "ggml-small-test.bin";
  std::string vad_file = "ggml-silero-test.bin";

  explicit Models(const std::string& leaf, const std::string& script = "") {
    home = Root(leaf);
    fs::remove_all(home);
    models = fs::path(home) / "data" / "vestrel-review" / "models";
    fs::create_directories(models);
    fs::copy_file(dictation_fixtures::TinyWhisperModel(), models / speech_file);
    fs::copy_file(dictation_fixtures::SileroVadModel(), models / vad_file);
    std::ofstream(fs::path(home) / "engine.txt") << script;
    env = {"XDG_DATA_HOME=" + home + "/data", "VP_TEST_DICTATION_CATALOGUE=" + home + "/catalogue.json",
           "VP_TEST_DICTATION_ENGINE=" + home + "/engine.txt"};
    WriteCatalogue(std::string(40, 'a'));
  }
  void WriteCatalogue(const std::string& revision) const {
    json rows = json::array();
    const std::pair<int, std::string> files[] = {{1, speech_file}, {2, vad_file}};
    for (const auto& [id, file] : files) {
      const std::string path = (models / file).string();
      rows.push_back({{"id", id},
                      {"file", file},
                      {"size", fs::file_size(path)},
                      {"sha256", Sha256Of(path)},
                      {"repository", "test/models"},
                      {"revision", revision}});
    }
    std::ofstream(fs::path(home) / "catalogue.json") << rows.dump(1);
  }
  void KeepDictationOn(const std::string& language) const {
    const fs::path cfg = fs::path(home) / "config" / "vestrel-review" / "session_config.json";
    fs::create_directories(cfg.parent_path());
    std::ofstream(cfg) << json({{"ui_level", "complete"},
                                {"start_playback_on_open", false},
                                {"dictated_notes", {{"enabled", true}, {"language", language}}}})
                              .dump();
  }
};

template <class F>
bool WaitFor(F f, double seconds) {
  const auto until = Clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
  while (Clock::now() < until) {
    if (f()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return f();
}

inline const json& Dictation(const json& status) {
  static const json none = json::object();
  return status.contains("dictation") ? status["dictation"] : none;
}

inline json WaitState(e2e::Player& p, const std::string& state, double seconds = 20) {
  return p.RequestUntil({{"cmd", "status"}}, [&](const json& st) { return Dictation(st).value("state", "") == state; },
                        seconds);
}


}  // namespace dictatione2e
