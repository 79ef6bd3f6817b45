// Dictation in the real player: the test models and catalogue under the
// player's data home, the switch and language clicked in Preferences, the
// service's threads read from /proc, the "dictation" status block and the
// log, the kept setting across a restart, the close while the engine loads,
// and the refusals of a missing or wrong model file.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "dictation_e2e_helpers.h"
#include "dictation_fixtures.h"
#include "player_harness.h"
#include "prefs_e2e_helpers.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using dictatione2e::Dictation;
using dictatione2e::Models;
using dictatione2e::Root;
using dictatione2e::Slurp;
using dictatione2e::WaitFor;
using dictatione2e::WaitState;

// Reads the name the kernel keeps for each thread from /proc/<pid>/task/<tid>/comm. Names are at
// most 15 characters there, so "vp-dictate-vad" with its 14 is matched whole. Threads sharing a
// name fold into one entry, and a task directory that cannot be opened gives an empty set.
std::set<std::string> ThreadNames(int pid) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& task : fs::directory_iterator(fs::path("/proc") / std::to_string(pid) / "task", ec)) {
    std::string name;
    std::getline(std::ifstream(task.path() / "comm"), name);
    names.insert(name);
  }
  return names;
}

// Both names must be present in one reading. Threads start and end on their own time, so the
// callers poll this through WaitFor.
bool HasDictationThreads(int pid) {
  const auto names = ThreadNames(pid);
  return names.count("vp-dictate") && names.count("vp-dictate-vad");
}

// Not the negation of HasDictationThreads: with one of the two threads still alive, both functions
// return false.
bool NoDictationThreads(int pid) {
  const auto names = ThreadNames(pid);
  return !names.count("vp-dictate") && !names.count("vp-dictate-vad");
}

// The search resumes one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Preferences: the window, its rows and buttons as "status" reports them.
using prefse2e::OpenPreferences;
using prefse2e::Prefs;
using prefse2e::Reveal;
using prefse2e::Row;

// Clicks the switch without looking at its present state, so the caller must ask for the opposite
// of what is set. A row without an "on" field reads as !on and keeps the wait going.
json FlipDictation(e2e::Player& p, json status, bool on) {
  const std::string label = "Dictated notes (local AI)";
  status = Reveal(p, status, label);
  EXPECT_TRUE(p.InjectClickRect(Row(status, label)["rect"])) << Prefs(status).dump();
  return p.RequestUntil({{"cmd", "status"}}, [&](const json& st) {
    const json r = Row(st, label);
    return !r.is_null() && r.value("on", !on) == on;
  }, 15);
}

// Opens the language list and clicks `language` in it.
json ChooseLanguage(e2e::Player& p, json status, const std::string& language) {
  // The row may be out of view at first, so its rect is taken from the status that Reveal returns,
  // not from the one passed in.
  status = Reveal(p, status, "Dictation language");
  const json row = Row(status, "Dictation language");
  EXPECT_FALSE(row.is_null());
  // The list opens from the combo at the row's foot.
  json rect = row["rect"];
  // Moves the top edge to 8 above the bottom one, leaving a thin strip at the foot: a row from 100
  // to 160 is clicked between 152 and 160.
  rect[1] = rect[3].get<float>() - 8;
  EXPECT_TRUE(p.InjectClickRect(rect));
  const std::string key = "dictation_language/" + language;
  // Yields null until the entry is listed, then its rect, so the click below uses a place taken
  // from the opened list.
  status = p.StatusSettled([&](const json& st) {
    return Prefs(st)["buttons"].contains(key) ? Prefs(st)["buttons"][key] : json();
  }, 15);
  EXPECT_TRUE(p.InjectClickRect(Prefs(status)["buttons"][key])) << Prefs(status).dump();
  // The entry vanishing shows that the list has closed. It says nothing about the service, whose
  // restart the caller has to await itself.
  return p.RequestUntil({{"cmd", "status"}}, [&](const json& st) { return !Prefs(st)["buttons"].contains(key); }, 15);
}

}  // namespace

// Two players run one after the other on the same home. The first turns dictation on and picks
// French; the second must find both kept, then turns dictation off. The inner blocks end the first
// player before the second starts.
TEST(DictationE2E, PreferencesSwitchAndLanguageStartRestartAndStopTheService) {
  const Models m("switch");
  {
    e2e::Player p(Root("switch-first"), m.home, m.env, {}, true);
    ASSERT_TRUE(p.Connect(30)) << p.Output();
    json s = p.Request({{"cmd", "status"}});
    EXPECT_EQ(Dictation(s).value("state", ""), "off");
    EXPECT_TRUE(NoDictationThreads(p.pid()));

    s = OpenPreferences(p);
    s = FlipDictation(p, s, true);
    s = WaitState(p, "ready");
    ASSERT_EQ(Dictation(s).value("state", ""), "ready") << Dictation(s).dump() << p.Log();
    EXPECT_TRUE(WaitFor([&] { return HasDictationThreads(p.pid()); }, 5));
    EXPECT_EQ(Dictation(s).value("engine", ""), "whisper small q5_1 cpu");
    EXPECT_EQ(Dictation(s).value("backend", ""), "cpu");
    EXPECT_EQ(Dictation(s).value("hangover_ms", 0), 500);
    EXPECT_EQ(Dictation(s).value("language", ""), "auto");
    // Both model files match the size and digest that Models wrote into the catalogue, so nothing
    // is left to fetch.
    EXPECT_TRUE(Dictation(s)["models"]["needed"].empty());
    const std::string log = p.Log();
    EXPECT_NE(log.find("[Dictation] on, language auto"), std::string::npos) << log;
    EXPECT_NE(log.find("[Dictation] loading whisper small q5_1 cpu"), std::string::npos) << log;
    // Exactly one here is the baseline for the count of two after the language change.
    EXPECT_EQ(Count(log, "[Dictation] ready"), 1) << log;

    // French restarts the service.
    s = ChooseLanguage(p, s, "French");
    // Both fields are tested together, since "ready" alone could still describe the service
    // running with "auto".
    s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
      return Dictation(st).value("language", "") == "fr" && Dictation(st).value("state", "") == "ready";
    }, 20);
    EXPECT_EQ(Dictation(s).value("language", ""), "fr") << Dictation(s).dump();
    EXPECT_TRUE(WaitFor([&] { return Count(p.Log(), "[Dictation] ready") == 2; }, 10)) << p.Log();
    EXPECT_NE(p.Log().find("[Dictation] on, language fr"), std::string::npos);
    EXPECT_TRUE(WaitFor([&] { return HasDictationThreads(p.pid()); }, 5));
    EXPECT_EQ(p.Request({{"cmd", "quit"}}).value("status", ""), "ok");
    EXPECT_EQ(p.WaitExit(30), 0) << p.Output();
  }
  // Read after the player has exited, so that a write made while quitting is included.
  const json kept = json::parse(Slurp(fs::path(m.home) / "config" / "vestrel-review" / "session_config.json"), nullptr,
                                false);
  // The whole object is compared, so an extra key would fail too. The language is kept as the code
  // "fr", not as the label clicked in the list.
  EXPECT_EQ(kept["dictated_notes"], json({{"enabled", true}, {"language", "fr"}})) << kept.dump();
  {
    // The kept switch starts the service at start; switching off ends both
    // threads within 3 seconds.
    e2e::Player p(Root("switch-second"), m.home, m.env, {}, true);
    ASSERT_TRUE(p.Connect(30)) << p.Output();
    json s = WaitState(p, "ready");
    EXPECT_EQ(Dictation(s).value("language", ""), "fr");
    EXPECT_TRUE(Dictation(s).value("enabled", false));
    EXPECT_TRUE(WaitFor([&] { return HasDictationThreads(p.pid()); }, 5));
    s = OpenPreferences(p);
    s = FlipDictation(p, s, false);
    EXPECT_TRUE(WaitFor([&] { return NoDictationThreads(p.pid()); }, 3));
    s = WaitState(p, "off");
    // The default of -1 makes a missing field fail instead of passing as zero threads.
    EXPECT_EQ(Dictation(s).value("live_threads", -1), 0);
    EXPECT_NE(p.Log().find("[Dictation] off"), std::string::npos);
    EXPECT_EQ(p.Request({{"cmd", "quit"}}).value("status", ""), "ok");
    EXPECT_EQ(p.WaitExit(30), 0) << p.Output();
  }
}

// The scripted load takes 120000 ms, two minutes, so the player can exit in time only if the stop
// interrupts the load.
TEST(DictationE2E, QuitWhileTheEngineLoadsEndsWithinTheClosersWait) {
  const Models m("quit-loading", "#load-ms 120000\n");
  // Written before the player starts, so dictation is already on at launch and no click in
  // Preferences is needed.
  m.KeepDictationOn("en");
  e2e::Player p(Root("quit-loading-run"), m.home, m.env, {}, true);
  ASSERT_TRUE(p.Connect(30)) << p.Output();
  // Waiting for this line makes sure the quit arrives during the load and not before it.
  ASSERT_TRUE(WaitFor([&] { return p.Log().find("[Dictation] loading whisper small q5_1 cpu") != std::string::npos; },
                      20))
      << p.Log();
  const json s = p.Request({{"cmd", "status"}});
  EXPECT_EQ(Dictation(s).value("state", ""), "loading");
  EXPECT_EQ(Dictation(s).value("engine", ""), "whisper small q5_1 cpu");
  EXPECT_TRUE(ThreadNames(p.pid()).count("vp-dictate"));
  EXPECT_EQ(p.Request({{"cmd", "quit"}}).value("status", ""), "ok");
  EXPECT_EQ(p.WaitExit(30), 0) << p.Output();
  const std::string log = p.Log();
  // The load gave up at the stop: nothing was left behind, nothing failed.
  EXPECT_EQ(log.find("still running at close"), std::string::npos) << log;
  EXPECT_EQ(log.find("[Dictation] ready"), std::string::npos) << log;
  // Counting the bare prefix catches any further dictation message, such as a failure, whatever
  // its wording.
  EXPECT_EQ(Count(log, "[Dictation] "), 2) << log;  // "on, language en" and "loading ..."
}

TEST(DictationE2E, AMissingOrWrongModelLeavesTheServiceFailedAndDeletesNothing) {
  struct Case {
    const char* name;
    bool drop_vad;
    int cut_speech;     // bytes cut from the end of the speech model
    bool change_byte;   // one byte of the speech model changed
    bool pinned;        // the catalogue has a revision
    std::string reason;
    // Empty means that the needed list itself must be empty.
    std::string needed;  // the file the needed list names
  };
  // The last case damages the file just as the second does and differs only in the missing
  // revision, which changes the reason and empties the needed list.
  const Case cases[] = {
      {"voice-activity model missing", true, 0, false, true,
       "Dictation needs its speech models: download them (the notes panel asks).", "ggml-silero-test.bin"},
      {"speech model one byte short", false, 1, false, true,
       "Dictation needs its speech models: download them (the notes panel asks).", "ggml-small-test.bin"},
      {"speech model with one changed byte", false, 0, true, true,
       "Dictation needs its speech models: download them (the notes panel asks).", "ggml-small-test.bin"},
      {"one byte short, no fixed revision", false, 1, false, false,
       "The speech model small q5_1 has no fixed revision: it is not downloaded.", ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Models m("failed-" + std::to_string(n++));
    // Must come before the damage below: WriteCatalogue takes sizes and digests from the files on
    // disk, so a later call would pin the damaged file as correct.
    if (!c.pinned) m.WriteCatalogue("");
    const fs::path speech = m.models / m.speech_file;
    if (c.drop_vad) fs::remove(m.models / m.vad_file);
    if (c.cut_speech) fs::resize_file(speech, fs::file_size(speech) - static_cast<std::uintmax_t>(c.cut_speech));
    // Overwrites in place at offset 1000. The size stays as catalogued, which leaves the digest to
    // reveal the change.
    if (c.change_byte) {
      std::fstream f(speech, std::ios::in | std::ios::out | std::ios::binary);
      f.seekp(1000);
      f.put('\x7f');
    }
    // Taken after the damage, so the later comparison shows that the player left even a bad file
    // as it found it.
    const std::string before = Slurp(speech);
    m.KeepDictationOn("auto");
    e2e::Player p(Root("failed-run"), m.home, m.env, {}, true);
    ASSERT_TRUE(p.Connect(30)) << p.Output();
    const json s = WaitState(p, "failed");
    EXPECT_EQ(Dictation(s).value("state", ""), "failed") << Dictation(s).dump();
    EXPECT_EQ(Dictation(s).value("reason", ""), c.reason);
    // The default "x" makes an absent field fail, so the engine must be reported and be empty.
    EXPECT_EQ(Dictation(s).value("engine", "x"), "");  // no engine was chosen for loading
    if (c.needed.empty()) {
      EXPECT_TRUE(Dictation(s)["models"]["needed"].empty()) << Dictation(s).dump();
    } else {
      // One entry means the intact model is not listed. The assertion also stops the test before
      // [0] is read from an empty array.
      ASSERT_EQ(Dictation(s)["models"]["needed"].size(), 1u) << Dictation(s).dump();
      EXPECT_EQ(Dictation(s)["models"]["needed"][0].value("file", ""), c.needed);
      // The catalogue rows written by Models hold a repository but no host, so this value comes
      // from the player.
      EXPECT_EQ(Dictation(s)["models"]["needed"][0].value("host", ""), "huggingface.co");
    }
    EXPECT_TRUE(WaitFor([&] { return p.Log().find("[Dictation] " + c.reason) != std::string::npos; }, 5)) << p.Log();
    // The model files are refused before any engine load is announced.
    EXPECT_EQ(p.Log().find("[Dictation] loading"), std::string::npos);
    EXPECT_TRUE(NoDictationThreads(p.pid()));
    EXPECT_EQ(Slurp(speech), before);  // nothing deleted or changed
    EXPECT_EQ(p.Request({{"cmd", "quit"}}).value("status", ""), "ok");
    EXPECT_EQ(p.WaitExit(30), 0) << p.Output();
  }
}
