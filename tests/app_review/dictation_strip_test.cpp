/*
 * Checks what the dictation strip shows for a given set of facts, and how a draft is opened in its
 * edit box. The first test feeds a table of StripFacts and draft counts through
 * DecideDictationStrip and compares the returned Strip field by field. The second covers the draft
 * caption and the length limit that BeginDraftEdit puts on the edit buffer.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/review/dictation_strip.h"

using DictationUi::StripFacts;

namespace {

// The common starting point for the cases: dictation on, for the current row, with every other
// fact left at its default. A case then changes only what it is about.
StripFacts Current(const char* state) {
  StripFacts f;
  f.on = true;
  f.current = true;
  f.state = state;
  return f;
}

}  // namespace

TEST(DictationStrip, WhatTheStripShowsForTheRowsFacts) {
  StripFacts off;
  StripFacts not_current = Current("ready");
  not_current.current = false;
  StripFacts ready_d = Current("ready");
  ready_d.push_to_talk_chord = "D";
  StripFacts listening = Current("ready");
  listening.listening = true;
  StripFacts failed = Current("failed");
  failed.reason = "the speech model could not be loaded";
  StripFacts missing = Current("failed");
  missing.models_missing = true;
  missing.question = "Dictation needs its speech models.";
  missing.download_message = "the download was cancelled";
  // These facts are copied from one another, so the order matters: partial and downloading start
  // as missing, and empty_download starts as downloading. The downloading case therefore still
  // carries models_missing and the old download message, and its expected row shows that a running
  // download hides both the message and the Download button.
  StripFacts partial = missing;
  partial.partial_bytes = 12300000;
  StripFacts downloading = missing;
  downloading.downloading = true;
  downloading.received = 5000000;
  downloading.total = 20000000;
  // With nothing received of an unknown total the progress must be 0; a plain 0 / 0 would give NaN
  // and fail the comparison.
  StripFacts empty_download = downloading;
  empty_download.received = empty_download.total = 0;

  // The rows are filled by position. Six bools stand side by side, so two swapped values would
  // still compile and test the wrong field.
  const struct {
    const char* name;
    StripFacts facts;
    std::uint64_t drafts;
    bool visible, dictate_row, enabled, download, delete_partial, progress;
    std::string status, question_end;
    float progress_value;
  } cases[] = {
      {"off, no drafts", off, 0, false, false, false, false, false, false, "", "", 0},
      {"off, drafts only", off, 2, true, false, false, false, false, false, "", "", 0},
      {"other row, no drafts", not_current, 0, false, false, false, false, false, false, "", "", 0},
      {"other row, drafts only", not_current, 1, true, false, false, false, false, false, "", "", 0},
      {"loading", Current("loading"), 0, true, true, false, false, false, false, "Loading the speech model...", "", 0},
      {"ready, no key", Current("ready"), 0, true, true, true, false, false, false, "Ready. Click Dictate, then speak.", "", 0},
      {"ready, key D", ready_d, 0, true, true, true, false, false, false,
       "Ready. Hold D (or click Dictate), then speak.", "", 0},
      {"listening", listening, 0, true, true, true, false, false, false,
       "Listening... the phrase becomes a draft on the frame on screen when you began.", "", 0},
      {"failed", failed, 0, true, true, false, false, false, false, "the speech model could not be loaded", "", 0},
      {"failed, no reason", Current("failed"), 0, true, true, false, false, false, false, "Dictation could not start.", "", 0},
      {"stopped", Current("stopped"), 0, true, true, false, false, false, false, "", "", 0},
      {"models missing", missing, 0, true, false, false, true, false, false, "the download was cancelled",
       "Dictation needs its speech models.", 0},
      {"partial download", partial, 0, true, false, false, true, true, false, "the download was cancelled",
       " 12 MB arrived before: the download resumes there.", 0},
      {"downloading", downloading, 0, true, false, false, false, false, true, "", "", 0.25f},
      {"0 of 0", empty_download, 0, true, false, false, false, false, true, "", "", 0},
  };
  for (const auto& c : cases) {
    const DictationUi::Strip s = DecideDictationStrip(c.facts, c.drafts);
    EXPECT_EQ(s.visible, c.visible) << c.name;
    EXPECT_EQ(s.show_dictate_row, c.dictate_row) << c.name;
    EXPECT_EQ(s.dictate_enabled, c.enabled) << c.name;
    EXPECT_EQ(s.show_download, c.download) << c.name;
    EXPECT_EQ(s.show_delete_partial, c.delete_partial) << c.name;
    EXPECT_EQ(s.show_progress, c.progress) << c.name;
    EXPECT_EQ(s.status, c.status) << c.name;
    EXPECT_EQ(s.drafts, c.drafts) << c.name;
    // Only the end of the question is compared. The size check comes first because the unsigned
    // subtraction would wrap on a shorter question and substr would throw.
    if (c.download) {
      ASSERT_GE(s.question.size(), c.question_end.size()) << c.name;
      EXPECT_EQ(s.question.substr(s.question.size() - c.question_end.size()), c.question_end) << c.name;
    }
    // The bar's value matters only where it is shown: 5000000 of 20000000 bytes is 0.25.
    if (c.progress) {
      EXPECT_FLOAT_EQ(s.progress, c.progress_value) << c.name;
    }
  }
  // A MB is a million bytes here; the smaller figure keeps one decimal and the larger has none.
  EXPECT_EQ(DecideDictationStrip(downloading, 0).progress_label, "Downloading the speech models: 5.0 MB of 20 MB");
}

TEST(DictationStrip, CaptionAndTheEditBox) {
  // The bytes C2 B7 are a middle dot in UTF-8. An empty second argument drops its separator too,
  // so no dot is left hanging at the end.
  EXPECT_EQ(DictationUi::DraftCaption(1001, "fr"), "AI draft \xC2\xB7 frame 1001 \xC2\xB7 fr");
  EXPECT_EQ(DictationUi::DraftCaption(30, ""), "AI draft \xC2\xB7 frame 30");

  DictationUi::StripState st;
  DictationUi::BeginDraftEdit(st, "d1", std::string(9000, 'x'));
  // The buffer is read up to its terminating zero, so it needs room for 8000 bytes plus that zero.
  // starting_text keeps all 9000 bytes, uncut.
  EXPECT_EQ(std::string(st.buffer.data()).size(), 8000u);
  EXPECT_EQ(st.editing_id, "d1");
  EXPECT_EQ(st.starting_text.size(), 9000u);
  EXPECT_TRUE(st.focus);
  // A cut that would fall inside a character stops before it.
  DictationUi::BeginDraftEdit(st, "d2", std::string(7999, 'x') + "\xC3\xA9zz");
  // The two-byte character sits at bytes 7999 and 8000, so a cut at 8000 would keep only its first
  // half.
  EXPECT_EQ(std::string(st.buffer.data()), std::string(7999, 'x'));
}
