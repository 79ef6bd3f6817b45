/*
 * Sends JSON requests for the set-cdl command through ParseSetCdl, then builds the command's
 * replies and the cdl-loaded event and reads them back as JSON. The parser returns an empty string
 * when it accepts a request and fills the caller's SetCdlRequest; any other text is the reason for
 * refusing it. Replies are compared as parsed JSON, so key order and spacing do not matter, except
 * in the UTF-8 check, which searches the raw bytes.
 */
#include "color/set_cdl.h"

#include <gtest/gtest.h>

using nlohmann::json;
using namespace CdlLogic;

namespace {

TEST(SetCdl, Refusals) {
  // One byte over the limit of 4096 that the refusal text names.
  const std::string long_path(4097, 'a');
  const struct {
    json request;
    // Compared in full, so rewording a refusal in the parser also means changing it here.
    const char* reason;
  } cases[] = {
      {json::array(), "not an object"},
      {json::object(), "give slope / offset / power / saturation, file, clear or on"},
      {json{{"row", 3.0}, {"clear", true}}, "row is not a row number"},
      {json{{"row", 1000001}, {"clear", true}}, "row is not a row number"},
      {json{{"row", -1}, {"clear", true}}, "row is not a row number"},
      {json{{"on", 1}}, "on is not true or false"},
      {json{{"id", 5}, {"saturation", 1}}, "id is not a string"},
      {json{{"id", "a\tb"}, {"saturation", 1}}, "id has a control character"},
      {json{{"slope", {1, 1, 1}}, {"file", "a.cc"}}, "give the values, a file or clear, not several"},
      {json{{"saturation", 1}, {"file", "a.cc"}}, "give the values, a file or clear, not several"},
      {json{{"clear", true}, {"saturation", 1}}, "give the values, a file or clear, not several"},
      {json{{"clear", false}}, "clear is not true"},
      {json{{"clear", "yes"}}, "clear is not true"},
      {json{{"clear", true}, {"on", true}}, "clear takes no other key"},
      {json{{"on", false}, {"id", "x"}}, "id goes with values or a file"},
      {json{{"file", ""}}, "file is not a path"},
      {json{{"file", 3}}, "file is not a path"},
      {json{{"file", long_path}}, "file is longer than 4096 bytes"},
      {json{{"file", "a\tb.cc"}}, "file has a control character"},
      {json{{"slope", {1, 150, 1}}}, "the green slope 150 is not between 0 and 100"},
      {json{{"power", {1, 0, 1}}}, "the green power 0 is not above 0 and at most 100"},
      {json{{"slope", {1, 1}}}, "slope is not a list of three numbers"},
  };
  for (const auto& c : cases) {
    SetCdlRequest r;
    // No request in the table carries 42, so a parser that stored the row before refusing, for
    // example 3 or -1, would be caught.
    r.row = 42;
    EXPECT_EQ(ParseSetCdl(c.request, r), c.reason) << c.request.dump();
    EXPECT_EQ(r.row, 42);  // untouched on a refusal
  }
}

TEST(SetCdl, Kinds) {
  // Reused by all the parses below, so each accepted request must replace what the one before
  // left. The file request at the end has no row and must read -1, not the 1000000 of the request
  // before it.
  SetCdlRequest r;
  ASSERT_EQ(ParseSetCdl(json{{"saturation", 0.5}}, r), "");
  EXPECT_EQ(r.kind, SetCdlKind::Values);
  EXPECT_EQ(r.cdl.slope[0], 1.0);  // the identity, not merged with anything
  EXPECT_EQ(r.cdl.saturation, 0.5);
  ASSERT_EQ(ParseSetCdl(json{{"clear", true}, {"row", 2}}, r), "");
  EXPECT_EQ(r.kind, SetCdlKind::Clear);
  EXPECT_EQ(r.row, 2);
  // The highest row accepted; the refusal table has 1000001.
  ASSERT_EQ(ParseSetCdl(json{{"row", 1000000}, {"on", false}}, r), "");
  EXPECT_EQ(r.kind, SetCdlKind::On);
  // Tells an explicit "on": false from a request without the key, which the value of on alone
  // could not do.
  EXPECT_TRUE(r.on_given);
  EXPECT_FALSE(r.on);
  ASSERT_EQ(ParseSetCdl(json{{"file", "/g/a\x7f.cc"}, {"id", "sh010"}}, r), "");  // 127 is fine in a path
  EXPECT_EQ(r.kind, SetCdlKind::File);
  EXPECT_EQ(r.id, "sh010");
  EXPECT_EQ(r.row, -1);
}

TEST(SetCdl, RepliesAndEvent) {
  RowCdl c;
  c.present = true;
  c.source = "pipeline";
  // In an error reply a row of -1 leaves the key out altogether, while the event further down does
  // write -1.
  EXPECT_EQ(json::parse(SetCdlErrorReply("no such row", -1)),
            (json{{"cmd", "set-cdl"}, {"reason", "no such row"}, {"status", "error"}}));
  EXPECT_EQ(json::parse(SetCdlErrorReply("no such row", 1000000))["row"], 1000000);
  const json ok = json::parse(SetCdlOkReply(3, c));
  EXPECT_EQ(ok["row"], 3);
  EXPECT_EQ(ok["cdl"]["source"], "pipeline");
  // A RowCdl whose present flag is not set becomes a JSON null; the key itself stays.
  EXPECT_TRUE(json::parse(SetCdlOkReply(3, RowCdl{}))["cdl"].is_null());
  // Only the last part of the path goes into the reply, and row 0 is a real row that must be
  // written.
  EXPECT_EQ(json::parse(SetCdlPendingReply(0, "/grades/shots/a.cdl")),
            (json{{"cmd", "set-cdl"}, {"file", "a.cdl"}, {"pending", true}, {"row", 0}, {"status", "ok"}}));
  EXPECT_EQ(json::parse(CdlLoadedEvent(-1, false, c, "a.cdl cannot be opened")),
            (json{{"event", "cdl-loaded"}, {"ok", false}, {"reason", "a.cdl cannot be opened"}, {"row", -1}}));
  // Success and failure carry different keys: cdl without reason here, reason without cdl above.
  const json good = json::parse(CdlLoadedEvent(1, true, c, ""));
  EXPECT_TRUE(good.contains("cdl"));
  EXPECT_FALSE(good.contains("reason"));
  // Text that is not UTF-8 is written with the replacement character.
  EXPECT_NE(SetCdlErrorReply("bad \xff", -1).find("\xef\xbf\xbd"), std::string::npos);
}

}  // namespace
