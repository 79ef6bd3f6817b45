/*
 * Exercises the dictated-draft functions through tables of inputs and expected results. Drafts
 * enter a row's list through AddDraft, which cleans the text and gives the draft an id; from there
 * they are edited, discarded or merged into a note by NoteWithDraft. Lists and maps are local to
 * each test, except in the last one, which works on the global g_dictation_drafts and clears it
 * before and after.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "review/dictation/dictated_drafts.h"

using Dictation::AddDraft;
using Dictation::DictatedDraft;
using Dictation::DraftMap;

namespace {

// These lists just show which ids are taken, so the text is a dummy.
std::vector<DictatedDraft> ListOf(std::initializer_list<const char*> ids) {
  std::vector<DictatedDraft> l;
  for (const char* id : ids) {
    DictatedDraft d;
    d.id = id;
    d.text = "t";
    l.push_back(d);
  }
  return l;
}

}  // namespace

// The id is "d" plus the time or, when that is taken, the lowest free suffix from 2 up. With d5,
// d5-2, d5-3 and d5-5 present, time 5 gives d5-4, so gaps are filled. A list holding just d5-2
// still gives plain d5. A negative time counts as 0: -40 gives d0, and -1 beside an existing d0
// gives d0-2.
TEST(DictatedDrafts, NewIdsAreUniqueWithinTheRow) {
  const struct {
    std::vector<DictatedDraft> list;
    std::int64_t ms;
    const char* id;
  } cases[] = {
      {{}, 1700000000123, "d1700000000123"},
      {ListOf({"d5"}), 5, "d5-2"},
      {ListOf({"d5", "d5-2"}), 5, "d5-3"},
      {ListOf({"d5-2"}), 5, "d5"},
      {ListOf({"d5", "d5-2", "d5-3", "d5-5"}), 5, "d5-4"},
      {ListOf({"d6"}), 5, "d5"},
      {{}, -40, "d0"},
      {ListOf({"d0"}), -1, "d0-2"},
  };
  for (const auto& c : cases) EXPECT_EQ(Dictation::NewDraftId(c.list, c.ms), c.id) << c.ms;
}

// Bad input is treated in two ways. An unusable language ("EN", one letter, nine letters) is
// stored as empty and the draft is still added. A negative frame or time, a text that cleans to
// nothing, or an engine name that is over 64 bytes, holds a line break or holds non-ASCII bytes
// refuses the whole draft.
TEST(DictatedDrafts, AddKeepsCleanTextAndRefusesWhatCannotBePlaced) {
  const std::string engine = "whisper small (cpu)";
  const struct {
    std::int32_t media, shown;
    std::int64_t ms;
    std::string text, language, engine;
    bool added;
    const char* text_kept;
    const char* language_kept;
  } cases[] = {
      {30, 1030, 1000, "  The edge   flickers. ", "en", engine, true, "The edge flickers.", "en"},
      {0, 0, 0, "ok", "auto", engine, true, "ok", "auto"},
      {1, 1, 1, "ok", "EN", engine, true, "ok", ""},
      {1, 1, 1, "ok", "e", engine, true, "ok", ""},
      {1, 1, 1, "ok", "abcdefghi", engine, true, "ok", ""},
      {1, 1, 1, "ok", "", "", true, "ok", ""},
      {1, 1, 1, "[BLANK_AUDIO]", "en", engine, false, "", ""},
      {1, 1, 1, "   ", "en", engine, false, "", ""},
      {-1, 1, 1, "ok", "en", engine, false, "", ""},
      {1, -1, 1, "ok", "en", engine, false, "", ""},
      {1, 1, -1, "ok", "en", engine, false, "", ""},
      {1, 1, 1, "ok", "en", std::string(64, 'e'), true, "ok", "en"},
      {1, 1, 1, "ok", "en", std::string(65, 'e'), false, "", ""},
      {1, 1, 1, "ok", "en", "two\nlines", false, "", ""},
      {1, 1, 1, "ok", "en", "caf\xC3\xA9", false, "", ""},
  };
  for (const auto& c : cases) {
    std::vector<DictatedDraft> list;
    // The sentinel shows that a refused call leaves the caller's id untouched.
    std::string id = "unset";
    EXPECT_EQ(AddDraft(list, c.media, c.shown, c.ms, c.text, c.language, c.engine, &id), c.added) << c.text << "/" << c.engine;
    // An ASSERT, because list[0] below would be out of bounds on an empty list.
    ASSERT_EQ(list.size(), c.added ? 1u : 0u);
    if (!c.added) {
      EXPECT_EQ(id, "unset");
      continue;
    }
    EXPECT_EQ(id, list[0].id);
    EXPECT_EQ(list[0].text, c.text_kept);
    EXPECT_EQ(list[0].language, c.language_kept);
    EXPECT_EQ(list[0].media_frame, c.media);
    EXPECT_EQ(list[0].shown_frame, c.shown);
    EXPECT_EQ(list[0].state, Dictation::kProposed);
  }
}

TEST(DictatedDrafts, LongPhraseIsCutOnACharacterBoundary) {
  // The text has 7999 + 10 * 2 = 8019 bytes. A cut after 8000 bytes would keep half of the first
  // two-byte letter, so that letter goes entirely and 7999 bytes remain.
  std::string text(7999, 'a');
  for (int i = 0; i < 10; ++i) text += "\xC3\xA9";  // the cut falls inside a two-byte letter
  std::vector<DictatedDraft> list;
  ASSERT_TRUE(AddDraft(list, 0, 0, 1, text, "fr", "e"));
  EXPECT_EQ(list[0].text.size(), 7999u);
  EXPECT_EQ(list[0].text, std::string(7999, 'a'));
}

TEST(DictatedDrafts, TwoHundredFiftySixProposedDraftsPerRow) {
  std::vector<DictatedDraft> list;
  // The shared time 7 forces suffixes: d7, d7-2 and so on up to d7-256.
  for (int i = 0; i < 256; ++i) ASSERT_TRUE(AddDraft(list, i, i, 7, "phrase", "en", "e"));
  EXPECT_EQ(list[1].id, "d7-2");
  EXPECT_FALSE(AddDraft(list, 0, 0, 8, "one more", "en", "e"));
  EXPECT_EQ(list.size(), 256u);
  // Drafts no longer proposed do not count against the limit.
  list[3].state = Dictation::kAccepted;
  // One accepted draft leaves 255 proposed, so one more fits although the list itself grows to
  // 257.
  EXPECT_TRUE(AddDraft(list, 0, 0, 8, "one more", "en", "e"));
}

TEST(DictatedDrafts, EditAndDiscardCheckTheTextTheReviewerSaw) {
  DraftMap m;
  // Both drafts of /a.mov carry time 10, so they become d10 and d10-2.
  ASSERT_TRUE(AddDraft(m["/a.mov"], 1, 1, 10, "first", "en", "e"));
  ASSERT_TRUE(AddDraft(m["/a.mov"], 2, 2, 10, "second", "en", "e"));
  ASSERT_TRUE(AddDraft(m["/b.mov"], 3, 3, 10, "other", "en", "e"));
  EXPECT_EQ(m["/b.mov"][0].id, "d10");  // ids are unique within a row only
  std::string log;
  // A change needs a known row, a known id in it and a current text equal to the one the reviewer
  // saw; failing any of these gives the same error. The new text is cleaned before the check for
  // emptiness, so "[inaudible]" counts as empty just as spaces do.
  const struct {
    bool discard;
    const char* media;
    const char* id;
    const char* seen;
    const char* new_text;
    const char* error;
  } refused[] = {
      {false, "/a.mov", "d10", "older text", "x", "no such draft (it changed or is gone)"},
      {true, "/a.mov", "d10", "older text", "", "no such draft (it changed or is gone)"},
      {true, "/c.mov", "d10", "first", "", "no such draft (it changed or is gone)"},
      {true, "/a.mov", "d99", "first", "", "no such draft (it changed or is gone)"},
      {false, "/a.mov", "d10", "first", "  [inaudible] ", "the new text is empty"},
      {false, "/a.mov", "d10", "first", "   ", "the new text is empty"},
  };
  for (const auto& c : refused) {
    EXPECT_EQ(Dictation::EditOrDiscardIn(m, c.discard, c.media, c.id, c.seen, c.new_text, log), c.error) << c.id;
  }
  EXPECT_EQ(m["/a.mov"][0].text, "first");
  EXPECT_TRUE(log.empty());

  // Id and text both match here, so the state alone causes the refusal. It is set back afterwards
  // because the counts below include this draft.
  m["/a.mov"][1].state = Dictation::kAccepted;
  EXPECT_EQ(Dictation::EditOrDiscardIn(m, true, "/a.mov", "d10-2", "second", "", log), "the draft cannot be changed");
  m["/a.mov"][1].state = Dictation::kProposed;

  EXPECT_EQ(Dictation::EditOrDiscardIn(m, false, "/a.mov", "d10", "first", " first,  corrected ", log), "");
  EXPECT_EQ(log, "[Dictation] draft d10 edited");
  EXPECT_EQ(m["/a.mov"][0].text, "first, corrected");
  EXPECT_EQ(m["/a.mov"][0].media_frame, 1);
  // An edited draft still waits: d10 and d10-2 in /a.mov plus d10 in /b.mov.
  EXPECT_EQ(Dictation::WaitingCount(m), 3);

  EXPECT_EQ(Dictation::EditOrDiscardIn(m, true, "/a.mov", "d10-2", "second", "", log), "");
  // The whole string is compared, so each change replaces the log text instead of appending to it.
  EXPECT_EQ(log, "[Dictation] draft d10-2 discarded");
  EXPECT_EQ(Dictation::WaitingCount(m), 2);
  EXPECT_EQ(Dictation::EditOrDiscardIn(m, true, "/b.mov", "d10", "other", "", log), "");
  // Uses count() because m["/b.mov"] would insert an empty row again.
  EXPECT_EQ(m.count("/b.mov"), 0u);  // the emptied row leaves the map
  EXPECT_EQ(Dictation::WaitingCount(m), 1);
}

TEST(DictatedDrafts, ValidatedNoteAndItsRange) {
  const auto draft = [](std::int32_t frame, std::string text) {
    DictatedDraft d;
    d.media_frame = frame;
    d.text = std::move(text);
    return d;
  };
  // An empty note becomes the draft's text; otherwise a line break joins them unless the note
  // already ends in one. An empty note without a valid range takes the draft's frame for both
  // ends: 9..4 is reversed and becomes 30..30, while 4..9 stays. Frame 10000000 is still accepted,
  // 12000000 leaves -1. A note that already has text keeps its range. For length, 16381 + 1 + 1 =
  // 16383 bytes pass and 16382 + 1 + 1 = 16384 are refused.
  const struct {
    std::string note;
    std::int32_t in, out;
    DictatedDraft d;
    bool ok;
    std::string result;
    std::int32_t rin, rout;
  } cases[] = {
      {"", -1, -1, draft(30, "Shot twelve. The edge flickers."), true, "Shot twelve. The edge flickers.", 30, 30},
      {"", -1, -1, draft(12000000, "far"), true, "far", -1, -1},
      {"", -1, -1, draft(10000000, "last"), true, "last", 10000000, 10000000},
      {"", 4, 9, draft(30, "kept range"), true, "kept range", 4, 9},
      {"", 9, 4, draft(30, "bad range"), true, "bad range", 30, 30},
      {"old", -1, -1, draft(30, "new"), true, "old\nnew", -1, -1},
      {"old\n", 2, 2, draft(30, "new"), true, "old\nnew", 2, 2},
      {std::string(16000, 'n'), -1, -1, draft(1, std::string(400, 'd')), false, "", -1, -1},
      {std::string(16382 - 1, 'n'), -1, -1, draft(1, "d"), true, std::string(16381, 'n') + "\nd", -1, -1},
      {std::string(16382, 'n'), -1, -1, draft(1, "d"), false, "", -1, -1},
  };
  for (const auto& c : cases) {
    const Dictation::ValidatedNote v = Dictation::NoteWithDraft(c.note, c.in, c.out, c.d);
    EXPECT_EQ(v.ok, c.ok) << c.note.size();
    // For a refused draft the remaining columns are fillers and are not compared.
    if (!c.ok) continue;
    EXPECT_EQ(v.note, c.result);
    EXPECT_EQ(v.note_in, c.rin) << c.d.text;
    EXPECT_EQ(v.note_out, c.rout) << c.d.text;
  }
}

TEST(DictatedDrafts, ActionWordsAndTheRowOfAStatusEntry) {
  const struct {
    const char* word;
    std::int32_t kind;
  } words[] = {{"dictate", 0}, {"download", 1}, {"delete_partial", 2}, {"cancel", 3},
               {"validate", 4}, {"edit", 5},     {"discard", 6},        {"Validate", -1}, {"", -1}};
  for (const auto& w : words) EXPECT_EQ(DictationActionKindOf(w.word), w.kind) << w.word;

  g_dictation_drafts.clear();
  ASSERT_TRUE(AddDraft(g_dictation_drafts["/m.mov"], 5, 1005, 42, "said", "en", "e"));
  g_dictation_drafts["/m.mov"].back().row = 3;
  std::string media;
  // The lookup also compares the text, so a stale text finds no row even though the id exists.
  EXPECT_FALSE(DictationDraftMediaOf("d42", "older", media));
  ASSERT_TRUE(DictationDraftMediaOf("d42", "said", media));
  EXPECT_EQ(media, "/m.mov");
  // The callback turns the row stored with the draft into the row reported: 3 becomes 13.
  const nlohmann::json a = DictationDraftsJson([](const std::string&, std::int32_t placed) { return placed + 10; });
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0]["row"], 13);
  EXPECT_EQ(a[0]["id"], "d42");
  EXPECT_EQ(a[0]["shown_frame"], 1005);
  EXPECT_EQ(a[0]["state"], "proposed");
  EXPECT_EQ(DictationDraftsWaitingCount(), 1);
  g_dictation_drafts.clear();
}
