/*
 * Table-driven checks of the text helpers: UTF-8 decoding, repair and encoding, upper case, names
 * and initials, escaping, paths, file extensions and Base64. Many tables sit on the edges where a
 * rule changes, such as the first and last value of a length. Bytes builds strings from raw byte
 * values, and Hex turns results into readable text so that a failure shows the exact bytes. The
 * functions under test are called directly and the tests share no changing state.
 */
#include "app/core/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// U+FFFD, the replacement character, as its three UTF-8 bytes.
const std::string kFFFD = "\xEF\xBF\xBD";

// Takes numbers because a string literal handed over as a C string would end at a zero byte.
std::string Bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s.push_back(static_cast<char>(b));
  return s;
}

std::string Hex(const std::string& s) {
  static const char k[] = "0123456789ABCDEF";
  std::string out;
  // The unsigned type matters: a negative char would give a negative index into the digit table.
  for (unsigned char c : s) {
    if (!out.empty()) out.push_back(' ');
    out.push_back(k[c >> 4]);
    out.push_back(k[c & 15]);
  }
  return out;
}

TEST(Utf8, DecodeTable) {
  struct Case {
    std::string bytes;
    size_t length;
    uint32_t cp;
  };
  // The well-formed rows are limits: 0x7FF is the last two-byte value, 0x800 the first with three
  // bytes, 0xD7FF the last before the surrogates, 0x10FFFF the highest of all. For ill-formed
  // input the length tells the caller how far to advance: E2 82 41 gives 2, so the "A" is decoded
  // next.
  const std::vector<Case> cases = {
      {"A", 1, 'A'},
      {Bytes({0x00}), 1, 0},
      {Bytes({0xC3, 0xA9}), 2, 0xE9},
      {Bytes({0xDF, 0xBF}), 2, 0x7FF},
      {Bytes({0xE0, 0xA0, 0x80}), 3, 0x800},
      {Bytes({0xED, 0x9F, 0xBF}), 3, 0xD7FF},
      {Bytes({0xEF, 0xBF, 0xBD}), 3, 0xFFFD},
      {Bytes({0xF0, 0x90, 0x80, 0x80}), 4, 0x10000},
      {Bytes({0xF4, 0x8F, 0xBF, 0xBF}), 4, 0x10FFFF},
      // Ill-formed: U+FFFD with the count of bytes valid so far.
      {Bytes({0x80}), 1, 0xFFFD},
      {Bytes({0xBF}), 1, 0xFFFD},
      {Bytes({0xC0, 0x80}), 1, 0xFFFD},  // overlong lead
      {Bytes({0xC1, 0xBF}), 1, 0xFFFD},
      {Bytes({0xC3, 0x28}), 1, 0xFFFD},        // bad second byte
      {Bytes({0xC3}), 1, 0xFFFD},              // truncated
      {Bytes({0xE0, 0x9F, 0xBF}), 1, 0xFFFD},  // overlong three-byte
      {Bytes({0xED, 0xA0, 0x80}), 1, 0xFFFD},  // surrogate
      {Bytes({0xE2, 0x82}), 2, 0xFFFD},        // truncated at the end
      {Bytes({0xE2, 0x82, 0x41}), 2, 0xFFFD},
      {Bytes({0xF0, 0x8F, 0xBF, 0xBF}), 1, 0xFFFD},  // overlong four-byte
      {Bytes({0xF4, 0x90, 0x80, 0x80}), 1, 0xFFFD},  // above U+10FFFF
      {Bytes({0xF0, 0x9F, 0x98, 0x41}), 3, 0xFFFD},
      {Bytes({0xF0, 0x9F, 0x98}), 3, 0xFFFD},
      {Bytes({0xF5, 0x80, 0x80, 0x80}), 1, 0xFFFD},
      {Bytes({0xFF}), 1, 0xFFFD},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Hex(c.bytes));
    uint32_t cp = 0;
    EXPECT_EQ(Utf8Decode(c.bytes, 0, cp), c.length);
    EXPECT_EQ(cp, c.cp);
  }
  uint32_t cp = 0;
  // The second argument is a byte offset, so this reads the "b".
  EXPECT_EQ(Utf8Decode("ab", 1, cp), 1u);
  EXPECT_EQ(cp, static_cast<uint32_t>('b'));
  // At the end of the text the length is 0. A loop that advances by the result has to stop there
  // or it would never finish.
  EXPECT_EQ(Utf8Decode("ab", 2, cp), 0u);
  EXPECT_EQ(cp, 0xFFFDu);
}

TEST(Utf8, SanitizeTable) {
  struct Case {
    std::string in;
    std::string out;
  };
  // One mark replaces one ill-formed piece as the decoder counts it. The cut-off E2 82 gives a
  // single mark, while the surrogate ED A0 80 gives three, because each of its bytes is rejected
  // alone.
  const std::vector<Case> cases = {
      {"", ""},
      {"plain ascii", "plain ascii"},
      {Bytes({0x00, 0x01, 0x7F}), Bytes({0x00, 0x01, 0x7F})},  // controls are valid
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
      {Bytes({0xC3, 0x28}), kFFFD + "("},
      {Bytes({0xE2, 0x82}), kFFFD},
      {Bytes({0xF0, 0x9F, 0x98, 'A'}), kFFFD + "A"},
      {Bytes({0xED, 0xA0, 0x80}), kFFFD + kFFFD + kFFFD},
      {Bytes({0xC0, 0xAF}), kFFFD + kFFFD},
      {Bytes({0xFF, 0xFE, 'x'}), kFFFD + kFFFD + "x"},
      {kFFFD, kFFFD},  // a real replacement character stays one
      {"\xF0\x9F\x98\x80 ok", "\xF0\x9F\x98\x80 ok"},
      {Bytes({'a', 0xE2, 0x82, 0xAC, 0xE2, 0x82}), "a\xE2\x82\xAC" + kFFFD},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Hex(c.in));
    EXPECT_EQ(Hex(Utf8Sanitize(c.in)), Hex(c.out));
  }
}

TEST(Utf8, AppendEncodesAndRefusesSurrogatesAndOutOfRange) {
  struct Case {
    uint32_t cp;
    std::string bytes;
  };
  // A value that cannot be encoded is not dropped: U+FFFD is appended in its place.
  const std::vector<Case> cases = {
      {0x41, "A"},
      {0x7FF, Bytes({0xDF, 0xBF})},
      {0x800, Bytes({0xE0, 0xA0, 0x80})},
      {0xFFFF, Bytes({0xEF, 0xBF, 0xBF})},
      {0x10000, Bytes({0xF0, 0x90, 0x80, 0x80})},
      {0x10FFFF, Bytes({0xF4, 0x8F, 0xBF, 0xBF})},
      {0xD800, kFFFD},
      {0xDFFF, kFFFD},
      {0x110000, kFFFD},
      {0xFFFFFFFF, kFFFD},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cp);
    // The leading "x" shows that the function adds to the string and does not replace it.
    std::string s = "x";
    Utf8Append(s, c.cp);
    EXPECT_EQ(Hex(s), Hex("x" + c.bytes));
  }
}

TEST(Utf8, AppendThenDecodeRoundTripsEveryScalarValue) {
  for (uint32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    // Surrogates are encoded as U+FFFD and would not come back as themselves.
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    std::string s;
    Utf8Append(s, cp);
    uint32_t back = 0;
    // ASSERT stops at the first mismatch; with more than a million values, EXPECT could flood the
    // output.
    ASSERT_EQ(Utf8Decode(s, 0, back), s.size()) << cp;
    ASSERT_EQ(back, cp);
  }
}

TEST(UnicodeSimpleUpper, Table) {
  struct Case {
    uint32_t in;
    uint32_t out;
  };
  // The rows aim at places where a simple offset would go wrong. 0xF7 lies among the Latin letters
  // but has no case, and 0xFF maps out of its block to 0x178. In most pairs around 0x101 the odd
  // value is the small letter, but around 0x13A it is the even one. Both 0x3C2 and 0x3C3 give
  // 0x3A3, so the mapping cannot be reversed. 0x10428 shows that a letter outside the covered
  // ranges comes back unchanged.
  const Case cases[] = {
      {'a', 'A'},         {'z', 'Z'},       {'A', 'A'},       {'0', '0'},       {'{', '{'},
      {0xB5, 0x39C},      {0xE0, 0xC0},     {0xE9, 0xC9},     {0xF7, 0xF7},     {0xFE, 0xDE},
      {0xDF, 0xDF},       {0xFF, 0x178},    {0x101, 0x100},   {0x100, 0x100},   {0x12F, 0x12E},
      {0x130, 0x130},     {0x131, 0x49},    {0x133, 0x132},   {0x138, 0x138},   {0x13A, 0x139},
      {0x139, 0x139},     {0x148, 0x147},   {0x149, 0x149},   {0x14B, 0x14A},   {0x177, 0x176},
      {0x178, 0x178},     {0x17A, 0x179},   {0x17E, 0x17D},   {0x17F, 0x53},    {0x180, 0x180},
      {0x1CC, 0x1CC},     {0x1CE, 0x1CD},   {0x1DC, 0x1DB},   {0x1DD, 0x18E},   {0x1DF, 0x1DE},
      {0x1EF, 0x1EE},     {0x1F0, 0x1F0},   {0x1F7, 0x1F7},   {0x1F9, 0x1F8},   {0x21F, 0x21E},
      {0x220, 0x220},     {0x223, 0x222},   {0x233, 0x232},   {0x234, 0x234},   {0x3AC, 0x386},
      {0x3AD, 0x388},     {0x3AF, 0x38A},   {0x3B0, 0x3B0},   {0x3B1, 0x391},   {0x3C1, 0x3A1},
      {0x3C2, 0x3A3},     {0x3C3, 0x3A3},   {0x3CB, 0x3AB},   {0x3CC, 0x38C},   {0x3CD, 0x38E},
      {0x3CE, 0x38F},     {0x430, 0x410},   {0x44F, 0x42F},   {0x450, 0x400},   {0x45F, 0x40F},
      {0x461, 0x460},     {0x481, 0x480},   {0x482, 0x482},   {0x489, 0x489},   {0x48B, 0x48A},
      {0x4BF, 0x4BE},     {0x4C0, 0x4C0},   {0x4C2, 0x4C1},   {0x4CE, 0x4CD},   {0x4CF, 0x4C0},
      {0x4D1, 0x4D0},     {0x52F, 0x52E},   {0x530, 0x530},   {0x561, 0x531},   {0x586, 0x556},
      {0x587, 0x587},     {0x1E01, 0x1E00}, {0x1E95, 0x1E94}, {0x1E96, 0x1E96}, {0x1E9F, 0x1E9F},
      {0x1EA1, 0x1EA0},   {0x1EFF, 0x1EFE}, {0xFF41, 0xFF21}, {0xFF5A, 0xFF3A}, {0xFF5B, 0xFF5B},
      {0x10428, 0x10428}, {0xFFFD, 0xFFFD},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(UnicodeSimpleUpper(c.in), c.out);
  }
}

TEST(Text, CapitalizeFirst) {
  EXPECT_EQ(CapitalizeFirst("\xC3\xA9lan"), "\xC3\x89lan");  // élan -> Élan
  EXPECT_EQ(CapitalizeFirst("\xC3\x9Fig"), "\xC3\x9Fig");    // ß has no simple upper case
  EXPECT_EQ(CapitalizeFirst(""), "");
  EXPECT_EQ(CapitalizeFirst("anna"), "Anna");
  EXPECT_EQ(CapitalizeFirst("\xD1\x8F"), "\xD0\xAF");  // я -> Я
  // The broken first byte becomes the first character. The "a" behind it is then second and keeps
  // its case.
  EXPECT_EQ(Hex(CapitalizeFirst(Bytes({0xC3, 'a'}))), Hex(kFFFD + "a"));
  // Bytes after the first character are repaired as well.
  EXPECT_EQ(Hex(CapitalizeFirst(Bytes({'x', 0xFF}))), Hex("X" + kFFFD));
}

TEST(Text, UserInitials) {
  struct Case {
    std::string name;
    std::string badge;
  };
  // The badge is the first two characters that are not blank, in upper case, so "jo smith" gives
  // "JO" and not the initials of both words. One character gives a badge of one, and none at all
  // gives "ME". Some literals are split because a hex escape would otherwise swallow a following
  // letter such as "a" or "b".
  const std::vector<Case> cases = {
      {"  \xC2\xA0"
       "anna",
       "AN"},
      {"jo smith", "JO"},
      {"\xC3\xA9", "\xC3\x89"},
      {"   ", "ME"},
      {"", "ME"},
      {"\t\n\xE3\x80\x80\xEF\xBB\xBF\xEF\xB8\x8F", "ME"},  // ideographic space, BOM, VS16
      {"a\xE2\x80\x8B"
       "b",
       "AB"},  // zero-width space skipped
      {"\xFF"
       "x",
       kFFFD + "X"},                                             // ill-formed bytes are visible
      {"\xE2\x81\xA4z", "Z"},                                    // U+2064 is blank
      {"\xE2\x81\xA5z", "\xE2\x81\xA5Z"},                        // U+2065 is not
      {"\xD0\xB8\xD0\xB2\xD0\xB0\xD0\xBD", "\xD0\x98\xD0\x92"},  // иван -> ИВ
      {"\xF0\x9F\x98\x80!", "\xF0\x9F\x98\x80!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Hex(c.name));
    EXPECT_EQ(Hex(UserInitials(c.name)), Hex(c.badge));
  }
}

TEST(Text, Utf8PrefixNeverEndsInsideACharacter) {
  struct Case {
    const char* text;
    size_t max;
    const char* want;
  } const cases[] = {
      {"abc", 5, "abc"},
      {"abc", 3, "abc"},
      {"abcd", 3, "abc"},
      {"ab\xC3\xA9", 3, "ab"},          // the cut falls inside the two-byte character
      {"ab\xC3\xA9", 4, "ab\xC3\xA9"},
      {"\xE2\x82\xACx", 2, ""},       // a three-byte character at the start
      {"\xF0\x9F\x98\x80y", 4, "\xF0\x9F\x98\x80"},
      {"", 0, ""},
      {"a", 0, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8Prefix(c.text, c.max), c.want) << c.text << " " << c.max;
}

TEST(Text, IdentityFieldTextTrimsBlanks) {
  // Only the ends are trimmed; the two blanks inside the name stay.
  EXPECT_EQ(IdentityFieldText("  Anna  Berg \t\n"), "Anna  Berg");
  EXPECT_EQ(IdentityFieldText("\xC2\x85\xE1\xA0\x8E"
                              "x"
                              "\xE3\x80\x80"),
            "x");  // NEL, U+180E
  EXPECT_EQ(IdentityFieldText(" \xC2\xA0 "), "");
  EXPECT_EQ(IdentityFieldText(""), "");
  // The stray byte is kept as it is: this function trims and cuts but does not repair.
  EXPECT_EQ(Hex(IdentityFieldText(" \xFF ")), Hex("\xFF"));  // ill-formed is not blank
}

TEST(Text, IdentityFieldTextCutsAt254BytesOnACharacterBoundary) {
  std::string two_byte;
  for (int i = 0; i < 150; ++i) two_byte += "\xC3\xA9";  // 300 bytes
  const std::string cut = IdentityFieldText(two_byte);
  EXPECT_EQ(cut.size(), 254u);
  // 254 is even, so 127 whole two-byte characters fit exactly.
  EXPECT_EQ(cut, two_byte.substr(0, 254));

  // Byte 254 starts a character: exactly 254 bytes.
  std::string aligned = std::string(254, 'a') + "\xC3\xA9" + "tail";
  EXPECT_EQ(IdentityFieldText(aligned), std::string(254, 'a'));

  // A three-byte character straddling the cut steps back before it.
  std::string straddle = std::string(253, 'a') + "\xE2\x82\xAC" + "b";
  // The character occupies offsets 253 to 255, so a cut at 254 would keep one of its three bytes.
  EXPECT_EQ(IdentityFieldText(straddle), std::string(253, 'a'));

  // 254 bytes exactly are kept whole; trailing blanks beyond do not count.
  std::string exact = std::string(254, 'b') + "   ";
  EXPECT_EQ(IdentityFieldText(exact), std::string(254, 'b'));

  // The cut applies after trimming.
  std::string padded = std::string(10, ' ') + std::string(254, 'c') + std::string(10, ' ');
  // Cutting first would spend ten of the 254 bytes on the leading blanks and keep only 244
  // letters.
  EXPECT_EQ(IdentityFieldText(padded), std::string(254, 'c'));
}

TEST(Text, IdentityInUse) {
  struct Case {
    ProfileIdentity kept;
    std::string sso_name, sso_email, user;
    std::string name, email;
  };
  // The order for the name is the kept one, the sign-on one, the system user and finally "User".
  // The first two are trimmed and skipped when blank, where a no-break space counts as blank too;
  // the system user is taken as it stands. The email has no fallback after the sign-on one and may
  // stay empty.
  const std::vector<Case> cases = {
      {{" Anna ", " a@x.org "}, "Sso", "s@x.org", "anna", "Anna", "a@x.org"},
      {{"   ", ""}, " Sso Name ", " s@x.org ", "anna", "Sso Name", "s@x.org"},
      {{"", ""}, "", "", " anna ", " anna ", ""},  // system name unchanged
      {{"", ""}, "", "", "", "User", ""},
      {{"\t", "\n"}, "\xC2\xA0", "", "", "User", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kept.name + "|" + c.sso_name + "|" + c.user);
    const ProfileIdentity id = IdentityInUse(c.kept, c.sso_name, c.sso_email, c.user);
    EXPECT_EQ(id.name, c.name);
    EXPECT_EQ(id.email, c.email);
  }
}

TEST(Text, HtmlEscape) {
  EXPECT_EQ(HtmlEscape("<a href=\"x\">Tom & Jerry's</a>"),
            "&lt;a href=&quot;x&quot;&gt;Tom &amp; Jerry&#39;s&lt;/a&gt;");
  // Text that is already escaped is escaped again, so the function must be applied exactly once.
  EXPECT_EQ(HtmlEscape("&amp;"), "&amp;amp;");
  // The zero byte does not end the text, and ill-formed bytes pass through untouched.
  EXPECT_EQ(Hex(HtmlEscape(Bytes({0xFF, 0x00, 'x'}))), Hex(Bytes({0xFF, 0x00, 'x'})));
}

TEST(Text, JsonEscape) {
  EXPECT_EQ(JsonEscape("a\"b\\c\nd\re\tf"), "a\\\"b\\\\c\\nd\\re\\tf");
  EXPECT_EQ(JsonEscape(Bytes({0x01, 0x7F})), "\\u0001\x7F");
  EXPECT_EQ(JsonEscape(Bytes({0x00, 0x1F, 0x08, 0x0C})), "\\u0000\\u001f\\u0008\\u000c");
  EXPECT_EQ(JsonEscape("/\xC3\xA9\xFF"), "/\xC3\xA9\xFF");  // bytes from 0x20 up unchanged
}

TEST(Text, NormalizePath) {
  EXPECT_EQ(NormalizePath("C:\\a\\b"), "C:/a/b");
  // Only backslashes are changed. Doubled slashes and "." parts stay, so the leading "//" of a
  // network share survives.
  EXPECT_EQ(NormalizePath("\\\\srv\\share//x/./y"), "//srv/share//x/./y");
  EXPECT_EQ(NormalizePath(""), "");
}

TEST(Base64, Rfc4648Vectors) {
  struct Case {
    const char* plain;
    const char* std;
    const char* url;
  };
  // Three bytes make four symbols. One leftover byte needs two symbols and "==", two need three
  // symbols and "="; the URL form leaves the padding out.
  const Case cases[] = {
      {"", "", ""},
      {"f", "Zg==", "Zg"},
      {"fo", "Zm8=", "Zm8"},
      {"foo", "Zm9v", "Zm9v"},
      {"foob", "Zm9vYg==", "Zm9vYg"},
      {"fooba", "Zm9vYmE=", "Zm9vYmE"},
      {"foobar", "Zm9vYmFy", "Zm9vYmFy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plain);
    EXPECT_EQ(Base64Encode(c.plain), c.std);
    EXPECT_EQ(Base64UrlEncode(c.plain), c.url);
    EXPECT_EQ(Base64Decode(c.std), c.plain);
    const Base64DecodeResult r = Base64UrlDecode(c.url);
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.bytes, c.plain);
    const Base64DecodeResult padded = Base64UrlDecode(c.std);  // padding accepted
    EXPECT_TRUE(padded.ok) << padded.error;
    EXPECT_EQ(padded.bytes, c.plain);
  }
}

TEST(Base64, AlphabetsDifferOnlyInTheLastTwoSymbols) {
  // The bits split into the groups 62, 63, 62, 63, 63 and 32. Values 62 and 63 are the ones whose
  // symbols differ between the alphabets.
  const std::string bytes = Bytes({0xFB, 0xFF, 0xBF, 0xFE});
  EXPECT_EQ(Base64Encode(bytes), "+/+//g==");
  EXPECT_EQ(Base64UrlEncode(bytes), "-_-__g");
  EXPECT_EQ(Base64Encode(Bytes({0xFF, 0xEE})), "/+4=");  // two bytes: one "="
  EXPECT_EQ(Base64UrlEncode(Bytes({0xFF, 0xEE})), "_-4");

  std::string all;
  // 256 bytes are 85 groups of three and one left over, so the round trip also passes through the
  // padded ending.
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  EXPECT_EQ(Base64Decode(Base64Encode(all)), all);
  const Base64DecodeResult r = Base64UrlDecode(Base64UrlEncode(all));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.bytes, all);
}

TEST(Base64, LenientDecode) {
  EXPECT_EQ(Base64Decode("Zm9v\nYmFy"), "foobar");
  EXPECT_EQ(Base64Decode(" Zm 9v\r\n Ym\tFy "), "foobar");
  EXPECT_EQ(Base64Decode("Zm9v=YmFy"), "foo");  // stops at the first "="
  EXPECT_EQ(Base64Decode("Zm9vY"), "foo");      // leftover bits dropped
  EXPECT_EQ(Base64Decode("!!!"), "");
  // URL-safe symbols are not the standard alphabet: their bits are lost.
  const std::string bytes = Bytes({0xFB, 0xFF, 0xBF});
  EXPECT_NE(Base64Decode(Base64UrlEncode(bytes)), bytes);
  // All four symbols are skipped as unknown, which leaves nothing to decode.
  EXPECT_EQ(Base64Decode("-_-_"), "");
}

TEST(Base64, UrlDecoderReportsWhatItCannotDecode) {
  struct Case {
    const char* text;
    const char* must_mention;
  };
  // The text to look for is part of the error message, and null marks a row that must succeed.
  // Blanks, control characters and bytes above ASCII are reported in hex, and positions count from
  // 0: in "Zm=9v" the padding is at 2. "Zm9=" passes although its last symbol carries unused bits
  // that are not zero ("9" is 61, binary 111101).
  const Case bad[] = {
      {"+/+/", "'+'"},                                // standard symbols are outside the URL-safe alphabet
      {"Zm9v/mFy", "'/'"},    {"Zm9v YmFy", "0x20"},  // blanks are not skipped
      {"Zm9v\nYmFy", "0x0A"}, {"Zm9v!", "'!'"},      {"Zm=9v", "position 2"},  // padding in the middle
      {"Zm9vY", "leftover"},  // a lone 6-bit group cannot be a byte
      {"Zg===", "'='"},       // too much padding
      {"Zm9=", nullptr},      // "Zm9" + "=" is fine ...
      {"Zm8==", "'='"},       // ... but a padded group must be four long
      {"\xC3\xA9", "0xC3"},
  };
  for (const Case& c : bad) {
    SCOPED_TRACE(c.text);
    const Base64DecodeResult r = Base64UrlDecode(c.text);
    if (c.must_mention == nullptr) {
      EXPECT_TRUE(r.ok) << r.error;
      // A row that must succeed skips the failure checks below.
      continue;
    }
    EXPECT_FALSE(r.ok);
    // After an error there are no partial bytes for a caller to use by mistake.
    EXPECT_TRUE(r.bytes.empty());
    EXPECT_NE(r.error.find(c.must_mention), std::string::npos) << r.error;
  }
  // A JWT-like token decodes exactly, with no bits lost.
  const std::string payload = "{\"sub\":\"\xC3\xA9t\xC3\xA9\",\"n\":\"?>>~\"}";
  const Base64DecodeResult r = Base64UrlDecode(Base64UrlEncode(payload));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.bytes, payload);
}

}  // namespace

TEST(LowerExtensionOf, TakesTheFileNamesLastDotOnly) {
  const struct {
    const char* path;
    const char* ext;
  } cases[] = {
      {"/shots/A.0001.EXR", "exr"}, {"clip.MoV", "mov"},  {"/a.b/noext", ""},
      {"/a/.hidden", "hidden"},     {"/a/name.", ""},     {"", ""},
  };
  for (const auto& k : cases) EXPECT_EQ(LowerExtensionOf(k.path), k.ext) << k.path;
}
