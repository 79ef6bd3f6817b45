/*
 * Checks the update check from manifest text to published snapshot. ReadManifest and LogLine get
 * literal input; RunCheck then goes through the HTTP transport to a local fake site, which answers
 * from one Served record that a test may change between runs. Serve has to come before Run and
 * Targets, since both use the site it creates. The last test holds a fetch back on a condition
 * variable, so that Checker can be read while the check runs and again when it has finished.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>

#include "app/update/update_manifest.h"
#include "tests/app_update/fake_site.h"

using namespace UpdateCheck;

namespace {

const char* const kAgent = "VestrelReview/1.0.0630";

// `more` is pasted in unescaped after the version's closing quote, so it must bring its own
// leading comma: Block("1.0.631", ", \"size\": 77") gives {"linux_sh": {"version": "1.0.631",
// "size": 77}}.
std::string Block(const std::string& version, const std::string& more = "") {
  return R"({"linux_sh": {"version": ")" + version + "\"" + more + "}}";
}

struct ManifestCase {
  const char* name;
  std::string text;
  int status;
  std::string error;
};

// The status tells how deep the reading got: 1 when the text is not a JSON object, 2 when the
// platform's block is missing or not an object, 3 when the block has no usable version. An array
// around a good manifest is still 1, and a two-number version such as "1.1" is a 3.
TEST(ReadManifest, StatusAndErrorOfEachShape) {
  const std::vector<ManifestCase> cases = {
      {"newer", Block("1.0.631"), 0, ""},
      {"two numbers", Block("1.1"), 3, "the \"linux_sh\" block has no valid version"},
      {"version not a string", R"({"linux_sh": {"version": 1}})", 3, "the \"linux_sh\" block has no valid version"},
      {"other platform only", R"({"windows": {"version": "1.0.700"}})", 2, "the manifest has no \"linux_sh\" block"},
      {"block not an object", R"({"linux_sh": "1.0.700"})", 2, "the manifest has no \"linux_sh\" block"},
      {"array", R"([{"linux_sh": {"version": "1.0.700"}}])", 1, "the manifest is not a JSON object"},
      {"not JSON", "{\"linux_sh\": ", 1, "the manifest is not a JSON object"},
  };
  for (const ManifestCase& c : cases) {
    const ManifestResult r = ReadManifest(c.text, "linux_sh");
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.error, c.error) << c.name;
    // On failure the version must be empty, so that a caller who looks at the entry alone finds no
    // version to offer.
    if (c.status != 0) {
      EXPECT_TRUE(r.entry.version.empty()) << c.name;
    }
  }
}

TEST(ReadManifest, FieldsSizesAndFallbacks) {
  // `json` is the raw value put after "size":, so the quotes in the second case make it a JSON
  // string. What is not a non-negative integer reads as 0: -5 does not wrap to a huge unsigned
  // number, and 12.5 is not rounded to 12.
  struct SizeCase {
    std::string json;
    std::uint64_t size;
  };
  for (const SizeCase& c : std::vector<SizeCase>{{"12345", 12345}, {"\"12345\"", 0}, {"-5", 0}, {"12.5", 0}}) {
    EXPECT_EQ(ReadManifest(Block("1.2.3", ", \"size\": " + c.json), "linux_sh").entry.size, c.size) << c.json;
  }
  // Both levels carry a public_version and the block's 1.7 wins over 9.9, while notes_url stands
  // at the top level alone and is taken from there.
  const std::string full = R"({"notes_url": "/top.txt", "public_version": "9.9",
    "linux_sh": {"version": "1.2.3", "date": "2026-12-01", "url": "/i.exe", "sha256": "AB", "public_version": "1.7"}})";
  const ManifestEntry e = ReadManifest(full, "linux_sh").entry;
  EXPECT_EQ(e.version, "1.2.3");
  EXPECT_EQ(e.date, "2026-12-01");
  EXPECT_EQ(e.url, "/i.exe");
  EXPECT_EQ(e.sha256, "AB");
  EXPECT_EQ(e.notes_url, "/top.txt");  // the block has none
  EXPECT_EQ(e.public_version, "1.7");
  // A malformed block value is dropped, never replaced by the top level's.
  for (const char* bad : {"1.7.2", "v1.7"}) {
    const std::string t = std::string(R"({"public_version": "9.9", "linux_sh": {"version": "1.2.3", "public_version": ")") +
                          bad + "\"}}";
    EXPECT_EQ(ReadManifest(t, "linux_sh").entry.public_version, "") << bad;
  }
  // A missing block value does fall back to the top level, unlike a malformed one.
  EXPECT_EQ(ReadManifest(R"({"public_version": "2026.3", "linux_sh": {"version": "1.2.3"}})", "linux_sh")
                .entry.public_version,
            "2026.3");
  // A string key of another type reads as empty.
  EXPECT_EQ(ReadManifest(Block("1.2.3", ", \"url\": 5"), "linux_sh").entry.url, "");
}

// One snapshot is carried through the phases. The two "no check" lines name just the policy,
// although the URL and version are already set, and the running line leaves out the error kept
// from the failed step.
TEST(LogLine, EachPhaseAndPolicy) {
  CheckSnapshot s;
  s.manifest_url = "http://h/m.json";
  s.latest = "1.0.700";
  EXPECT_EQ(LogLine(s, Policy::OffEnv, "1.0.0630"), "[Update] no check: off_env");
  EXPECT_EQ(LogLine(s, Policy::OffScripted, "1.0.0630"), "[Update] no check: off_scripted");
  s.phase = kAvailable;
  EXPECT_EQ(LogLine(s, Policy::On, "1.0.0630"), "[Update] http://h/m.json: 1.0.700 is available (this build 1.0.0630)");
  s.phase = kUpToDate;
  EXPECT_EQ(LogLine(s, Policy::On, "1.0.0630"), "[Update] http://h/m.json: 1.0.700, this build 1.0.0630 is up to date");
  s.phase = kFailed;
  s.error = "HTTP 500";
  EXPECT_EQ(LogLine(s, Policy::On, "1.0.0630"), "[Update] http://h/m.json: no answer used (HTTP 500)");
  s.phase = kRunning;
  EXPECT_EQ(LogLine(s, Policy::On, "1.0.0630"), "[Update] http://h/m.json: running");
}

// A site serving a manifest at /downloads/latest.json and notes at /notes.txt.
struct Served {
  std::string manifest;
  int manifest_status = 200;
  // Raw header lines, each ended by \r\n, that are passed to Answer along with the manifest.
  std::string manifest_extra;
  std::string notes;
  bool stall = false;
};

// Assigning a new With(...) to served_ resets every field, so a status of 500 from an earlier step
// goes back to 200 unless it is given again.
Served With(std::string manifest, int status = 200, std::string extra = "", std::string notes = "") {
  Served s;
  s.manifest = std::move(manifest);
  s.manifest_status = status;
  s.manifest_extra = std::move(extra);
  s.notes = std::move(notes);
  return s;
}

// The site's handler reads served_ at the time of each request, so a test changes the next answer
// by assigning to it, without a new site. site_ is declared after served_ and is therefore
// destroyed first, which keeps the record alive for as long as the handler may need it.
class CheckAgainstSite : public ::testing::Test {
 protected:
  void Serve(Served s) {
    served_ = std::move(s);
    site_ = std::make_unique<fake_site::Site>([this](int fd, const fake_site::Seen& req, int) {
      if (served_.stall) {
        // Announces 100 bytes and sends one: the client gets a complete 200 head and then waits
        // for 99 bytes that do not come.
        http_peers::SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{");
        site_->Stall(10000);
        return;
      }
      if (req.target == "/downloads/latest.json") {
        http_peers::SendAll(fd, fake_site::Answer(served_.manifest_status, served_.manifest, served_.manifest_extra));
      } else if (req.target == "/notes.txt") {
        http_peers::SendAll(fd, fake_site::Answer(200, served_.notes));
      } else {
        http_peers::SendAll(fd, fake_site::Answer(404, "no"));
      }
    });
  }
  // Runs one whole check as build 1.0.0630. The byte limit `max` is chosen by RunCheck and merely
  // passed on here; the 3 is the timeout in seconds that the stalled test sees in its error text.
  CheckSnapshot Run(const std::string& set_aside = "") {
    CheckPlan plan{site_->Url("/downloads/latest.json"), "linux_sh", "1.0.0630", set_aside, kAgent};
    return RunCheck(plan, [](const std::string& url, std::size_t max) {
      return FetchWithHttpTransport(url, kAgent, 3, max);
    });
  }
  // The targets in the order of arrival, added up over every Run against the same site and not
  // just the last one.
  std::vector<std::string> Targets() {
    std::vector<std::string> t;
    for (const auto& s : site_->seen()) t.push_back(s.target);
    return t;
  }
  Served served_;
  std::unique_ptr<fake_site::Site> site_;
};

// Build 1.0.0630 and version 1.0.630 count as equal, so the numbers are compared and not the text.
// The notes are not asked for, although the block names them.
TEST_F(CheckAgainstSite, UpToDateAsksOnceWithTheUserAgent) {
  Serve(With(Block("1.0.630", R"(, "notes_url": "/notes.txt")")));
  const CheckSnapshot s = Run();
  EXPECT_EQ(s.phase, kUpToDate);
  EXPECT_EQ(s.latest, "1.0.630");
  const auto seen = site_->seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].target, "/downloads/latest.json");
  EXPECT_EQ(seen[0].user_agent, kAgent);
  EXPECT_EQ(s.notes_state, 0);
}

TEST_F(CheckAgainstSite, NewerVersionFetchesItsNotes) {
  Serve(With(Block("1.0.631", R"(, "notes_url": "/notes.txt", "public_version": "1.1", "size": 77)"), 200, "",
              "\xEF\xBB\xBFLine one\r\n\tTabbed\x01"));
  const CheckSnapshot s = Run();
  EXPECT_EQ(s.phase, kAvailable);
  // The public_version is what gets shown, in place of the 1.0.631 that decided the update is
  // newer.
  EXPECT_EQ(s.shown_version, "1.1");
  EXPECT_EQ(s.entry.size, 77u);
  EXPECT_EQ(s.notes_state, 1);
  // The leading byte order mark is dropped, CR LF becomes LF, the tab becomes four spaces, and the
  // control byte 01 becomes EF BF BD, the UTF-8 form of U+FFFD.
  EXPECT_EQ(s.notes_text, "Line one\n    Tabbed\xEF\xBF\xBD");
  EXPECT_FALSE(s.notes_cut);
  EXPECT_EQ(Targets(), (std::vector<std::string>{"/downloads/latest.json", "/notes.txt"}));
  EXPECT_EQ(site_->seen()[1].user_agent, kAgent);
}

TEST_F(CheckAgainstSite, SetAsideVersionSkipsTheNotes) {
  Serve(With(Block("1.0.631", R"(, "notes_url": "/notes.txt")"), 200, "", "notes"));
  // The manifest offers 1.0.631. Setting aside that version skips the notes, and so does a text
  // that is no version; setting aside the older 1.0.630 does not. Hence three manifest requests
  // and a single one for the notes.
  EXPECT_EQ(Run("1.0.631").notes_state, 0);
  EXPECT_EQ(Run("not a version").notes_state, 0);
  EXPECT_EQ(Run("1.0.630").notes_state, 1);
  EXPECT_EQ(Targets(), (std::vector<std::string>{"/downloads/latest.json", "/downloads/latest.json",
                                                 "/downloads/latest.json", "/notes.txt"}));
}

// The origin is scheme, host and port together: another port is refused, also in the // form, and
// so is https on the site's own port. State 1 means the notes were read, 2 that they were not.
TEST_F(CheckAgainstSite, NotesOnlyFromTheManifestsOrigin) {
  fake_site::Site other([](int fd, const fake_site::Seen&, int) {
    http_peers::SendAll(fd, fake_site::Answer(200, "elsewhere"));
  });
  struct NotesCase {
    std::string url;
    int state;
  };
  // The site must be up before the table is built, because its rows contain the site's port; the
  // manifest is filled in later for each row.
  Serve(Served());
  const std::vector<NotesCase> cases = {
      {other.Url("/notes.txt"), 2},
      {"//127.0.0.1:" + std::to_string(other.port()) + "/notes.txt", 2},
      {"https://127.0.0.1:" + std::to_string(site_->port()) + "/notes.txt", 2},
      {site_->Url("/notes.txt"), 1},
      {"/notes.txt", 1},
      {"/", 2},  // fetched from the origin; the site answers 404
  };
  for (const NotesCase& c : cases) {
    served_.manifest = Block("2.0.0", ", \"notes_url\": \"" + c.url + "\"");
    served_.notes = "the notes";
    EXPECT_EQ(Run().notes_state, c.state) << c.url;
  }
  // The other site saw no request at all, so a foreign URL is refused before connecting and not
  // after its answer.
  EXPECT_TRUE(other.seen().empty());
  EXPECT_EQ(Targets().back(), "/");
}

TEST_F(CheckAgainstSite, ManifestSizeLimit) {
  const std::string body = Block("2.0.0");
  // Trailing spaces are legal JSON, so the body can be padded to exactly the limit and still
  // parse. The one space added afterwards is what makes it fail.
  Serve(With(body + std::string(kManifestMaxBytes - body.size(), ' ')));
  EXPECT_EQ(Run().phase, kAvailable);
  served_.manifest += " ";
  const CheckSnapshot s = Run();
  EXPECT_EQ(s.phase, kFailed);
  EXPECT_EQ(s.error, "the manifest is larger than 262144 bytes");
  EXPECT_TRUE(s.latest.empty());
}

TEST_F(CheckAgainstSite, NotesAreCutAtSixtyFourKiBOnACharacter) {
  Serve(With(Block("2.0.0", R"(, "notes_url": "/notes.txt")")));
  // Exactly the limit is still shown whole, without the closing remark.
  served_.notes = std::string(kNotesShownBytes, 'a');
  CheckSnapshot s = Run();
  EXPECT_EQ(s.notes_text, served_.notes);
  EXPECT_FALSE(s.notes_cut);
  // A three-byte character across the cut: it goes whole.
  served_.notes = std::string(kNotesShownBytes - 1, 'a') + "\xE2\x82\xAC" + "z";
  s = Run();
  EXPECT_TRUE(s.notes_cut);
  // The count covers the text before the cut: (limit - 1) letters, 3 bytes for the character and 1
  // for "z" make limit + 3. The limit falls after the character's first byte, so the shown text
  // ends at limit - 1.
  EXPECT_EQ(s.notes_bytes, kNotesShownBytes + 3);
  EXPECT_EQ(s.notes_text, std::string(kNotesShownBytes - 1, 'a') +
                              "\n\n(The release notes are longer than 64 KiB: the rest is on the download page.)");
}

TEST_F(CheckAgainstSite, NotesPastFourMiBAreNotReadFurther) {
  Serve(With(Block("2.0.0", R"(, "notes_url": "/notes.txt")")));
  served_.notes = std::string(kNotesReadBytes + 100000, 'n');
  const CheckSnapshot s = Run();
  EXPECT_EQ(s.notes_state, 1);
  EXPECT_TRUE(s.notes_cut);
  // One byte past the limit is enough to know that there is more; the other 99,999 are not
  // counted. The notes still have state 1, as their beginning can be shown.
  EXPECT_EQ(s.notes_bytes, kNotesReadBytes + 1);
}

TEST_F(CheckAgainstSite, FailuresEndInTheirText) {
  Serve(With("", 302, "Location: /elsewhere.json\r\n"));
  CheckSnapshot s = Run();
  EXPECT_EQ(s.phase, kFailed);
  EXPECT_EQ(s.error, "HTTP 302");
  EXPECT_EQ(Targets(), std::vector<std::string>{"/downloads/latest.json"});  // the Location is not followed
  served_.manifest_status = 500;
  s = Run();
  EXPECT_EQ(s.error, "HTTP 500");
  served_ = With(Block("1.1"));
  EXPECT_EQ(Run().error, "the \"linux_sh\" block has no valid version");
  served_ = With(R"({"windows": {"version": "9.0.0"}})");
  EXPECT_EQ(Run().error, "the manifest has no \"linux_sh\" block");
  served_ = With("[1, 2]");
  EXPECT_EQ(Run().error, "the manifest is not a JSON object");

  // Built by hand because Run takes its URL from the site, which is always http.
  CheckPlan plan{"ftp://127.0.0.1/m.json", "linux_sh", "1.0.0630", "", kAgent};
  s = RunCheck(plan, [](const std::string& url, std::size_t max) { return FetchWithHttpTransport(url, kAgent, 3, max); });
  EXPECT_EQ(s.error, "not an http:// or https:// URL");
}

// The status line and headers have already arrived when the site falls silent, so the time limit
// has to cover the body too.
TEST_F(CheckAgainstSite, StalledBodyTimesOutAfterThreeSeconds) {
  Served stalled;
  stalled.stall = true;
  Serve(stalled);
  const CheckSnapshot s = Run();
  EXPECT_EQ(s.phase, kFailed);
  EXPECT_EQ(s.error, "timeout: no answer within 3 s");
}

TEST(Checker, PublishesOnceWithGenerationsAndWakes) {
  Checker checker;
  std::mutex m;
  std::condition_variable cv;
  bool woke = false, release = false;
  CheckPlan plan{"http://127.0.0.1:1/m.json", "linux_sh", "1.0.0630", "", kAgent};
  checker.Start(
      plan,
      [&](const std::string&, std::size_t) {
        // Holds the check in its running phase until the test sets `release`. The predicate makes
        // an early notify harmless: if `release` is already true, the wait returns at once.
        std::unique_lock<std::mutex> l(m);
        cv.wait(l, [&] { return release; });
        return FetchResult{200, Block("1.0.631"), ""};
      },
      [&] {
        std::lock_guard<std::mutex> l(m);
        woke = true;
        cv.notify_all();
      });
  std::uint64_t seen = 0;
  CheckSnapshot snap;
  // The result does not mean "something changed": this read moves `seen` from 0 to 1 and fills the
  // snapshot, yet returns false while the check still runs. True comes once, with the finished
  // result of generation 2.
  EXPECT_FALSE(checker.Read(&seen, &snap, true));
  EXPECT_EQ(seen, 1u);
  EXPECT_EQ(snap.phase, kRunning);
  EXPECT_EQ(snap.manifest_url, plan.manifest_url);
  {
    // The wake hook locks the same mutex, so it cannot set `woke` until wait_for has let go of it,
    // and its notify cannot be missed.
    std::unique_lock<std::mutex> l(m);
    release = true;
    cv.notify_all();
    ASSERT_TRUE(cv.wait_for(l, std::chrono::seconds(10), [&] { return woke; }));
  }
  EXPECT_TRUE(checker.Read(&seen, &snap, true));
  EXPECT_EQ(seen, 2u);
  EXPECT_EQ(snap.phase, kAvailable);
  EXPECT_EQ(snap.latest, "1.0.631");
  EXPECT_FALSE(checker.Read(&seen, &snap, true));  // logged once

  Checker off;
  // Marking the check as off publishes a generation too, so a reader learns of kOff although Start
  // was never called; there is nothing to log for it.
  off.MarkOff();
  std::uint64_t g = 0;
  EXPECT_FALSE(off.Read(&g, &snap, true));
  EXPECT_EQ(g, 1u);
  EXPECT_EQ(snap.phase, kOff);
}

}  // namespace
