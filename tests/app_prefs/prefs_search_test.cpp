/*
 * Tests the Preferences search from the bottom up: folding a text, matching it against a query and
 * its synonyms, the index of page rows, and the pages a query lists. Each step rests on the one
 * before, so a folding failure usually brings matching failures with it. The labels and help
 * sentences that depend on shortcuts are checked as well.
 */
#include "app/prefs/prefs_search.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Blanks are cut only at the ends, and only A to Z are lowered. The UTF-8 bytes of É stay as they
// are, so accented capitals do not match their small forms.
TEST(PrefsSearch, FoldingTrimsBlanksAndLowersOnlyAsciiLetters) {
  struct Case {
    const char* in;
    const char* folded;
  };
  const Case cases[] = {
      {"  FPS \t", "fps"},
      {"\r\n\v\f", ""},
      {"Frame Rate", "frame rate"},
      {"\xC3\x89t\xC3\xA9 A", "\xC3\x89t\xC3\xA9 a"},  // bytes of other scripts pass unchanged
      {"A-B_Z", "a-b_z"},
  };
  for (const Case& c : cases) EXPECT_EQ(SearchFolded(c.in), c.folded) << c.in;
  EXPECT_EQ(PrefsTrim("  a b  "), "a b");
}

// The folded query is looked for as one piece, then each synonym: "v-sync" is not in the VSync
// label, but its synonym "vsync" is. Words in another order do not match, so "frame start" misses
// "Default Start Frame".
TEST(PrefsSearch, TextsMatchTheQueryOrItsSynonyms) {
  struct Case {
    const char* text;
    const char* query;
    bool match;
  };
  const Case cases[] = {
      {"Frame rate for image sequences without one", "  FPS ", true},  // synonym "frame rate"
      {"VSync (no tearing on fast camera moves)", "tearing", true},
      {"VSync (no tearing on fast camera moves)", "v-sync", true},     // synonym "vsync"
      {"Default Start Frame", "start fr", true},                      // one term, not words
      {"Default Start Frame", "frame start", false},
      {"Anything", "   ", false},                                     // blank matches nothing
      {"Clear disk cache on exit", "memory", true},                   // synonym "disk"
      {"Auto-Detect Sequence", "fps", false},
  };
  for (const Case& c : cases) EXPECT_EQ(SearchTextMatches(c.text, c.query), c.match) << c.text << " / " << c.query;
  // Each entry adds its synonyms once, after the query itself.
  EXPECT_EQ(SearchTerms("Frame Rate"), (std::vector<std::string>{"frame rate", "frame rate"}));
  // With no terms nothing can match a text, which is why a blank query finds no label.
  // PrefsPagesMatching treats it differently and lists all pages.
  EXPECT_TRUE(SearchTerms("").empty());
}

// The label ends at the first "##" and loses the blanks before it. If nothing visible would
// remain, the whole string is returned unchanged, so the result is not empty for such labels.
TEST(PrefsSearch, VisibleLabelDropsTheHiddenIdentifier) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"Browse...##ruffle_page", "Browse..."},
      {"Cancel  ##reset_page", "Cancel"},
      {"Close", "Close"},
      {"##prefs_search", "##prefs_search"},
      {"   ##only_blanks", "   ##only_blanks"},
      {"a##b##c", "a"},
  };
  for (const Case& c : cases) EXPECT_EQ(PrefsVisibleLabel(c.in), c.out) << c.in;
}

TEST(PrefsSearch, IndexHoldsEveryPageRowsInPageOrder) {
  const std::vector<PrefsIndexEntry>& index = PrefsSearchIndexAll();
  // The total and the table of pages below must change together: 9 + 11 + 8 + 14 + 2 + 24 + 23 + 1
  // + 1 + 2 + 7 = 102.
  ASSERT_EQ(index.size(), 102u);
  std::map<int, int> per_page;
  int last_page = 0;
  for (const PrefsIndexEntry& e : index) {
    // Page numbers may repeat but not go down, so the rows of one page stand together in the
    // index.
    EXPECT_GE(static_cast<int>(e.page), last_page) << e.label;
    last_page = static_cast<int>(e.page);
    ++per_page[last_page];
  }
  const std::map<int, int> expected = {{0, 9}, {1, 11}, {2, 8}, {3, 14}, {4, 2}, {5, 24},
                                       {6, 23}, {7, 1}, {8, 1}, {9, 2}, {10, 7}};
  EXPECT_EQ(per_page, expected);
  int with_platform = 0;
  for (const PrefsIndexEntry& e : index) with_platform += e.platform != nullptr;
  EXPECT_EQ(with_platform, 1);
}

TEST(PrefsSearch, PagesListedForAQuery) {
  using P = PrefsPage;
  struct Case {
    const char* query;
    const char* platform;
    std::vector<P> pages;
  };
  std::vector<P> all;
  // Relies on the pages being numbered from 0 without gaps up to kPrefsPageCount.
  for (int i = 0; i < kPrefsPageCount; ++i) all.push_back(static_cast<P>(i));
  const Case cases[] = {
      {"   ", "linux", all},
      {"FPS", "linux", {P::Playback}},
      {"vsync", "linux", {P::Playback}},
      {"tearing", "linux", {P::Playback}},
      {"ram", "linux", {P::Playback, P::Cache}},    // "frame" holds "ram"
      {"cache", "linux", {P::Playback, P::Cache}},  // same synonym entry
      {"fr", "linux", {P::Playback, P::Cache}},
      {"dwm", "linux", {}},                         // the row is for another platform
      {"dwm", "windows", {P::Playback}},
      {"disk", "linux", {P::Cache}},
      {"Keyboard", "linux", {P::Keyboard}},         // a title
      {"no such thing", "linux", {}},
  };
  // A page is listed once however many of its rows match, in page order. Parts of words count too,
  // which is how "ram" reaches Playback through "frame".
  for (const Case& c : cases) EXPECT_EQ(PrefsPagesMatching(c.query, c.platform), c.pages) << c.query;
}

// The sentence names the keys in the order timeline, media, inspector, whichever was set first,
// and skips empty ones. One key takes "brings", two or more take "bring", and with none the panel
// edges are named instead.
TEST(PrefsSearch, HelpTextsNameTheShortcutsGiven) {
  PrefsModel m;
  EXPECT_EQ(AutoHidePanelsHint(m), "The panels slide away; the panel edges bring them back.");
  m.timeline_keys = "T";
  EXPECT_EQ(AutoHidePanelsHint(m), "The panels slide away; T brings them back.");
  m.inspector_panel_keys = "F1";
  EXPECT_EQ(AutoHidePanelsHint(m), "The panels slide away; T and F1 bring them back.");
  m.media_panel_keys = "F3";
  EXPECT_EQ(AutoHidePanelsHint(m), "The panels slide away; T, F3 and F1 bring them back.");
  m.timeline_keys.clear();
  EXPECT_EQ(AutoHidePanelsHint(m), "The panels slide away; F3 and F1 bring them back.");

  const std::string none = DoubleClickFullscreenHelp("");
  // rfind with position 0 can match only at the start, so this is a test for the prefix.
  EXPECT_EQ(none.rfind("On: a double-click on the picture enters or leaves fullscreen", 0), 0u);
  EXPECT_TRUE(none.ends_with("\nFullscreen is also in View > Fullscreen.")) << none;
  const std::string keys = DoubleClickFullscreenHelp("F11 / Ctrl+F");
  EXPECT_TRUE(keys.ends_with("\nThe fullscreen shortcut, F11 / Ctrl+F, works either way.")) << keys;
}

}  // namespace
