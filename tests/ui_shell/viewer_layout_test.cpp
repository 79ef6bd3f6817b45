/*
 * Checks the viewer's layouts: their names, the rules that grant or refuse one, what the edit
 * layout does to the playback settings, and the switch itself. The rules are plain functions
 * tested with tables. The switch tests install services whose lambdas read and write the fixture's
 * members, so a call to AskViewerLayout can be followed through the facts it reads to the
 * playback, contact sheet and event calls it makes. The layout, the edit holds and the
 * notifications are globals, which the fixture resets around its tests.
 */
#include "ui/shell/viewer_layout.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "media/redraw.h"
#include "ui/shell/notifications.h"

namespace {

using namespace ViewLayout;

// Builds the facts a layout is judged by. The last argument governs the edit alone; steps are
// offered either way, so a refusal of steps in these tests comes from the playlist or the shot.
ViewerLayoutContext Ctx(std::int32_t rows, bool current_valid, bool complete) {
  ViewerLayoutContext c;
  c.rows = rows;
  c.current_row_valid = current_valid;
  c.edit_offered = complete;
  c.steps_offered = true;
  return c;
}

// Values outside 0 to 3 take the names of the picture, so any stored number yields a usable name.
TEST(ViewerLayoutNames, NamesAndTheirFallback) {
  struct Case {
    std::int32_t value;
    const char* ipc;
    const char* display;
  } cases[] = {{0, "picture", "Picture"},         {1, "contact-sheet", "Contact Sheet"},
               {2, "edit", "Edit"},                {3, "steps", "Steps (beta)"},
               {4, "picture", "Picture"},          {-1, "picture", "Picture"}};
  for (const Case& c : cases) {
    EXPECT_STREQ(IpcName(c.value), c.ipc) << c.value;
    EXPECT_STREQ(DisplayName(c.value), c.display) << c.value;
  }
  EXPECT_EQ(NameList(), "picture, contact-sheet, edit, steps");
}

TEST(ViewerLayoutNames, ParsesExactNamesAndRefusesTheRest) {
  struct Case {
    std::string text;
    bool ok;
    // Read only for accepted names; the 0 in the refused rows is a filler and is not compared.
    std::int32_t layout;
    std::string error;
  } cases[] = {
      {"picture", true, kPicture, ""},
      {"contact-sheet", true, kContactSheet, ""},
      {"edit", true, kEdit, ""},
      {"steps", true, kSteps, ""},
      {"Picture", false, 0, "unknown layout \"Picture\"; expected one of: picture, contact-sheet, edit, steps"},
      {"", false, 0, "layout is empty; expected one of: picture, contact-sheet, edit, steps"},
      {std::string(33, 'a'), false, 0, "layout is too long (33 characters, at most 32)"},
      {std::string(32, 'a'), false, 0,
       "unknown layout \"" + std::string(32, 'a') + "\"; expected one of: picture, contact-sheet, edit, steps"},
  };
  // The length is checked before the name is looked up: 33 letters are refused for their length,
  // while 32 get as far as the unknown name message, which quotes them in full.
  for (const Case& c : cases) {
    ViewerLayout l = kSteps;
    std::string error;
    EXPECT_EQ(ParseIpcName(c.text, l, error), c.ok) << c.text;
    if (c.ok) EXPECT_EQ(l, c.layout);
    else EXPECT_EQ(error, c.error);
  }
}

// A layout can fail several conditions but gives one reason, the first in order. Steps with no
// rows has no shot on screen either, and the empty playlist is what gets reported.
TEST(ViewerLayoutRules, RefusalsInTheirOrder) {
  struct Case {
    std::int32_t layout;
    ViewerLayoutContext ctx;
    const char* refusal;  // null: granted
  } cases[] = {
      {kPicture, Ctx(0, false, false), nullptr},
      {kContactSheet, Ctx(0, false, false), nullptr},
      {kEdit, Ctx(0, false, false), "a Complete layout: not in Essential"},  // the level before the rows
      {kEdit, Ctx(3, true, false), "a Complete layout: not in Essential"},
      {kEdit, Ctx(0, false, true), "the playlist is empty"},
      {kEdit, Ctx(2, false, true), nullptr},  // no shot on screen does not stop the edit
      {kSteps, Ctx(0, false, true), "the playlist is empty"},
      {kSteps, Ctx(2, false, true), "no shot on screen"},
      {kSteps, Ctx(2, true, false), nullptr},
      {7, Ctx(2, true, true), "not in this version of the player"},
      {-1, Ctx(2, true, true), "not in this version of the player"},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> r = ViewerLayoutRefusal(c.layout, c.ctx);
    if (c.refusal) {
      // Stops here if nothing was refused, since the next check reads the optional's value.
      ASSERT_TRUE(r.has_value()) << c.layout;
      EXPECT_EQ(*r, c.refusal) << c.layout;
    } else {
      EXPECT_FALSE(r.has_value()) << c.layout << ": " << r.value_or("");
    }
  }
}

TEST(ViewerLayoutRules, AskingForWhatIsOnScreen) {
  const ViewerLayoutContext full = Ctx(2, true, true);
  struct Case {
    std::int32_t asked;
    // True for an ask made by hand, where choosing the layout already on screen leads back to the
    // picture. Automation passes false, so repeating an ask is harmless.
    bool toggle;
    std::int32_t current;
    // -1 means no switch. A refusal gives -1 too, so the refusal text is what tells the two apart.
    std::int32_t switch_to;
  } cases[] = {
      {kEdit, true, kEdit, kPicture},         // by hand: back to the picture
      {kEdit, false, kEdit, -1},              // automation: nothing
      {kPicture, true, kPicture, -1},         // the picture does not toggle
      {kSteps, true, kSteps, kPicture},
      {kContactSheet, false, kPicture, kContactSheet},
      {kPicture, false, kEdit, kPicture},
  };
  for (const Case& c : cases) {
    const ViewerLayoutAsk a = DecideViewerLayoutAsk(c.asked, c.toggle, c.current, full);
    EXPECT_EQ(a.switch_to, c.switch_to) << c.asked << " from " << c.current;
    EXPECT_FALSE(a.refusal.has_value());
  }
  // The layout on screen needs nothing, even where asking for it afresh would be refused.
  EXPECT_FALSE(DecideViewerLayoutAsk(kEdit, false, kEdit, Ctx(0, false, false)).refusal.has_value());
  const ViewerLayoutAsk refused = DecideViewerLayoutAsk(kSteps, true, kPicture, Ctx(0, false, true));
  EXPECT_EQ(refused.switch_to, -1);
  EXPECT_EQ(refused.refusal.value_or(""), "the playlist is empty");
}

// Entering the edit stores the loop mode and continuous in the holds, then sets mode 2 and
// continuous on. Leaving gives back each setting only if it still has the value the edit gave it,
// and empties the holds. So {1, false} becomes {2, true} with holds {1, 0}, and returns to {1,
// false}; if the user picked mode 3 meanwhile, 3 stays and only continuous goes back.
TEST(ViewerLayoutRules, EditHoldsAndGivesBackThePlaybackSettings) {
  struct Step {
    std::int32_t from, to;
    // Changes the user makes before the step (-1 none).
    std::int32_t set_loop_mode;
    // 0 turns continuous off and 1 turns it on; -1 leaves it alone.
    int set_continuous;
    // Looping follows the loop mode after a change of layout: false for mode 0, true for 1, 2 and
    // 3 in these rows.
    LayoutPlayback want;
    // What is held while the edit is on screen: the earlier loop mode, and continuous as 0 or 1.
    // -1 in both means that nothing is held.
    EditHolds want_holds;
  };
  struct Case {
    const char* name;
    LayoutPlayback start;
    std::vector<Step> steps;
  } cases[] = {
      {"untouched edit gives back single video and no continuous",
       {1, false, true},
       {{kPicture, kEdit, -1, -1, {2, true, true}, {1, 0}}, {kEdit, kPicture, -1, -1, {1, false, true}, {-1, -1}}}},
      {"a loop mode changed during the edit is kept",
       {1, false, true},
       {{kPicture, kEdit, -1, -1, {2, true, true}, {1, 0}}, {kEdit, kPicture, 3, -1, {3, false, true}, {-1, -1}}}},
      {"continuous turned off during the edit stays off",
       {0, true, false},
       {{kPicture, kEdit, -1, -1, {2, true, true}, {0, 1}}, {kEdit, kContactSheet, -1, 0, {0, false, false}, {-1, -1}}}},
      {"continuous held on and still on stays on",
       {1, true, true},
       {{kContactSheet, kEdit, -1, -1, {2, true, true}, {1, 1}}, {kEdit, kSteps, -1, -1, {1, true, true}, {-1, -1}}}},
      {"a change outside the edit re-derives looping and keeps the holds",
       {0, false, true},
       {{kPicture, kContactSheet, -1, -1, {0, false, false}, {-1, -1}},
        {kContactSheet, kSteps, 3, -1, {3, false, true}, {-1, -1}}}},
      {"no change at all touches nothing",
       {0, false, true},
       {{kSteps, kSteps, -1, -1, {0, false, true}, {-1, -1}}}},
  };
  for (const Case& c : cases) {
    LayoutPlayback p = c.start;
    // Lives across the steps of a case, since leaving the edit needs what entering it stored.
    EditHolds holds;
    for (const Step& s : c.steps) {
      if (s.set_loop_mode >= 0) p.loop_mode = s.set_loop_mode;
      if (s.set_continuous >= 0) p.continuous = s.set_continuous == 1;
      // The last case goes from steps to steps with mode 0 and looping true. Deriving looping
      // again would make it false, so the expected true shows that a change to the same layout
      // returns before touching anything.
      ApplyLayoutChangeToPlayback(s.from, s.to, p, holds);
      EXPECT_EQ(p.loop_mode, s.want.loop_mode) << c.name << ": " << s.from << " -> " << s.to;
      EXPECT_EQ(p.continuous, s.want.continuous) << c.name << ": " << s.from << " -> " << s.to;
      EXPECT_EQ(p.looping, s.want.looping) << c.name << ": " << s.from << " -> " << s.to;
      EXPECT_EQ(holds.loop_mode, s.want_holds.loop_mode) << c.name;
      EXPECT_EQ(holds.continuous, s.want_holds.continuous) << c.name;
    }
  }
}

// The whole line is compared as text, so the order of the keys and the absence of blanks count,
// and the layout goes out under its IPC name rather than its display name.
TEST(ViewerLayoutRules, EventTextIsCompactWithEventFirst) {
  EXPECT_EQ(ViewChangedEventText(kEdit), R"({"event":"view-changed","layout":"edit"})");
  EXPECT_EQ(ViewChangedEventText(kContactSheet), R"({"event":"view-changed","layout":"contact-sheet"})");
}

// The switches through the installed services, as the player makes them.
class ViewerLayoutSwitch : public ::testing::Test {
 protected:
  // Starts each test on the picture with nothing held, all layouts granted and no notifications,
  // because the globals would otherwise carry over from the test before.
  void SetUp() override {
    g_viewer_layout = kPicture;
    g_edit_holds = EditHolds{};
    ctx_ = Ctx(3, true, true);
    ViewerLayoutServices s;
    // Looks at ctx_ each time it is called, so a test can change the facts between two asks
    // without installing the services again.
    s.context_now = [this] { return ctx_; };
    s.read_playback = [this] { return playback_; };
    // Stores the settings as well as counting, so that the next read gives what the switch wrote.
    s.write_playback = [this](const LayoutPlayback& p) {
      playback_ = p;
      ++writes_;
    };
    s.set_contact_sheet_layout_view = [this](bool on) { sheet_calls_.push_back(on); };
    s.broadcast_event = [this](const std::string& line) { events_.push_back(line); };
    InstallViewerLayoutServices(std::move(s));
    std::lock_guard<std::mutex> lock(g_notifications_mut);
    g_local_notifications.clear();
    g_enable_chat_notifications.store(true);
  }
  // The installed lambdas hold a pointer to this fixture. Empty services replace them before it is
  // destroyed; otherwise a later switch would call into a dead object.
  void TearDown() override {
    InstallViewerLayoutServices(ViewerLayoutServices{});
    g_viewer_layout = kPicture;
    g_edit_holds = EditHolds{};
  }
  // Copies the texts out under the lock that guards the list, so the comparisons run without
  // holding it.
  std::vector<std::string> Notifications() {
    std::lock_guard<std::mutex> lock(g_notifications_mut);
    std::vector<std::string> out;
    for (const LocalNotification& n : g_local_notifications) out.push_back(n.text);
    return out;
  }

  ViewerLayoutContext ctx_;
  // Single video loop and no continuous: both differ from what the edit sets, so taking them over
  // and giving them back can both be seen.
  LayoutPlayback playback_{1, false, true};
  int writes_ = 0;
  std::vector<bool> sheet_calls_;
  std::vector<std::string> events_;
};

TEST_F(ViewerLayoutSwitch, ContactSheetToEditAnnouncesOnceAndKeepsTheSheetInStep) {
  // Cleared first, so the bit checked at the end must have been set by the switches in this test.
  RedrawLogic::PendingWakes().store(0);
  ASSERT_FALSE(AskViewerLayout(kContactSheet, false).has_value());
  EXPECT_EQ(g_viewer_layout, kContactSheet);
  // Drops the event of the first switch, leaving only what the change to the edit sends.
  events_.clear();
  ASSERT_FALSE(AskViewerLayout(kEdit, false).has_value());
  EXPECT_EQ(g_viewer_layout, kEdit);
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_EQ(events_[0], R"({"event":"view-changed","layout":"edit"})");
  // True came from entering the contact sheet and false from leaving it for the edit.
  EXPECT_EQ(sheet_calls_, (std::vector<bool>{true, false}));
  EXPECT_EQ(playback_.loop_mode, 2);
  EXPECT_TRUE(playback_.continuous);
  // Looks at a single bit, so other wakes that are pending at the same time do not matter.
  EXPECT_NE(RedrawLogic::PendingWakes().load() & 0x40u, 0u);
}

TEST_F(ViewerLayoutSwitch, AutomationAskForTheLayoutOnScreenSendsNothing) {
  ASSERT_FALSE(AskViewerLayout(kSteps, false).has_value());
  events_.clear();
  // The first ask may have written playback settings; counting from zero here isolates the
  // repeated one.
  writes_ = 0;
  EXPECT_FALSE(AskViewerLayout(kSteps, false).has_value());
  EXPECT_EQ(g_viewer_layout, kSteps);
  EXPECT_TRUE(events_.empty());
  EXPECT_EQ(writes_, 0);
}

TEST_F(ViewerLayoutSwitch, ByHandTogglesAndTellsRefusals) {
  AskViewerLayoutByHand(kEdit);
  EXPECT_EQ(g_viewer_layout, kEdit);
  // The same call as before now finds the edit on screen and so returns to the picture.
  AskViewerLayoutByHand(kEdit);
  EXPECT_EQ(g_viewer_layout, kPicture);
  EXPECT_EQ(playback_.loop_mode, 1);  // given back on leaving
  EXPECT_FALSE(playback_.continuous);
  events_.clear();
  AskViewerLayoutByHand(kPicture);  // the picture on the picture: nothing at all
  EXPECT_TRUE(events_.empty());
  EXPECT_TRUE(Notifications().empty());

  // No rows and no Complete level: the edit is refused for the level, while steps gets past that
  // and is refused for the empty playlist.
  ctx_ = Ctx(0, false, false);
  AskViewerLayoutByHand(kEdit);
  AskViewerLayoutByHand(kSteps);
  EXPECT_EQ(g_viewer_layout, kPicture);
  EXPECT_TRUE(events_.empty());
  // By hand, each refusal becomes a notification made of the display name, a colon and the reason,
  // in the order of the asks.
  EXPECT_EQ(Notifications(), (std::vector<std::string>{"Edit: a Complete layout: not in Essential",
                                                        "Steps (beta): the playlist is empty"}));
}

TEST_F(ViewerLayoutSwitch, RefusalChangesNothing) {
  ctx_ = Ctx(2, false, true);
  // Differs from the fixture's defaults, and the write count below shows that a refused ask leaves
  // these settings alone.
  playback_ = {3, true, true};
  const std::optional<std::string> r = AskViewerLayout(kSteps, false);
  EXPECT_EQ(r.value_or(""), "no shot on screen");
  EXPECT_EQ(g_viewer_layout, kPicture);
  EXPECT_EQ(writes_, 0);
  EXPECT_TRUE(events_.empty());
  EXPECT_TRUE(sheet_calls_.empty());
  EXPECT_TRUE(Notifications().empty());  // automation asks tell no one but the client
}

// Each layout is first entered with facts that grant it, then the facts change and the fallback is
// asked for. It applies the same rules as a fresh ask: losing the shot on screen ends steps but
// not the edit, and the contact sheet stays even with no rows.
TEST_F(ViewerLayoutSwitch, FallsBackWhenTheFactsNoLongerAllowTheLayout) {
  struct Case {
    std::int32_t layout;
    ViewerLayoutContext ctx;
    bool falls_back;
  } cases[] = {
      {kEdit, Ctx(0, false, true), true},     {kEdit, Ctx(2, false, false), true},
      {kEdit, Ctx(2, false, true), false},    {kSteps, Ctx(2, false, true), true},
      {kSteps, Ctx(2, true, false), false},   {kContactSheet, Ctx(0, false, false), false},
  };
  for (const Case& c : cases) {
    ctx_ = Ctx(3, true, true);
    // Set directly, without a switch, so playback and holds carry over from the case before; only
    // the layout and the events are checked here.
    g_viewer_layout = kPicture;
    ASSERT_FALSE(AskViewerLayout(c.layout, false).has_value());
    // Forgets the event from entering the layout, so a count of 1 means that the fallback
    // announced itself.
    events_.clear();
    ctx_ = c.ctx;
    FallBackViewerLayoutIfNotAllowed();
    EXPECT_EQ(g_viewer_layout, c.falls_back ? kPicture : c.layout) << c.layout;
    EXPECT_EQ(events_.size(), c.falls_back ? 1u : 0u) << c.layout;
  }
}

}  // namespace
