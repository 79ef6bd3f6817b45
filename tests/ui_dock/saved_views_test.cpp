/*
 * Covers how the open panel views travel inside the toolkit's layout text. The first tests work on
 * strings alone: writing the section, reading its lines, swapping it into a layout and renaming
 * older windows. The fixture then passes the same section through ImGui's own save and load, with
 * one callback supplying the current views and another recording what is applied. The last test
 * steps the keeper that holds the docked layout while overlays are shown.
 */
#include <gtest/gtest.h>

#include <imgui.h>

#include "ui/dock/saved_views.h"

namespace {

using saved_layout::SavedViews;

// Feeds the lines into one record in order, so a later line can override or repeat an earlier one.
// The section header is not passed in.
SavedViews Read(const std::vector<std::string>& lines) {
  SavedViews v;
  for (const std::string& l : lines) saved_layout::ReadViewsLine(v, l);
  return v;
}

TEST(SavedViews, SectionTextAndLinesRoundTrip) {
  SavedViews v;
  v.chat = 1;
  v.inspector_off = 0;
  v.copies = {{DockView::Timeline, 2}, {DockView::Console, 1}};
  // Fields still at -1 are unset and get no line, which is why Console is missing from the text
  // while InspectorOff=0 is written.
  const std::string text = saved_layout::ViewsSectionText(v);
  EXPECT_EQ(text, "[VestrelReview][Views]\nChat=1\nInspectorOff=0\nCopy=timeline,2\nCopy=console,1\n\n");
  EXPECT_EQ(saved_layout::ViewsSectionText(SavedViews{}), "[VestrelReview][Views]\n\n");
  const SavedViews back = Read({"Chat=1", "InspectorOff=0", "Copy=timeline,2", "Copy=console,1"});
  EXPECT_EQ(back.chat, 1);
  EXPECT_EQ(back.inspector_off, 0);
  EXPECT_EQ(back.console, -1);
  ASSERT_EQ(back.copies.size(), 2u);
  EXPECT_EQ(back.copies[0].view, DockView::Timeline);
  EXPECT_EQ(back.copies[0].index, 2);
}

// Refused here are a view that takes no copies, the indexes 0, 5 and 12, a missing index, wrong
// letter case, a value other than 0 or 1 and a line without an equals sign. None of them disturbs
// the fields already read.
TEST(SavedViews, IgnoredLines) {
  const SavedViews v = Read({"Copy=viewport,1", "Copy=chat,0", "Copy=chat,5", "Copy=chat,12", "Copy=chat",
                             "Copy=Chat,1", "Chat=2", "Chat=", "chat=1", "Nothing", "Copy=chat,2", "Copy=chat,2"});
  EXPECT_EQ(v.chat, -1);
  ASSERT_EQ(v.copies.size(), 1u) << "two lines for chat 2 give one copy";
  EXPECT_EQ(v.copies[0].index, 2);
  EXPECT_EQ(Read({"Console=1", "Console=0"}).console, 0) << "the later line wins";
}

TEST(SavedViews, WithViewsSectionReplacesEveryOldSection) {
  const std::string layout =
      "[Window][A]\nPos=1,2\n[VestrelReview][Views]\nChat=1\n\n[Window][B]\nSize=3,4\n"
      "[VestrelReview][Views]\nConsole=1\n[VestrelReview][Views]  \nKept=1\n";
  // An old section runs from its header to the next header, blank line included. The header must
  // match exactly: the one with trailing spaces stays, together with its Kept line. The new
  // section goes at the end.
  const std::string out = saved_layout::WithViewsSection(layout, "[VestrelReview][Views]\nChat=0\n\n");
  EXPECT_EQ(out,
            "[Window][A]\nPos=1,2\n[Window][B]\nSize=3,4\n[VestrelReview][Views]  \nKept=1\n"
            "[VestrelReview][Views]\nChat=0\n\n");
  EXPECT_EQ(saved_layout::WithViewsSection("[Window][A]\nPos=1,2", ""), "[Window][A]\nPos=1,2");
  // A layout without a final newline gets one first, so the section header starts on its own line.
  // With an empty section nothing is added.
  EXPECT_EQ(saved_layout::WithViewsSection("[Window][A]", "S\n"), "[Window][A]\nS\n");
}

TEST(SavedViews, UpgradeRenamesOlderWindows) {
  // The closing bracket is part of the match, so Sessions is not taken for Session.
  EXPECT_EQ(saved_layout::UpgradeLayoutText("[Window][Session]\n[Window][Sessions]\n[Window][Timeline]\n"),
            "[Window][Media & Session]\n[Window][Sessions]\n[Window][Timeline & Version Board]\n");
  EXPECT_EQ(saved_layout::UpgradeLayoutText("[Window][Inspector][Window][Inspector]"),
            "[Window][Inspector & Tools][Window][Inspector & Tools]");
}

// The section through the toolkit's settings: written with the layout,
// applied when a layout is read, an empty section closing every copy.
class ViewsHandler : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx = ImGui::CreateContext();
    // Without a file name ImGui neither reads nor writes a settings file on disk, so each test
    // starts from its own state.
    ImGui::GetIO().IniFilename = nullptr;
    saved_layout::RegisterViewsHandler({[this] { return now; }, [this](const SavedViews& v) { applied.push_back(v); }});
  }
  void TearDown() override {
    // The callbacks capture this fixture, so they are replaced by empty ones before it goes away.
    saved_layout::RegisterViewsHandler({});
    ImGui::DestroyContext(ctx);
  }
  ImGuiContext* ctx = nullptr;
  SavedViews now;
  std::vector<SavedViews> applied;
};

TEST_F(ViewsHandler, WrittenWithTheSettingsAndAppliedOnRead) {
  now.console = 1;
  now.copies = {{DockView::Chat, 3}};
  size_t n = 0;
  // ImGui owns the returned buffer and reuses it on the next save, hence the copy into a string.
  const std::string ini = ImGui::SaveIniSettingsToMemory(&n);
  EXPECT_NE(ini.find("[VestrelReview][Views]\nConsole=1\nCopy=chat,3\n"), std::string::npos) << ini;

  ImGui::LoadIniSettingsFromMemory(ini.c_str(), ini.size());
  ASSERT_EQ(applied.size(), 1u);
  EXPECT_EQ(applied[0].console, 1);
  EXPECT_TRUE(applied[0].copies_given);
  ASSERT_EQ(applied[0].copies.size(), 1u);

  // A section with no lines still counts as a full list of copies: copies_given is set and the
  // list is empty.
  const std::string bare = "[VestrelReview][Views]\n";
  ImGui::LoadIniSettingsFromMemory(bare.c_str(), bare.size());
  ASSERT_EQ(applied.size(), 2u);
  EXPECT_TRUE(applied[1].copies_given);
  EXPECT_TRUE(applied[1].copies.empty());

  const std::string other = "[VestrelReview][Other]\nChat=1\n[Window][X]\nPos=1,1\n";
  ImGui::LoadIniSettingsFromMemory(other.c_str(), other.size());
  EXPECT_EQ(applied.size(), 2u) << "another entry name changes no view";
}

TEST_F(ViewsHandler, KeeperHoldsTheDockedLayoutWhileOverlaysLast) {
  saved_layout::DockedLayoutKeeper keeper;
  // Carries the overlay state from one call to the next, so the keeper can tell when overlays
  // begin and end. The call's result says whether the layout must be rebuilt.
  bool was = false;
  EXPECT_FALSE(saved_layout::UpdateDockedLayoutKeeper(keeper, was, true, false));
  EXPECT_TRUE(keeper.holding);
  EXPECT_TRUE(was);
  // What is saved meanwhile is the held layout with today's views.
  keeper.text = "[Window][Docked]\nPos=5,5\n";
  // 0 is a set value, unlike the default -1, so it gets a line in the saved text.
  now.chat = 0;
  EXPECT_EQ(saved_layout::LayoutToSave(keeper), "[Window][Docked]\nPos=5,5\n[VestrelReview][Views]\nChat=0\n\n");
  // A layout loaded meanwhile applies its views at once and becomes the held one.
  saved_layout::PendingLayoutSlot() = "[Window][New]\n[VestrelReview][Views]\nConsole=1\n";
  EXPECT_FALSE(saved_layout::UpdateDockedLayoutKeeper(keeper, was, true, false));
  ASSERT_EQ(applied.size(), 1u);
  EXPECT_EQ(applied[0].console, 1);
  EXPECT_EQ(keeper.text, "[Window][New]\n[VestrelReview][Views]\nConsole=1\n");
  // The slot is emptied once taken, so the same layout is not loaded again on the next call.
  EXPECT_TRUE(saved_layout::PendingLayoutSlot().empty());
  // Ending the overlays puts it back without a rebuild.
  EXPECT_FALSE(saved_layout::UpdateDockedLayoutKeeper(keeper, was, false, false));
  EXPECT_FALSE(keeper.holding);

  // A rebuild asked as the overlays begin wins over the held text.
  EXPECT_FALSE(saved_layout::UpdateDockedLayoutKeeper(keeper, was, true, true));
  // The request is only remembered while overlays last; the call that ends them returns true.
  EXPECT_TRUE(keeper.rebuild_asked);
  EXPECT_TRUE(saved_layout::UpdateDockedLayoutKeeper(keeper, was, false, false));
}

}  // namespace
