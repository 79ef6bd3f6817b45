/*
 * Checks the words, states and colours that a playlist row shows, on plain values and without
 * drawing. RamFitRowFor takes one row's figures out of a snapshot, RowFitStateOf turns such
 * figures with the row's length and the memory budget into a state, and PlaylistRowTextModelFor
 * builds the texts from the row and its fit. RowFitStateRole and PlaylistSecondaryTextRole then
 * give the theme colours. The file type, the shortened name and the note text have helpers of
 * their own.
 */
#include "media/ram_fit.h"
#include "playlist/row_text.h"
#include "playlist_test_support.h"

namespace {

TEST(RowText, FileTypeAndDetailLine) {
  // The type is what follows the last dot of the file name: "plate.final.exr" gives EXR, while the
  // dot in "/s.d/file" belongs to the folder. Endings with other signs in them, such as "mov~" or
  // "tar-gz", give no word.
  const std::pair<const char*, const char*> words[] = {
      {"/s/plate.final.exr", "EXR"}, {"/s/a.mov~", ""}, {"/s/noext", ""}, {"/s/dot.", ""},
      {"C:\\s\\clip.Mp4", "MP4"},    {"/s.d/file", ""},  {"/s/x.tar-gz", ""},
  };
  for (const auto& [path, word] : words) EXPECT_EQ(FileTypeWord(path), word) << path;
  PlaylistItem r = pltest::Row("/s/sh010.dpx");
  // An unknown length is said in words, while a missing version tag is left out together with its
  // separator.
  EXPECT_EQ(PlaylistRowDetail(r), "Unknown length · DPX");
  r.version_tag = "v003";
  r.duration_frames = 48;
  EXPECT_EQ(PlaylistRowDetail(r), "v003 · 48 frames · DPX");
}

TEST(RowText, FitStatesAndWords) {
  PlaylistItem r = pltest::Row("/s/a.mov");
  r.display_name = "a";
  r.duration_frames = 100;
  PlaylistRowFit fit;
  fit.found = true;
  fit.measured = true;
  fit.auto_tier = true;
  fit.tier_index = 1;
  fit.bytes = 300ull << 20;
  fit.resident_frames = 50;
  // 300 MB fits the budget of 1 GB, and 50 of 100 frames are resident, which gives Partial and
  // "50% in RAM". Tier index 1 reads as "1/2".
  PlaylistRowTextModel m = PlaylistRowTextModelFor(r, false, fit, 1ull << 30, false, 1.0f);
  EXPECT_EQ(m.state, RowFitState::Partial);
  EXPECT_EQ(m.tier, "1/2");
  EXPECT_EQ(m.weight, "300 MB");
  EXPECT_EQ(m.in_ram, "50% in RAM");
  EXPECT_EQ(m.tier_tip, "Smart RAM-Fit chose this tier so the whole playlist fits RAM.");
  fit.resident_frames = 100;
  EXPECT_EQ(PlaylistRowTextModelFor(r, false, fit, 1ull << 30, false, 1.0f).state, RowFitState::InRam);
  // The same 300 MB against a budget of 100 MB: too heavy wins even though all 100 frames are
  // resident.
  EXPECT_EQ(PlaylistRowTextModelFor(r, false, fit, 100ull << 20, false, 1.0f).state, RowFitState::TooHeavy);
  // A streamed row shows neither size nor share in RAM, although the fit still holds 300 MB and
  // 100 resident frames.
  fit.streamed = true;
  m = PlaylistRowTextModelFor(r, false, fit, 1ull << 30, false, 1.0f);
  EXPECT_EQ(m.state, RowFitState::Streamed);
  EXPECT_EQ(m.tier, "streamed");
  EXPECT_EQ(m.weight, "read from disk");
  EXPECT_FALSE(m.show_in_ram);
  fit.streamed = false;
  // The tier index is still 1 here, but without a measurement the tier shows as "?" and not as a
  // guess.
  fit.measured = false;
  m = PlaylistRowTextModelFor(r, false, fit, 1ull << 30, false, 1.0f);
  EXPECT_EQ(m.state, RowFitState::Unmeasured);
  EXPECT_EQ(m.tier, "?");
  EXPECT_FALSE(PlaylistRowTextModelFor(r, false, PlaylistRowFit(), 0, false, 1.0f).has_fit);
  // The upload words of a live session.
  r.proxy_upload_started = true;
  EXPECT_EQ(PlaylistRowTextModelFor(r, false, fit, 0, true, 1.0f).upload_text, "uploading");
  // Both upload flags are now set, and ready wins over started.
  r.proxy_upload_ready = true;
  r.proxy_upload_url = "https://u";
  m = PlaylistRowTextModelFor(r, true, fit, 0, true, 1.0f);
  EXPECT_EQ(m.upload_text, "uploaded");
  // The pre-signed address is a credential: never in a text or tooltip.
  EXPECT_EQ(m.upload_tip.find("https://u"), std::string::npos);
  EXPECT_EQ(m.upload_text.find("https://u"), std::string::npos);
  EXPECT_EQ(m.badge, "PLAYING");
}

TEST(RowText, FitRowOfAPath) {
  RamFitSnapshot s;
  s.paths = {"/a.mov", "/b.mov", "/b.mov"};
  // The search stops at this count. The row arrays below have two entries, so index 2 would read
  // past their end.
  s.count = 2;  // the third is track B's
  s.row_scales = {1.0f, 0.25f};
  s.row_bytes = {10, 20};
  s.row_streamed = {false, true};
  s.row_measured = {true, true};
  s.row_proxy_idx = {4, 2};
  // The path stands at index 1, so each figure comes from the second entry of its array: 20 bytes,
  // streamed, tier 2.
  const PlaylistRowFit b = RamFitRowFor(s, "/b.mov");
  EXPECT_TRUE(b.found);
  EXPECT_EQ(b.tier_index, 2);
  EXPECT_TRUE(b.streamed);
  EXPECT_FALSE(b.auto_tier);
  EXPECT_EQ(b.bytes, 20u);
  EXPECT_FALSE(RamFitRowFor(s, "/c.mov").found);
}

TEST(RowText, EllipsizeCutsWholeCharacters) {
  // One unit per byte: a two-byte character is two units wide.
  const auto width = [](const std::string& t) { return static_cast<float>(t.size()); };
  bool cut = true;
  EXPECT_EQ(PlaylistViewDetail::Ellipsize("short", width, 10, &cut), "short");
  EXPECT_FALSE(cut);
  // The dots take 3 of the 8 units, which leaves 5 for "abcde".
  EXPECT_EQ(PlaylistViewDetail::Ellipsize("abcdefghij", width, 8, &cut), "abcde...");
  EXPECT_TRUE(cut);
  // Five units are left after the dots, but the two-byte character would need units 5 and 6. It is
  // dropped whole, and the result is 7 units wide.
  EXPECT_EQ(PlaylistViewDetail::Ellipsize("abcd\xC3\xA9xyz", width, 8), "abcd...");  // é goes whole
  // The dots are returned even where they are wider than the room, so a cut name does not vanish;
  // an empty name stays empty.
  EXPECT_EQ(PlaylistViewDetail::Ellipsize("abcdef", width, 1), "...");
  EXPECT_EQ(PlaylistViewDetail::Ellipsize("", width, 0), "");
}

TEST(RowText, NoteTextPrefersTheEditBuffer) {
  PlaylistItem r;
  r.notes = "saved";
  EXPECT_EQ(RowNoteText(r), "saved");
  const std::string typed = "typed";
  // Just the five typed bytes are written. The text ends at the first zero byte of the buffer, and
  // the saved note is used while the buffer is empty.
  std::copy(typed.begin(), typed.end(), r.notes_edit_buffer.begin());
  EXPECT_EQ(RowNoteText(r), "typed");
}

}  // namespace

namespace {

// The state of a row and its colour; a compact row leaves the badge out,
// the full row keeps it; the plain theme's word colours.
TEST(RowText, StateColoursCompactModelAndPlainWordColours) {
  // The cases fix the order of the tests: streamed comes first, then unmeasured, then too heavy,
  // and only then the resident frames. The first row is streamed although its 10 bytes exceed the
  // budget of 5. A budget of 0 cannot make a row too heavy, and a length of 0 cannot make it full,
  // while 12 resident frames of 10 count as full.
  struct Case {
    bool streamed, measured;
    uint64_t bytes, budget;
    int32_t resident, frames;
    RowFitState state;
    ThemeRole role;
  } cases[] = {
      {true, true, 10, 5, 0, 10, RowFitState::Streamed, ThemeRole::memory_dot_streamed},
      {false, false, 10, 5, 0, 10, RowFitState::Unmeasured, ThemeRole::memory_dot_unmeasured},
      {false, true, 10, 5, 10, 10, RowFitState::TooHeavy, ThemeRole::memory_dot_overflow},
      {false, true, 10, 0, 3, 10, RowFitState::Partial, ThemeRole::memory_dot_partial},  // budget unknown
      {false, true, 10, 20, 10, 10, RowFitState::InRam, ThemeRole::memory_dot_full},
      {false, true, 10, 20, 12, 10, RowFitState::InRam, ThemeRole::memory_dot_full},
      {false, true, 10, 20, 5, 0, RowFitState::Partial, ThemeRole::memory_dot_partial},  // no known length
  };
  for (const Case& c : cases) {
    PlaylistRowFit fit;
    fit.found = true;
    fit.streamed = c.streamed;
    fit.measured = c.measured;
    fit.bytes = c.bytes;
    fit.resident_frames = c.resident;
    const RowFitState st = RowFitStateOf(fit, c.frames, c.budget);
    EXPECT_EQ(st, c.state) << c.resident << "/" << c.frames;
    EXPECT_EQ(RowFitStateRole(st), c.role);
  }

  PlaylistItem r = pltest::Row("/s/a.mov");
  r.display_name = "a";
  const PlaylistRowFit none;
  EXPECT_EQ(PlaylistRowTextModelFor(r, true, none, 0, false, 1.0f, false).badge, "PLAYING");
  const PlaylistRowTextModel compact = PlaylistRowTextModelFor(r, true, none, 0, false, 1.0f, true);
  EXPECT_TRUE(compact.compact);
  EXPECT_TRUE(compact.badge.empty());
  EXPECT_EQ(compact.name, "a");

  using W = PlaylistTextRole;
  // The last two entries are cast from plain numbers: 3 and 42 must give the dim colour too, so
  // such a value still yields a usable one.
  const std::pair<W, ThemeRole> words[] = {
      {W::Soft, ThemeRole::playlist_text_meta},         {W::TierAuto, ThemeRole::playlist_text_dim},
      {W::TierFixed, ThemeRole::playlist_text_tier_fixed}, {W::InRamFull, ThemeRole::memory_dot_full},
      {W::InRamPartial, ThemeRole::memory_dot_partial},  {W::Streamed, ThemeRole::playlist_text_dim},
      {W::Unmeasured, ThemeRole::playlist_text_dim},     {W::UploadReady, ThemeRole::memory_dot_full},
      {W::Uploading, ThemeRole::memory_dot_partial},     {W::UploadPending, ThemeRole::playlist_text_session_pending},
      {static_cast<W>(3), ThemeRole::playlist_text_dim}, {static_cast<W>(42), ThemeRole::playlist_text_dim},
  };
  for (const auto& [word, role] : words) {
    EXPECT_EQ(PlaylistSecondaryTextRole(false, word), role) << int(word);
    // On a selected row one colour replaces them all, whatever the word says.
    EXPECT_EQ(PlaylistSecondaryTextRole(true, word), ThemeRole::playlist_text_selected) << int(word);
  }
}

}  // namespace
