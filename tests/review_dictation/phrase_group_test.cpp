/*
 * Checks how short spoken openers such as "Shot 12" are recognised, held back and joined to the
 * phrase that follows, and how raw transcripts are cleaned. IsLeadOnly decides what a Grouper may
 * hold; Add then joins, merges or releases the held phrase, and Tick releases it once enough time
 * has passed. Time is passed in as nanoseconds, so no test has to wait.
 */
#include <gtest/gtest.h>

#include "review/dictation/phrase_group.h"

using PhraseGroup::IsLeadOnly;
using PhraseGroup::PhraseSegment;

// A lead is a known word, a space and a number, repeatable with punctuation between. Digits may be
// grouped, but only in threes and up to six in total: "1,001" passes, "12,34" and "1,234,567" do
// not. "Zéro" passes and "ZÉRO" fails, so the accented capital is not folded.
TEST(PhraseGroup, LeadOnlyTexts) {
  const struct {
    const char* text;
    bool lead;
  } cases[] = {
      {"Shot 12.", true},
      {"Plan dix-sept, image 3", true},
      {"FRAME 1,001", true},
      {"  shot 12 - plan 4;", true},
      {"Shot Zéro", true},
      {"toma cuatro", true},
      {"Einstellung zwölf", true},
      {"shot 123.456", true},
      {"Shot\xC2\xA0" "12", true},
      {"Shot", false},
      {"Shot.", false},
      {"shot12", false},
      {"Shot 1234567", false},
      {"Shot 1,234,567", false},
      {"Shot 12,34", false},
      {"Shot 1,0001", false},
      {"Shot ZÉRO", false},
      {"Shot 12 looks great", false},
      {"Shot twelve", true},
      {"Shot twelvey", false},
      {"", false},
      {"   ", false},
      {"The grain is too strong.", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsLeadOnly(c.text), c.lead) << c.text;
}

TEST(PhraseGroup, PlainSpacesAndJoin) {
  // The literals are split because a hex escape takes in every hex digit after it, and "b" and "c"
  // are hex digits. The last character shares its first two bytes with the narrow space before it
  // but must survive.
  EXPECT_EQ(PhraseGroup::detail::PlainSpaces("a\xC2\xA0" "b\xE2\x80\xAF" "c\xE2\x80\xA0"), "a b c\xE2\x80\xA0");
  // The full stop of the first part gives way to a comma; a blank second part adds no comma.
  EXPECT_EQ(PhraseGroup::detail::JoinedText("  Shot 12. ", "  The grain."), "Shot 12, The grain.");
  EXPECT_EQ(PhraseGroup::detail::JoinedText("Shot 12", "   "), "Shot 12");
}

namespace {
constexpr std::int64_t kS = 1000000000;
PhraseSegment Seg(double start_s, double end_s, const char* text, const char* lang = "en") {
  return {static_cast<std::int64_t>(start_s * kS), static_cast<std::int64_t>(end_s * kS), text, lang};
}
}  // namespace

TEST(PhraseGroup, GroupingWithAnInjectedClock) {
  {  // held, then joined within the gap
    PhraseGroup::Grouper g;
    EXPECT_TRUE(g.Add(Seg(10, 11, "Shot 12.")).empty());
    EXPECT_TRUE(g.Holding());
    // The empty language of the second phrase does not overwrite the "en" of the held one.
    const auto out = g.Add(Seg(12, 14, "The grain is too strong.", ""));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].text, "Shot 12, The grain is too strong.");
    EXPECT_EQ(out[0].startNs, 10 * kS);
    EXPECT_EQ(out[0].endNs, 14 * kS);
    EXPECT_EQ(out[0].language, "en");
    EXPECT_FALSE(g.Holding());
  }
  {  // 1.3 s later: two phrases, the held one first
    PhraseGroup::Grouper g;
    g.Add(Seg(10, 11, "Shot 12"));
    const auto out = g.Add(Seg(12.3, 13, "Too dark."));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].text, "Shot 12");
    EXPECT_EQ(out[1].text, "Too dark.");
  }
  {  // a transcript that began before the held one ended releases it
    PhraseGroup::Grouper g;
    g.Add(Seg(10, 11, "Shot 12"));
    // The new phrase starts at 10.5 s, before the held end of 11 s, so the two are not joined.
    EXPECT_EQ(g.Add(Seg(10.5, 12, "Overlap.")).size(), 2u);
  }
  {  // a long lead-only transcript goes at once
    PhraseGroup::Grouper g;
    EXPECT_EQ(g.Add(Seg(10, 12.5, "Shot 12")).size(), 1u);
    EXPECT_FALSE(g.Holding());
  }
  {  // two lead-only transcripts merge and stay held; the clock releases them
    PhraseGroup::Grouper g;
    g.Add(Seg(10, 11, "Shot 12"));
    // The merged phrase takes the later language and the later end, which restarts the wait.
    EXPECT_TRUE(g.Add(Seg(11.5, 12, "plan 3", "fr")).empty());
    EXPECT_TRUE(g.Holding());
    // The wait is 1.2 s from the held end, limit included: 12 + 1.2 = 13.2 s still holds, one
    // nanosecond more releases.
    EXPECT_TRUE(g.Tick(static_cast<std::int64_t>(13.2 * kS)).empty());
    const auto out = g.Tick(static_cast<std::int64_t>(13.2 * kS) + 1);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].text, "Shot 12, plan 3");
    EXPECT_EQ(out[0].language, "fr");
    EXPECT_EQ(out[0].startNs, 10 * kS);
    EXPECT_EQ(out[0].endNs, 12 * kS);
  }
  {  // the end of a source sets the VAD time far ahead: released at once
    PhraseGroup::Grouper g;
    g.Add(Seg(10, 11, "Shot 12"));
    EXPECT_EQ(g.Tick(2305843009213693951).size(), 1u);
  }
}

// Runs of blanks become one space, invisible characters vanish and an invalid byte becomes the
// replacement character. A text is dropped only when one bracket pair encloses all of it, so "[a]
// and [b]" stays.
TEST(DictatedText, CleanUp) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"  Hello\xC2\xA0\xC2\xA0world\xE2\x80\x8B ", "Hello world"},
      {"[BLANK_AUDIO]", ""},
      {"(music)", ""},
      {"[a] and [b]", "[a] and [b]"},
      {"[]", ""},
      {"tab\tand\r\nnewline", "tab and newline"},
      {"bad \xFF byte", "bad \xEF\xBF\xBD byte"},
      {"\xEF\xBB\xBFword\xE2\x81\xA6", "word"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Dictation::CleanDictatedText(c.in), c.out) << c.in;

  // The limit is 8000 bytes, which would fall inside the two-byte letter; the whole letter goes,
  // leaving 7999 bytes and valid UTF-8.
  std::string long_text(7999, 'a');
  long_text += "\xC3\xA9";  // 8,001 bytes, the last two one letter
  EXPECT_EQ(Dictation::CleanDictatedText(long_text), std::string(7999, 'a'));
  // The cut lands after a space, which goes too.
  EXPECT_EQ(Dictation::CleanDictatedText(std::string(7999, 'a') + " " + std::string(10, 'b')), std::string(7999, 'a'));
  EXPECT_LE(Dictation::CleanDictatedText(std::string(9000, 'b')).size(), 8000u);
}
