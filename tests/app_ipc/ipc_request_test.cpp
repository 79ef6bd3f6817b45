// Reading request lines, the error replies, the limits, the small argument
// helpers, the web-page guard's tests, the line splitter and the table of
// socket owners.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <nlohmann/json.hpp>
#include <set>

#include "app/ipc/ipc_dispatch.h"
#include "app/ipc/ipc_request.h"
#include "app/ipc/ipc_server.h"

using nlohmann::json;

namespace {

// Replies are compared as exact text, which works because the JSON library writes an object's keys
// in sorted order, so "reason" comes before "status". A new key in the reply changes these
// strings.
TEST(ReadIpcRequest, RefusalReasonsAndTheCommand) {
  const struct {
    const char* line;
    bool ok;
    // Holds the command when ok is true and the whole refusal line when it is false. Null marks a
    // syntax error, whose middle part is the JSON library's own wording, so only its two ends are
    // checked.
    const char* reply_or_command;
  } cases[] = {
      {"{\"cmd\":\"status\",\"extra\":[1]}", true, "status"},
      {"{}", false, "{\"reason\":\"missing \\\"cmd\\\": a request must be a JSON object with a \\\"cmd\\\" string\",\"status\":\"error\"}"},
      {"[]", false, "{\"reason\":\"a request must be a JSON object with a \\\"cmd\\\" string\",\"status\":\"error\"}"},
      {"{\"cmd\":\"\"}", false, "{\"reason\":\"\\\"cmd\\\" must be a non-empty string\",\"status\":\"error\"}"},
      {"{\"cmd\":7}", false, "{\"reason\":\"\\\"cmd\\\" must be a non-empty string\",\"status\":\"error\"}"},
      {"{\"cmd\":\"x\" /* no comments */}", false, nullptr},
      {"{\"cmd\":\"x\",}", false, nullptr},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.line);
    json request;
    std::string command, refusal;
    EXPECT_EQ(ReadIpcRequest(k.line, request, command, refusal), k.ok);
    if (k.ok) {
      EXPECT_EQ(command, k.reply_or_command);
      // The two outputs exclude each other: a read line leaves the refusal empty, and a refused
      // one leaves the command empty.
      EXPECT_TRUE(refusal.empty());
    } else if (k.reply_or_command) {
      EXPECT_EQ(refusal, k.reply_or_command);
      EXPECT_TRUE(command.empty());
    } else {
      const json r = json::parse(refusal);
      EXPECT_EQ(r["reason"].get<std::string>().rfind("invalid JSON at byte ", 0), 0u);
      EXPECT_NE(r["reason"].get<std::string>().find(": a request is one JSON object per line, with a \"cmd\" string"),
                std::string::npos);
      // A line that could not be parsed has no command to echo, so the reply must leave the key
      // out.
      EXPECT_FALSE(r.contains("cmd"));
    }
  }
}

// Lines that the JSON library throws on in ways other than a syntax error,
// or that would make it recurse without bound later: refusals, never throws.
TEST(ReadIpcRequest, LibraryExceptionsAndDeepNestingAreRefusals) {
  const std::string tail = ": a request is one JSON object per line, with a \"cmd\" string";
  // The enclosing object counts as the first level, so nested(64) puts 63 brackets inside it and
  // sits exactly on the limit. levels must be at least 1, since a negative count would become a
  // huge string length.
  auto nested = [](int levels) {
    return "{\"cmd\":\"status\",\"x\":" + std::string(levels - 1, '[') + std::string(levels - 1, ']') + "}";
  };
  // With "e999" appended this is a 5004-byte number that overflows a double. It checks that a
  // refusal does not quote an offending token at full length.
  const std::string digits(5000, '9');
  const struct {
    std::string line;
    bool ok;
    std::string reason;  // empty: only "invalid JSON at byte " is checked
  } cases[] = {
      {"{\"cmd\":\"status\",\"x\":1e400}", false, "invalid JSON: number overflow parsing '1e400'" + tail},
      {"{\"cmd\":\"status\",\"x\":-1e400}", false, "invalid JSON: number overflow parsing '-1e400'" + tail},
      {"{\"cmd\":\"status\",\"x\":" + digits + "e999}", false, ""},
      {"{\"cmd\":\"st\xFFtus\"}", false, ""},
      {"{\"cmd\":\"status\",\"\xC3\"}", false, ""},
      {nested(64), true, ""},
      {nested(65), false, "a request nests deeper than 64 levels of objects and arrays" + tail},
      {nested(100000), false, "a request nests deeper than 64 levels of objects and arrays" + tail},
      // Brackets inside strings, escaped quotes included, are text.
      {"{\"cmd\":\"status\",\"x\":\"\\\"" + std::string(100, '[') + "\"}", true, ""},
  };
  for (const auto& k : cases) {
    // The deepest case is about 200,000 bytes long, so only its start is used as the trace label.
    SCOPED_TRACE(k.line.substr(0, 80));
    json request;
    std::string command, refusal;
    bool ok = false;
    // An exception would leave the outputs meaningless, so the assertion ends the test here
    // instead of going on to the checks below.
    ASSERT_NO_THROW(ok = ReadIpcRequest(k.line, request, command, refusal));
    EXPECT_EQ(ok, k.ok);
    if (k.ok) {
      EXPECT_EQ(command, "status");
      continue;
    }
    EXPECT_TRUE(command.empty());
    const json r = json::parse(refusal);
    EXPECT_FALSE(r.contains("cmd"));
    EXPECT_EQ(r["status"], "error");
    const std::string reason = r["reason"];
    if (k.reason.empty()) {
      // The shorter prefix fits both wordings, "invalid JSON at byte N" and "invalid JSON: ...".
      // The overflow case with the long number uses the second.
      EXPECT_TRUE(reason.rfind("invalid JSON", 0) == 0) << reason;
      // 240 bytes for the library's text, the 60-byte tail and 20 for the lead-in make 320, far
      // less than the 5004-byte number in the table.
      EXPECT_LE(reason.size(), 240u + tail.size() + 20u) << "the offending text is bounded";
    } else {
      EXPECT_EQ(reason, k.reason);
    }
  }
}

// The limit includes the dots: 64 bytes pass untouched, while 100 bytes become 61 plus "...",
// again 64. The failure variant works alike with 240, cutting to 237 plus the dots.
TEST(IpcBoundedText, CutsAtACharacterBoundary) {
  EXPECT_EQ(IpcBoundedText(std::string(64, 'a')), std::string(64, 'a'));
  EXPECT_EQ(IpcBoundedText(std::string(100, 'a')), std::string(61, 'a') + "...");
  // "é" is two bytes; one straddling byte 61 is dropped whole.
  const std::string accented = std::string(60, 'a') + "\xC3\xA9" + std::string(10, 'b');
  // The two-byte character fills bytes 60 and 61 counted from zero, so a cut after 61 bytes would
  // split it. The cut moves back to 60 and the result is 63 bytes, one under the limit.
  EXPECT_EQ(IpcBoundedText(accented), std::string(60, 'a') + "...");
  EXPECT_EQ(IpcBoundedFailureText(std::string(1000, 'x')), std::string(237, 'x') + "...");
  EXPECT_EQ(IpcBoundedFailureText(std::string(240, 'x')), std::string(240, 'x'));
}

TEST(IpcErrorReply, ShapeAndUnknownCommand) {
  const std::string name(100, 'n');
  const json r = json::parse(IpcUnknownCommandReply(name));
  EXPECT_EQ(r["cmd"], std::string(61, 'n') + "...");
  // The name is cut before it goes into the sentence, and the sentence is not cut again: 17 bytes
  // of lead-in plus 64 make 81.
  EXPECT_EQ(r["reason"], "unknown command: " + std::string(61, 'n') + "...");
  EXPECT_EQ(IpcUnknownCommandReply("Play"), "{\"cmd\":\"Play\",\"reason\":\"unknown command: Play\",\"status\":\"error\"}");
  // Ill-formed UTF-8 becomes U+FFFD instead of failing.
  EXPECT_EQ(IpcErrorReply("", "bad \xFF byte"), "{\"reason\":\"bad \xEF\xBF\xBD byte\",\"status\":\"error\"}");
}

// Wraps the number 1 in arrays, one per level: Nested(0) is 1 and Nested(2) is [[1]]. json::array
// is spelled out because plain braces around one json value may copy it instead of wrapping it.
json Nested(int levels) {
  json v = 1;
  for (int i = 0; i < levels; ++i) v = json::array({v});
  return v;
}

TEST(VestrelIpcRequestProblem, LimitsOfTheFourCommands) {
  // A request that sits exactly on two limits, a 256-byte version_id and 8 levels of x_tracking,
  // both inside a department's list. The three copies below each break one rule, so a failure
  // points at that rule.
  const json matrix_ok = {{"sequence", "sq"},
                          {"shots", json::array({{{"name", "sh010"},
                                                  {"departments",
                                                   {{"comp", json::array({{{"version_id", std::string(256, 'v')},
                                                                           {"x_tracking", Nested(8)}}})}}}}})}};
  json matrix_deep = matrix_ok;
  matrix_deep["shots"][0]["departments"]["comp"][0]["x_tracking"] = Nested(9);
  json matrix_dept = matrix_ok;
  // Department names are object keys, not values, so they need a length check of their own.
  matrix_dept["shots"][0]["departments"][std::string(4097, 'd')] = json::object();
  json matrix_big = matrix_ok;
  // The size is that of x_tracking written as JSON: {"k":"..."} adds 8 bytes to the 65536, giving
  // the 65544 in the expected text. Here "comp" is a single object rather than an array, so that
  // form is covered too.
  matrix_big["shots"][0]["departments"]["comp"] = {{"x_tracking", {{"k", std::string(65536, 'k')}}}};
  // An empty problem means the request may run. Length limits apply to strings, so a numeric
  // version_id passes, and "status" has no limits here, so its 5000-byte path passes as well.
  const struct {
    const char* command;
    json request;
    std::string problem;
  } cases[] = {
      {"play-version", {{"version_id", std::string(257, 'v')}}, "version_id is 257 bytes, more than 256"},
      {"play-version", {{"version_id", std::string(256, 'v')}}, ""},
      {"play-version", {{"version_id", 12}}, ""},
      {"media-ready", {{"version_id", "v"}, {"error", std::string(4097, 'e')}}, "error is 4097 bytes, more than 4096"},
      {"playlist-add", {{"path", std::string(4097, 'p')}}, "path is 4097 bytes, more than 4096"},
      {"playlist-add", {{"path", "a.mov"}, {"x_tracking", Nested(9)}}, "x_tracking nests deeper than 8 levels"},
      {"playlist-add", {{"path", "a.mov"}, {"x_tracking", Nested(8)}}, ""},
      {"build-matrix", matrix_ok, ""},
      {"build-matrix", matrix_deep, "x_tracking nests deeper than 8 levels"},
      {"build-matrix", matrix_dept, "a department's name is 4097 bytes, more than 4096"},
      {"build-matrix", matrix_big, "x_tracking is 65544 bytes, more than 65536"},
      {"status", {{"path", std::string(5000, 'p')}}, ""},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.command + std::string(" ") + k.problem);
    EXPECT_EQ(VestrelIpcRequestProblem(k.command, k.request), k.problem);
  }
}

TEST(JsonNestingDepth, CountsLevelsAndStopsAtTheLimit) {
  // Depth counts containers, not values: a bare number is 0 and an empty array is already 1.
  EXPECT_EQ(JsonNestingDepth(json(3), 8), 0);
  EXPECT_EQ(JsonNestingDepth(json::array(), 8), 1);
  EXPECT_EQ(JsonNestingDepth(Nested(5), 8), 5);
  // Counting stops at the limit, so a result of 8 means 8 or more. A caller that must tell 9
  // levels from 8 has to pass a limit above 8.
  EXPECT_EQ(JsonNestingDepth(Nested(50), 8), 8);
  // Object, array and inner object make three levels; the deepest branch decides, not the first
  // element.
  EXPECT_EQ(JsonNestingDepth(json{{"a", json::array({1, json::object({{"b", 2}})})}}, 8), 3);
  EXPECT_EQ(JsonNestingDepth(Nested(3), 1), 1);
}

TEST(IpcArgumentHelpers, RowIndexTrackAndKeys) {
  // Only JSON integers count, signed or unsigned: 2.0 and "1" are refused even though their values
  // would fit. Valid indexes run from 0 to rows - 1, so with zero rows nothing is valid.
  const struct {
    json value;
    std::int64_t rows;
    bool ok;
    std::int32_t index;
  } rows[] = {{2.0, 3, false, -1}, {-1, 3, false, -1}, {3, 3, false, -1}, {2, 3, true, 2},
              {json(2u), 3, true, 2}, {"1", 3, false, -1}, {0, 0, false, -1}};
  for (const auto& k : rows) {
    // 77 is neither a valid result here nor the failure value, so the check shows that a refusal
    // really writes -1 instead of leaving the old index.
    std::int32_t index = 77;
    EXPECT_EQ(IpcRowIndex(k.value, k.rows, index), k.ok) << k.value.dump();
    EXPECT_EQ(index, k.index) << k.value.dump();
  }
  // A missing track means 0, the same as "A". Anything unrecognised gives -1 rather than that
  // default, and true is not taken for the number 1.
  const struct {
    json request;
    int track;
  } tracks[] = {{json::object(), 0}, {{{"track", "A"}}, 0}, {{{"track", "a"}}, 0}, {{{"track", 0}}, 0},
                {{{"track", "B"}}, 1}, {{{"track", "b"}}, 1}, {{{"track", 1}}, 1}, {{{"track", "c"}}, -1},
                {{{"track", 2}}, -1}, {{{"track", true}}, -1}};
  for (const auto& k : tracks) EXPECT_EQ(IpcTrackFromJson(k.request), k.track) << k.request.dump();
  // Unlisted keys are dropped, and a listed key that is absent, such as "channel", is not added as
  // null.
  EXPECT_EQ(IpcKeysOf({{"track", 1}, {"evil", 2}, {"reset", true}}, {"track", "channel", "reset"}),
            (json{{"track", 1}, {"reset", true}}));
  // A value that is not an object yields an empty object, so the result can be used as an object
  // either way.
  EXPECT_EQ(IpcKeysOf(json::array({1}), {"track"}), json::object());
}

TEST(IpcWebPageGuard, RequestLinesAndHeaders) {
  std::size_t n = 0;
  IpcHttpMethods(&n);
  EXPECT_EQ(n, 10u);
  // A known method in any case is enough without a version, as in "get /index". An unknown word
  // needs a target and then upper-case "HTTP/" with a digit. A header name must match whole and be
  // followed directly by its colon, so "hostname:" and "host :" fail, and "sec-" needs something
  // after it.
  const struct {
    const char* line;
    bool request_line;
    bool header;
  } cases[] = {
      {"GET / HTTP/1.1", true, false},
      {"get /index", true, false},
      {"OPTIONS * HTTP/1.1", true, false},
      {"FOO /x HTTP/2", true, false},
      {"FOO /x HTTP/1.1.", true, false},
      {"FOO /x http/1.1", false, false},
      {"FOO HTTP/1.1", false, false},
      {"FOO /x HTTP/x", false, false},
      {"GETX / HTTP", false, false},
      {"Host: example", false, true},
      {"HOST:x", false, true},
      {"hostname: x", false, false},
      {"host : x", false, false},
      {"Sec-Fetch-Site: cross-site", false, true},
      {"sec-: x", false, false},
      {"Accept: */*", false, true},
      {"Accept-Encoding: gzip", false, true},
      {"Access-Control-Request-Method: POST", false, true},
      {"{\"cmd\":\"status\"}", false, false},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(IpcLineIsHttpRequestLine(k.line), k.request_line) << k.line;
    EXPECT_EQ(IpcLineIsHttpHeader(k.line), k.header) << k.line;
  }
}

TEST(IpcLineReader, SplitsLinesAndSetsVerdicts) {
  IpcLineReader r;
  std::vector<std::string> lines;
  // The CR before a newline is removed and blank lines vanish. The unfinished "b" stays in the
  // reader and joins the "c" of the next call, giving "bc".
  EXPECT_EQ(r.Feed("a\r\n\n\r\nb", lines), IpcLineVerdict::Reading);
  EXPECT_EQ(r.Feed("c\n", lines), IpcLineVerdict::Reading);
  EXPECT_EQ(lines, (std::vector<std::string>{"a", "bc"}));

  IpcLineReader small;
  small.limit = 4;
  lines.clear();
  // "abc" fits in 4 bytes even with its CR, but "abcde" does not. Lines finished before the
  // offending one are still delivered, and everything after it is dropped, "lost" included.
  EXPECT_EQ(small.Feed("abc\r\nabcde\nlost\n", lines), IpcLineVerdict::TooLong);
  EXPECT_EQ(lines, (std::vector<std::string>{"abc"}));
  EXPECT_TRUE(small.buffer.empty());

  IpcLineReader nul;
  lines.clear();
  // The explicit length of 6 is needed because a string built from the bare literal would end at
  // the NUL.
  EXPECT_EQ(nul.Feed(std::string("x\ny\0z\n", 6), lines), IpcLineVerdict::HasNul);
  EXPECT_EQ(lines, (std::vector<std::string>{"x"}));

  EXPECT_EQ(IpcLineRefusalLogLine(IpcLineVerdict::HasNul, 10),
            "[IPC] connection closed unanswered: a line holding a NUL byte, nothing of it was run; refused "
            "connections so far: 10");
  // Refusal counts are tested with this so that a long run of refusals logs ever more rarely. Zero
  // must not pass, as the first refusal is number 1.
  for (std::uint64_t v : {1ull, 10ull, 100ull, 1000000ull}) EXPECT_TRUE(IpcIsPowerOfTen(v)) << v;
  for (std::uint64_t v : {0ull, 2ull, 9ull, 11ull, 20ull, 110ull}) EXPECT_FALSE(IpcIsPowerOfTen(v)) << v;
}

TEST(TcpSocketOwnerFromTable, FindsThePeersEntry) {
  // 127.0.0.1 is 0x0100007F in the kernel's table on this byte order.
  const std::uint32_t lo = htonl(INADDR_LOOPBACK);
  // Ports are in hex: 15B4 is 5556, D431 is 54321 and D432 is 54322. Row 0 is the listener, and
  // rows 1 and 2 are the two ends of one connection, told apart only by which address is local.
  // Row 3 shows uid 0 with inode 0; taking that uid at face value would report root as the owner.
  const std::string tcp =
      "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
      "   0: 0100007F:15B4 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 1001 1 0 100 0 0 10 0\n"
      "   1: 0100007F:15B4 0100007F:D431 01 00000000:00000000 00:00000000 00000000     0        0 1002 1 0 20 4 30 10 -1\n"
      "   2: 0100007F:D431 0100007F:15B4 01 00000000:00000000 00:00000000 00000000  1000        0 1003 1 0 20 4 30 10 -1\n"
      "   3: 0100007F:D432 0100007F:15B4 06 00000000:00000000 03:00000000 00000000     0        0 0 3 0 0 0 0 0 0\n";
  // The client's end: local 127.0.0.1:54321, remote the server's 5556.
  EXPECT_EQ(TcpSocketOwnerFromTable(tcp, lo, 54321, lo, 5556), std::optional<uid_t>(1000));
  // The server's own accepted end is not taken for the peer.
  EXPECT_EQ(TcpSocketOwnerFromTable(tcp, lo, 5556, lo, 54321), std::optional<uid_t>(0));
  // A socket left without an owner (inode 0) or absent: unknown.
  EXPECT_EQ(TcpSocketOwnerFromTable(tcp, lo, 54322, lo, 5556), std::nullopt);
  EXPECT_EQ(TcpSocketOwnerFromTable(tcp, lo, 40000, lo, 5556), std::nullopt);
  // An IPv4 connection made through an IPv6 socket is listed in this table with a mapped address,
  // ::ffff:127.0.0.1. Each 32-bit word is printed in host order, hence FFFF0000 before 0100007F.
  const std::string tcp6 =
      "  sl  local_address                         remote_address                        st tx_queue rx_queue tr "
      "tm->when retrnsmt   uid  timeout inode\n"
      "   0: 0000000000000000FFFF00000100007F:D431 0000000000000000FFFF00000100007F:15B4 01 00000000:00000000 "
      "00:00000000 00000000   65534        0 2001 1 0 20 4 30 10 -1\n";
  EXPECT_EQ(TcpSocketOwnerFromTable(tcp6, lo, 54321, lo, 5556), std::optional<uid_t>(65534));
  EXPECT_EQ(TcpSocketOwnerFromTable("", lo, 54321, lo, 5556), std::nullopt);
}

TEST(IpcCommandVocabulary, NamesRowsAndHandlers) {
  const auto& names = IpcCommandVocabulary();
  // 144 names end at row 102, so some rows hold several names. Adding a command means updating
  // these counts, and its entry must keep the rows in non-decreasing order.
  EXPECT_EQ(names.size(), 144u);
  std::set<std::string> unique;
  int last_row = 0;
  for (const IpcCommandName& n : names) {
    EXPECT_TRUE(unique.insert(n.name).second) << n.name;
    EXPECT_GE(n.row, last_row) << n.name;
    last_row = n.row;
  }
  EXPECT_EQ(last_row, 102);
  EXPECT_EQ(IpcCommandRow("play"), 1);
  EXPECT_EQ(IpcCommandRow("tracker-cancel"), 8);
  EXPECT_EQ(IpcCommandRow("status"), 83);
  EXPECT_EQ(IpcCommandRow("export-playlist-with-images"), 55);
  EXPECT_EQ(IpcCommandRow("laser-status"), 102);
  // Lookup is exact: neither letter case nor a trailing space is forgiven.
  EXPECT_EQ(IpcCommandRow("Play"), -1);
  EXPECT_EQ(IpcCommandRow("play "), -1);
  IpcCommandHandlers handlers;
  EXPECT_TRUE(handlers.Set("status", [](IpcCall&) {}));
  // Registering a name outside the vocabulary fails and stores nothing, as the size of 1 below
  // confirms. This catches a misspelt handler at registration.
  EXPECT_FALSE(handlers.Set("no-such-command", [](IpcCall&) {}));
  EXPECT_EQ(handlers.size(), 1u);
  EXPECT_NE(handlers.Find("status"), nullptr);
  // "seek" is a known name with no handler here. Keeping that apart from an unknown name is what
  // allows the two different replies tested below.
  EXPECT_EQ(handlers.Find("seek"), nullptr);
}

// The pump without a socket: the console as the client.
TEST(ServeIpcLine, DispatchLimitsAndStrictReplies) {
  // The server is never started: the console queues work without a socket, and everything runs on
  // this thread, so the plain counter needs no lock.
  IPCServer server;
  IpcCommandHandlers handlers;
  int runs = 0;
  handlers.Set("play-version", [&](IpcCall& call) {
    ++runs;
    call.Reply(std::string("{\"status\":\"ok\",\"cmd\":\"play-version\"}"));
  });
  // The lone \xFF cannot be written as JSON in strict mode. The handler's reply therefore turns
  // into a "status failed" error, unlike error replies, which replace bad bytes.
  handlers.Set("status", [](IpcCall& call) { call.Reply(json{{"status", "ok"}, {"cmd", "status"}, {"text", "\xFF"}}); });
  server.SubmitConsoleRequest("{\"cmd\":\"play-version\",\"version_id\":\"v1\"}");
  server.SubmitConsoleRequest("{\"cmd\":\"play-version\",\"version_id\":\"" + std::string(257, 'v') + "\"}");
  server.SubmitConsoleRequest("{\"cmd\":\"status\"}");
  server.SubmitConsoleRequest("{\"cmd\":\"seek\",\"frame\":1}");
  server.SubmitConsoleRequest("{\"cmd\":\"no-such\"}");
  // The count covers every line taken from the queue, whether it ran, was refused by a limit or
  // had no handler. Each of the five still gets exactly one reply, in order.
  EXPECT_EQ(ServeIpcRequests(server, handlers), 5u);
  const auto replies = server.TakeConsoleReplies();
  ASSERT_EQ(replies.size(), 5u);
  EXPECT_EQ(replies[0], "{\"status\":\"ok\",\"cmd\":\"play-version\"}");
  EXPECT_EQ(replies[1],
            "{\"cmd\":\"play-version\",\"reason\":\"version_id is 257 bytes, more than 256\",\"status\":\"error\"}");
  EXPECT_EQ(runs, 1);  // the refused request ran nothing
  const std::string strict = json::parse(replies[2])["reason"];
  EXPECT_EQ(strict.rfind("status failed: ", 0), 0u) << strict;
  EXPECT_EQ(replies[3],
            "{\"cmd\":\"seek\",\"reason\":\"seek: not available in this build of the player, nothing was done\","
            "\"status\":\"error\"}");
  EXPECT_EQ(replies[4], "{\"cmd\":\"no-such\",\"reason\":\"unknown command: no-such\",\"status\":\"error\"}");
}

}  // namespace

namespace {

TEST(IpcClientChanged, OnlyAnEarlierClientThatWentAwayOrWasReplaced) {
  // Holds the connection number of the previous frame, with 0 for no client. The call itself
  // updates it, so it must persist between frames.
  std::uint64_t seen = 0;
  const struct {
    std::uint64_t now;
    // True only when a nonzero number gives way to another: 1 to 0 is a departure, and 2 to 3 a
    // replacement with no empty frame between. 0 to 1 and 0 to 2 are arrivals and do not count.
    bool changed;
  } frames[] = {{0, false}, {1, false}, {1, false}, {0, true}, {0, false}, {2, false}, {3, true}};
  for (const auto& f : frames) {
    EXPECT_EQ(IpcClientChanged(seen, f.now), f.changed) << f.now;
    EXPECT_EQ(seen, f.now);
  }
}

}  // namespace
