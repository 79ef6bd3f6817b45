/*
 * Checks the CDL attached to a row: the line of text that describes it, its way to JSON and back,
 * and the choice of which CDLs the viewer applies to tracks A and B. Refusals come back as
 * sentences, with an empty string for success. The viewer's choice starts from the row CDLs, and
 * what a followed pilot sent takes their place.
 */
#include "color/row_cdl.h"

#include <gtest/gtest.h>

namespace {

using namespace CdlLogic;
using nlohmann::json;

// A CDL that is absent gives an empty line. Slope, power and saturation print two decimals and
// offset three, since offsets are usually small; the escaped bytes are a middle dot in UTF-8.
TEST(RowCdl, LineTexts) {
  RowCdl r;
  EXPECT_EQ(RowCdlLine(r), "");
  r.present = true;
  r.on = false;
  r.id = "A012";
  r.source = "grade.cdl";
  r.cdl.slope[0] = 1.1;
  r.cdl.slope[2] = 0.9;
  r.cdl.offset[0] = 0.01;
  r.cdl.offset[2] = -0.02;
  r.cdl.saturation = 0.85;
  EXPECT_EQ(RowCdlLine(r),
            "CDL A012 (grade.cdl): slope 1.10 1.00 0.90 \xC2\xB7 offset 0.010 0.000 -0.020 \xC2\xB7 power 1.00 1.00 "
            "1.00 \xC2\xB7 sat 0.85, not applied");
  RowCdl refused;
  refused.refused = "slope is not a list of three numbers";
  EXPECT_EQ(RowCdlLine(refused), "CDL refused: slope is not a list of three numbers");
}

// Numbers must be real JSON numbers: true and "1" are refused rather than converted, and a power
// of 0 is out of range.
TEST(RowCdl, JsonRefusalsAndRoundTrip) {
  struct Case {
    json j;
    std::string error;
  } cases[] = {
      {json::array(), "is not an object"},
      {json::object(), "has none of slope, offset, power, saturation"},
      {{{"slope", {1, 2}}}, "slope is not a list of three numbers"},
      {{{"slope", {1, "x", 2}}}, "slope is not a list of three numbers"},
      {{{"offset", {1, true, 2}}}, "offset is not a list of three numbers"},
      {{{"power", {1, 1, 0}}}, "the blue power 0 is not above 0 and at most 100"},
      {{{"saturation", "1"}}, "saturation is not a number"},
      {{{"saturation", 1}, {"id", 5}}, "id is not a string"},
      {{{"saturation", 1}, {"id", std::string(129, 'i')}}, "id is longer than 128 bytes"},
      {{{"saturation", 1}, {"source", "a\tb.cdl"}}, "source has a control character"},
      {{{"saturation", 1}, {"on", 1}}, "on is not true or false"},
  };
  for (const Case& c : cases) {
    RowCdl out;
    // A marker value: if the reader wrote to out before all checks had passed, the id would be
    // lost.
    out.id = "kept";
    EXPECT_EQ(RowCdlFromJson(c.j, out), c.error) << c.j.dump();
    EXPECT_EQ(out.id, "kept");  // untouched on failure
  }
  RowCdl only_sat;
  ASSERT_EQ(RowCdlFromJson({{"saturation", 0.5}}, only_sat), "");
  EXPECT_TRUE(only_sat.present);
  // A field missing from the JSON keeps its neutral value, here a slope of 1.
  EXPECT_DOUBLE_EQ(only_sat.cdl.slope[1], 1.0);
  EXPECT_DOUBLE_EQ(only_sat.cdl.saturation, 0.5);
  RowCdl r;
  r.present = true;
  r.on = false;
  r.id = "x1";
  r.source = "/shots/grades/x.cc";
  r.cdl.power[1] = 1.2;
  json j = RowCdlToJson(r);
  EXPECT_EQ(j["on"], false);
  RowCdl back;
  ASSERT_EQ(RowCdlFromJson(j, back), "");
  EXPECT_EQ(back.source, "x.cc");  // only the file name comes back
  EXPECT_EQ(back.cdl, r.cdl);
  EXPECT_FALSE(back.on);
  RowCdl on;
  on.present = true;
  EXPECT_EQ(RowCdlToJson(on).size(), 4u);
  EXPECT_TRUE(RowCdlToJson(RowCdl{}).is_null());
  RowCdl kept;
  kept.refused = "bad";
  kept.refused_json = {{"slope", "?"}};
  EXPECT_TRUE(RowCdlToJson(kept).is_null());  // a refused CDL is no CDL to a reader
}

TEST(RowCdl, ViewerChoice) {
  RowCdl a, b;
  a.present = b.present = true;
  a.cdl.slope[0] = 1.2;
  b.cdl.slope[0] = 0.8;
  Cdl pilot;
  pilot.offset[0] = 0.1;
  // Without a pilot the rows decide, and the third argument says whether track B takes part.
  ViewerCdls v = DecideViewerCdls(&a, &b, true, false, false, {}, false, {});
  EXPECT_TRUE(v.a_on && v.b_on);
  EXPECT_DOUBLE_EQ(v.b.slope[0], 0.8);
  v = DecideViewerCdls(&a, &b, false, false, false, {}, false, {});
  EXPECT_FALSE(v.b_on);
  RowCdl identity;
  identity.present = true;
  v = DecideViewerCdls(&identity, nullptr, false, false, false, {}, false, {});
  // A neutral row CDL would change nothing, so it is reported as off.
  EXPECT_FALSE(v.a_on);
  a.on = false;
  EXPECT_FALSE(DecideViewerCdls(&a, nullptr, false, false, false, {}, false, {}).a_on);
  // Following a pilot that sent only A's CDL: B shows none even with a row CDL.
  v = DecideViewerCdls(&a, &b, true, true, true, pilot, false, {});
  // The row CDL of A was switched off above, so this can only come from the pilot.
  EXPECT_TRUE(v.a_on);
  EXPECT_DOUBLE_EQ(v.a.offset[0], 0.1);
  EXPECT_FALSE(v.b_on);
  // A pilot's identity CDL is applied as it comes.
  EXPECT_TRUE(DecideViewerCdls(nullptr, nullptr, false, true, true, Cdl{}, false, {}).a_on);
  // Both copies have on set to false, inherited from a. That is why a new refused_json alone
  // counts as no change, while setting on does.
  RowCdl x = a, y = a;
  EXPECT_FALSE(RowCdlChanged(x, y));
  y.refused_json = 1;
  EXPECT_FALSE(RowCdlChanged(x, y));
  y.on = true;
  EXPECT_TRUE(RowCdlChanged(x, y));
}

}  // namespace
