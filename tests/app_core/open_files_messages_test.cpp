/*
 * Checks the one-line JSON messages with which one instance asks another to open files or a link,
 * and the answers that come back. Writers end a line with a line feed, while the parsers are given
 * it without one, so round trips pass through Trimmed. Whether a path exists is decided by a
 * function handed to ParseOpenFilesLine, which lets most checks use made-up paths; one test uses
 * the real file test on disk. Limits are tested on both sides of their edge.
 */
#include "app/core/open_files_messages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

using SingleInstance::ExchangeResult;
using SingleInstance::OpenFilesRequest;
using SingleInstance::ParseOpenFilesLine;

// A file test over a fixed set of "existing" paths, so the checks are seen
// without touching the disk.
auto ExistsIn(std::set<std::string> present) {
  // The set is moved into the returned function, which therefore owns it and stays valid after
  // this call ends.
  return [present = std::move(present)](const std::string& p) { return present.count(p) > 0; };
}

std::string Trimmed(std::string line) {
  // Takes off one line feed at most; the check for empty comes first because back() needs at least
  // one character.
  if (!line.empty() && line.back() == '\n') line.pop_back();
  return line;
}

TEST(OpenFilesMessages, RequestLinesAreCompactSortedAndEndInOneLineFeed) {
  EXPECT_EQ(SingleInstance::OpenFilesLine({"/a/b.mov", "/c d/é.exr"}),
            "{\"cmd\":\"open-files\",\"files\":[\"/a/b.mov\",\"/c d/é.exr\"]}\n");
  EXPECT_EQ(SingleInstance::OpenFilesLine({}), "{\"cmd\":\"open-files\",\"files\":[]}\n");
  EXPECT_EQ(SingleInstance::OpenLinkLine("vestrelreview://x?a=\"1\""),
            "{\"cmd\":\"open-link\",\"link\":\"vestrelreview://x?a=\\\"1\\\"\"}\n");
  // Bytes that are not UTF-8 go out as U+FFFD instead of breaking the line.
  EXPECT_EQ(SingleInstance::OpenFilesLine({std::string("/x\xff.mov")}),
            "{\"cmd\":\"open-files\",\"files\":[\"/x\xEF\xBF\xBD.mov\"]}\n");
}

// The two outcomes carry different keys: an accepted request reports its counts and no error, a
// refused one its error and no counts. The added number is the size of files, here 2.
TEST(OpenFilesMessages, AnswersCarryTheirKeysInWrittenOrder) {
  OpenFilesRequest taken;
  taken.ok = true;
  taken.files = {"/a", "/b"};
  taken.ignored = 1;
  EXPECT_EQ(SingleInstance::OpenFilesReply(taken), "{\"added\":2,\"ignored\":1,\"ok\":true}\n");
  OpenFilesRequest refused;
  refused.error = "unknown cmd";
  EXPECT_EQ(SingleInstance::OpenFilesReply(refused), "{\"error\":\"unknown cmd\",\"ok\":false}\n");
}

// What one request line must parse to. For an accepted link, files holds the link itself as its
// only entry; for a refused request it is empty.
struct RequestCase {
  const char* name;
  std::string line;
  bool ok;
  std::string error;
  std::vector<std::string> files;
  uint64_t ignored;
};

TEST(OpenFilesMessages, RequestChecks) {
  // The scheme with its colon is 14 bytes, so the filler brings the link to exactly 16384, the
  // longest accepted. The case that appends one more x is refused.
  const std::string long_link = "vestrelreview:" + std::string(16384 - 14, 'x');
  const std::string long_entry = "/" + std::string(32766, 'p');
  const std::string too_long_entry = "/" + std::string(32767, 'p');
  // long_entry is 1 + 32766 = 32767 bytes and has to be in the set, since an entry that does not
  // exist is only counted.
  auto exists = ExistsIn({"/media/a.mov", "/media/folder", long_entry});
  // Faults in the message refuse it whole, while a bad entry in the list only raises ignored: in
  // the mixed list the number, the object, the relative path, the empty text and the missing path
  // make 5, and one file remains. The command must match exactly, but the link scheme matches in
  // any case and the link is kept as written. A link of the wrong type gives "no link", a text
  // that fails the check "not a link".
  const std::vector<RequestCase> cases = {
      {"two files", R"({"cmd":"open-files","files":["/media/a.mov","/media/folder"]})", true, "",
       {"/media/a.mov", "/media/folder"}, 0},
      {"empty list", R"({"cmd":"open-files","files":[]})", true, "", {}, 0},
      {"entries that fail are only counted",
       R"({"cmd":"open-files","files":[1,{},"rel/a.mov","","/missing","/media/a.mov"]})", true,
       "", {"/media/a.mov"}, 5},
      {"zero byte in an entry", std::string(R"({"cmd":"open-files","files":["/media/a.mov\u0000"]})"),
       true, "", {}, 1},
      {"32767-byte entry", "{\"cmd\":\"open-files\",\"files\":[\"" + long_entry + "\"]}", true, "",
       {long_entry}, 0},
      {"32768-byte entry", "{\"cmd\":\"open-files\",\"files\":[\"" + too_long_entry + "\"]}", true,
       "", {}, 1},
      {"capital cmd", R"({"cmd":"OPEN-FILES","files":[]})", false, "unknown cmd", {}, 0},
      {"trailing space in cmd", R"({"cmd":"open-files ","files":[]})", false, "unknown cmd", {}, 0},
      {"missing cmd", R"({"files":[]})", false, "unknown cmd", {}, 0},
      {"cmd not a text", R"({"cmd":5,"files":[]})", false, "unknown cmd", {}, 0},
      {"no files array", R"({"cmd":"open-files","files":"/a"})", false, "no files array", {}, 0},
      {"not JSON", "open /a", false, "not a JSON object", {}, 0},
      {"array, not object", R"(["open-files"])", false, "not a JSON object", {}, 0},
      {"trailing text", R"({"cmd":"open-files","files":[]} extra)", false, "not a JSON object", {},
       0},
      {"invalid UTF-8 inside a text", std::string("{\"cmd\":\"open-files\",\"files\":[\"/\xff\"]}"),
       false, "not a JSON object", {}, 0},
      {"link in capitals kept as written", R"({"cmd":"open-link","link":"VestrelReview://p/1"})",
       true, "", {"VestrelReview://p/1"}, 0},
      {"16384-byte link", "{\"cmd\":\"open-link\",\"link\":\"" + long_link + "\"}", true, "",
       {long_link}, 0},
      {"16385-byte link", "{\"cmd\":\"open-link\",\"link\":\"" + long_link + "x\"}", false,
       "not a link", {}, 0},
      {"link of another scheme", R"({"cmd":"open-link","link":"https://x"})", false, "not a link",
       {}, 0},
      {"link shorter than the scheme", R"({"cmd":"open-link","link":"vestrel"})", false,
       "not a link", {}, 0},
      {"link as a number", R"({"cmd":"open-link","link":7})", false, "no link", {}, 0},
      {"link missing", R"({"cmd":"open-link"})", false, "no link", {}, 0},
  };
  for (const RequestCase& c : cases) {
    SCOPED_TRACE(c.name);
    const OpenFilesRequest r = ParseOpenFilesLine(c.line, exists);
    EXPECT_EQ(r.ok, c.ok);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.files, c.files);
    EXPECT_EQ(r.ignored, c.ignored);
  }
}

TEST(OpenFilesMessages, EntryCountAndLineLengthLimits) {
  auto all_exist = [](const std::string&) { return true; };
  // The same path 256 times also shows that duplicates are kept: all 256 come back.
  std::vector<std::string> files256(256, "/f");
  OpenFilesRequest r = ParseOpenFilesLine(Trimmed(SingleInstance::OpenFilesLine(files256)), all_exist);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.files.size(), 256u);
  // One entry over the limit refuses the whole request; the list is not cut down to the first 256.
  std::vector<std::string> files257(257, "/f");
  r = ParseOpenFilesLine(Trimmed(SingleInstance::OpenFilesLine(files257)), all_exist);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "too many files");
  EXPECT_TRUE(r.files.empty());

  // Exactly 65536 bytes is checked; one more is refused before parsing.
  std::string head = "{\"cmd\":\"open-files\",\"files\":[\"/";
  std::string tail = "\"]}";
  // head is 31 bytes and tail 3, so 65502 letters fill the line to 65536. The single entry is then
  // far over the entry limit and is merely ignored, which shows that the line itself was parsed.
  std::string line = head + std::string(65536 - head.size() - tail.size(), 'a') + tail;
  ASSERT_EQ(line.size(), 65536u);
  r = ParseOpenFilesLine(line, [](const std::string&) { return false; });
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.ignored, 1u);
  // The extra letter goes inside the text, so the line is still valid JSON and only its length of
  // 65537 can be the reason for refusal.
  line.insert(head.size(), "a");
  r = ParseOpenFilesLine(line, all_exist);
  EXPECT_EQ(r.error, "message too long");
}

TEST(OpenFilesMessages, ServerFileTestFollowsLinksAndCountsDanglingOnesAsAbsent) {
  const std::string dir = ::testing::TempDir() + "/ofm_exists";
  // Clears what an earlier run may have left, then builds a file, a link to it and a link to
  // nothing. The steps are joined with &&, so any failing one makes the exit status non-zero; ln
  // -s succeeds even though its target is missing. The quotes keep a folder name with spaces in
  // one piece.
  std::string cmd = "rm -rf '" + dir + "' && mkdir -p '" + dir + "' && touch '" + dir +
                    "/a' && ln -s '" + dir + "/a' '" + dir + "/good' && ln -s '" + dir +
                    "/nowhere' '" + dir + "/dangling'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_TRUE(SingleInstance::PathExistsForChannel(dir));
  EXPECT_TRUE(SingleInstance::PathExistsForChannel(dir + "/good"));
  EXPECT_FALSE(SingleInstance::PathExistsForChannel(dir + "/dangling"));
  const OpenFilesRequest r = ParseOpenFilesLine(
      Trimmed(SingleInstance::OpenFilesLine({dir + "/good", dir + "/dangling", dir})),
      SingleInstance::PathExistsForChannel);
  // Entries keep the order of the request, and a folder is taken just like a file.
  EXPECT_EQ(r.files, (std::vector<std::string>{dir + "/good", dir}));
  EXPECT_EQ(r.ignored, 1u);
  ASSERT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
}

struct AnswerCase {
  const char* line;
  int status;
  uint64_t added;
  uint64_t ignored;
  const char* error;
};

// The boolean ok decides first: if it is missing or a text, the answer is unusable whatever else
// it holds. Counts that are negative, fractional or written with an exponent read as 0 without
// spoiling the acceptance, so 1e2 gives 0 and not 100. A refusal without a text error reads as
// "refused", and only the exact lower-case "closing" gives the Closing status.
TEST(OpenFilesMessages, ReadingAnswers) {
  const std::vector<AnswerCase> cases = {
      {R"({"added":2,"ignored":1,"ok":true})", ExchangeResult::Accepted, 2, 1, ""},
      {R"({"ok":true})", ExchangeResult::Accepted, 0, 0, ""},
      {R"({"added":-1,"ignored":2.5,"ok":true})", ExchangeResult::Accepted, 0, 0, ""},
      {R"({"added":1e2,"ok":true})", ExchangeResult::Accepted, 0, 0, ""},
      {R"({"ok":"true"})", ExchangeResult::NoUsableAnswer, 0, 0, "unreadable answer"},
      {R"({"added":1})", ExchangeResult::NoUsableAnswer, 0, 0, "unreadable answer"},
      {"garbage", ExchangeResult::NoUsableAnswer, 0, 0, "unreadable answer"},
      {R"({"ok":false})", ExchangeResult::Refused, 0, 0, "refused"},
      {R"({"ok":false,"error":7})", ExchangeResult::Refused, 0, 0, "refused"},
      {R"({"ok":false,"error":"message too long"})", ExchangeResult::Refused, 0, 0,
       "message too long"},
      {R"({"ok":false,"error":"closing"})", ExchangeResult::Closing, 0, 0, "closing"},
      {R"({"ok":false,"error":"Closing"})", ExchangeResult::Refused, 0, 0, "Closing"},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.line);
    // A new result for each case, so nothing read from an earlier answer can satisfy the checks.
    ExchangeResult r;
    SingleInstance::ReadAnswerLine(c.line, r);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.added, c.added);
    EXPECT_EQ(r.ignored, c.ignored);
    EXPECT_EQ(r.error, c.error);
  }
  // The fixed server lines read back as what they mean.
  ExchangeResult r;
  SingleInstance::ReadAnswerLine(Trimmed(SingleInstance::kClosingLine), r);
  EXPECT_EQ(r.status, ExchangeResult::Closing);
  // The same result object is reused, so this read has to replace the status left by the closing
  // line.
  SingleInstance::ReadAnswerLine(Trimmed(SingleInstance::kRefusedPeerLine), r);
  EXPECT_EQ(r.status, ExchangeResult::Refused);
  EXPECT_EQ(r.error, "refused");
}

}  // namespace
