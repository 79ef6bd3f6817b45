// The Exports queue window in the real player: a whole-playlist export from
// the Export window shows one card per clip, the first running with its
// frame counts while the second waits; Cancel on the running card cancels
// it and the next one starts; Retry puts it back at the end with its id and
// it completes; Show in Folder starts a stand-in xdg-open with the folder
// alone, and an xdg-open that cannot start is logged while the queue goes
// on; Remove drops a waiting task; Clear Finished keeps only what runs or
// waits; a failed export's note hides the recipient's name. Every click is
// injected on the rectangles "export_ui" reports.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <X11/X.h>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string Root(const std::string& leaf) {
  return (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-export-queue" / leaf).string();
}

// Answers every dialog with the folder in answer.txt beside itself.
void FakeZenity(const std::string& bin, const std::string& answer) {
  fs::create_directories(bin);
  std::ofstream(bin + "/answer.txt") << answer << "\n";
  const std::string p = bin + "/zenity";
  // Whole paths: one test runs it with a PATH of the stand-ins alone.
  std::ofstream(p) << "#!/bin/sh\n/bin/cat \"${0%/*}/answer.txt\"\n";
  ::chmod(p.c_str(), 0755);
}

// Writes its arguments one a line to xdg-open.args beside itself.
void FakeXdgOpen(const std::string& bin) {
  fs::create_directories(bin);
  const std::string p = bin + "/xdg-open";
  std::ofstream(p) << "#!/bin/sh\n"
                   << "d=\"$(dirname \"$0\")\"\n"
                   << ": > \"$d/xdg-open.args.part\"\n"
                   << "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$d/xdg-open.args.part\"; done\n"
                   << "mv \"$d/xdg-open.args.part\" \"$d/xdg-open.args\"\n";
  ::chmod(p.c_str(), 0755);
}

std::vector<std::string> Lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> out;
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

std::pair<int, int> Centre(const json& r) {
  return {int((r[0].get<double>() + r[2].get<double>()) / 2), int((r[1].get<double>() + r[3].get<double>()) / 2)};
}

const json& Queue(const json& st) {
  static const json closed = {{"open", false}};
  return st.contains("export_ui") && st["export_ui"].contains("queue") ? st["export_ui"]["queue"] : closed;
}

json Rows(const json& st) { return Queue(st).value("open", false) ? Queue(st)["rows"] : json::array(); }

json RowOf(const json& st, int id) {
  for (const json& r : Rows(st))
    if (r.value("id", 0) == id) return r;
  return nullptr;
}

std::string StateOf(const json& st, int id) {
  const json r = RowOf(st, id);
  return r.is_null() ? std::string() : r.value("state", "");
}

json Until(e2e::Player& p, const std::function<bool(const json&)>& pred, double seconds = 30) {
  return p.RequestUntil({{"cmd", "status"}}, pred, seconds);
}

// Opens menu `title` and clicks `item` in it.
::testing::AssertionResult ClickMenuItem(e2e::Player& p, const std::string& title, const std::string& item) {
  json s = Until(p, [&](const json& st) {
    return st["main_menu"].value("drawn", false) && st["main_menu"]["titles"].contains(title);
  }, 20);
  if (!s["main_menu"]["titles"].contains(title)) return ::testing::AssertionFailure() << s["main_menu"].dump();
  const auto [tx, ty] = Centre(s["main_menu"]["titles"][title]);
  p.ClickWindow(tx, ty, 1);
  s = Until(p, [&](const json& st) {
    return st["main_menu"].value("open", "") == title && st["main_menu"]["items"].contains(item);
  }, 10);
  if (!s["main_menu"]["items"].contains(item)) return ::testing::AssertionFailure() << s["main_menu"].dump();
  const auto [ix, iy] = Centre(s["main_menu"]["items"][item]);
  p.ClickWindow(ix, iy, 1);
  return ::testing::AssertionSuccess();
}

// The card's action pressed once it is drawn with that label.
::testing::AssertionResult Press(e2e::Player& p, int id, const std::string& action) {
  const json st = p.StatusSettled([&](const json& s) {
    const json r = RowOf(s, id);
    return !r.is_null() && r.value("action", "") == action && r.value("action_enabled", false) ? r["action_rect"]
                                                                                                 : json();
  }, 20);
  const json r = RowOf(st, id);
  if (r.is_null() || r.value("action", "") != action)
    return ::testing::AssertionFailure() << "no " << action << " on task " << id << ": " << Queue(st).dump();
  if (!p.InjectClickRect(r["action_rect"])) return ::testing::AssertionFailure() << "click failed";
  return ::testing::AssertionSuccess();
}

struct Session {
  std::string root, bin, out;
  std::unique_ptr<e2e::Player> p;
};

// A long clip and a short one in the playlist (the short one alone when
// `short_only`), the Export window open with the JPEG review preset and out/
// as its folder, whole playlist chosen. `path` is the player's PATH after
// the stand-ins' folder.
::testing::AssertionResult Start(Session& s, const std::string& leaf, bool short_only, const std::string& path) {
  s.root = e2e::FreshDir(Root(leaf));
  s.bin = s.root + "/bin";
  s.out = s.root + "/out";
  if (!short_only) FakeXdgOpen(s.bin);
  FakeZenity(s.bin, s.out);
  fs::create_directories(s.out);
  // The same long clip as the automation export tests: made once.
  const std::string a = e2e::FrameCodedClip("player_export_long.mp4", 1920, 1080, "24", 240);
  const std::string b = e2e::FrameCodedClip("export_queue_short.mp4", 320, 180, "24", 12);
  if (a.empty() || b.empty()) return ::testing::AssertionFailure() << "no fixtures";
  // The player's own folder is made fresh at its start: the stand-ins and
  // the output live beside it.
  s.p = std::make_unique<e2e::Player>(s.root + "/run", s.root + "/profile",
                                      std::vector<std::string>{"PATH=" + s.bin + path},
                                      std::vector<std::string>{short_only ? b : a}, true);
  e2e::Player& p = *s.p;
  if (!p.Connect(30)) return ::testing::AssertionFailure() << p.Output();
  const int last = short_only ? 11 : 239;
  Until(p, [&](const json& j) { return j["playback"].value("out_point", -1) == last; });
  if (!short_only) p.Request({{"cmd", "playlist-add"}, {"path", b}}, 20);
  json st = Until(p, [&](const json& j) { return j["playlist"].size() == (short_only ? 1u : 2u); });
  if (st["playlist"].size() != (short_only ? 1u : 2u)) return ::testing::AssertionFailure() << st["playlist"].dump();
  auto ok = ClickMenuItem(p, "File", "Export Frames / Movie...");
  if (!ok) return ok;
  st = p.StatusSettled([](const json& j) {
    const json& u = j["export_ui"];
    if (!u.value("open", false)) return json();
    for (const json& g : u["groups"])
      for (const json& pr : g["presets"])
        if (pr.value("name", "") == "jpg_review") return pr["rect"];
    return json();
  }, 20);
  json card;
  for (const json& g : st["export_ui"]["groups"])
    for (const json& pr : g["presets"])
      if (pr.value("name", "") == "jpg_review") card = pr["rect"];
  if (!card.is_array()) return ::testing::AssertionFailure() << "no jpg_review card: " << st["export_ui"].dump();
  p.InjectClickRect(card);
  st = Until(p, [](const json& j) { return j["export_ui"].value("preset", json()) == "jpg_review"; });
  // The folder comes from "Browse...": each clip gets its own files in it.
  // The settings column scrolls until the button is clear of the footer.
  for (int i = 0; i < 20; ++i) {
    const json& u = st["export_ui"];
    if (u["save_to"]["browse"].is_array() && u["body"].is_array() &&
        u["save_to"]["browse"][3].get<double>() <= u["body"][3].get<double>())
      break;
    const json col = u["settings_column"].is_array() ? u["settings_column"] : u["body"];
    p.DebugMouse({{"x", (col[0].get<double>() + col[2].get<double>()) / 2},
                  {"y", (col[1].get<double>() + col[3].get<double>()) / 2},
                  {"wheel", -1.0}});
    const double before = u["save_to"]["browse"][1].get<double>();
    st = Until(p, [&](const json& j) { return j["export_ui"]["save_to"]["browse"][1].get<double>() != before; }, 5);
  }
  p.DebugMouse({{"release", true}});
  p.InjectClickRect(st["export_ui"]["save_to"]["browse"]);
  st = Until(p, [&](const json& j) { return j["export_ui"]["job"].value("output", "") == s.out; });
  if (st["export_ui"]["job"].value("output", "") != s.out)
    return ::testing::AssertionFailure() << st["export_ui"]["save_to"].dump() << " footer "
                                         << st["export_ui"]["footer"].dump() << " body " << st["export_ui"]["body"].dump()
                                         << " window " << st["export_ui"]["window"].dump() << " dialog "
                                         << st["native_dialog"].dump();
  p.InjectClickRect(st["export_ui"]["playlist_tab"]);
  st = Until(p, [](const json& j) { return j["export_ui"].value("scope", "") == "playlist"; });
  if (st["export_ui"].value("scope", "") != "playlist") return ::testing::AssertionFailure() << "no playlist tab";
  return ::testing::AssertionSuccess();
}

// Export in the Export window: `n` more tasks (one per clip, at most two).
// Their ids; 0 where there is none.
std::pair<int, int> ExportClips(e2e::Player& p, int rows_before, int n) {
  json st = Until(p, [](const json& j) { return j["export_ui"].value("export_enabled", false); });
  EXPECT_TRUE(p.InjectClickRect(st["export_ui"]["buttons"]["export"])) << st["export_ui"].dump();
  const size_t want = size_t(rows_before + n);
  st = Until(p, [&](const json& j) { return Rows(j).size() == want; });
  const json rows = Rows(st);
  EXPECT_EQ(rows.size(), want) << Queue(st).dump();
  if (rows.size() != want) return {0, 0};
  return {rows[size_t(rows_before)].value("id", 0), n > 1 ? rows[size_t(rows_before + 1)].value("id", 0) : 0};
}

}  // namespace

TEST(ExportQueueE2E, CardsFollowTheQueueAndTheirActionsChangeIt) {
  Session s;
  ASSERT_TRUE(Start(s, "flow", false, ":/usr/bin:/bin"));
  e2e::Player& p = *s.p;

  // Both clips queued: the window opens by itself, the long one runs with
  // its counts while the short one waits.
  const auto [a, b] = ExportClips(p, 0, 2);
  ASSERT_NE(a, 0);
  const std::regex counts("([0-9]+) / 240");
  json st = Until(p, [&](const json& j) {
    const json r = RowOf(j, a);
    std::smatch m;
    const std::string meta = r.is_null() ? "" : r.value("meta", "");
    return StateOf(j, a) == "running" && std::regex_match(meta, m, counts) && std::stoi(m[1]) > 0 &&
           StateOf(j, b) == "queued";
  });
  ASSERT_EQ(StateOf(st, a), "running") << Queue(st).dump();
  EXPECT_EQ(Queue(st).value("header", ""), "Exports \xC2\xB7 1 running, 1 queued");
  EXPECT_EQ(RowOf(st, a).value("action", ""), "Cancel");
  EXPECT_EQ(RowOf(st, a).value("note", ""), "Exporting");
  EXPECT_EQ(RowOf(st, b).value("meta", ""), "queued");
  EXPECT_EQ(RowOf(st, b).value("note", ""), "Next");
  EXPECT_EQ(RowOf(st, b).value("action", ""), "Remove");
  EXPECT_NE(RowOf(st, a).value("name", "").find("player_export_long"), std::string::npos) << RowOf(st, a).dump();
  for (const char* key : {"window", "clear", "close"}) EXPECT_TRUE(Queue(st)[key].is_array()) << key;

  // Cancel the running card: it ends cancelled and the short one runs to done.
  ASSERT_TRUE(Press(p, a, "Cancel"));
  st = Until(p, [&](const json& j) { return StateOf(j, a) == "cancelled" && StateOf(j, b) == "done"; }, 60);
  ASSERT_EQ(StateOf(st, a), "cancelled") << Queue(st).dump();
  ASSERT_EQ(StateOf(st, b), "done") << Queue(st).dump();
  EXPECT_EQ(RowOf(st, a).value("note", "").rfind("Canceled after ", 0), 0u) << RowOf(st, a).dump();
  EXPECT_EQ(RowOf(st, a).value("action", ""), "Retry");
  EXPECT_EQ(RowOf(st, b).value("note", "").rfind("Finished in ", 0), 0u) << RowOf(st, b).dump();
  EXPECT_NE(RowOf(st, b).value("note", "").find(s.out + "/export_queue_short."), std::string::npos);
  EXPECT_EQ(Queue(st).value("header", ""), "Exports \xC2\xB7 1 done, 1 canceled");

  // Retry: back at the end with its id, and it completes.
  ASSERT_TRUE(Press(p, a, "Retry"));
  st = Until(p, [&](const json& j) {
    const json rows = Rows(j);
    return rows.size() == 2 && rows[1].value("id", 0) == a && StateOf(j, a) != "cancelled";
  });
  ASSERT_EQ(Rows(st).size(), 2u) << Queue(st).dump();
  EXPECT_EQ(Rows(st)[0].value("id", 0), b);
  EXPECT_EQ(Rows(st)[1].value("id", 0), a);
  st = Until(p, [&](const json& j) { return StateOf(j, a) == "done"; }, 180);
  ASSERT_EQ(StateOf(st, a), "done") << Queue(st).dump();
  int written = 0;
  for (const auto& e : fs::directory_iterator(s.out))
    if (e.path().filename().string().rfind("player_export_long.", 0) == 0) ++written;
  EXPECT_EQ(written, 240) << "the retried export wrote the whole clip";

  // Show in Folder: xdg-open gets the folder as its only argument.
  ASSERT_TRUE(Press(p, b, "Show in Folder"));
  const std::string args = s.bin + "/xdg-open.args";
  st = Until(p, [&](const json&) { return fs::exists(args); }, 15);
  ASSERT_TRUE(fs::exists(args));
  EXPECT_EQ(Lines(args), std::vector<std::string>{s.out});

  // Two more: Remove drops the waiting one.
  const auto [c, d] = ExportClips(p, 2, 2);
  ASSERT_NE(c, 0);
  ASSERT_TRUE(Press(p, d, "Remove"));
  st = Until(p, [&](const json& j) { return Rows(j).size() == 3 && RowOf(j, d).is_null(); });
  EXPECT_TRUE(RowOf(st, d).is_null()) << Queue(st).dump();
  EXPECT_EQ(StateOf(st, c), "running");

  // Clear Finished while one runs: only it stays.
  st = Until(p, [](const json& j) { return Queue(j)["clear"].is_array(); });
  ASSERT_TRUE(p.InjectClickRect(Queue(st)["clear"]));
  st = Until(p, [](const json& j) { return Rows(j).size() == 1; });
  ASSERT_EQ(Rows(st).size(), 1u) << Queue(st).dump();
  EXPECT_EQ(Rows(st)[0].value("id", 0), c);
  EXPECT_EQ(Queue(st).value("header", ""), "Exports \xC2\xB7 1 running");
  ASSERT_TRUE(Press(p, c, "Cancel"));
  st = Until(p, [&](const json& j) { return StateOf(j, c) == "cancelled"; }, 60);
  ASSERT_EQ(StateOf(st, c), "cancelled");

  // A failed export reads its error without the recipient's name: its first
  // file's name is taken by a folder.
  const std::string failing = s.root + "/taken";
  fs::create_directories(failing + "/Alice Smith_player_export_long.1001.jpg");
  const json started = p.Request({{"cmd", "export"},
                                  {"format", "jpg"},
                                  {"recipient", "Alice Smith"},
                                  {"output", failing + "/<recipient>_<clip>.####.jpg"},
                                  {"in", 0},
                                  {"out", 3}});
  ASSERT_EQ(started.value("status", ""), "ok") << started.dump();
  st = Until(p, [](const json& j) {
    for (const json& r : Rows(j))
      if (r.value("state", "") == "failed") return true;
    return false;
  }, 60);
  json failed;
  for (const json& r : Rows(st))
    if (r.value("state", "") == "failed") failed = r;
  ASSERT_FALSE(failed.is_null()) << Queue(st).dump();
  const std::string note = failed.value("note", "");
  EXPECT_EQ(note.rfind("Failed: ", 0), 0u) << note;
  EXPECT_GT(note.size(), std::string("Failed: ").size());
  EXPECT_EQ(note.find("Alice"), std::string::npos) << note;
  EXPECT_NE(note.find("<recipient>_player_export_long.1001.jpg"), std::string::npos) << note;
  EXPECT_EQ(failed.value("action", ""), "Retry");
}

// With no xdg-open on PATH, Show in Folder logs that it could not start it,
// and the next export runs all the same; the window closes with its cross
// and comes back from the Export window's "Exports" button.
TEST(ExportQueueE2E, AFileManagerThatCannotStartIsLoggedAndTheQueueGoesOn) {
  Session s;
  ASSERT_TRUE(Start(s, "no-file-manager", true, ""));
  e2e::Player& p = *s.p;
  const auto [a, b] = ExportClips(p, 0, 1);
  ASSERT_NE(a, 0);
  ASSERT_EQ(b, 0) << "one clip, one task";
  json st = Until(p, [&](const json& j) { return StateOf(j, a) == "done"; }, 60);
  ASSERT_EQ(StateOf(st, a), "done") << Queue(st).dump();
  ASSERT_TRUE(Press(p, a, "Show in Folder"));
  st = Until(p, [&](const json&) {
    return p.Log().find("[OpenExplorerAt] could not start xdg-open") != std::string::npos;
  }, 15);
  EXPECT_NE(p.Log().find("[OpenExplorerAt] could not start xdg-open"), std::string::npos) << p.Log();

  // The cross closes the window; the Export window's "Exports" button brings it back.
  st = Until(p, [](const json& j) { return Queue(j)["close"].is_array(); });
  ASSERT_TRUE(p.InjectClickRect(Queue(st)["close"]));
  st = Until(p, [](const json& j) { return !Queue(j).value("open", true); });
  ASSERT_FALSE(Queue(st).value("open", true));
  st = Until(p, [](const json& j) { return j["export_ui"]["buttons"]["queue"].is_array(); });
  ASSERT_TRUE(p.InjectClickRect(st["export_ui"]["buttons"]["queue"])) << st["export_ui"]["buttons"].dump();
  st = Until(p, [&](const json& j) { return Queue(j).value("open", false) && StateOf(j, a) == "done"; });
  ASSERT_TRUE(Queue(st).value("open", false));
  EXPECT_EQ(Queue(st).value("header", ""), "Exports \xC2\xB7 1 done");

  const auto [c, d] = ExportClips(p, 1, 1);
  ASSERT_NE(c, 0);
  st = Until(p, [&](const json& j) { return StateOf(j, c) == "done"; }, 60);
  EXPECT_EQ(StateOf(st, c), "done") << Queue(st).dump();
  EXPECT_EQ(Rows(st).size(), 2u);
}
