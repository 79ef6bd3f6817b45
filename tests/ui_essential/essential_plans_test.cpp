// The essential panels' pure rules: fitting, counters, subtitles, in/out
// normalising, strip seeking, the button row plan, hints and the records
// the automation status reads.
#include <gtest/gtest.h>

#include <string>

#include "ui/essential/essential_widgets.h"
#include "ui/essential/shots_panel.h"
#include "ui/essential/status_row.h"
#include "ui/essential/transport_view.h"
#include "ui/shell/theme_palette.h"

using nlohmann::json;

// The picture takes the full width or the full height, whichever fits, and is centred on the other
// axis. Ratio 2 in a 100 x 100 box is 50 high, so it starts at (100 - 50) / 2 = 25. In the last
// row 63 * 0.5 = 31.5 wide gives edges at 40.25 and 71.75, which round to 40 and 72.
TEST(EssentialWidgets, FitPictureInBoxKeepsRatioAndCentres) {
  struct Case {
    ImVec2 min, max;
    float aspect;
    ImVec2 want_min, want_max;
  } cases[] = {
      {{0, 0}, {160, 90}, 16.0f / 9.0f, {0, 0}, {160, 90}},   // exact
      {{0, 0}, {160, 90}, 0.0f, {0, 0}, {160, 90}},           // unknown ratio reads 16:9
      {{0, 0}, {100, 100}, 2.0f, {0, 25}, {100, 75}},         // wide: full width
      {{10, 0}, {110, 50}, 1.0f, {35, 0}, {85, 50}},          // square in a wide box: full height
      {{0, 0}, {112, 63}, 0.5f, {40, 0}, {72, 63}},           // tall (rounded to pixels)
  };
  for (const Case& c : cases) {
    const FittedBox f = FitPictureInBox(c.min, c.max, c.aspect);
    EXPECT_FLOAT_EQ(f.min.x, c.want_min.x) << c.aspect;
    EXPECT_FLOAT_EQ(f.min.y, c.want_min.y) << c.aspect;
    EXPECT_FLOAT_EQ(f.max.x, c.want_max.x) << c.aspect;
    EXPECT_FLOAT_EQ(f.max.y, c.want_max.y) << c.aspect;
  }
}

// A rectangle that was not drawn becomes null whatever its coordinates are, so a reader cannot
// mistake stale numbers for a place on screen.
TEST(EssentialWidgets, RectEncodingWidensFloatsAndNullsUndrawn) {
  EXPECT_TRUE(EssentialRectJson(SessionUiRect{1, 2, 3, 4, false}).is_null());
  const json r = EssentialRectJson(SessionUiRect{0.1f, 2, 3, 4, true});
  ASSERT_TRUE(r.is_array());
  // Compared exactly on purpose: the float is widened as it stands, so the record holds the double
  // nearest to nothing but 0.1f itself, not the double 0.1.
  EXPECT_EQ(r[0].get<double>(), static_cast<double>(0.1f));
  EXPECT_EQ(EssentialRectsJson({}), json::array());
  // An undrawn entry keeps its place as null, so positions in the list still match the items they
  // describe.
  const json l = EssentialRectsJson({SessionUiRect{}, SessionUiRect{1, 1, 2, 2, true}});
  ASSERT_EQ(l.size(), 2u);
  EXPECT_TRUE(l[0].is_null());
  EXPECT_TRUE(l[1].is_array());
}

// The index counts from 0 and the text from 1. An index outside the list shows a dash, but with no
// shots the text is 0 / 0 whatever the index is.
TEST(EssentialShots, CounterSubtitleAndToReview) {
  EXPECT_EQ(EssentialShotsCounter(-1, 0), "0 / 0");
  EXPECT_EQ(EssentialShotsCounter(3, 0), "0 / 0");
  EXPECT_EQ(EssentialShotsCounter(-1, 6), "- / 6");
  EXPECT_EQ(EssentialShotsCounter(6, 6), "- / 6");
  EXPECT_EQ(EssentialShotsCounter(0, 6), "1 / 6");
  EXPECT_EQ(EssentialShotsCounter(5, 6), "6 / 6");

  const std::string dot = " \xC2\xB7 ";
  // The arguments are sequence, step and task. A task takes the place of the step, and an empty
  // part goes together with its separator. The default sequence is dropped only beside the default
  // step: with comp it stays, as the last of these lines shows.
  EXPECT_EQ(EssentialShotSubtitle("SQ010", "comp", ""), "SQ010" + dot + "comp");
  EXPECT_EQ(EssentialShotSubtitle("SQ010", "", ""), "SQ010");
  EXPECT_EQ(EssentialShotSubtitle("", "comp", ""), "comp");
  EXPECT_EQ(EssentialShotSubtitle("DefaultSeq", "Base", ""), "");
  EXPECT_EQ(EssentialShotSubtitle("DefaultSeq", "Base", "Lighting"), "Lighting");
  EXPECT_EQ(EssentialShotSubtitle("SQ010", "comp", "Lighting"), "SQ010" + dot + "Lighting");
  EXPECT_EQ(EssentialShotSubtitle("DefaultSeq", "comp", ""), "DefaultSeq" + dot + "comp");

  // Status 0 is pending, 1 approved and 2 not approved, so a shot that was turned down still
  // counts as one to review.
  EXPECT_TRUE(EssentialShotToReview(0));
  EXPECT_FALSE(EssentialShotToReview(1));
  EXPECT_TRUE(EssentialShotToReview(2));
}

TEST(EssentialShots, RecordHasTenKeysAndOneEntryPerRow) {
  // The three lists run in parallel, one entry per row, with undrawn rectangles filling the gaps.
  // Row 1 has no card and row 2 has a card but no pill, which shows that the lists are encoded
  // independently.
  EssentialShotsOutput out;
  out.cards = {SessionUiRect{0, 0, 10, 10, true}, SessionUiRect{}, SessionUiRect{0, 20, 10, 30, true}};
  out.pills = {SessionUiRect{1, 1, 5, 5, true}, SessionUiRect{}, SessionUiRect{}};
  out.versions = {SessionUiRect{}, SessionUiRect{}, SessionUiRect{}};
  out.filter_all = {0, 0, 50, 28, true};
  out.shown = 2;
  out.add_menu_open = true;
  const json r = EssentialShotsRecord(out);
  EXPECT_EQ(r.size(), 10u);
  ASSERT_EQ(r["cards"].size(), 3u);
  EXPECT_TRUE(r["cards"][1].is_null());
  EXPECT_TRUE(r["pills"][2].is_null()) << "a card drawn as a placeholder has no pill";
  ASSERT_EQ(r["filters"].size(), 2u);
  EXPECT_TRUE(r["filters"][0].is_array());
  EXPECT_TRUE(r["filters"][1].is_null());
  EXPECT_EQ(r["shown"], 2);
  EXPECT_TRUE(r["add_menu_open"].get<bool>());
  EXPECT_TRUE(r["empty"].is_null());

  // With no rows the lists are empty arrays rather than null, so a reader can loop over them
  // without a check.
  const json empty = EssentialShotsRecord(EssentialShotsOutput{});
  EXPECT_EQ(empty["cards"], json::array());
  EXPECT_EQ(empty["shown"], 0);
}

// The last mode wraps round to Off. An unknown mode is read as Off before stepping, so 7 leads to
// 1, just as 0 does.
TEST(EssentialTransport, LoopModesCycleWithTheirWords) {
  struct Case {
    int mode;
    const char* label;
    const char* word;
    int next;
  } cases[] = {{0, "Off", "Loop Off", 1},
               {1, "Shot", "Single Video Loop", 2},
               {2, "Playlist", "Playlist Loop", 3},
               {3, "Ping-Pong", "Ping-Pong Loop", 0},
               {7, "Off", "Loop Off", 1}};
  for (const Case& c : cases) {
    EXPECT_STREQ(EssentialLoopLabel(c.mode), c.label);
    EXPECT_STREQ(EssentialLoopWord(c.mode), c.word);
    EXPECT_EQ(NextEssentialLoopMode(c.mode), c.next);
  }
  EXPECT_STREQ(EssentialLoopMenuItem(1), "Loop Single Video");
}

// A negative out is replaced by the last frame before the ends are put in order. For 10 and -1
// that gives 10 to 47; swapping first would have turned the range round. A clip with no frames has
// no last frame to clamp to, so its values pass through.
TEST(EssentialTransport, InOutAreKeptInsideTheClip) {
  struct Case {
    std::int64_t in, out, frames, want_in, want_out;
  } cases[] = {
      {0, 47, 48, 0, 47},    // already fine
      {-5, 10, 48, 0, 10},   // negative in
      {60, 70, 48, 47, 47},  // both past the end
      {10, -1, 48, 10, 47},  // negative out is the last frame
      {30, 10, 48, 10, 30},  // swapped
      {3, 9, 0, 3, 9},       // no frames: untouched
  };
  for (const Case& c : cases) {
    const EssentialInOut io = NormaliseEssentialInOut(c.in, c.out, c.frames);
    EXPECT_EQ(io.in, c.want_in) << c.in << " " << c.out;
    EXPECT_EQ(io.out, c.want_out) << c.in << " " << c.out;
  }
}

// The strip starts at 100 and is 500 wide, and its right end stands for the last frame. For x =
// 350 that is 250 / 500 * 47 = 23.5, rounded to 24. Positions off either end clamp, and a clip of
// one frame or none gives 0.
TEST(EssentialTransport, StripSeekRoundsAndClamps) {
  struct Case {
    float x;
    std::int64_t frames;
    std::int32_t want;
  } cases[] = {{100, 48, 0}, {600, 48, 47}, {350, 48, 24}, {50, 48, 0}, {900, 48, 47}, {350, 1, 0}, {350, 0, 0}};
  for (const Case& c : cases) EXPECT_EQ(EssentialStripSeekFrame(c.x, 100, 500, c.frames), c.want) << c.x;
}

TEST(EssentialTransport, ButtonRowCentresAndStaysInside) {
  // The widths come from the caller, already measured; the plan adds the gaps between them.
  std::array<float, kEssentialTransportButtons> w{};
  w.fill(32);
  // Gaps at scale 1: 8 + 2*6 + 10 + 16 + 2 = 48; eleven buttons of 32.
  const float row = 11 * 32 + 48;
  struct Case {
    float centre, left, right, want_x0;
  } cases[] = {
      {1000, 0, 2000, 1000 - row / 2},  // centred
      {100, 20, 2000, 20},              // kept right of the left edge
      {1900, 0, 2000, 2000 - row},      // kept left of the right limit
      {0, 50, 2000, 50},                // no centre: from the left
  };
  // The row is 352 + 48 = 400 wide. Centred on 100 it would start at -100, so the left limit 20
  // holds it. Centred on 1900 it would end at 2100, so it moves back to start at 1600. A centre of
  // 0 means none was given, not the position 0.
  for (const Case& c : cases) {
    const EssentialButtonRowPlan p = PlanEssentialButtonRow(w, c.centre, c.left, c.right, 1.0f);
    EXPECT_FLOAT_EQ(p.width, row);
    EXPECT_FLOAT_EQ(p.x[0], std::round(c.want_x0)) << c.centre;
    // These differences pin down where the wider gaps sit: after the first button, before the
    // ninth and before the tenth. The others are 2 each.
    EXPECT_FLOAT_EQ(p.x[1] - p.x[0], 32 + 8);
    EXPECT_FLOAT_EQ(p.x[8] - p.x[7], 32 + 10);
    EXPECT_FLOAT_EQ(p.x[9] - p.x[8], 32 + 16);
  }
  // Only the gaps are multiplied, 8 * 2 = 16, while the button stays 32 because its width was
  // passed in ready for use.
  const EssentialButtonRowPlan big = PlanEssentialButtonRow(w, 1000, 0, 4000, 2.0f);
  EXPECT_FLOAT_EQ(big.x[1] - big.x[0], 32 + 16) << "gaps follow the scale";
}

TEST(EssentialTransport, ResolutionTooltipNamesTheCompleteSetting) {
  // The first argument picks the name of this clip's setting, the second the wording about the
  // complete setting: 0 explains lowering the tier and 1 says Off.
  const std::string t = EssentialResolutionTooltip(1, 0);
  EXPECT_NE(t.find("this clip: Half Res (1/2)"), std::string::npos);
  EXPECT_NE(t.find("lower the tier"), std::string::npos);
  EXPECT_NE(EssentialResolutionTooltip(9, 1).find("this clip: Smart RAM-Fit\n"), std::string::npos);
  EXPECT_NE(EssentialResolutionTooltip(9, 1).find("Off"), std::string::npos);
}

TEST(EssentialTransport, RecordMirrorsButtonsAndTexts) {
  EssentialTransportOutput o;
  // Each button's left edge equals its index, so a value found in the record tells which button it
  // came from. That is how volume is shown to be number 10.
  for (int i = 0; i < kEssentialTransportButtons; ++i) o.buttons[i] = {float(i), 0, float(i) + 1, 1, true};
  // Index 6 is the button recorded as last, which must then be null.
  o.buttons[6].drawn = false;
  o.ticks = {0, 10, 20};
  o.status_y = 12.5f;
  o.thumbnails_drawn = true;
  const json r = EssentialTransportRecord(o, "1001", "00:00:41:17");
  EXPECT_EQ(r.size(), 31u);
  EXPECT_EQ(r["thumbnails_drawn"], true);
  EXPECT_EQ(r["strip_fitted"], false);
  EXPECT_EQ(r["buttons"].size(), 11u);
  // The three main buttons appear twice, at the top level and under buttons, and both places must
  // agree.
  EXPECT_EQ(r["prev"], r["buttons"]["prev"]);
  EXPECT_EQ(r["play"], r["buttons"]["play"]);
  EXPECT_EQ(r["next"], r["buttons"]["next"]);
  EXPECT_TRUE(r["buttons"]["last"].is_null());
  EXPECT_EQ(r["buttons"]["volume"][0], 10.0);
  EXPECT_EQ(r["number_text"], "1001");
  EXPECT_EQ(r["timecode_text"], "00:00:41:17");
  EXPECT_EQ(r["ticks"], json::array({0, 10, 20}));
  EXPECT_EQ(r["marks"], json::array());
  EXPECT_DOUBLE_EQ(r["status_y"].get<double>(), 12.5);
}

TEST(EssentialStatusRow, HintsAndFinish) {
  // An empty shortcut is written as Unbound, so the three keys keep their places in the sentence.
  EXPECT_EQ(EssentialStatusKeysHint("Shift+1", "", "Shift+3"),
            "Shift+1 / Unbound / Shift+3 decide and move to the next shot");
  // The author is named only when the recorded decision equals the present status and the author
  // is known. Otherwise the key hint passed in comes back unchanged; -1 stands for no decision.
  struct Case {
    std::int32_t status, decided;
    const char* author;
    const char* want;
  } cases[] = {{1, 1, "Ana", "Approved by Ana"},
               {2, 2, "Ana", "Not Approved by Ana"},
               {0, 0, "Ana", "Pending, set by Ana"},
               {1, 2, "Ana", "keys"},  // the status changed since the decision
               {1, 1, "", "keys"},
               {1, -1, "Ana", "keys"}};
  for (const Case& c : cases) EXPECT_EQ(EssentialStatusHint("keys", c.status, c.decided, c.author), c.want);

  // Each refused call changes one argument of the accepted one, so every condition is shown to be
  // needed by itself. The last has no shots at all.
  EXPECT_TRUE(EssentialFinishOffered(6, 0, true, false));
  EXPECT_FALSE(EssentialFinishOffered(6, 1, true, false));
  EXPECT_FALSE(EssentialFinishOffered(6, 0, false, false));
  EXPECT_FALSE(EssentialFinishOffered(6, 0, true, true));
  EXPECT_FALSE(EssentialFinishOffered(0, 0, true, false));
}

TEST(EssentialStatusRow, SegmentTooltips) {
  EssentialStatusRowModel m;
  // The missing shot is checked first, so the status and the key do not matter here.
  m.has_shot = false;
  EXPECT_EQ(EssentialSegmentTooltip(m, 1), "No shot of the playlist on screen");
  m.has_shot = true;
  m.shot_status = 0;
  m.approved_key = "Shift+3";
  EXPECT_EQ(EssentialSegmentTooltip(m, 0), "This shot is Pending");
  // The key line comes from the key of the segment asked about, not from the shot's present
  // status.
  EXPECT_EQ(EssentialSegmentTooltip(m, 1), "Mark this shot Approved\nKey Shift+3: mark it and move to the next shot");
}

// Two numberings meet here. Rectangles are stored by position in the row, while lit_status is a
// status code, so status 0 lights the middle segment.
TEST(EssentialStatusRow, RecordSegmentsInRowOrder) {
  EssentialStatusRowOutput o;
  o.lit_status = 0;
  o.segments[1] = {5, 5, 10, 10, true};
  o.next_shot = {1, 1, 2, 2, true};
  o.next_enabled = true;
  o.hint = {3, 3, 4, 4, true};
  o.hint_drawn = false;
  // The counts go in as pending 3, approved 2, not approved 1, and come out in row order as 1, 3,
  // 2.
  const json r = EssentialStatusRowRecord(o, 3, 2, 1, false, static_cast<int>(ThemeRole::review_pending_bg));
  EXPECT_EQ(r.size(), 8u);
  ASSERT_EQ(r["segments"].size(), 3u);
  const char* order[3] = {"not_approved", "pending", "approved"};
  const char* icons[3] = {"cross", "clock", "check"};
  const int counts[3] = {1, 3, 2};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(r["segments"][k]["status"], order[k]);
    EXPECT_EQ(r["segments"][k]["icon"], icons[k]);
    EXPECT_EQ(r["segments"][k]["count"], counts[k]);
    EXPECT_EQ(r["segments"][k]["lit"].get<bool>(), k == 1);
  }
  EXPECT_TRUE(r["segments"][1]["rect"].is_array());
  EXPECT_EQ(r["lit"], "pending");
  EXPECT_EQ(r["next_label"], "Next Shot");
  // The rectangle itself is marked drawn; the separate hint_drawn flag decides.
  EXPECT_TRUE(r["hint"].is_null()) << "a hint that did not fit is null";
  EXPECT_EQ(r["strip_outline"], "review_pending_bg");

  // -1 lights no segment, and kThemeRoleCount, one past the last role, stands for no outline. Both
  // become null instead of a made-up name.
  o.lit_status = -1;
  const json none = EssentialStatusRowRecord(o, 0, 6, 0, true, kThemeRoleCount);
  EXPECT_TRUE(none["lit"].is_null());
  EXPECT_TRUE(none["strip_outline"].is_null());
  EXPECT_EQ(none["next_label"], "Finish Review");
  for (int k = 0; k < 3; ++k) EXPECT_FALSE(none["segments"][k]["lit"].get<bool>());
}

#include "ui/essential/viewer_toolbar.h"

// Members are checked one by one, so a bad value costs only its own setting. The offset is taken
// as a pair or not at all: in [4,"a"] the valid 4 is dropped as well. A root that is not an object
// gives the defaults.
TEST(EssentialToolbar, PrefsRoundTripAndBadMembersKeepDefaults) {
  EssentialToolbarPrefs p;
  p.folded = true;
  p.offset[0] = 12.5f;
  p.offset[1] = -3;
  p.open_width = 420;
  EXPECT_EQ(EssentialToolbarPrefsFromConfig(EssentialToolbarPrefsToConfig(p)), p);
  struct Case {
    const char* text;
    bool folded;
    float x, y, w;
  } cases[] = {
      {R"({})", false, 0, 0, 0},
      {R"({"folded":"yes","offset":[1],"open_width":-5})", false, 0, 0, 0},
      {R"({"offset":[4,"a"]})", false, 0, 0, 0},
      {R"({"folded":true,"offset":[4,5],"open_width":300})", true, 4, 5, 300},
      {R"([1,2])", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const EssentialToolbarPrefs q = EssentialToolbarPrefsFromConfig(json::parse(c.text));
    EXPECT_EQ(q.folded, c.folded) << c.text;
    EXPECT_FLOAT_EQ(q.offset[0], c.x) << c.text;
    EXPECT_FLOAT_EQ(q.offset[1], c.y) << c.text;
    EXPECT_FLOAT_EQ(q.open_width, c.w) << c.text;
  }
}

// The toolbar sits 12 pixels below the top it is given, and that gap follows the scale while the
// user's offset does not. At scale 2 the height is 100 + 24 + 10 = 134, and x is 800 + 30.
TEST(EssentialToolbar, PlacementKeepsTheGripStillWhenFolded) {
  EssentialToolbarPrefs p;
  EssentialToolbarPlace at = PlaceEssentialToolbar(p, 800, 100, 1.0f);
  EXPECT_FLOAT_EQ(at.x, 800);
  EXPECT_FLOAT_EQ(at.y, 112);
  EXPECT_FLOAT_EQ(at.pivot_x, 0.5f);
  p.offset[0] = 30;
  p.offset[1] = 10;
  at = PlaceEssentialToolbar(p, 800, 100, 2.0f);
  EXPECT_FLOAT_EQ(at.x, 830);
  EXPECT_FLOAT_EQ(at.y, 134);
  // Folded: the left edge stays where the unfolded toolbar's was.
  p.folded = true;
  p.open_width = 400;
  // Unfolded and 400 wide, the toolbar is centred on 830 and so begins at 630. Folded, it is
  // anchored by its left edge at that same 630; centring the narrower shape would move the grip
  // under the pointer.
  at = PlaceEssentialToolbar(p, 800, 100, 1.0f);
  EXPECT_FLOAT_EQ(at.x, 800 - 200 + 30);
  EXPECT_FLOAT_EQ(at.pivot_x, 0.0f);
  // Folded before any unfolded width was known: centred as usual.
  p.open_width = 0;
  EXPECT_FLOAT_EQ(PlaceEssentialToolbar(p, 800, 100, 1.0f).pivot_x, 0.5f);
}

TEST(EssentialToolbar, RecordsAndContextPath) {
  EssentialToolbarOutput o;
  o.tools[2] = {1, 2, 3, 4, true};
  // A nonzero offset is what makes moved true. 12.5 has an exact binary form, so the comparison
  // with the JSON number below holds.
  o.prefs.offset[0] = 12.5f;
  const json r = EssentialToolbarRecord(o, nullptr);
  EXPECT_EQ(r.size(), 17u);
  ASSERT_EQ(r["tools"].size(), 7u);
  EXPECT_TRUE(r["tools"][2].is_array());
  EXPECT_TRUE(r["tools"][0].is_null());
  EXPECT_TRUE(r["moved"].get<bool>());
  EXPECT_EQ(r["offset"], json::array({12.5, 0.0}));
  // Without a map of menu items the record still holds an empty object, so looking up a name needs
  // no null check.
  EXPECT_EQ(r["view_menu_items"], json::object());
  EXPECT_EQ(r["menus_open"], json({{"compare", false}, {"layer", false}, {"view", false}}));
  std::map<std::string, SessionUiRect> items = {{"Fit", {1, 1, 2, 2, true}}};
  EXPECT_TRUE(EssentialToolbarRecord(EssentialToolbarOutput{}, &items)["view_menu_items"]["Fit"].is_array());
  EXPECT_FALSE(EssentialToolbarRecord(EssentialToolbarOutput{}, &items)["moved"].get<bool>());

  const json c = EssentialContextLineRecord(EssentialContextLineOutput{});
  EXPECT_EQ(c.size(), 7u);
  EXPECT_TRUE(c["label_a"].is_null());

  EXPECT_EQ(EssentialContextPath("Proj", "SQ010", "sh020"), "Proj / SQ010 / sh020");
  // Empty parts take their separators with them, so the path cannot begin with a stray slash.
  EXPECT_EQ(EssentialContextPath("", "SQ010", "sh020"), "SQ010 / sh020");
  EXPECT_EQ(EssentialContextPath("", "", "sh020"), "sh020");
  EXPECT_EQ(EssentialContextPath("", "", ""), "");
}
