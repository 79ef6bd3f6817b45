/*
 * Feeds CDL text to ParseCdlText and checks the corrections, the notes and the exact error
 * sentences that come back. Fixture files cover the three document forms, while strings built in
 * the code cover malformed documents and the limits on depth, attributes, elements and size.
 * Several parses in a row share one CdlFile and one error string, so those checks also rely on a
 * successful parse replacing the earlier result. The helpers that shorten names for errors and
 * take a file name out of a path are checked at the end.
 */
#include "color/cdl_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

// A fixture that cannot be opened gives an empty string and no failure here, so it shows up at the
// caller as a failed parse. Binary mode hands the parser the bytes as they are on disk, line
// endings included.
std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(VP_FIXTURES) + "/cdl/" + name, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(CdlFiles, RealFilesOfTheThreeForms) {
  using namespace CdlLogic;
  CdlFile f;
  std::string err;
  ASSERT_TRUE(ParseCdlText(Fixture("cdl_test1.cc"), f, err)) << err;
  // The root number tells the forms apart: 0 for the .cc file, 1 for the .ccc and 2 for the .cdl.
  EXPECT_EQ(f.root, 0u);
  ASSERT_EQ(f.corrections.size(), 1u);
  EXPECT_EQ(f.corrections[0].id, "foo");
  EXPECT_DOUBLE_EQ(f.corrections[0].cdl.slope[2], 1.3);
  EXPECT_DOUBLE_EQ(f.corrections[0].cdl.offset[0], 2.1);
  EXPECT_DOUBLE_EQ(f.corrections[0].cdl.power[1], 3.2);
  EXPECT_DOUBLE_EQ(f.corrections[0].cdl.saturation, 0.7);

  ASSERT_TRUE(ParseCdlText(Fixture("cdl_test1.ccc"), f, err)) << err;
  EXPECT_EQ(f.root, 1u);
  // Since f still held one correction from the .cc file, exactly 5 also shows that the list was
  // replaced: appending would give 6.
  ASSERT_EQ(f.corrections.size(), 5u);
  EXPECT_EQ(f.corrections[1].id, "cc0002");
  EXPECT_DOUBLE_EQ(f.corrections[0].cdl.offset[0], -0.03);
  EXPECT_DOUBLE_EQ(f.corrections[0].cdl.offset[1], -0.02);
  EXPECT_DOUBLE_EQ(f.corrections[3].cdl.slope[1], 5.0);  // empty id still loads
  EXPECT_EQ(f.corrections[4].id, "");                    // no id at all
  EXPECT_DOUBLE_EQ(f.corrections[4].cdl.saturation, 0.0);
  EXPECT_DOUBLE_EQ(f.corrections[4].cdl.slope[0], 1.0);

  ASSERT_TRUE(ParseCdlText(Fixture("cdl_test1.cdl"), f, err)) << err;
  EXPECT_EQ(f.root, 2u);
  EXPECT_GE(f.corrections.size(), 2u);
  EXPECT_EQ(f.corrections[0].id, "cc0001");
  ASSERT_TRUE(ParseCdlText(Fixture("cdl_test2.cc"), f, err)) << err;
  EXPECT_DOUBLE_EQ(f.corrections[0].cdl.power[0], 1.25);
  EXPECT_DOUBLE_EQ(f.corrections[0].cdl.saturation, 1.7);
  // An ASC_SOP node is not the SOPNode this reader takes: only the
  // saturation applies, the slope stays at identity.
  ASSERT_TRUE(ParseCdlText(Fixture("cdl_test_ASC_SOP.cc"), f, err)) << err;
  EXPECT_DOUBLE_EQ(f.corrections[0].cdl.slope[0], 1.0);
  EXPECT_DOUBLE_EQ(f.corrections[0].cdl.saturation, 0.42);
}

TEST(CdlFiles, MalformedDocumentsGiveTheirSentence) {
  using namespace CdlLogic;
  // A complete identity block. Used twice in one correction, it leaves the repetition as the
  // single fault for the parser to find.
  const std::string sop = "<SOPNode><Slope>1 1 1</Slope><Offset>0 0 0</Offset><Power>1 1 1</Power></SOPNode>";
  // The texts are std::string because some rows are assembled at run time, such as the id of 129
  // letters, one byte over the 128 allowed.
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {"<!DOCTYPE x><ColorCorrection/>", "line 1: a DOCTYPE or declaration of its own is not read"},
      {"<?xml version='1.0'", "line 1: a declaration is not closed"},
      {"<!-- open", "line 1: a comment is not closed"},
      {"   ", "line 1: no XML element"},
      {"<ColorCorrection/>x", "line 1: text after the root element"},
      {"<ColorDecision/>", "not an ASC CDL file (its root element is <ColorDecision>)"},
      {"<ns:ColorCorrection></ColorCorrection>", "line 1: </ColorCorrection> closes <ns:ColorCorrection>"},
      {"<ColorCorrection>\n<SOPNode>\n", "line 3: the element <SOPNode> is not closed"},
      {"<ColorCorrection b=1/>", "line 1: the attribute b is not quoted"},
      {"<ColorCorrection b c='1'/>", "line 1: the attribute b has no value"},
      {"<ColorCorrection x:id='a' id='b'/>", "line 1: the attribute id is given twice"},
      {"<ColorCorrection id='a'/ >", "line 1: a broken attribute in <ColorCorrection>"},
      {"<ColorCorrection>&nbsp;</ColorCorrection>", "line 1: the entity &nbsp; is not known"},
      {"<ColorCorrection>&#;</ColorCorrection>", "line 1: the entity &#; is not known"},
      {"<ColorCorrection>&#x;</ColorCorrection>", "line 1: an empty character reference"},
      {"<ColorCorrection>&#x110000;</ColorCorrection>", "line 1: a character reference out of Unicode"},
      {"<ColorCorrection>&abcdefghijklm;</ColorCorrection>", "line 1: an '&' that is not an entity"},
      {"<ColorCorrection><!DOCTYPE></ColorCorrection>", "line 1: a declaration inside an element"},
      {"<ColorCorrection><![CDATA[x</ColorCorrection>", "line 1: a CDATA section is not closed"},
      {"<ColorCorrectionCollection></ColorCorrectionCollection>", "the file has no ColorCorrection"},
      {"<ColorCorrection><SOPNode><Slope>1.1 1.0</Slope><Offset>0 0 0</Offset><Power>1 1 1</Power></SOPNode>"
       "</ColorCorrection>",
       "line 1: ColorCorrection: Slope has 2 value(s), 3 expected"},
      {"<ColorCorrection><SOPNode><Slope>1 1 1 1</Slope><Offset>0 0 0</Offset><Power>1 1 1</Power></SOPNode>"
       "</ColorCorrection>",
       "line 1: ColorCorrection: Slope has more than 3 value(s), 3 expected"},
      {"<ColorCorrection><SOPNode><Slope>1 x 1</Slope><Offset>0 0 0</Offset><Power>1 1 1</Power></SOPNode>"
       "</ColorCorrection>",
       "line 1: ColorCorrection: Slope \"x\" is not a number"},
      {"<ColorCorrection><SOPNode><Slope>1 inf 1</Slope><Offset>0 0 0</Offset><Power>1 1 1</Power></SOPNode>"
       "</ColorCorrection>",
       "line 1: ColorCorrection: Slope \"inf\" is not a number"},
      {"<ColorCorrection><SOPNode><Slope>1 1 1</Slope><Power>1 1 1</Power></SOPNode></ColorCorrection>",
       "line 1: ColorCorrection: SOPNode has no Offset"},
      {"<ColorCorrection>" + sop + sop + "</ColorCorrection>", "line 1: ColorCorrection: two SOPNode"},
      {"<ColorCorrection><SatNode><Saturation>1</Saturation></SatNode><SATNode><Saturation>1</Saturation></SATNode>"
       "</ColorCorrection>",
       "line 1: ColorCorrection: two SatNode"},
      {"<ColorCorrection><SatNode/></ColorCorrection>", "line 1: ColorCorrection: SatNode has no Saturation"},
      {"<ColorCorrectionCollection>\n\n<ColorCorrection id=\"A\">\n<SOPNode><Slope>101 1 1</Slope><Offset>0 0 0"
       "</Offset><Power>1 1 1</Power></SOPNode></ColorCorrection></ColorCorrectionCollection>",
       "line 3: ColorCorrection \"A\": the red slope 101 is not between 0 and 100"},
      {"<ColorCorrectionCollection><ColorCorrection id='A'/>\n<ColorCorrection id='A'/></ColorCorrectionCollection>",
       "line 2: two corrections have the id \"A\""},
      {"<ColorDecisionList>\n<ColorDecision><ColorCorrection/><ColorCorrection/></ColorDecision></ColorDecisionList>",
       "line 2: a ColorDecision has two ColorCorrection"},
      {"<ColorCorrection id='" + std::string(129, 'a') + "'/>", "line 1: ColorCorrection: its id is longer than 128 bytes"},
      {"<ColorCorrection id='a\tb'/>", "line 1: ColorCorrection: its id has a control character"},
  };
  for (const Case& c : cases) {
    // Fresh objects for the row, so a sentence left by an earlier one cannot satisfy this one.
    CdlFile f;
    std::string err;
    EXPECT_FALSE(ParseCdlText(c.text, f, err)) << c.text;
    EXPECT_EQ(err, c.error) << c.text;
  }
}

TEST(CdlFiles, AcceptedEdges) {
  using namespace CdlLogic;
  CdlFile f;
  std::string err;
  // BOM, declaration, comments, prefixes, entities, CDATA, SATNode, commas.
  std::string text =
      "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- c -->\n<cdl:ColorCorrection id='&#65;&#x42;&#X43;&amp;'>"
      "<cdl:SOPNode><Slope>1.1, 1.0, 0.9</Slope><Offset> <![CDATA[0.1]]> 0 0 </Offset><Power>1 1 1</Power>"
      "</cdl:SOPNode><SATNode><Saturation>0.5</Saturation></SATNode></cdl:ColorCorrection>\n";
  ASSERT_TRUE(ParseCdlText(text, f, err)) << err;
  // The decimal reference 65 gives A, the hexadecimal 42 and 43 give B and C with either case of
  // the x, and amp gives the ampersand.
  EXPECT_EQ(f.corrections[0].id, "ABC&");
  EXPECT_DOUBLE_EQ(f.corrections[0].cdl.slope[0], 1.1);
  // The CDATA content joins the plain text around it, so Offset reads as the three numbers 0.1, 0
  // and 0.
  EXPECT_DOUBLE_EQ(f.corrections[0].cdl.offset[0], 0.1);
  EXPECT_DOUBLE_EQ(f.corrections[0].cdl.saturation, 0.5);
  // A byte-order mark later in the text is not skipped.
  EXPECT_FALSE(ParseCdlText("<ColorCorrection/>\xEF\xBB\xBF", f, err));
  // Depth 32 is read, 33 is refused.
  auto nested = [](int depth) {
    std::string s = "<ColorCorrection>";
    // The root counts as level 1 and the loop starts at 1, so nested(32) is the root with 31
    // elements inside one another.
    for (int i = 1; i < depth; ++i) s += "<a>";
    for (int i = 1; i < depth; ++i) s += "</a>";
    return s + "</ColorCorrection>";
  };
  EXPECT_TRUE(ParseCdlText(nested(32), f, err)) << err;
  EXPECT_FALSE(ParseCdlText(nested(33), f, err));
  EXPECT_EQ(err, "line 1: elements nested deeper than 32");
  // 32 attributes are fine, a 33rd is not.
  std::string attrs;
  for (int i = 0; i < 32; ++i) attrs += " a" + std::to_string(i) + "='x'";
  EXPECT_TRUE(ParseCdlText("<ColorCorrection" + attrs + "/>", f, err)) << err;
  EXPECT_FALSE(ParseCdlText("<ColorCorrection" + attrs + " z='1'/>", f, err));
  EXPECT_EQ(err, "line 1: more than 32 attributes on <ColorCorrection>");
  // Element count and size limits.
  std::string many = "<ColorCorrection>";
  // 159999 children and the root make exactly 160000 elements, the largest number accepted; one
  // more child below tips it over.
  for (int i = 1; i < 160000; ++i) many += "<a/>";
  EXPECT_TRUE(ParseCdlText(many + "</ColorCorrection>", f, err)) << err;
  EXPECT_FALSE(ParseCdlText(many + "<a/></ColorCorrection>", f, err));
  EXPECT_EQ(err, "line 1: more than 160000 elements");
  // The root tag takes 18 bytes, so the padding brings the text to 4194304 bytes, which is 4 MiB
  // exactly. Blanks are allowed after the root, so size is the one thing that changes in the next
  // call.
  std::string big = "<ColorCorrection/>" + std::string(4194304 - 18, ' ');
  EXPECT_TRUE(ParseCdlText(big, f, err)) << err;
  EXPECT_FALSE(ParseCdlText(big + " ", f, err));
  EXPECT_EQ(err, "the file is larger than 4 MiB");
  // A decision list with only a reference: the note, then no correction.
  EXPECT_FALSE(ParseCdlText("<ColorDecisionList><ColorDecision><ColorCorrectionRef ref='x'/></ColorDecision>"
                            "</ColorDecisionList>",
                            f, err));
  EXPECT_EQ(err, "the file has no ColorCorrection");
  // The note is in f although the call returned false, so a caller can still show it after a
  // failure.
  EXPECT_EQ(f.notes.size(), 1u);
  // Long names are quoted at 40 bytes.
  EXPECT_EQ(CdlLogic::detail::NameForError(std::string(50, 'n')), std::string(40, 'n') + "...");
  // The two-byte letter occupies bytes 40 and 41. Cutting at 40 would split it, so the quoted name
  // stops after 39 bytes and stays valid UTF-8.
  std::string utf = std::string(39, 'n') + "\xC3\xA9" + "tail";
  EXPECT_EQ(CdlLogic::detail::NameForError(utf), std::string(39, 'n') + "...");
  EXPECT_EQ(FileNameOf("C:\\shots\\a.cdl"), "a.cdl");
  EXPECT_EQ(FileNameOf("/shots/"), "");
  EXPECT_EQ(FileNameOf(std::string(300, 'x')).size(), 255u);
}

}  // namespace
