// Closing the player's window with notes that differ from the last clean
// state asks "Save your notes before closing?"; a note typed and deleted again
// closes without a question; "Don't Save" closes and the autosave keeps the
// note. The note is typed into the notes field of the essential level.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string Root(const std::string& leaf) {
  return (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-close-question" / leaf).string();
}

bool Ok(const json& r) { return r.is_object() && r.value("status", "") == "ok"; }

json Inspector(const json& s) {
  if (!s.contains("ui_level_ui") || !s["ui_level_ui"].contains("essential")) return nullptr;
  const json& i = s["ui_level_ui"]["essential"]["inspector"];
  return i.is_object() ? i : json();
}

json Unsaved(const json& s) { return s.contains("unsaved_review") ? s["unsaved_review"] : json::object(); }

class CloseQuestionE2E : public ::testing::Test {
 protected:
  std::unique_ptr<e2e::Player> Start(const std::string& leaf) {
    const std::string clip_a = e2e::FrameCodedClip("close_question_a", 320, 180, "24", 12);
    const std::string clip_b = e2e::FrameCodedClip("close_question_b", 320, 180, "24", 12);
    if (clip_a.empty() || clip_b.empty()) return nullptr;
    const std::string root = Root(leaf);
    fs::remove_all(root);
    auto p = std::make_unique<e2e::Player>(root, std::vector<std::string>{clip_a, clip_b});
    if (!p->Connect(30)) return nullptr;
    e2e::MoveResizeWindow(p->pid(), 0, 0, 1600, 1000);
    Ok(p->Request({{"cmd", "pause"}}));
    if (!Ok(p->Request({{"cmd", "set-ui-level"}, {"value", "essential"}}))) return nullptr;
    // The notes field stays put over two statuses and the clean state of
    // both rows was taken.
    json last;
    p->RequestUntil({{"cmd", "status"}}, [&](const json& s) {
      const json i = Inspector(s);
      if (i.is_null() || !i["notes"].is_array() || s["playlist"].size() != 2) return false;
      const bool same = i["notes"] == last;
      last = i["notes"];
      return same && Unsaved(s).value("clean_taken", false);
    }, 30);
    return p;
  }

  // Clicks the middle of `rect` with the synthetic pointer after hovering it.
  static bool Click(e2e::Player& p, const json& rect) {
    if (!rect.is_array() || rect.size() != 4) return false;
    const float x = 0.5f * (rect[0].get<float>() + rect[2].get<float>());
    const float y = 0.5f * (rect[1].get<float>() + rect[3].get<float>());
    if (!Ok(p.DebugMouse({{"x", x}, {"y", y}}))) return false;
    const long long at = p.Request({{"cmd", "status"}})["redraw"].value("frames", 0LL);
    p.RequestUntil({{"cmd", "status"}}, [&](const json& s) { return s["redraw"].value("frames", 0LL) >= at + 2; }, 10);
    return Ok(p.DebugMouse({{"down", true}})) && Ok(p.DebugMouse({{"down", false}})) &&
           Ok(p.DebugMouse({{"release", true}}));
  }

  // Types `text` into the note field, or deletes `erase` letters, and leaves it.
  static json EditNote(e2e::Player& p, const std::string& text, int erase, uint64_t changes_before) {
    const json st = p.Request({{"cmd", "status"}});
    const json i = Inspector(st);
    EXPECT_TRUE(Click(p, i["notes"]));
    const long long at = p.Request({{"cmd", "status"}})["redraw"].value("frames", 0LL);
    p.RequestUntil({{"cmd", "status"}}, [&](const json& s) { return s["redraw"].value("frames", 0LL) >= at + 3; }, 10);
    if (!text.empty()) {
      EXPECT_TRUE(p.TypeText(text));
    }
    for (int n = 0; n < erase; ++n) EXPECT_TRUE(p.PressKey(XK_BackSpace));
    EXPECT_TRUE(p.InjectClickRect(i["title"]));
    return p.RequestUntil({{"cmd", "status"}}, [&](const json& s) {
      return Unsaved(s).value("dirty", false) && Unsaved(s).value("change_count", 0ULL) > changes_before;
    }, 20);
  }

  static json DialogOpen(e2e::Player& p, const std::string& name) {
    return p.RequestUntil({{"cmd", "status"}}, [&](const json& s) {
      return s.contains("dialogs") && s["dialogs"].value("open", "?") == name && s["dialogs"].value("drawn", false);
    }, 20);
  }
};

TEST_F(CloseQuestionE2E, AnEditedNoteAsksAndOneTypedAndDeletedClosesQuietly) {
  auto p = Start("edit-revert");
  ASSERT_TRUE(p);
  const uint64_t c0 = Unsaved(p->Request({{"cmd", "status"}})).value("change_count", 0ULL);
  json st = EditNote(*p, "Q", 0, c0);
  ASSERT_TRUE(Unsaved(st).value("dirty", false)) << st["unsaved_review"].dump();

  ASSERT_TRUE(p->AskWindowToClose());
  st = DialogOpen(*p, "Save your notes before closing?");
  ASSERT_EQ(st["dialogs"].value("open", ""), "Save your notes before closing?") << st["dialogs"].dump();
  EXPECT_EQ(st["dialogs"]["lines"], json::array({"Some notes or drawings of this review are not saved."}));
  for (const char* b : {"Save", "Don't Save", "Cancel"}) EXPECT_TRUE(st["dialogs"]["buttons"].contains(b)) << b;
  EXPECT_EQ(Unsaved(st).value("asked", 0), 1);
  EXPECT_TRUE(p->Running()) << "the close waits for the answer";

  // Cancel keeps the player and its note.
  ASSERT_TRUE(p->InjectClickRect(st["dialogs"]["buttons"]["Cancel"]));
  st = DialogOpen(*p, "");
  EXPECT_EQ(st["dialogs"].value("open", "?"), "");
  EXPECT_TRUE(p->Running());

  // The letter deleted again: the same notes as the clean state.
  const uint64_t c1 = Unsaved(st).value("change_count", 0ULL);
  st = EditNote(*p, "", 1, c1);
  ASSERT_GT(Unsaved(st).value("change_count", 0ULL), c1) << "the deletion reached the row";
  ASSERT_TRUE(p->AskWindowToClose());
  EXPECT_EQ(p->WaitExit(20), 0) << p->Log();
  const std::string log = p->Log();
  const std::string asked = "waits for the answer to \"Save your notes before closing?\"";
  EXPECT_NE(log.find(asked), std::string::npos) << log;
  EXPECT_EQ(log.find(asked), log.rfind(asked)) << "the second close did not ask";
}

TEST_F(CloseQuestionE2E, DontSaveClosesAndTheAutosaveKeepsTheNote) {
  auto p = Start("dont-save");
  ASSERT_TRUE(p);
  const uint64_t c0 = Unsaved(p->Request({{"cmd", "status"}})).value("change_count", 0ULL);
  EditNote(*p, "Keep me", 0, c0);
  ASSERT_TRUE(p->AskWindowToClose());
  json st = DialogOpen(*p, "Save your notes before closing?");
  ASSERT_TRUE(st["dialogs"]["buttons"].contains("Don't Save")) << st["dialogs"].dump();
  // The player may be gone before the click's last request is answered.
  p->InjectClickRect(st["dialogs"]["buttons"]["Don't Save"]);
  EXPECT_EQ(p->WaitExit(20), 0) << p->Log();
  std::ifstream in(fs::path(Root("dont-save")) / "config" / "vestrel-review" / "autosave.vpl");
  std::stringstream ss;
  ss << in.rdbuf();
  const json doc = json::parse(ss.str(), nullptr, false);
  ASSERT_TRUE(doc.is_object()) << "autosave.vpl: " << ss.str().substr(0, 200);
  ASSERT_TRUE(doc["playlist"].is_array());
  EXPECT_EQ(doc["playlist"][0].value("notes", ""), "Keep me");
}

}  // namespace
