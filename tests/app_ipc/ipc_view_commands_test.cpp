/*
 * Checks the JSON replies to the view and edit commands and the status block that describes the
 * viewer's layouts. The view command tests share a fixture that feeds a changeable context into
 * the layout services and records the events they broadcast, so a test can tell a real switch from
 * a refused or repeated one. The current layout and the drawn control's state live in globals,
 * which the tests set beforehand and put back afterwards. The edit tests need none of this: they
 * pass the cut and its status block in as plain values.
 */
#include "app/ipc/ipc_view_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/status/status_view_layout.h"
#include "ui/shell/view_control.h"

namespace {

using nlohmann::json;
using namespace ViewLayout;

// The list as the refusal texts spell it, in this order; the cases below compare whole strings.
const std::string kNames = "picture, contact-sheet, edit, steps";

class ViewCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    g_viewer_layout = kPicture;
    ViewerLayoutServices s;
    // Reads facts_ at call time, so a test can change the context halfway through without
    // installing the services again.
    s.context_now = [this] { return facts_; };
    s.broadcast_event = [this](const std::string& line) { events_.push_back(line); };
    InstallViewerLayoutServices(std::move(s));
  }
  // The installed lambdas hold this fixture's address, so empty services must replace them before
  // the fixture is destroyed.
  void TearDown() override {
    InstallViewerLayoutServices(ViewerLayoutServices{});
    g_viewer_layout = kPicture;
  }
  // As the refusals below show, a first value of 0 means an empty playlist, a false second value
  // no shot on screen, and a false third value Essential.
  ViewerLayoutContext facts_{3, true, true, true};
  std::vector<std::string> events_;
};

TEST_F(ViewCommand, RefusedRequestsAndTheirReasons) {
  // A key press that succeeds, so no refusal below can come from a missing binding.
  ViewCommandServices bound;
  bound.press_layout_key = [](std::int32_t) { return true; };
  // Requests with two faults pin the order of the checks, since just one reason is returned. The
  // text of 33 characters is one over the limit.
  struct Case {
    json request;
    std::string reason;
  } cases[] = {
      {json::array({1}), "the request must be an object"},
      {{{"cmd", "view"}, {"layout", 2}}, "layout must be a text, one of: " + kNames},
      {{{"cmd", "view"}, {"press_key", true}}, "press_key must be a text, one of: " + kNames},
      {{{"cmd", "view"}, {"layout", "Picture"}},
       "layout: unknown layout \"Picture\"; expected one of: " + kNames},
      {{{"cmd", "view"}, {"layout", ""}}, "layout: layout is empty; expected one of: " + kNames},
      {{{"cmd", "view"}, {"layout", std::string(33, 'x')}},
       "layout: layout is too long (33 characters, at most 32)"},
      {{{"cmd", "view"}, {"press_key", "film"}},
       "press_key: unknown layout \"film\"; expected one of: " + kNames},
      // The picture's own text comes before the both-fields one.
      {{{"cmd", "view"}, {"press_key", "picture"}, {"layout", "edit"}},
       "press_key: the picture has no key of its own; expected contact-sheet, edit or steps"},
      {{{"cmd", "view"}, {"press_key", "edit"}, {"layout", "edit"}},
       "layout and press_key cannot be asked together"},
      {{{"cmd", "view"}, {"press_key", "steps"}}, "press_key: steps has no key in this version"},
      // A bad layout field is told before press_key is read.
      {{{"cmd", "view"}, {"layout", 1}, {"press_key", "film"}}, "layout must be a text, one of: " + kNames},
  };
  for (const Case& c : cases) {
    // The array request has no "cmd" of its own, yet its reply must still name the command.
    const json reply = ViewIpcReply(c.request, bound);
    EXPECT_EQ(reply.value("cmd", ""), "view") << c.request.dump();
    EXPECT_EQ(reply.value("status", ""), "error") << c.request.dump();
    EXPECT_EQ(reply.value("reason", ""), c.reason) << c.request.dump();
  }
  // Some refused requests also name the valid layout "edit"; a refusal must neither switch to it
  // nor broadcast.
  EXPECT_EQ(g_viewer_layout, kPicture);
  EXPECT_TRUE(events_.empty());
}

TEST_F(ViewCommand, PressKeyNeedsABoundChord) {
  int pressed = -1;
  ViewCommandServices bound;
  bound.press_layout_key = [&pressed](std::int32_t l) {
    pressed = l;
    return true;
  };
  const json ok = ViewIpcReply({{"cmd", "view"}, {"press_key", "contact-sheet"}}, bound);
  EXPECT_EQ(ok.value("status", ""), "ok");
  EXPECT_EQ(pressed, kContactSheet);
  EXPECT_EQ(ok.value("layout", ""), "picture");  // the key is handled after the reply
  const json none = ViewIpcReply({{"cmd", "view"}, {"press_key", "edit"}}, ViewCommandServices{});
  EXPECT_EQ(none.value("reason", ""), "press_key: edit has no key bound");
}

TEST_F(ViewCommand, AsksWithoutToggleAndAnswersWithTheLayouts) {
  const json read = ViewIpcReply({{"cmd", "view"}}, ViewCommandServices{});
  EXPECT_EQ(read.value("status", ""), "ok");
  EXPECT_EQ(read.value("layout", ""), "picture");
  ASSERT_EQ(read["layouts"].size(), 4u);
  EXPECT_TRUE(events_.empty());

  const json edit = ViewIpcReply({{"cmd", "view"}, {"layout", "edit"}}, ViewCommandServices{});
  EXPECT_EQ(edit.value("layout", ""), "edit");
  EXPECT_EQ(events_.size(), 1u);
  // Asking for the layout already shown succeeds without a second event, so the count stays at 1.
  const json again = ViewIpcReply({{"cmd", "view"}, {"layout", "edit"}}, ViewCommandServices{});
  EXPECT_EQ(again.value("status", ""), "ok");
  EXPECT_EQ(again.value("layout", ""), "edit");  // no toggle back over automation
  EXPECT_EQ(events_.size(), 1u);

  // With no rows, steps is refused, and the reply still reports the layout in force, here edit.
  facts_ = {0, false, true, true};
  const json refused = ViewIpcReply({{"cmd", "view"}, {"layout", "steps"}}, ViewCommandServices{});
  EXPECT_EQ(refused.value("status", ""), "error");
  EXPECT_EQ(refused.value("reason", ""), "steps: the playlist is empty");
  EXPECT_EQ(refused.value("layout", ""), "edit");
}

// A refusal and an offer are separate: on an empty playlist edit is refused but still offered,
// while in Essential it is not offered at all.
TEST(ViewStatusBlock, LayoutsOfferedAndRefused) {
  struct Case {
    const char* name;
    ViewerLayoutContext ctx;
    std::vector<json> refusals;  // picture, contact sheet, edit, steps
    bool edit_offered;
  } cases[] = {
      {"empty playlist", {0, false, true, true},
       {nullptr, nullptr, "the playlist is empty", "the playlist is empty"}, true},
      {"essential", {4, true, false, true}, {nullptr, nullptr, "a Complete layout: not in Essential", nullptr}, false},
      {"rows, no shot", {2, false, true, true}, {nullptr, nullptr, nullptr, "no shot on screen"}, true},
  };
  for (const Case& c : cases) {
    const json b = ViewLayoutStatusBlockFor(c.ctx, 5);
    ASSERT_EQ(b["layouts"].size(), 4u) << c.name;
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(b["layouts"][i]["layout"], IpcName(kMenuOrder[i])) << c.name;
      // A layout that can be shown has a null refusal, not a missing member.
      EXPECT_EQ(b["layouts"][i]["refusal"], c.refusals[i]) << c.name << " " << i;
      EXPECT_EQ(b["layouts"][i]["offered"].get<bool>(), i == 2 ? c.edit_offered : true) << c.name;
    }
  }
}

TEST(ViewStatusBlock, ControlAgesOutAfterOneFrameWithoutDrawing) {
  const ViewerLayoutContext ctx{1, true, true, true};
  // -1 stands for not drawn. Frame 0 is just one later, so the age test alone would take the
  // control as drawn.
  g_view_control_frame = -1;
  json b = ViewLayoutStatusBlockFor(ctx, 0);
  EXPECT_EQ(b["control"], json({{"drawn", false}, {"rect", nullptr}, {"menu_open", false}, {"menu_rows", json::array()}}));

  g_view_control_frame = 10;
  g_view_control_drawn_rect = {1, 2, 3, 4};
  g_view_control_out = ViewSwitchOutput{};
  g_view_control_out.menu_open = true;
  // Limits the reply to two rows although row_layouts has four entries.
  g_view_control_out.row_count = 2;
  g_view_control_out.row_layouts = {kPicture, kSteps, 0, 0};
  g_view_control_out.row_rects[1] = {5, 6, 7, 8};
  for (int f : {10, 11}) {
    b = ViewLayoutStatusBlockFor(ctx, f);
    EXPECT_TRUE(b["control"]["drawn"].get<bool>()) << f;
    EXPECT_EQ(b["control"]["rect"], json::array({1.0, 2.0, 3.0, 4.0}));
    EXPECT_TRUE(b["control"]["menu_open"].get<bool>());
    ASSERT_EQ(b["control"]["menu_rows"].size(), 2u);
    EXPECT_EQ(b["control"]["menu_rows"][1], json({{"layout", "steps"}, {"rect", {5.0, 6.0, 7.0, 8.0}}}));
  }
  // Drawn at frame 10, the control still counts at 11 but not at 12. The stored output still says
  // the menu is open, so the block must ignore it.
  b = ViewLayoutStatusBlockFor(ctx, 12);
  EXPECT_FALSE(b["control"]["drawn"].get<bool>());
  EXPECT_TRUE(b["control"]["menu_rows"].empty());
  EXPECT_FALSE(b["control"]["menu_open"].get<bool>());
  g_view_control_frame = -1;
  g_view_control_out = ViewSwitchOutput{};
}

}  // namespace

namespace {

// Shots of 10 frames laid end to end: shot 1 starts at 10. It alone runs at 25 fps, so a mixed-up
// rate would show.
Edit::Cut CutOf(int shots) {
  Edit::Cut cut;
  for (int i = 0; i < shots; ++i)
    cut.segments.push_back({i, 3, 10, std::int64_t{10} * i, 10, i == 1 ? 25.0 : 24.0});
  return cut;
}

}  // namespace

TEST(EditCommand, TakesNoFieldAndListsTheCutInOrder) {
  // The value 7 for builds appears nowhere in the cut, so finding it in the reply proves the
  // block's members are carried over.
  const json block = {{"shots", 2}, {"total", 20}, {"builds", 7}};
  json r = EditIpcReplyFor({{"cmd", "edit"}, {"x", 1}}, block, CutOf(2));
  EXPECT_EQ(r, (json{{"cmd", "edit"}, {"status", "error"}, {"reason", "edit reads only: it takes no field"}}));

  r = EditIpcReplyFor({{"cmd", "edit"}}, block, CutOf(2));
  EXPECT_EQ(r["status"], "ok");
  EXPECT_EQ(r["builds"], 7);
  EXPECT_EQ(r["total"], 20);
  EXPECT_EQ(r["shots_listed"], 2);
  ASSERT_EQ(r["shot_list"].size(), 2u);
  EXPECT_EQ(r["shot_list"][1],
            (json{{"row", 1}, {"first", 3}, {"length", 10}, {"start", 10}, {"edit_length", 10}, {"fps", 25.0}}));

  // An empty cut gives an empty array, not null.
  r = EditIpcReplyFor({{"cmd", "edit"}}, json::object(), Edit::Cut{});
  EXPECT_EQ(r["shot_list"], json::array());
  EXPECT_EQ(r["shots_listed"], 0);
}

TEST(EditCommand, ListsAtMostFiveThousandShots) {
  // Of 6000 shots the first 5000 are kept, so index 4999 holds row 4999; shots_listed counts what
  // is listed, not the whole cut.
  const json r = EditIpcReplyFor({{"cmd", "edit"}}, json::object(), CutOf(6000));
  EXPECT_EQ(r["shots_listed"], 5000);
  ASSERT_EQ(r["shot_list"].size(), 5000u);
  EXPECT_EQ(r["shot_list"][4999]["row"], 4999);
}
