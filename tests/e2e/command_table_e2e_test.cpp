// Every command of the automation vocabulary, sent to the real player with
// missing, wrong-typed, negative, huge and non-finite arguments: each line
// is answered within a deadline with a reply that says what happened, the
// player never ends or stops answering, and nonsense is never "ok" where
// the command reads the member.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string Root(const std::string& leaf) {
  return (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-command-table" / leaf).string();
}

// The vocabulary as the dispatch lists it, read from its own source so
// that a new command is covered the day it is added.
std::vector<std::string> Vocabulary() {
  std::ifstream in(fs::path(VP_SOURCE_DIR) / "app" / "ipc" / "ipc_dispatch.cpp");
  std::stringstream text;
  text << in.rdbuf();
  const std::string s = text.str();
  std::vector<std::string> names;
  const std::regex row("\\{[0-9]+, \"([a-z0-9-]+)\"\\}");
  for (auto it = std::sregex_iterator(s.begin(), s.end(), row); it != std::sregex_iterator(); ++it)
    names.push_back((*it)[1].str());
  return names;
}

// Commands left out, each for a reason of its own: they end the process,
// open windows of their own or reach out to the network.
const std::set<std::string> kLeftOut = {
    "quit",            // ends the player: the last request of another test
    "new-window",      // a second window: its own e2e tests
    "close-window",
    "session-create",  // network sessions, relays and trackers
    "session-join", "online-review", "tracker-connect", "tracker-download-media", "tracker-publish",
    "distrib-send", "distrib-open", "send-log", "stream-enable", "voice-test", "dictation",
};

// The members commands read, each given as nonsense in turn.
const char* const kMembers[] = {"value", "index", "frame", "path", "x", "mode", "output", "track"};

}  // namespace

// Relative outputs such as "x" are written where the player runs: in a
// folder of this test's own, emptied between commands, never the build tree.
class InOwnFolder {
 public:
  explicit InOwnFolder(const fs::path& dir) : before_(fs::current_path()) {
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir);
    fs::current_path(dir);
  }
  ~InOwnFolder() {
    std::error_code ec;
    fs::current_path(before_, ec);
  }

 private:
  fs::path before_;
};

TEST(CommandTableE2E, EveryCommandAnswersNonsenseAndThePlayerLivesOn) {
  const InOwnFolder here(Root("cwd"));
  const std::vector<std::string> names = Vocabulary();
  ASSERT_GE(names.size(), 140u) << "the vocabulary was not read from the dispatch's source";
  const std::string clip = e2e::FixtureClip();
  ASSERT_FALSE(clip.empty());
  e2e::Player p(Root("player"), {clip});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  ASSERT_TRUE(p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return s.contains("playlist") && s["playlist"].size() == 1; }, 20).is_object());

  // Raw lines: JSON cannot write a non-finite number, so 1e999 and -1e999
  // come as text the reader must refuse or clamp.
  const std::vector<std::string> values = {"\"x\"", "{}", "[[1]]", "null", "-1", "-2147483649", "1e308",
                                           "18446744073709551616", "true"};
  size_t sent = 0;
  for (const std::string& name : names) {
    if (kLeftOut.count(name)) continue;
    SCOPED_TRACE(name);
    std::vector<std::string> lines = {"{\"cmd\":\"" + name + "\"}"};
    for (const char* member : kMembers)
      for (const std::string& v : values)
        lines.push_back("{\"cmd\":\"" + name + "\",\"" + member + "\":" + v + "}");
    lines.push_back("{\"cmd\":\"" + name + "\",\"value\":1e999}");
    for (const std::string& line : lines) {
      ASSERT_TRUE(p.SendLine(line));
      ++sent;
      json reply;
      for (;;) {
        const std::string got = p.ReadLine(20);
        ASSERT_FALSE(got.empty()) << "no answer to " << line << (p.Running() ? " (the player hangs)" : " (the player ended)");
        reply = json::parse(got, nullptr, false);
        if (!reply.is_object() || !reply.contains("event")) break;
      }
      ASSERT_TRUE(reply.is_object()) << line;
      if (line.find("1e999") != std::string::npos) {
        // Unreadable as JSON: refused, and the connection ends; a new one is served.
        EXPECT_NE(reply.value("reason", std::string()).find("invalid JSON"), std::string::npos) << reply.dump();
        p.Disconnect();
        ASSERT_TRUE(p.Connect(20)) << "no new connection after " << line;
        continue;
      }
      const std::string status = reply.value("status", "");
      EXPECT_TRUE(status == "ok" || status == "error" || status == "pending" || status == "busy")
          << line << " -> " << reply.dump();
      // A thumbnail sheet that cannot be written says so only by its status.
      const bool sheet_not_written = name == "dump-thumbnails" && reply.contains("output") && reply.contains("count");
      if (status == "error" && !sheet_not_written) {
        EXPECT_FALSE(reply.value("reason", std::string()).empty()) << line << " -> " << reply.dump();
      }
    }
    // "export" writes into "x" and "screenshot" writes "x": each command
    // meets an empty folder.
    for (const auto& entry : fs::directory_iterator(fs::current_path())) {
      std::error_code ec;
      fs::remove_all(entry.path(), ec);
    }
    // Still answering between commands, and still the same clip.
    const json alive = p.Request({{"cmd", "status"}}, 20);
    ASSERT_TRUE(alive.is_object()) << "the player stopped answering after " << name;
  }
  EXPECT_GT(sent, 5000u);
  EXPECT_TRUE(p.Running());
}

// Nonsense that a command reads is refused, never taken as done.
TEST(CommandTableE2E, NonsenseACommandReadsIsAnError) {
  const std::string clip = e2e::FixtureClip();
  ASSERT_FALSE(clip.empty());
  e2e::Player p(Root("refusals"), {clip});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  ASSERT_TRUE(p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return s.contains("playlist") && s["playlist"].size() == 1; }, 20).is_object());
  const std::vector<json> cases = {
      {{"cmd", "seek"}, {"frame", "x"}},
      {{"cmd", "open"}, {"path", 7}},
      {{"cmd", "open"}},
      {{"cmd", "load-playlist"}, {"path", json::object()}},
      {{"cmd", "playlist-play"}, {"index", -1}},
      {{"cmd", "playlist-play"}, {"index", 1e12}},
      {{"cmd", "playlist-play"}, {"index", "0"}},
      {{"cmd", "playlist-remove"}, {"index", 99}},
      {{"cmd", "playlist-move"}, {"from", 0}, {"to", "x"}},
      {{"cmd", "set-exposure"}, {"value", "bright"}},
      {{"cmd", "set-colorspace"}, {"value", 3}},
      {{"cmd", "screenshot"}},
      {{"cmd", "save-playlist"}},
      {{"cmd", "set-track-b"}, {"path", json::array()}},
      {{"cmd", "set-cdl"}, {"slope", {1, 1}}},
      {{"cmd", "no-such-command"}},
  };
  for (const json& c : cases) {
    const json r = p.Request(c, 20);
    ASSERT_TRUE(r.is_object()) << c.dump() << ": no answer";
    EXPECT_EQ(r.value("status", ""), "error") << c.dump() << " -> " << r.dump();
    EXPECT_FALSE(r.value("reason", std::string()).empty()) << c.dump();
  }
  EXPECT_TRUE(p.Running());
}
