/*
 * Tests log sending from its text helpers up to the background sender. The text tests call pure
 * functions with tables of inputs. Folder gives a test its own temporary profile directory; Upload
 * builds a job from that directory and posts it to a loopback endpoint through the real transport,
 * so the parts that arrive can be compared with the files on disk. Files must be written before
 * the job is made, because the job holds the list collected at that moment. The last test runs the
 * same upload through Sender, with its callback and its Stop.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/core/crash_handler.h"
#include "app/support/send_log_sender.h"
#include "tests/app_support/fake_support.h"

namespace fs = std::filesystem;
using namespace SendLog;

namespace {

// The extra headers go first, so each must end with its own CRLF.
std::string Answer(int status, const std::string& body, const std::string& extra = "") {
  return fake_site::Answer(status, body, extra + "Content-Type: application/json\r\n");
}

class Folder : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string t = (fs::temp_directory_path() / "vp-sendlog-XXXXXX").string();
    // mkdtemp writes the chosen name over the X characters, so t has to be a string of its own
    // that may be changed.
    dir_ = mkdtemp(t.data());
  }
  void TearDown() override {
    // With an error code, remove_all reports a failed cleanup here instead of throwing out of
    // TearDown.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // Creates the parent folders and replaces a file that is already there. Binary mode keeps the
  // size on disk equal to the length of the text.
  void Write(const fs::path& rel, const std::string& text) {
    fs::create_directories((dir_ / rel).parent_path());
    std::ofstream(dir_ / rel, std::ios::binary) << text;
  }
  // Grows an empty file to the given size without writing its contents, which makes logs of many
  // megabytes quick to set up. The added bytes read as zeros.
  void Sparse(const fs::path& rel, std::uint64_t size) {
    Write(rel, "");
    fs::resize_file(dir_ / rel, size);
  }
  std::string profile() const { return dir_.string(); }
  fs::path dir_;
};

// The report name written at `t` seconds since 1970.
std::string ReportAt(std::int64_t t) {
  char name[256];
  // The version is fixed, so two report names differ only by their time.
  crash_detail::ReportName(name, sizeof name, crash_detail::CivilFromSeconds(t), "1.0.0630");
  return name;
}

TEST(SendLogText, JoinPathLocaleAndNote) {
  // A separator is added only when the folder does not already end in a slash or a backslash, and
  // an empty folder gives the bare name.
  EXPECT_EQ(JoinPath("", "a.log"), "a.log");
  EXPECT_EQ(JoinPath("/p/", "a.log"), "/p/a.log");
  EXPECT_EQ(JoinPath("C:\\p\\", "a.log"), "C:\\p\\a.log");
  EXPECT_EQ(JoinPath("/p", "a.log"), "/p/a.log");
  struct Case {
    const char* in;
    const char* out;
  };
  // The encoding or modifier after "." or "@" goes, "_" becomes "-", and a hyphen left at the end
  // is removed. Other characters are dropped, the result stops at 35 characters, and C, POSIX and
  // an empty name all give "und".
  for (const Case& c : std::vector<Case>{{"en_US.UTF-8", "en-US"}, {"de_DE@euro", "de-DE"}, {"C.UTF-8", "und"},
                                          {"POSIX", "und"}, {"", "und"}, {"fr_FR_", "fr-FR"},
                                          {"sr_RS#x!", "sr-RSx"}, {"abcdefghijklmnopqrstuvwxyz0123456789XYZ",
                                                                   "abcdefghijklmnopqrstuvwxyz012345678"}}) {
    EXPECT_EQ(NormalizeLocale(c.in), c.out) << c.in;
  }
  std::string note;
  // Mixes characters of three and two bytes, so a cut made by bytes or in the middle of a
  // character would show.
  for (int i = 0; i < 4100; ++i) note += (i % 2 ? "\xC3\xA9" : "\xE2\x82\xAC");  // é and €
  const std::string cut = CutNote(note);
  std::size_t chars = 0;
  // Counts the bytes that are not UTF-8 continuation bytes, which is one for each character.
  for (unsigned char c : cut) chars += (c & 0xC0) != 0x80;
  EXPECT_EQ(chars, 4000u);
  // 4,000 characters are 2,000 pairs of 3 + 2 bytes, so 10,000 bytes are kept.
  EXPECT_EQ(cut, note.substr(0, 2000 * 5));
  EXPECT_EQ(CutNote("   "), "   ");
  // The unit is picked from the byte count before rounding: 1048575 is still below 1 MB, so it
  // reads "1024.0 KB".
  for (const auto& [bytes, text] : std::vector<std::pair<std::uint64_t, std::string>>{
           {0, "0 B"}, {1023, "1023 B"}, {1024, "1.0 KB"}, {1048575, "1024.0 KB"}, {1048576, "1.0 MB"},
           {31457280, "30.0 MB"}}) {
    EXPECT_EQ(SizeText(bytes), text) << bytes;
  }
}

TEST(SendLogText, UrlsAndMeta) {
  // Scheme and host are lowered and the port is kept, while path and query go. Another scheme or a
  // user name before the host gives an empty origin.
  EXPECT_EQ(RelayAccount::UrlOrigin("HTTPS://Relay.Example:8443/x?y"), "https://relay.example:8443");
  EXPECT_EQ(RelayAccount::UrlOrigin("ftp://h/x"), "");
  EXPECT_EQ(RelayAccount::UrlOrigin("http://u@h/x"), "");
  for (const auto& [url, loop] : std::vector<std::pair<std::string, bool>>{
           {"http://127.0.0.1:9/api", true}, {"http://localhost/api", true}, {"http://[::1]:80/a", true},
           {"http://127.0.0.1.evil.com/a", false}, {"http://127.1/a", false}, {"https://example.com/a", false},
           {"http://localhost.example/a", false}, {"127.0.0.1/a", false}}) {
    EXPECT_EQ(RelayAccount::LoopbackUrl(url), loop) << url;
  }
  // Locale and session are empty here: the locale is written as "und" and session_id is left out
  // until it has a value. The keys come out in alphabetical order.
  Meta m{"1.0.0630", "abc123", "linux", "Debian 12", "", "", Reason::Crash};
  EXPECT_EQ(MetaJson(m),
            R"({"build":"abc123","locale":"und","os":"Debian 12","platform":"linux","reason":"crash","version":"1.0.0630"})");
  m.session_id = "s-1";
  // 0xFF cannot occur in UTF-8, and the JSON library throws on such text by default. The expected
  // bytes EF BF BD are the replacement character.
  m.os = "bad\xFF";
  EXPECT_NE(MetaJson(m).find("\"os\":\"bad\xEF\xBF\xBD\""), std::string::npos);
  EXPECT_NE(MetaJson(m).find(R"("session_id":"s-1")"), std::string::npos);
}

TEST(SendLogText, InterpretTable) {
  struct Case {
    int status;
    std::string body, retry_after;
    int state;
    std::string id, error;
    std::int64_t retry;
  };
  const std::string long_error(80, 'e');
  // The first rows show that an id counts only with status 201 and only as "VR-" followed by a
  // limited run of letters and digits; a bad id is dropped but the report still counts as sent.
  // Retry-After is taken only as a short run of digits, with spaces around it allowed, and -1
  // means no usable time. An error text is cut to 64 characters.
  const std::vector<Case> cases = {
      {201, R"({"id":"VR-AB12cd9"})", "", kSent, "VR-AB12cd9", "", -1},
      {201, R"({"id":"VR-AB-12"})", "", kSent, "", "", -1},
      {201, R"({"id":"VR-)" + std::string(30, 'A') + "\"}", "", kSent, "", "", -1},
      {201, R"({"id":"VR-"})", "", kSent, "", "", -1},
      {201, R"({"id":7})", "", kSent, "", "", -1},
      {201, "not json", "", kSent, "", "", -1},
      {200, R"({"id":"VR-ABC"})", "", kSent, "", "", -1},
      {413, "", "", kTooLarge, "", "too_large", -1},
      {413, R"({"error":"big"})", "", kTooLarge, "", "big", -1},
      {429, "", " 120 ", kRateLimited, "", "", 120},
      {429, "", "Wed, 21 Oct 2026 07:28:00 GMT", kRateLimited, "", "", -1},
      {429, "", "1234567890", kRateLimited, "", "", -1},
      {429, "", "+5", kRateLimited, "", "", -1},
      {507, "", "", kStorageFull, "", "", -1},
      {401, "", "", kUnauthorized, "", "", -1},
      {404, R"({"error":")" + long_error + "\"}", "", kRefused, "", long_error.substr(0, 64), -1},
      {500, "[]", "", kServerError, "", "", -1},
      {503, "", "", kServerError, "", "", -1},
  };
  for (const Case& c : cases) {
    HttpResponse r;
    r.status = c.status;
    r.body = c.body;
    // The header is added only when the row has one, so an empty column tests a missing header,
    // not an empty one.
    if (!c.retry_after.empty()) r.headers.emplace_back("retry-after", c.retry_after);
    const SendResult s = Interpret(r);
    EXPECT_EQ(s.state, c.state) << c.status << " " << c.body;
    EXPECT_EQ(s.report_id, c.id) << c.status << " " << c.body;
    EXPECT_EQ(s.error, c.error) << c.status << " " << c.body;
    EXPECT_EQ(s.retry_after_s, c.retry) << c.status << " " << c.retry_after;
    EXPECT_EQ(s.http_status, c.status);
  }
  // No HTTP answer at all: the state is offline and the error is the transport's own word, or
  // "network" when it gave none.
  HttpResponse none;
  none.error_kind = "timeout";
  EXPECT_EQ(Interpret(none).state, kOffline);
  EXPECT_EQ(Interpret(none).error, "timeout");
  none.error_kind.clear();
  EXPECT_EQ(Interpret(none).error, "network");
}

TEST(SendLogText, LogLineAndSentences) {
  SendResult r;
  r.state = kSent;
  r.files = 3;
  r.bytes = 2048;
  r.attempts = 2;
  r.http_status = 201;
  r.report_id = "VR-ABC1234";
  r.left_out_bytes = 1048576;
  EXPECT_EQ(LogLine(r, Reason::Crash),
            "[SendLog] crash, 3 file(s), 2.0 KB, 2 request(s): sent (HTTP 201) VR-ABC1234, logs' start left out: 1.0 MB");
  EXPECT_EQ(MessageFor(r), "Sent. Your report ID is VR-ABC1234: give it to the Vestrel team. The oldest log lines "
                           "(1.0 MB) were left out: 20 MB at most in all.");
  SendResult rl;
  rl.state = kRateLimited;
  // Times are rounded up so that nobody is told to come back too early: 61 seconds is 2 minutes,
  // 3601 is about 2 hours. Zero still says 1 minute, -1 says "later", and hours begin at 3600.
  for (const auto& [s, when] : std::vector<std::pair<std::int64_t, std::string>>{
           {-1, "later"}, {0, "in 1 minute"}, {60, "in 1 minute"}, {61, "in 2 minutes"}, {3599, "in 60 minutes"},
           {3600, "in about 1 hour"}, {3601, "in about 2 hours"}}) {
    rl.retry_after_s = s;
    EXPECT_EQ(MessageFor(rl), "Too many reports were sent lately. Try again " + when + ".") << s;
  }
  SendResult refused;
  refused.state = kRefused;
  refused.http_status = 404;
  EXPECT_EQ(MessageFor(refused),
            "The server refused the report (HTTP 404). Open the log folder to send the files another way.");
  // kTooLarge without an HTTP status means the limit was met before any request, which needs
  // another sentence than a server's 413. 21000000 / 1048576 is 20.03, shown as 20.0 MB.
  SendResult local;
  local.state = kTooLarge;
  local.bytes = 21000000;
  EXPECT_EQ(MessageFor(local), "Nothing was sent: the crash report and the note alone are larger than 20 MB (20.0 MB "
                               "in all). Open the log folder to send them another way.");
  EXPECT_EQ(MessageFor(SendResult()), "");
  // A state outside the known values is logged as idle.
  SendResult odd;
  odd.state = 42;
  EXPECT_EQ(LogLine(odd, Reason::Manual), "[SendLog] manual, 0 file(s), 0 B, 0 request(s): idle");
}

TEST_F(Folder, CollectFilesAndTheOffer) {
  // A fixed time, so the age of each report is exact whenever the test runs.
  const std::int64_t now = 1798000000;
  EXPECT_EQ(CollectFiles(profile()).size(), 1u);  // the current log, even when missing
  EXPECT_EQ(CollectFiles(profile())[0].size, 0u);
  Write("player_debug.log", "log");
  Write("player_debug.log.1", "older");
  // Eight days is too old to offer and six days is not; the limit lies somewhere between.
  const std::string old = ReportAt(now - 8 * 86400), recent = ReportAt(now - 6 * 86400);
  Write(fs::path("crashes") / old, "old report");
  EXPECT_EQ(CrashReportToOffer(profile(), now), "");
  // The order is current log, rotated log, crash report, and the parts of an upload keep it.
  auto files = CollectFiles(profile());
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[2].kind, "crash");
  EXPECT_EQ(files[2].name, old);  // listed, though too old to offer
  EXPECT_EQ(files[1].kind, "log1");
  EXPECT_EQ(files[1].size, 5u);

  Write(fs::path("crashes") / recent, "recent report");
  EXPECT_EQ(CrashReportToOffer(profile(), now), recent);
  struct MarkerCase {
    std::string text;
    std::string offer;
  };
  // The marker file holds the name of the last report the user was asked about. Line ends and
  // spaces after the name are ignored. A marker for an older report, or one that is not a report
  // name, does not hold back the recent one.
  for (const MarkerCase& c : std::vector<MarkerCase>{{recent + "\r\n", ""},
                                                      {recent + "  \n", ""},
                                                      {old + "\n", recent},
                                                      {"not-a-report\n", recent},
                                                      {"crash-", recent}}) {
    Write(fs::path("crashes") / "send_log_offered.txt", c.text);
    EXPECT_EQ(CrashReportToOffer(profile(), now), c.offer) << c.text;
  }
  // A newer crash than the one answered is offered again.
  Write(fs::path("crashes") / "send_log_offered.txt", recent + "\n");
  // Its time is later than the marker's, so the marker no longer covers it.
  const std::string newer = ReportAt(now - 60);
  Write(fs::path("crashes") / newer, "newer");
  EXPECT_EQ(CrashReportToOffer(profile(), now), newer);
  // A name too short to hold a time stamp is listed but never offered.
  fs::remove_all(dir_ / "crashes");
  Write(fs::path("crashes") / "crash-99999999.txt", "x");
  EXPECT_EQ(CrashReportToOffer(profile(), now), "");
  EXPECT_EQ(CollectFiles(profile()).back().name, "crash-99999999.txt");
  std::string part;
  // Asks for up to 100 bytes from offset 2 of the five bytes "older". A range that runs past the
  // end still succeeds with what is there.
  EXPECT_TRUE(ReadFileRange((dir_ / "player_debug.log.1").string(), 2, 100, &part));
  EXPECT_EQ(part, "der");
  EXPECT_FALSE(ReadFileRange((dir_ / "missing").string(), 0, 10, &part));
  // The failed read cleared the "der" left from the call before.
  EXPECT_EQ(part, "");
}

class Upload : public Folder {
 protected:
  // Lists the files as they are on disk at this moment, so a test writes them first. The bearer is
  // left unset.
  Job MakeJob(const std::string& url) {
    Job job;
    job.url = url;
    job.meta = Meta{"1.0.0630", "abc123", "linux", "Debian 12", "en-US", "", Reason::Crash};
    job.files = CollectFiles(profile());
    job.note = "It froze on shot 12";
    return job;
  }
  SendResult Send(const Job& job) { return SendUnguarded(job, &RealTransport); }
};

TEST_F(Upload, PartsInOrderWithoutAnAuthorization) {
  Write("player_debug.log", "current log\n");
  Write("player_debug.log.1", "rotated log\n");
  const std::string report = ReportAt(1798000000);
  Write(fs::path("crashes") / report, "signal: SIGSEGV (11)\n");
  fake_support::Endpoint ep([](int) { return Answer(201, R"({"id":"VR-7QX2K9A"})"); });
  const Job job = MakeJob(ep.Url());
  const SendResult r = Send(job);
  EXPECT_EQ(r.state, kSent);
  EXPECT_EQ(r.report_id, "VR-7QX2K9A");
  EXPECT_EQ(r.attempts, 1);
  EXPECT_EQ(r.files, 3u);
  const auto up = ep.uploads();
  ASSERT_EQ(up.size(), 1u);
  EXPECT_EQ(up[0].target, "/api/v1/support/logs");
  EXPECT_EQ(up[0].authorization, "");
  struct Want {
    std::string name, file, type, data;
  };
  const std::vector<Want> want = {
      {"meta", "", "application/json",
       R"({"build":"abc123","locale":"en-US","os":"Debian 12","platform":"linux","reason":"crash","version":"1.0.0630"})"},
      {"log", "player_debug.log", "text/plain", "current log\n"},
      {"log1", "player_debug.log.1", "text/plain", "rotated log\n"},
      {"crash", report, "application/octet-stream", "signal: SIGSEGV (11)\n"},
      {"note", "", "text/plain; charset=utf-8", "It froze on shot 12"},
  };
  ASSERT_EQ(up[0].parts.size(), want.size());
  // The reported size is an estimate, not the measured body: 64 bytes for the form, then 512 for
  // each part plus its data. Empty file names and types do not change it.
  std::uint64_t bytes = 64;
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(up[0].parts[i].name, want[i].name) << i;
    EXPECT_EQ(up[0].parts[i].file_name, want[i].file) << i;
    EXPECT_EQ(up[0].parts[i].content_type, want[i].type) << i;
    EXPECT_EQ(up[0].parts[i].data, want[i].data) << i;
    bytes += 512 + want[i].data.size();
  }
  EXPECT_EQ(r.bytes, bytes);
  // The logs were only read.
  std::ifstream in(dir_ / "player_debug.log", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "current log\n");
}

TEST_F(Upload, EachAnswerEndsInAStateAndASentence) {
  Write("player_debug.log", "log\n");
  struct Case {
    std::string answer;
    int state;
    std::string id;
    std::int64_t retry;
    std::string error;
  };
  // The last two rows have no usable answer: one closes the connection at once, the other breaks
  // off inside the status line. Both end as offline with "network".
  const std::vector<Case> cases = {
      {Answer(201, R"({"id":"VR-ABC1234"})"), kSent, "VR-ABC1234", -1, ""},
      {Answer(201, R"({"id":"VR-ABC-1234"})"), kSent, "", -1, ""},
      {Answer(200, "{}"), kSent, "", -1, ""},
      {Answer(413, ""), kTooLarge, "", -1, "too_large"},
      {Answer(507, ""), kStorageFull, "", -1, ""},
      {Answer(500, "<html>"), kServerError, "", -1, ""},
      {Answer(429, "", "Retry-After: 120\r\n"), kRateLimited, "", 120, ""},
      {Answer(429, "", "Retry-After: Wed, 21 Oct 2026 07:28:00 GMT\r\n"), kRateLimited, "", -1, ""},
      {Answer(400, R"({"error":")" + std::string(70, 'x') + "\"}"), kRefused, "", -1, std::string(64, 'x')},
      {"", kOffline, "", -1, "network"},
      {"HTTP/1.1 2", kOffline, "", -1, "network"},
  };
  for (const Case& c : cases) {
    fake_support::Endpoint ep([&c](int) { return c.answer; });
    const SendResult r = Send(MakeJob(ep.Url()));
    EXPECT_EQ(r.state, c.state) << c.answer;
    EXPECT_EQ(r.report_id, c.id) << c.answer;
    EXPECT_EQ(r.retry_after_s, c.retry) << c.answer;
    EXPECT_EQ(r.error, c.error) << c.answer;
    EXPECT_FALSE(MessageFor(r).empty()) << c.answer;
    // One upload for each row: without a bearer, no answer leads to a second request.
    EXPECT_EQ(ep.uploads().size(), 1u) << c.answer;
  }
}

TEST_F(Upload, UnauthorizedBearerIsDroppedForOneRetry) {
  Write("player_debug.log", "log\n");
  // The first upload is refused and the next accepted, so success shows that a second request was
  // made.
  fake_support::Endpoint ep([](int i) { return i == 0 ? Answer(401, "") : Answer(201, R"({"id":"VR-XYZ9"})"); });
  Job job = MakeJob(ep.Url());
  job.bearer = "tok";
  const SendResult r = Send(job);
  EXPECT_EQ(r.state, kSent);
  EXPECT_EQ(r.attempts, 2);
  EXPECT_EQ(r.report_id, "VR-XYZ9");
  const auto up = ep.uploads();
  ASSERT_EQ(up.size(), 2u);
  EXPECT_EQ(up[0].authorization, "Bearer tok");
  // The repeat goes out without the bearer, so a report is not lost to an expired sign-in.
  EXPECT_EQ(up[1].authorization, "");
  // Without a bearer a 401 is final.
  fake_support::Endpoint once([](int) { return Answer(401, ""); });
  const SendResult final_401 = Send(MakeJob(once.Url()));
  EXPECT_EQ(final_401.state, kUnauthorized);
  EXPECT_EQ(final_401.attempts, 1);
  EXPECT_EQ(SendLogStationToken(once.Url()), "");  // a loopback endpoint never gets the sign-in
}

TEST_F(Upload, TwentyMegabyteBudget) {
  // 30 MB of current log and 5 MB of rotated log, so the two cannot both fit in the budget.
  Sparse("player_debug.log", 31457280);
  Sparse("player_debug.log.1", 5242880);
  fake_support::Endpoint ep([](int) { return Answer(201, "{}"); });
  Job job = MakeJob(ep.Url());
  job.note = "short note";
  SendResult r = Send(job);
  EXPECT_EQ(r.state, kSent);
  auto up = ep.uploads();
  ASSERT_EQ(up.size(), 1u);
  EXPECT_LE(up[0].body_bytes, kBudgetBytes);
  ASSERT_EQ(up[0].parts.size(), 3u);  // meta, log, note: the rotated log left out
  EXPECT_EQ(up[0].parts[1].name, "log");
  EXPECT_EQ(up[0].parts[2].name, "note");
  // The overhead counts 512 for four parts although three arrive: the rotated log was part of the
  // job when the space was shared out.
  const std::uint64_t fixed = 512 * 4 + MetaJson(job.meta).size() + job.note.size();
  const std::uint64_t share = 20905920 - fixed;
  const std::string notice = "[SendLog] the first " + std::to_string(31457280 - share) +
                             " bytes of this file were left out: 20 MB at most in all\n";
  // The end of the log is kept, since the newest lines are there, and a line saying how much is
  // missing goes in front of it.
  EXPECT_EQ(up[0].parts[1].data.size(), notice.size() + share);
  EXPECT_EQ(up[0].parts[1].data.compare(0, notice.size(), notice), 0);
  // The bytes cut from the current log plus the whole rotated log.
  EXPECT_EQ(r.left_out_bytes, 31457280 - share + 5242880);

  // An estimate of exactly 20 MiB goes whole.
  fs::remove(dir_ / "player_debug.log.1");
  job = MakeJob(ep.Url());
  job.note.clear();
  // Solves the size estimate for the log: 64, two parts of 512, the meta text and the log together
  // make exactly the budget. The note was cleared, so it adds no third part.
  const std::uint64_t size = kBudgetBytes - 64 - 512 * 2 - MetaJson(job.meta).size();
  fs::resize_file(dir_ / "player_debug.log", size);
  // MakeJob ran before the file was resized, so the list has to be collected again to hold the new
  // size.
  job.files = CollectFiles(profile());
  r = Send(job);
  EXPECT_EQ(r.state, kSent);
  EXPECT_EQ(r.left_out_bytes, 0u);
  up = ep.uploads();
  ASSERT_EQ(up.size(), 2u);
  EXPECT_EQ(up[1].parts[1].data.size(), size);

  // A crash report larger than the budget sends nothing.
  Sparse(fs::path("crashes") / ReportAt(1798000000), 21000000);
  job = MakeJob(ep.Url());
  r = Send(job);
  // Only logs are shortened. A crash report that does not fit ends the job before the first
  // request, hence 0 attempts and no HTTP status.
  EXPECT_EQ(r.state, kTooLarge);
  EXPECT_EQ(r.attempts, 0);
  EXPECT_EQ(r.http_status, 0);
  EXPECT_EQ(ep.uploads().size(), 2u);
}

TEST_F(Upload, VanishedFilesAndBadUrls) {
  Write("player_debug.log", "log\n");
  Write("player_debug.log.1", "old\n");
  fake_support::Endpoint ep([](int) { return Answer(201, "{}"); });
  Job job = MakeJob(ep.Url());
  // Removed after the job was made, so the job still lists it.
  fs::remove(dir_ / "player_debug.log.1");
  const SendResult r = Send(job);
  EXPECT_EQ(r.state, kSent);
  ASSERT_EQ(ep.uploads()[0].parts.size(), 4u);
  EXPECT_EQ(ep.uploads()[0].parts[2].name, "log1");
  EXPECT_EQ(ep.uploads()[0].parts[2].data, "");  // sent as an empty part
  job.url = "ftp://127.0.0.1/x";
  EXPECT_EQ(Send(job).state, kOffline);
  EXPECT_EQ(Send(job).error, "not an http:// or https:// URL");
  // A factory that returns no transport must end in a result, not in a call through a null
  // pointer.
  const SendResult none = SendUnguarded(MakeJob(ep.Url()), [](const HttpTransportConfig&, std::string*) {
    return std::unique_ptr<ITransport>();
  });
  EXPECT_EQ(none.state, kOffline);
  EXPECT_EQ(none.error, "no transport");

  setenv("VESTREL_SEND_LOG_URL", "https://example.com/api/v1/support/logs", 1);
  // The variable counts only for a loopback address. For another host it is ignored and the
  // built-in endpoint is used; rfind with position 0 tests how the URL begins.
  EXPECT_EQ(EndpointUrl().rfind("https://relay.vestrel-review.com/", 0), 0u);
  setenv("VESTREL_SEND_LOG_URL", ep.Url().c_str(), 1);
  EXPECT_EQ(EndpointUrl(), ep.Url());
  // The variable belongs to the whole process, so it is removed before other tests run.
  unsetenv("VESTREL_SEND_LOG_URL");
}

TEST_F(Upload, SenderRunsOneUploadAndStopsWithoutWaitingForAStall) {
  Write("player_debug.log", "log\n");
  {
    // Idle: Stop returns at once and no job starts afterwards.
    Sender idle;
    idle.Stop(2000);
    fake_support::Endpoint ep([](int) { return Answer(201, "{}"); });
    // After Stop, Start does nothing: the result stays idle.
    idle.Start(MakeJob(ep.Url()), &RealTransport, nullptr, nullptr);
    EXPECT_EQ(idle.Result().state, kIdle);
  }
  fake_support::Endpoint ep([](int) { return Answer(201, R"({"id":"VR-ONE1"})"); });
  Sender s;
  // Atomic because the callback may run on another thread than the test. Both senders below add to
  // it.
  std::atomic<int> done_calls{0};
  s.Start(MakeJob(ep.Url()), &RealTransport, nullptr, [&] { ++done_calls; });
  s.Start(MakeJob(ep.Url()), &RealTransport, nullptr, [&] { ++done_calls; });  // ignored
  bool done = false;
  int total = 0;
  // Polls for up to 400 x 25 ms, about 10 seconds.
  for (int i = 0; i < 400 && !done; ++i) {
    s.Result(&done, &total);
    if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  ASSERT_TRUE(done);
  EXPECT_EQ(s.Result().report_id, "VR-ONE1");
  EXPECT_EQ(total, 1);
  EXPECT_EQ(ep.uploads().size(), 1u);
  s.Stop(2000);
  // Start was called twice but one callback ran, which shows the second job was dropped and not
  // queued.
  EXPECT_EQ(done_calls.load(), 1);

  std::atomic<bool> held{false};
  fake_support::Endpoint slow([&](int) {
    // Tells the test that the upload has reached the endpoint. Without it, Stop could come before
    // the request was under way and the test would not cover a stall.
    held = true;
    return std::string("stall");
  });
  auto stalled = std::make_unique<Sender>();
  stalled->Start(MakeJob(slow.Url()), &RealTransport, nullptr, [&] { ++done_calls; });
  for (int i = 0; i < 400 && !held; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(held.load());
  // The wait of 200 is far shorter than the endpoint's stall of 4000, so Stop has to return with
  // the upload still open.
  stalled->Stop(200);
  // Stop came back while the endpoint still held the upload.
  EXPECT_EQ(stalled->Result().state, kSending);
  bool later = false;
  // Up to 800 x 25 ms, about 20 seconds, which outlasts the stall. The result can still be read
  // after Stop.
  for (int i = 0; i < 800 && !later; ++i) {
    stalled->Result(&later);
    if (!later) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  EXPECT_TRUE(later);  // stored when it came
  // Still the 1 from the first sender: a job that finishes after Stop stores its result but does
  // not call back.
  EXPECT_EQ(done_calls.load(), 1);  // and no callback for it
}

}  // namespace
