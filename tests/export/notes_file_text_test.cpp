// The notes files' text pieces: glyph runs of the PDF (Latin, WinAnsi's
// 0x80-0x9F, each CJK script with libharu's real code tables, unknown
// characters), CSV cells, versions and timecodes, the HTML page, and the
// shot fields the three files read alike.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/notes_csv.h"
#include "export/notes_html.h"
#include "export/notes_pdf_text.h"

namespace {

using nlohmann::json;

// Two upper-case digits per byte, 0xE9 giving "E9". The loop variable is unsigned so that bytes
// above 0x7F index the digits with 0 to 15 and not with a negative number.
std::string Hex(const std::string& bytes) {
  static const char* d = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

// kind:hex per glyph, "nl" for a newline; "!" marks a missing one.
std::string Runs(const std::vector<NotesPdfGlyph>& glyphs) {
  std::string out;
  for (const NotesPdfGlyph& g : glyphs) {
    if (!out.empty()) out += ' ';
    // A newline carries no font or bytes worth comparing, so it is printed alone. The space and
    // missing marks follow the bytes: "0:20s", "0:3F!".
    if (g.newline) {
      out += "nl";
      continue;
    }
    out += std::to_string(g.font) + ":" + Hex(g.bytes);
    if (g.space) out += "s";
    if (g.missing) out += "!";
  }
  return out;
}

// Font 0 holds one WinAnsi byte per character, so U+20AC becomes 0x80. A tab turns into a space
// and CRLF into one newline. An unknown character gives a single question mark however many bytes
// it had, while an ill-formed byte gives one for itself and the text after it survives. The
// literal with \xFF is split because the "b" would otherwise be read as another hex digit.
TEST(NotesPdfText, GlyphRunsOfLatinAndWinAnsi) {
  struct Case {
    const char* text;
    const char* runs;
  } cases[] = {
      {"", ""},
      {"Caf\xC3\xA9", "0:43 0:61 0:66 0:E9"},
      {"\xE2\x82\xAC\xE2\x84\xA2", "0:80 0:99"},             // euro, trade mark
      {"\xE2\x80\xA6\xE2\x80\x9C\xC5\x92", "0:85 0:93 0:8C"},  // ellipsis, left quote, OE
      {"a\tb", "0:61 0:20s 0:62"},
      {"a b", "0:61 0:20s 0:62"},
      {"a\r\nb", "0:61 nl 0:62"},
      {"\x01\x7F\xC2\x85x", "0:78"},              // controls and C1 dropped
      {"a\xFF" "b", "0:61 0:3F! 0:62"},           // an ill-formed byte moves on by one
      {"\xF0\x9F\x98\x80", "0:3F!"},              // emoji: no font has it
      {"\xE0\xA4\x85", "0:3F!"},                  // Devanagari
      {"\xC3", "0:3F!"},                          // cut short
  };
  for (const Case& c : cases) EXPECT_EQ(Runs(NotesPdfGlyphsOf(c.text)), c.runs) << c.text;
}

TEST(NotesPdfText, CjkFontOrderFollowsTheScriptOfTheText) {
  // A fake lookup: every kind answers, with the kind in the high byte.
  const NotesPdfCodeLookup all = [](NotesPdfFont kind, std::uint32_t) { return static_cast<std::int32_t>(0x8140 + kind); };
  const std::string han = "\xE4\xB8\xAD";    // U+4E2D
  const std::string kana = "\xE3\x81\x82";   // U+3042
  const std::string hangul = "\xEA\xB0\x80";  // U+AC00
  // The whole text decides the order, not the characters before the one looked up: kana after the
  // Han character still moves it from font 2 to font 1. In the Hangul case the Han character is
  // the second glyph, hence index 1.
  EXPECT_EQ(NotesPdfGlyphs(han, all)[0].font, 2u);
  EXPECT_EQ(NotesPdfGlyphs(han + kana, all)[0].font, 1u);
  EXPECT_EQ(NotesPdfGlyphs(hangul + han, all)[1].font, 4u);
  // Without an answer from the first kind the next is tried.
  const NotesPdfCodeLookup no_gbk = [](NotesPdfFont kind, std::uint32_t) { return kind == 2 ? -1 : 0x8140 + int(kind); };
  // Kind 2 answers -1 here, so the character falls through to kind 3. An empty lookup function
  // must mark the glyph as missing and not throw.
  EXPECT_EQ(NotesPdfGlyphs(han, no_gbk)[0].font, 3u);
  EXPECT_TRUE(NotesPdfGlyphs(han, NotesPdfCodeLookup())[0].missing);
}

// U+4E2D shows the effect of the order on real tables: it is 0x9286 beside kana, 0xD6D0 among
// Chinese text and 0xF1E9 beside Hangul. A code drawn with another kind's font would show a
// different character.
TEST(NotesPdfText, LibharuTablesGiveTheEncodingsOwnCodes) {
  struct Case {
    const char* text;
    const char* runs;
  } cases[] = {
      // Japanese in Shift-JIS (kana present: the Han character too).
      {"\xE3\x81\x82\xE4\xB8\xAD", "1:82A0 1:9286"},
      // Chinese alone: GBK first.
      {"\xE4\xB8\xAD\xE6\x96\x87", "2:D6D0 2:CEC4"},
      // Traditional only characters GBK also has stay in GBK; Big5 is the second try.
      {"\xE7\xB9\x81", "2:B7B1"},
      // Korean in UHC.
      {"\xED\x95\x9C\xEA\xB8\x80", "4:C7D1 4:B1DB"},
      // Han beside Hangul takes the Korean font.
      {"\xEA\xB0\x80\xE4\xB8\xAD", "4:B0A1 4:F1E9"},
  };
  for (const Case& c : cases) EXPECT_EQ(Runs(NotesPdfGlyphsOf(c.text)), c.runs) << c.text;
  // Only kinds 1 to 4 have a CJK table, so 0 and 5 give -1 even for a common Han character. So
  // does a character that the kind's table lacks.
  EXPECT_EQ(NotesPdfCodeOfLibharu(1, 0x1F600), -1);
  EXPECT_EQ(NotesPdfCodeOfLibharu(0, 0x4E2D), -1);
  EXPECT_EQ(NotesPdfCodeOfLibharu(5, 0x4E2D), -1);
  EXPECT_EQ(NotesPdfCodeOfLibharu(2, 'A'), -1);  // ASCII is never a CJK code
}

// The result is one Latin-1 byte per character, so é becomes the single byte 0xE9 while the em
// dash becomes a question mark. The C1 control U+0085 and the ill-formed byte are marked too,
// giving two question marks; the glyph runs drop that control instead.
TEST(NotesPdfText, InfoTextKeepsLatinOneAndMarksTheRest) {
  EXPECT_EQ(NotesPdfInfoText("Review \xE2\x80\x94 Caf\xC3\xA9"), "Review ? Caf\xE9");
  EXPECT_EQ(NotesPdfInfoText("a\xC2\x85\xFF"), "a??");
}

// Two rules apply in turn. A cell starting with =, +, -, @, tab or carriage return gets an
// apostrophe. Then a cell with a comma, quote or line break, or with a space at either end, is
// quoted and its inner quotes doubled. "-a,b" needs both, so the apostrophe ends up inside the
// quotes. An equals sign further in, as in "a=b", needs neither.
TEST(NotesCsv, CellsAreGuardedAndQuoted) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"=SUM(A1)", "'=SUM(A1)"},
      {"+1", "'+1"},
      {"-2", "'-2"},
      {"@cmd", "'@cmd"},
      {"\tx", "'\tx"},
      {"\rx", "\"'\rx\""},
      {"-a,b", "\"'-a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {" lead", "\" lead\""},
      {"trail ", "\"trail \""},
      {"mid dle", "mid dle"},
      {"a=b", "a=b"},
  };
  for (const Case& c : cases) EXPECT_EQ(NotesCsv::Cell(c.in), c.out) << c.in;
}

// A version is a v of either case followed by digits, at the start or after a character that is
// not a letter, so "shotv2" has none. The last one wins, its case is kept, and letters after the
// digits are left off: "a_v12b" gives "v12".
TEST(NotesCsv, VersionsAndTimecodes) {
  const char* versions[][2] = {{"comp_v012", "v012"}, {"v3", "v3"},     {"shot_v2_final_v3", "v3"}, {"shotv2", ""},
                               {"sh010.V4", "V4"},    {"a_v12b", "v12"}, {"v", ""},                 {"x-v7.mov", "v7"}};
  for (const auto& v : versions) EXPECT_EQ(NotesCsv::VersionOf(v[0]), v[1]) << v[0];
  // 1001 is 41 x 24 + 17, hence 41 seconds and 17 frames. 23.976 counts 24 frames to the second
  // and gives the same label. Without a rate the plain frame number is returned.
  EXPECT_EQ(NotesCsv::TimecodeOf(1001, 24), "00:00:41:17");
  EXPECT_EQ(NotesCsv::TimecodeOf(1001, 23.976), "00:00:41:17");
  EXPECT_EQ(NotesCsv::TimecodeOf(1001, 0), "1001");
  // Drop-frame skips the labels ;00 and ;01 at the start of this minute, so frame 1800 is ;02,
  // with a semicolon before the frames. A negative frame counts as zero.
  EXPECT_EQ(NotesCsv::TimecodeOf(1800, 30000.0 / 1001.0), "00:01:00;02");  // drop-frame
  EXPECT_EQ(NotesCsv::TimecodeOf(-5, 25), "00:00:00:00");
}

std::vector<std::string> CsvLines(const std::string& text) {
  std::vector<std::string> lines;
  // Starts after the three bytes of the byte order mark.
  size_t at = 3;
  while (at < text.size()) {
    const size_t end = text.find("\r\n", at);
    if (end == std::string::npos) {
      // A last line without its CRLF is marked, so a missing line end fails the comparison instead
      // of passing unseen.
      lines.push_back(text.substr(at) + "<no CRLF>");
      break;
    }
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

TEST(NotesCsv, LinesOfShots) {
  EXPECT_EQ(NotesCsvFromExportJson(json::parse(R"J({"shots": []})J"), {}),
            "\xEF\xBB\xBFShot,Version,Status,Author,Note,Timecode\r\n");
  // A record that is not an object still gives the header line, as an empty list of shots does.
  EXPECT_EQ(NotesCsvFromExportJson(json::array(), {}), "\xEF\xBB\xBFShot,Version,Status,Author,Note,Timecode\r\n");
  // The record mixes usable entries with ones that must give no line: a string among the shots, a
  // number among the frames, and guest notes with empty text.
  const json record = json::parse(R"J({"shots": [
    {"name": "A010_comp_v003", "status": "Approved", "note": "=fix", "frame_in": 1001, "frame_out": 1012,
     "guest_notes": [{"author": "Kim", "text": "ok"}, {"author": "Lee", "text": ""}],
     "frames": [{"frame": 10, "display_frame": 1010, "image": "a.jpg"}, 7]},
    "not a shot",
    {"name": "B020", "status": "Pending", "x_tracking": {"shot_name": "B020_tracked"}},
    {"name": "C030", "status": "", "note": "n", "frame_in": 5, "frame_out": 4,
     "guest_notes": [{"author": "", "text": ""}]},
    {"name": "D040", "note": "late", "frame_in": 3, "frame_out": 3}
  ]})J");
  NotesCsvOptions options;
  // Fewer rates than entries, so that the last shot finds none at its position.
  options.rates = {24, 25, 25};
  options.author = "Ann";
  // At 24 frames per second 1012 is 42 x 24 + 4, and the drawing uses display_frame 1010, which
  // gives 42:02. The range stands only on the shot's own line. A shot without a note still gets a
  // line, but with no author. B020 takes its tracked name, and C030 has no timecode because its
  // range ends before it starts.
  EXPECT_EQ(CsvLines(NotesCsvFromExportJson(record, options)),
            (std::vector<std::string>{
                "Shot,Version,Status,Author,Note,Timecode",
                "A010_comp_v003,v003,Approved,Ann,'=fix,00:00:41:17-00:00:42:04",
                "A010_comp_v003,v003,Approved,Kim,ok,",
                "A010_comp_v003,v003,Approved,,Drawing,00:00:42:02",
                "B020_tracked,,Pending,,,",
                "C030,,,Ann,n,",
                "D040,,,Ann,late,3",  // position 4: no rate given
            }));
}

// Both ends must be integers, not negative, not too large and in order, otherwise the label is
// empty; 1001.0 is a float and is refused. Display values replace the plain ones end by end. With
// only display_frame_in given, the end stays at 9, below 1001, so just the start is shown. A
// display value out of range is ignored and gives "1-9".
TEST(NotesFileShot, RangesFramesAndNames) {
  struct Case {
    const char* shot;
    const char* label;
  } ranges[] = {
      {R"J({"frame_in": 1001, "frame_out": 1012})J", "1001-1012"},
      {R"J({"frame_in": 1001, "frame_out": 1001})J", "1001"},
      {R"J({"frame_in": 1012, "frame_out": 1001})J", ""},
      {R"J({"frame_in": 1001.0, "frame_out": 1012})J", ""},
      {R"J({"frame_in": -1, "frame_out": 3})J", ""},
      {R"J({"frame_in": 0, "frame_out": 10000001})J", ""},
      {R"J({"frame_in": 1, "frame_out": 9, "display_frame_in": 1001, "display_frame_out": 1009})J", "1001-1009"},
      {R"J({"frame_in": 1, "frame_out": 9, "display_frame_in": 1001})J", "1001"},  // end below start
      {R"J({"frame_in": 1, "frame_out": 9, "display_frame_in": 20000001})J", "1-9"},
  };
  for (const Case& c : ranges) EXPECT_EQ(NotesFileShot::RangeLabel(json::parse(c.shot)), c.label) << c.shot;
  // The display number wins if it is a number, otherwise the plain frame is used. Unlike the range
  // label this accepts a fraction and cuts it off, and an object without either gives 0.
  EXPECT_EQ(NotesFileShot::FrameOf(json::parse(R"J({"frame": 10, "display_frame": 1010})J")), 1010);
  EXPECT_EQ(NotesFileShot::FrameOf(json::parse(R"J({"frame": 10, "display_frame": "x"})J")), 10);
  EXPECT_EQ(NotesFileShot::FrameOf(json::parse(R"J({"frame": 10.7})J")), 10);
  EXPECT_EQ(NotesFileShot::FrameOf(json::parse(R"J({})J")), 0);
  // Image names come from the record and are joined to the review folder, so anything that could
  // lead elsewhere is refused: separators of both kinds, a colon, and the two dot names.
  for (const char* bad : {"", ".", "..", "a/b", "a\\b", "c:x"}) EXPECT_FALSE(NotesFileShot::PlainName(bad)) << bad;
  EXPECT_TRUE(NotesFileShot::PlainName("A010_1_image_1.png"));
  // An empty part is left out together with its dash, so no title ends in a separator or has two
  // in a row.
  EXPECT_EQ(NotesFileShot::Title({}), "Review");
  EXPECT_EQ(NotesFileShot::Title({"Dailies", "2024-05-07"}), "Review \xE2\x80\x94 Dailies \xE2\x80\x94 2024-05-07");
  EXPECT_EQ(NotesFileShot::Title({"", "2024-05-07"}), "Review \xE2\x80\x94 2024-05-07");
}

TEST(NotesHtml, PageHeadShotsAndCards) {
  // The reader fails for one name, succeeds with no bytes for another, and gives "PNG" for the
  // rest, which is "UE5H" in base64.
  const NotesFileReader reader = [](const std::string& name, std::string& bytes) {
    if (name == "gone.png") return false;
    bytes = name == "empty.png" ? std::string() : "PNG";
    return true;
  };
  const std::string empty = NotesHtmlFromExportJson(json::parse(R"J({"shots": []})J"), reader, {});
  EXPECT_NE(empty.find("<title>Review</title>"), std::string::npos);
  EXPECT_NE(empty.find("<h1>Review</h1>"), std::string::npos);
  EXPECT_EQ(empty.find("class=\"shot\""), std::string::npos);
  // The closing tags and the newline are 15 characters, so finding them there means that nothing
  // follows them.
  EXPECT_EQ(empty.rfind("</body></html>\n"), empty.size() - 15);
  EXPECT_NE(empty.find(".card img{width:100%;border-radius:4px;}\n"), std::string::npos);

  // An object without a "shots" key still makes a page. The title is escaped in the head as well
  // as in the heading.
  const std::string titled = NotesHtmlFromExportJson(json::object(), reader, {"<R&D>", ""});
  EXPECT_NE(titled.find("<title>Review \xE2\x80\x94 &lt;R&amp;D&gt;</title>"), std::string::npos);
  EXPECT_NE(titled.find("<h1>Review \xE2\x80\x94 &lt;R&amp;D&gt;</h1>"), std::string::npos);

  // The five attachments each take a different way through the cards: an image, a type browsers do
  // not show, a name with a path in it, an entry that is not an object, and a file the reader does
  // not have.
  const json record = json::parse(R"J({"shots": [
    {"name": "A<1>", "status": "Not Approved", "decided_by": "Not Approved by Kim (online review)",
     "note": "line 1\nline \"2\"", "frame_in": 1001, "frame_out": 1012,
     "guest_notes": [{"author": "Lee", "text": "g & h"}, {"author": "Mo", "text": ""}],
     "attachments": [{"name": "ref.png", "image": "A_1_image_1.png"}, {"name": "plate.exr", "image": "A_1_image_2.exr"},
                     {"name": "bad", "image": "../x.png"}, 5, {"name": "gone", "image": "gone.png"}],
     "frames": [{"frame": 3, "display_frame": 1003, "image": "A_1_frame_1003.jpg"}]},
    {"name": "B", "status": ""}
  ]})J");
  const std::string page = NotesHtmlFromExportJson(record, reader, {});
  EXPECT_NE(page.find("<span class=\"name\">A&lt;1&gt;</span><span class=\"status s2\"><svg class='status-icon "
                      "status-icon-cross'"),
            std::string::npos);
  EXPECT_NE(page.find("</svg> Not Approved</span><span class=\"by\">Not Approved by Kim (online review)</span></div>\n"),
            std::string::npos);
  // The frame range and a middle dot come before the shot's own note only; guest notes start with
  // their author. Line breaks in the text stay as they are while quotes are escaped.
  EXPECT_NE(page.find("<div class=\"note\">1001-1012 \xC2\xB7 line 1\nline &quot;2&quot;</div>\n"), std::string::npos);
  EXPECT_NE(page.find("<div class=\"note\"><strong>Lee:</strong> g &amp; h</div>\n"), std::string::npos);
  EXPECT_EQ(page.find("<strong>Mo:"), std::string::npos);
  EXPECT_NE(page.find("<img alt=\"ref.png\" src=\"data:image/png;base64,UE5H\">"), std::string::npos);
  // A file without an image type is embedded as a download, and the link shows the file name, not
  // the attachment's own name "plate.exr".
  EXPECT_NE(page.find("<a download=\"A_1_image_2.exr\" href=\"data:application/octet-stream;base64,UE5H\">A_1_image_2.exr</a>"),
            std::string::npos);
  // The reader would have answered "../x.png" with bytes, so "missing" proves that the name was
  // refused before it was asked. The number 5 still takes a card, with an empty caption.
  EXPECT_NE(page.find("<div class=\"card\"><em>missing</em><div class=\"cap\">bad</div></div>"), std::string::npos);
  EXPECT_NE(page.find("<div class=\"card\"><em>missing</em><div class=\"cap\"></div></div>"), std::string::npos);
  EXPECT_NE(page.find("<div class=\"card\"><em>missing</em><div class=\"cap\">gone</div></div>"), std::string::npos);
  EXPECT_NE(page.find("<img alt=\"Frame 1003\" src=\"data:image/jpeg;base64,UE5H\">"), std::string::npos);
  // B: Pending in s0, and no grid.
  const size_t b = page.find("<span class=\"name\">B</span>");
  // The checks below search from this offset so that they cannot match the first shot. The test
  // stops if the name is absent, because a search from npos finds nothing and the grid check would
  // pass for the wrong reason.
  ASSERT_NE(b, std::string::npos);
  EXPECT_NE(page.find("<span class=\"status s0\"><svg class='status-icon status-icon-clock'", b), std::string::npos);
  EXPECT_NE(page.find("</svg> Pending</span>", b), std::string::npos);
  EXPECT_EQ(page.find("class=\"grid\"", b), std::string::npos);
  // An empty file that was read successfully is still an image card; only a failed read or an
  // absent reader makes it "missing".
  EXPECT_EQ(NotesHtml::Card(reader, "empty.png", "e"),
            "<div class=\"card\"><img alt=\"e\" src=\"data:image/png;base64,\"><div class=\"cap\">e</div></div>\n");
  EXPECT_EQ(NotesHtml::Card(NotesFileReader(), "a.png", "x"),
            "<div class=\"card\"><em>missing</em><div class=\"cap\">x</div></div>\n");
  for (const char* f : {"a.JPG", "a.jpeg"}) EXPECT_EQ(NotesHtml::ContentTypeOf(f), "image/jpeg");
  EXPECT_EQ(NotesHtml::ContentTypeOf("a.webp"), "image/webp");
  // An extension outside the image types, or a name with no dot even if it reads "png", has no
  // content type.
  EXPECT_EQ(NotesHtml::ContentTypeOf("a.tif"), "");
  EXPECT_EQ(NotesHtml::ContentTypeOf("png"), "");
}

}  // namespace
