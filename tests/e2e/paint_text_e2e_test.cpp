// The text tool in the real player: a click on the picture places a text
// stroke, X key events type into it, Enter and Escape end the edit, a click
// on the text edits it in place, and each editing session is one undo
// step; the saved playlist holds the text and the window shows it.
#include <gtest/gtest.h>

#include <algorithm>

#include <X11/X.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "paint_e2e_helpers.h"
#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using painte2e::Strokes;
using painte2e::ToolOf;

std::string Root(const std::string& leaf) {
  return (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e" / "paint_text" / leaf).string();
}

// The texts of the first row's frame `frame` in a playlist saved now.
std::vector<std::string> SavedTexts(e2e::Player& p, const fs::path& out, int frame) {
  std::vector<std::string> texts;
  if (p.Request({{"cmd", "save-playlist"}, {"path", out.string()}}).value("status", "") != "ok") return {"(no save)"};
  const json saved = json::parse(e2e::Slurp(out), nullptr, false);
  if (!saved.is_object() || !saved.contains("playlist") || saved["playlist"].empty()) return {"(unreadable)"};
  const json& drawn = saved["playlist"][0].value("annotations", json::object());
  const std::string key = std::to_string(frame);
  if (!drawn.contains(key)) return texts;
  for (const json& s : drawn[key].value("strokes", json::array()))
    if (s.value("type", -1) == 1) texts.push_back(s.value("text", ""));
  return texts;
}

// Saves until the frame's texts are `want` (typing lands a few frames later).
std::vector<std::string> WaitTexts(e2e::Player& p, const fs::path& out, int frame,
                                   const std::vector<std::string>& want) {
  std::vector<std::string> got;
  for (int i = 0; i < 100; ++i) {
    got = SavedTexts(p, out, frame);
    if (got == want) break;
    p.RequestUntil({{"cmd", "status"}}, [](const json&) { return true; }, 1);
  }
  return got;
}

int Changed(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b, int w, int x0, int y0, int x1,
            int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 3;
      if (i + 2 >= a.size() || i + 2 >= b.size()) continue;
      if (std::abs(a[i] - b[i]) + std::abs(a[i + 1] - b[i + 1]) + std::abs(a[i + 2] - b[i + 2]) > 90) ++n;
    }
  return n;
}

}  // namespace

TEST(PaintTextE2E, TypedTextIsSavedShownEditedInPlaceAndUndoneInOneStep) {
  const fs::path out = fs::path(Root("typed")) / "saved.vpl";
  fs::create_directories(out.parent_path());
  e2e::Player p(Root("typed"), {e2e::FixtureClip()});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  json st = p.RequestUntil(
      {{"cmd", "status"}},
      [](const json& s) { return s.contains("viewport") && s["viewport"]["picture_rect"][2].get<double>() > 100; }, 20);
  p.Request({{"cmd", "pause"}});
  st = p.StatusSettled([](const json& s) -> json { return s["viewport"]["picture_rect"]; });
  const json r = st["viewport"]["picture_rect"];
  const float px = r[0].get<float>(), py = r[1].get<float>(), pw = r[2].get<float>(), ph = r[3].get<float>();
  const int frame = st["annotations"]["a"].value("frame", 0);
  int w = 0, h = 0;
  std::vector<unsigned char> plain, shown;
  ASSERT_TRUE(p.ReadWindow(w, h, plain));

  // Shift+Y chooses the text tool; a click places an empty text stroke.
  ASSERT_TRUE(p.PressKey(XK_Y, ShiftMask));
  ASSERT_EQ(ToolOf(p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return ToolOf(s) == 1; }, 20)), 1);
  const float ax = px + 0.2f * pw, ay = py + 0.25f * ph;
  ASSERT_TRUE(p.InjectClick(ax, ay));
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return Strokes(s).size() == 1; }, 20);
  ASSERT_EQ(Strokes(st).size(), 1u) << st["annotations"].dump();
  EXPECT_EQ(Strokes(st)[0]["type"], 1);
  EXPECT_NEAR(Strokes(st)[0]["first"][0].get<double>(), 0.2, 0.01);

  // Typing fills it; Enter ends the edit with the tool still chosen.
  ASSERT_TRUE(p.TypeText("Hi there"));
  EXPECT_EQ(WaitTexts(p, out, frame, {"Hi there"}), std::vector<std::string>{"Hi there"});
  ASSERT_TRUE(p.PressKey(XK_Return));
  EXPECT_EQ(WaitTexts(p, out, frame, {"Hi there"}), std::vector<std::string>{"Hi there"}) << "Enter adds no line";
  st = p.Request({{"cmd", "status"}});
  EXPECT_EQ(ToolOf(st), 1);
  EXPECT_EQ(st["annotations"]["a"]["undo"], 1) << "one step for placing and typing: " << st["annotations"].dump();

  // The window shows the text (fill and outline) right of its anchor, and
  // nothing changed far from it.
  for (int i = 0; i < 50; ++i) {
    ASSERT_TRUE(p.ReadWindow(w, h, shown));
    if (Changed(plain, shown, w, int(ax), int(ay), int(ax + 0.3f * pw), int(ay + 0.2f * ph)) > 40) break;
    p.RequestUntil({{"cmd", "status"}}, [](const json&) { return true; }, 1);
  }
  EXPECT_GT(Changed(plain, shown, w, int(ax), int(ay), int(ax + 0.3f * pw), int(ay + 0.2f * ph)), 40);
  // The paint bar now floats near the picture's bottom: the far region ends above it.
  const json bar = p.Request({{"cmd", "status"}})["paint_bar"]["rect"];
  const float far_bottom = bar.is_array() ? std::min(py + 0.9f * ph, bar[1].get<float>() - 1) : py + 0.9f * ph;
  ASSERT_GT(far_bottom, py + 0.65f * ph) << bar.dump();
  EXPECT_EQ(Changed(plain, shown, w, int(px + 0.6f * pw), int(py + 0.6f * ph), int(px + 0.9f * pw), int(far_bottom)),
            0);

  // A click on the text edits it in place: End, "!" and Escape keep what
  // was typed (Escape is not a revert) and the tool stays.
  ASSERT_TRUE(p.InjectClick(ax + 6, ay + 6));
  ASSERT_TRUE(p.PressKey(XK_End));
  ASSERT_TRUE(p.TypeText("!"));
  EXPECT_EQ(WaitTexts(p, out, frame, {"Hi there!"}), std::vector<std::string>{"Hi there!"});
  ASSERT_TRUE(p.PressKey(XK_Escape));
  EXPECT_EQ(WaitTexts(p, out, frame, {"Hi there!"}), std::vector<std::string>{"Hi there!"});
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return s["annotations"]["a"]["undo"] == 2; }, 10);
  EXPECT_EQ(st["annotations"]["a"]["undo"], 2) << "the edit is one more step";
  EXPECT_EQ(ToolOf(st), 1) << "Escape ended the typing, not the tool";
  EXPECT_EQ(Strokes(st).size(), 1u);

  // A click away on an empty part with a text picked places nothing.
  ASSERT_TRUE(p.InjectClick(ax + 6, ay + 6));
  ASSERT_TRUE(p.InjectClick(px + 0.7f * pw, py + 0.8f * ph));
  st = p.Request({{"cmd", "status"}});
  EXPECT_EQ(Strokes(st).size(), 1u) << st["annotations"].dump();

  // Ctrl+Z takes the edit back, a second one the whole text.
  ASSERT_TRUE(p.PressKey(XK_z, ControlMask));
  EXPECT_EQ(WaitTexts(p, out, frame, {"Hi there"}), std::vector<std::string>{"Hi there"});
  ASSERT_TRUE(p.PressKey(XK_z, ControlMask));
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return Strokes(s).empty(); }, 10);
  EXPECT_TRUE(Strokes(st).empty()) << st["annotations"].dump();
  EXPECT_TRUE(SavedTexts(p, out, frame).empty());
}

TEST(PaintTextE2E, ATextPlacedAndLeftEmptyLeavesNothing) {
  const fs::path out = fs::path(Root("empty")) / "saved.vpl";
  fs::create_directories(out.parent_path());
  e2e::Player p(Root("empty"), {e2e::FixtureClip()});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  json st = p.RequestUntil(
      {{"cmd", "status"}},
      [](const json& s) { return s.contains("viewport") && s["viewport"]["picture_rect"][2].get<double>() > 100; }, 20);
  p.Request({{"cmd", "pause"}});
  st = p.StatusSettled([](const json& s) -> json { return s["viewport"]["picture_rect"]; });
  const json r = st["viewport"]["picture_rect"];
  ASSERT_EQ(p.Request({{"cmd", "set-tool"}, {"tool", "text"}}).value("status", ""), "ok");
  ASSERT_TRUE(p.InjectClick(r[0].get<float>() + 0.5f * r[2].get<float>(), r[1].get<float>() + 0.5f * r[3].get<float>()));
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return Strokes(s).size() == 1; }, 20);
  ASSERT_EQ(Strokes(st).size(), 1u);
  // Leaving the tool ends the edit: the empty text goes with its undo step.
  ASSERT_EQ(p.Request({{"cmd", "set-tool"}, {"tool", "select"}}).value("status", ""), "ok");
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return Strokes(s).empty(); }, 20);
  EXPECT_TRUE(Strokes(st).empty()) << st["annotations"].dump();
  EXPECT_EQ(st["annotations"]["a"]["undo"], 0);
}
