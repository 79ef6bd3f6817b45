// The essential inspector's texts, its record, and the names a shot card
// takes from its version facts.
#include <gtest/gtest.h>

#include <string>

#include "ui/essential/inspector_view.h"
#include "ui/essential/shots_panel.h"

using nlohmann::json;

// The inputs sit on both sides of each switch in wording: none, one or many paint-overs, and 9 or
// 10 unread messages. Negative counts and times read as zero.
TEST(EssentialInspectorTexts, CountsLabelsAndTimes) {
  EXPECT_EQ(EssentialPaintOversText(0), "No paint-overs on this shot");
  EXPECT_EQ(EssentialPaintOversText(1), "1 paint-over on this shot");
  EXPECT_EQ(EssentialPaintOversText(12), "12 paint-overs on this shot");
  EXPECT_EQ(EssentialPaintOverLabel(1004, "00:00:41:20"), "frame 1004 \xC2\xB7 00:00:41:20");
  // With no timecode the separator is dropped too.
  EXPECT_EQ(EssentialPaintOverLabel(7, ""), "frame 7");
  const struct {
    int unread;
    const char* want;
  } chats[] = {{0, "Chat"}, {-3, "Chat"}, {1, "Chat \xC2\xB7 1"}, {9, "Chat \xC2\xB7 9"}, {10, "Chat \xC2\xB7 9+"}};
  for (const auto& c : chats) EXPECT_EQ(EssentialChatLabel(c.unread), c.want) << c.unread;
  const struct {
    // 3661 seconds are one hour, one minute and one second. Elapsed time stops at 360,000,000
    // seconds, which is 100,000 hours, so a huge value cannot stretch the text.
    long long s;
    const char* want;
  } times[] = {{0, "00:00:00"}, {-5, "00:00:00"}, {59, "00:00:59"}, {3661, "01:01:01"},
               {360000000LL, "100000:00:00"}, {999999999999LL, "100000:00:00"}};
  for (const auto& t : times) EXPECT_EQ(EssentialElapsedText(t.s), t.want) << t.s;
  EXPECT_EQ(EssentialJoinDot({"", "SEQ", "", "sh010", "v003", ""}), "SEQ \xC2\xB7 sh010 \xC2\xB7 v003");
  EXPECT_EQ(EssentialJoinDot({"", ""}), "");
}

// The argument says whether the playlist is empty. The labels and their order stay the same either
// way; only the enabled flag and the reason in the tooltip change.
TEST(EssentialInspectorTexts, ExportEntriesNeedRows) {
  for (bool empty : {true, false}) {
    const auto e = EssentialExportEntries(empty);
    EXPECT_EQ(e[0].label, "HTML");
    EXPECT_EQ(e[1].label, "CSV");
    EXPECT_EQ(e[2].label, "PDF");
    for (const auto& x : e) {
      EXPECT_EQ(x.enabled, !empty);
      EXPECT_EQ(x.tooltip, empty ? "The playlist is empty" : "");
    }
  }
}

// The limit of 39 counts bytes, not letters. A cut inside a multi-byte character would leave
// broken UTF-8, so it moves back to the character's start and the title can end up shorter, 38
// bytes in the second case.
TEST(EssentialInspectorTexts, EarlierTitleIsCutOnWholeCharacters) {
  EXPECT_EQ(EssentialEarlierTitle("Earlier notes (3)"), "Earlier notes (3)");
  const std::string ascii(50, 'a');
  EXPECT_EQ(EssentialEarlierTitle(ascii).size(), 39u);
  // 38 ASCII bytes then "é" (2 bytes): byte 39 would split it.
  const std::string split = std::string(38, 'a') + "\xC3\xA9" + "zz";
  EXPECT_EQ(EssentialEarlierTitle(split), std::string(38, 'a'));
  // 37 bytes then "é": it fits whole in 39.
  const std::string fits = std::string(37, 'a') + "\xC3\xA9" + "zz";
  EXPECT_EQ(EssentialEarlierTitle(fits), std::string(37, 'a') + "\xC3\xA9");
}

// The set of keys does not depend on what was drawn: a single rectangle becomes null and a list
// becomes an empty array. Readers can then ask for a key without testing that it exists.
TEST(EssentialInspectorRecord, FortyKeysWithEmptyListsAndNulls) {
  EssentialInspectorOutput out;
  out.title = {1, 2, 3, 4, true};
  out.channels[2] = {5, 6, 7, 8, true};
  out.paint_overs.push_back({});
  // Set before the header is drawn, to show that a title alone does not bring up the earlier
  // section.
  out.earlier_title = "Earlier notes";
  json r = EssentialInspectorRecord(out, nullptr);
  EXPECT_EQ(r.size(), 40u) << r.dump();
  EXPECT_EQ(r["title"], json::array({1.0, 2.0, 3.0, 4.0}));
  EXPECT_TRUE(r["export"].is_null());
  ASSERT_EQ(r["channels"].size(), 6u);
  EXPECT_TRUE(r["channels"][0].is_null());
  EXPECT_TRUE(r["channels"][2].is_array());
  // One undrawn entry gives a list holding one null, which differs from the empty list of avatars.
  EXPECT_EQ(r["paint_overs"], json::array({nullptr}));
  EXPECT_EQ(r["avatars"], json::array());
  EXPECT_EQ(r["avatar_ids"], json::array());
  EXPECT_TRUE(r["avatar_menu"].is_null());
  // The earlier section is described only once its header was drawn.
  EXPECT_TRUE(r["earlier"].is_null());
  out.earlier_head = {0, 10, 100, 30, true};
  r = EssentialInspectorRecord(out, nullptr);
  ASSERT_TRUE(r["earlier"].is_object());
  EXPECT_EQ(r["earlier"]["cards"], json::array());
  EXPECT_TRUE(r["earlier"]["show_older"].is_null());
  EXPECT_EQ(r["earlier"]["title"], "Earlier notes");
}

// Names come from the version facts when the version index lies inside them, otherwise from the
// row. A tracker shot name then replaces either one, and a task replaces the step in the subtitle.
TEST(EssentialShotNames, FactsThenRowThenTracker) {
  EssentialShotFacts facts;
  facts.sequence = "SEQ01";
  facts.shot = "sh010";
  facts.step = "comp";
  facts.versions = {"v001", "v002"};
  facts.menu_labels = {"v001", "v002 (not here)"};
  // Same facts with the default sequence and step, whose names must not reach the subtitle.
  EssentialShotFacts defaults = facts;
  defaults.sequence = "DefaultSeq";
  defaults.step = "Base";
  const struct Case {
    const char* what;
    const EssentialShotFacts* facts;
    int version;
    const char* tracker_shot;
    const char* task;
    const char* name;
    const char* label;
    const char* subtitle;
    int index;
    std::size_t choices;
  } cases[] = {
      {"facts", &facts, 1, "", "", "sh010", "v002", "SEQ01 \xC2\xB7 comp", 1, 2},
      {"version outside the facts", &facts, 2, "", "", "row name", "row tag", "", -1, 0},
      {"no facts", nullptr, 0, "", "anim", "row name", "row tag", "anim", -1, 0},
      {"tracker over facts", &facts, 0, "SH_10", "lighting", "SH_10", "v001", "SEQ01 \xC2\xB7 lighting", 0, 2},
      {"default names say nothing", &defaults, 0, "", "", "sh010", "v001", "", 0, 2},
  };
  for (const Case& c : cases) {
    EssentialShot sh;
    // Left over from an earlier fill. The sizes of 0 and 2 below show that old choices are dropped
    // even when no facts replace them.
    sh.version_choices = {"stale"};
    FillEssentialShotNamesFrom(sh, c.facts, c.version, "row name", "row tag", c.tracker_shot, c.task);
    EXPECT_EQ(sh.name, c.name) << c.what;
    // Index 1 gives v002, the plain version name; the longer menu label with its remark is not
    // used here.
    EXPECT_EQ(sh.version_label, c.label) << c.what;
    EXPECT_EQ(sh.subtitle, c.subtitle) << c.what;
    EXPECT_EQ(sh.version_index, c.index) << c.what;
    EXPECT_EQ(sh.version_choices.size(), c.choices) << c.what;
  }
}
