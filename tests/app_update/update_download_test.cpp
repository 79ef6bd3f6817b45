/*
 * Tests the installer download against a local fake site, and two helpers that name and verify an
 * installer. A Behaviour decides how the site answers each request, Plan describes the announced
 * file, and Run drives RunDownload with short waits while recording the snapshots it publishes.
 * Serve must come before Plan, because the plan's URL holds the site's port. Tests then compare
 * the phase, the counters, the requests the site saw and the files left in a temporary folder. One
 * test goes through Downloader, which does the same work on a thread of its own.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "app/update/update_download.h"
#include "tests/app_update/fake_site.h"

namespace fs = std::filesystem;
using namespace UpdateInstall;

namespace {

const char* const kAgent = "VestrelReview/1.0.0630";

std::string Digest(const std::string& bytes) {
  Sha256 s;
  s.Update(bytes.data(), bytes.size());
  return s.HexDigest();
}

// 5,000 distinct-looking bytes, so a wrong offset shows in the digest.
std::string Installer(std::size_t n = 5000) {
  std::string b(n, '\0');
  // i * 131 alone would repeat every 256 bytes; adding i / 256 shifts each block by one. Byte 0 is
  // 0 and byte 256 is 1, so data moved by a whole block differs as well.
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<char>((i * 131 + i / 256) & 0xFF);
  return b;
}

// A file that cannot be opened reads as an empty string, so a missing installer fails the
// comparison with the body and does not throw.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// How the site answers request number `index` (from 0) for the installer.
using Behaviour = std::function<void(int fd, const fake_site::Seen& req, int index, const std::string& body)>;

// The whole body, or from the asked offset with a 206 and the right range.
void Honest(int fd, const fake_site::Seen& req, int, const std::string& body) {
  if (req.range.empty()) {
    http_peers::SendAll(fd, fake_site::Answer(200, body));
    return;
  }
  // Skips the six characters of "bytes="; stoull then stops at the dash, so "bytes=1000-" gives
  // 1000.
  const std::size_t from = std::stoull(req.range.substr(6));
  // The last position in Content-Range is inclusive: from 1000 in a body of 5000 bytes the header
  // reads "bytes 1000-4999/5000".
  http_peers::SendAll(fd, fake_site::Answer(206, body.substr(from),
                                             "Content-Range: bytes " + std::to_string(from) + "-" +
                                                 std::to_string(body.size() - 1) + "/" +
                                                 std::to_string(body.size()) + "\r\n"));
}

// The first `cuts` answers announce the rest but close after `chunk` bytes.
Behaviour CutTimes(int cuts, std::size_t chunk = 1000) {
  // `cuts` and `chunk` are captured by value because the returned function outlives this call.
  return [cuts, chunk](int fd, const fake_site::Seen& req, int index, const std::string& body) {
    if (index >= cuts) return Honest(fd, req, index, body);
    const std::size_t from = req.range.empty() ? 0 : std::stoull(req.range.substr(6));
    // Only the head is built here, with an empty body but the full remaining length announced. The
    // client can therefore tell the early close from a finished answer and knows that bytes are
    // missing.
    const std::string head = req.range.empty()
                                 ? fake_site::Answer(200, "", "", static_cast<long long>(body.size()))
                                 : fake_site::Answer(206, "",
                                                     "Content-Range: bytes " + std::to_string(from) + "-" +
                                                         std::to_string(body.size() - 1) + "/" +
                                                         std::to_string(body.size()) + "\r\n",
                                                     static_cast<long long>(body.size() - from));
    // The smaller of the two lengths keeps the announced rest from being exceeded when less than a
    // chunk remains.
    http_peers::SendAll(fd, head + body.substr(from, std::min<std::size_t>(chunk, body.size() - from)));
  };
}

// body_ is the file the plan announces, and serve_, when not empty, is what the site sends in its
// place. Each test gets a new folder and a new fixture object, so cancel_ and the recorded
// snapshots start fresh.
class Download : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so it needs a string of its own that
    // can be changed.
    std::string t = (fs::temp_directory_path() / "vp-dl-XXXXXX").string();
    dir_ = mkdtemp(t.data());
    body_ = Installer();
  }
  void TearDown() override {
    // The site goes first, because its handler reads the fixture's members.
    site_.reset();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // A new site counts its requests from 0 again, which the behaviours rely on when they look at
  // `index`.
  void Serve(Behaviour b) {
    behaviour_ = std::move(b);
    site_ = std::make_unique<fake_site::Site>(
        [this](int fd, const fake_site::Seen& req, int index) { behaviour_(fd, req, index, served_body()); });
  }
  // An empty serve_ stands for "same as announced", so a site that sends an empty file cannot be
  // set up this way.
  std::string served_body() const { return serve_.empty() ? body_ : serve_; }
  // Size and digest come from body_, not from served_body(), so a differing serve_ makes the site
  // break its announcement. The "updates" folder does not exist yet; the download has to create
  // it.
  DownloadPlan Plan() {
    DownloadPlan p;
    p.url = site_->Url("/files/VestrelReview-1.0.7-setup.exe?x=1");
    p.installer_path = (dir_ / "updates" / "VestrelReview-1.0.7-setup.exe").string();
    p.size = body_.size();
    p.sha256 = Digest(body_);
    return p;
  }
  // Overrides the two waits in the given hooks with 1 ms, so retries and pauses cost next to no
  // time. published_ is cleared for each run, but cancel_ is not: a test that sets it must reset
  // it before running again.
  DownloadSnapshot Run(const DownloadPlan& plan, DownloadHooks hooks = {}) {
    hooks.retry_ms = 1;
    hooks.poll_ms = 1;
    published_.clear();
    return RunDownload(
        plan, [](const std::string& url, std::uint64_t offset, const RangeSink& sink) {
          return RangeGetWithHttpTransport(url, offset, sink, kAgent);
        },
        hooks, cancel_, [this](const DownloadSnapshot& s) { published_.push_back(s); });
  }
  bool PartLeft(const DownloadPlan& p) { return fs::exists(p.installer_path + ".part"); }
  fs::path dir_;
  std::string body_, serve_;
  Behaviour behaviour_;
  std::unique_ptr<fake_site::Site> site_;
  std::atomic<bool> cancel_{false};
  std::vector<DownloadSnapshot> published_;
};

TEST_F(Download, WholeFileVerifiedAndNamed) {
  Serve(Honest);
  const DownloadPlan plan = Plan();
  const DownloadSnapshot s = Run(plan);
  EXPECT_EQ(s.phase, kReady);
  EXPECT_EQ(s.verdict, 1);
  EXPECT_EQ(s.received, body_.size());
  EXPECT_EQ(s.requests, 1);
  EXPECT_EQ(ReadAll(plan.installer_path), body_);
  EXPECT_FALSE(PartLeft(plan));
  const auto seen = site_->seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].target, "/files/VestrelReview-1.0.7-setup.exe?x=1");
  EXPECT_EQ(seen[0].user_agent, kAgent);
  // Offsets, size and digest refer to the file's own bytes, so the server must not be invited to
  // compress them.
  EXPECT_EQ(seen[0].accept_encoding, "identity");
  EXPECT_EQ(seen[0].range, "");
  // Percentages only when they change, the last one 100, ready published.
  ASSERT_FALSE(published_.empty());
  EXPECT_EQ(published_.back().phase, kReady);
  // A second run finds the verified installer and asks nothing.
  const DownloadSnapshot again = Run(plan);
  EXPECT_EQ(again.phase, kReady);
  EXPECT_TRUE(again.reused);
  EXPECT_EQ(site_->seen().size(), 1u);
}

TEST_F(Download, ResumesAtThousandOfFiveThousand) {
  Serve(CutTimes(1));
  const DownloadPlan plan = Plan();
  const DownloadSnapshot s = Run(plan);
  EXPECT_EQ(s.phase, kReady) << s.text;
  EXPECT_EQ(s.requests, 2);
  EXPECT_EQ(s.restarts, 0);
  const auto seen = site_->seen();
  ASSERT_EQ(seen.size(), 2u);
  // The first answer stopped after 1000 bytes, so the next request starts at offset 1000. No
  // restart is counted, since those bytes are kept.
  EXPECT_EQ(seen[1].range, "bytes=1000-");
  EXPECT_EQ(ReadAll(plan.installer_path), body_);
}

// The first answer is cut at 1000 bytes, so each row's answer meets a request for "bytes=1000-". A
// 206 must name exactly that offset, or its bytes would land in the wrong place. A 200 brings the
// whole body, so the download starts over and counts one restart.
TEST_F(Download, RangeAnswers) {
  struct Case {
    const char* name;
    Behaviour second;  // the answer to the resumed request
    int phase;
    std::string text;
    int restarts;
  };
  const std::vector<Case> cases = {
      {"206 naming another offset",
       [](int fd, const fake_site::Seen&, int, const std::string& b) {
         // Header and body agree with each other here, both starting at 999; the answer is refused
         // because 1000 was asked for.
         http_peers::SendAll(fd, fake_site::Answer(206, b.substr(999), "Content-Range: bytes 999-4999/5000\r\n"));
       },
       kFailed, "HTTP 206", 0},
      {"206 without a range",
       [](int fd, const fake_site::Seen&, int, const std::string& b) {
         http_peers::SendAll(fd, fake_site::Answer(206, b.substr(1000)));
       },
       kFailed, "HTTP 206", 0},
      {"200 to the resumed request starts over",
       [](int fd, const fake_site::Seen&, int, const std::string& b) {
         http_peers::SendAll(fd, fake_site::Answer(200, b));
       },
       kReady, "", 1},
      {"416", [](int fd, const fake_site::Seen&, int, const std::string&) {
         http_peers::SendAll(fd, fake_site::Answer(416, ""));
       },
       kFailed, "HTTP 416", 0},
  };
  for (const Case& c : cases) {
    Serve([&c](int fd, const fake_site::Seen& req, int index, const std::string& body) {
      if (index == 0) return CutTimes(1)(fd, req, index, body);
      c.second(fd, req, index, body);
    });
    const DownloadPlan plan = Plan();
    const DownloadSnapshot s = Run(plan);
    EXPECT_EQ(s.phase, c.phase) << c.name << ": " << s.text;
    EXPECT_EQ(s.text, c.text) << c.name;
    EXPECT_EQ(s.restarts, c.restarts) << c.name;
    EXPECT_FALSE(PartLeft(plan)) << c.name;
    if (c.phase == kReady) {
      EXPECT_EQ(ReadAll(plan.installer_path), body_) << c.name;
    }
    // A verified installer left here would be reused by the next case, which shares path and
    // digest, and no request would be sent.
    fs::remove(plan.installer_path);
  }
}

// One request and four retries are allowed. With four cuts of 500 bytes the fifth request brings
// the remaining 3000. With five cuts the download fails, although each attempt made progress: new
// bytes do not renew the retries.
TEST_F(Download, TransportFailuresAreRetriedFourTimes) {
  Serve(CutTimes(4, 500));
  DownloadPlan plan = Plan();
  DownloadSnapshot s = Run(plan);
  EXPECT_EQ(s.phase, kReady) << s.text;
  EXPECT_EQ(s.requests, 5);
  EXPECT_EQ(ReadAll(plan.installer_path), body_);
  fs::remove(plan.installer_path);

  Serve(CutTimes(5, 500));
  plan = Plan();
  s = Run(plan);
  EXPECT_EQ(s.phase, kFailed);
  // Verdict 0 means no check was made, since the file never became complete.
  EXPECT_EQ(s.verdict, 0);
  EXPECT_EQ(s.text, "network: Failed to read connection");
  EXPECT_EQ(s.requests, 5);
  EXPECT_FALSE(PartLeft(plan));
  EXPECT_FALSE(fs::exists(plan.installer_path));
}

// Verdict 1 is a match, 2 a wrong size and 3 a wrong digest. A surplus is refused while bytes
// arrive, a shortage at the end. An announced size of 0 does not mean "unknown": the first byte is
// already too many.
TEST_F(Download, SizeAndDigestChecks) {
  struct Case {
    const char* name;
    std::string served;
    std::uint64_t announced;
    std::string sha;
    int phase, verdict;
    std::string text;
  };
  const std::string b = Installer();
  const std::vector<Case> cases = {
      {"one byte more", b + "x", b.size(), Digest(b), kFailed, 2, "more bytes than announced"},
      {"one byte less", b.substr(1), b.size(), Digest(b), kFailed, 2, "its size is not the one announced"},
      {"size 0 refused at the first byte", b, 0, Digest(b), kFailed, 2, "more bytes than announced"},
      {"wrong digest", b, b.size(), Digest("other"), kFailed, 3, "its SHA-256 is not the one announced"},
      {"digest not 64 hex", b, b.size(), "abc", kFailed, 3, "its SHA-256 is not the one announced"},
      {"digest in capitals", b, b.size(), "", kReady, 1, ""},
  };
  for (const Case& c : cases) {
    serve_ = c.served;
    Serve(Honest);
    DownloadPlan plan = Plan();
    plan.size = c.announced;
    plan.sha256 = c.sha;
    // The empty digest marks the row for capitals. It is replaced by the right digest in upper
    // case, which has to be accepted.
    if (plan.sha256.empty()) {
      plan.sha256 = Digest(b);
      for (char& ch : plan.sha256) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    }
    const DownloadSnapshot s = Run(plan);
    EXPECT_EQ(s.phase, c.phase) << c.name;
    EXPECT_EQ(s.verdict, c.verdict) << c.name;
    EXPECT_EQ(s.text, c.text) << c.name;
    EXPECT_FALSE(PartLeft(plan)) << c.name;
    // The final name may exist only for a verified file, so nothing can mistake a refused download
    // for an installer.
    EXPECT_EQ(fs::exists(plan.installer_path), c.phase == kReady) << c.name;
    fs::remove(plan.installer_path);
  }
}

TEST_F(Download, PausesWhileMayRunSaysNoAndCancels) {
  // "No" in the middle of the body: the request stops, the download waits
  // for a "yes" and the next request resumes.
  Serve(Honest);
  DownloadPlan plan = Plan();
  int calls = 0;
  DownloadHooks hooks;
  hooks.may_run = [&calls] {
    ++calls;
    // The third and fourth calls say no: the third stops the transfer, the fourth keeps it
    // waiting, and the fifth lets it resume.
    return calls != 3 && calls != 4;
  };
  DownloadSnapshot s = Run(plan, hooks);
  EXPECT_EQ(s.phase, kReady) << s.text;
  // A pause counts once however often the hook is asked during it: two refusals, one pause, and
  // one more request to go on.
  EXPECT_EQ(s.pauses, 1);
  EXPECT_EQ(s.requests, 2);
  EXPECT_EQ(ReadAll(plan.installer_path), body_);
  bool waited = false;
  for (const auto& p : published_) waited = waited || p.phase == kWaiting;
  EXPECT_TRUE(waited);
  fs::remove(plan.installer_path);

  // Cancelled once bytes have come: the partial file goes.
  serve_ = Installer(3u << 20);
  body_ = serve_;
  Serve(Honest);
  plan = Plan();
  hooks = {};
  // The hook keeps answering yes while it sets cancel_, so the end comes from the cancel flag and
  // not from a pause.
  hooks.may_run = [this] {
    if (!published_.empty() && published_.back().received > 0) cancel_ = true;
    return true;
  };
  s = Run(plan, hooks);
  EXPECT_EQ(s.phase, kCancelled);
  EXPECT_FALSE(PartLeft(plan));
  EXPECT_FALSE(fs::exists(plan.installer_path));
  cancel_ = false;
}

TEST_F(Download, UnwritableFolder) {
  Serve(Honest);
  DownloadPlan plan = Plan();
  { std::ofstream(dir_ / "file") << "x"; }
  // A plain file stands where the folder should be, so the folder cannot be made. The download
  // must notice this before it asks the site for anything.
  plan.installer_path = (dir_ / "file" / "setup.exe").string();
  const DownloadSnapshot s = Run(plan);
  EXPECT_EQ(s.phase, kFailed);
  EXPECT_EQ(s.text, "the updates folder cannot be written");
  EXPECT_TRUE(site_->seen().empty());
}

TEST_F(Download, DownloaderThreadRefusesASecondStartAndCancelsWhileWaiting) {
  Serve(Honest);
  const DownloadPlan plan = Plan();
  // The thread outlives this test by a little: what its hooks touch is shared.
  struct Hooked {
    std::atomic<bool> allowed{false};
    std::mutex m;
    std::condition_variable cv;
  };
  const auto h = std::make_shared<Hooked>();
  DownloadHooks hooks;
  hooks.may_run = [h] { return h->allowed.load(); };
  // The mutex is taken before the notify so that a phase change cannot slip in between a waiter's
  // look at the phase and its sleep.
  hooks.wake = [h] {
    std::lock_guard<std::mutex> l(h->m);
    h->cv.notify_all();
  };
  auto request = [](const std::string& url, std::uint64_t offset, const RangeSink& sink) {
    return RangeGetWithHttpTransport(url, offset, sink, kAgent);
  };
  Downloader d;
  EXPECT_EQ(d.Get().phase, kNone);
  ASSERT_TRUE(d.Start(plan, request, hooks));
  // Asks for the current phase, not for a change, so it also succeeds when the phase was reached
  // before the call.
  auto wait_phase = [&](int phase) {
    std::unique_lock<std::mutex> l(h->m);
    return h->cv.wait_for(l, std::chrono::seconds(20), [&] { return d.Get().phase == phase; });
  };
  // `allowed` is still false, so the thread waits before its first request. A second Start is
  // refused in this state, and Cancel must end the wait without the site having seen anything.
  ASSERT_TRUE(wait_phase(kWaiting));
  EXPECT_FALSE(d.Start(plan, request, hooks));
  d.Cancel();
  ASSERT_TRUE(wait_phase(kCancelled));
  EXPECT_TRUE(site_->seen().empty());
  // A fresh record: the counters start at 0 again.
  h->allowed = true;
  ASSERT_TRUE(d.Start(plan, request, hooks));
  ASSERT_TRUE(wait_phase(kReady));
  EXPECT_EQ(d.Get().requests, 1);
  EXPECT_EQ(ReadAll(plan.installer_path), body_);
}

// The last piece of the path is kept, without query and fragment, if it is a plain name ending in
// .exe in either case. A space, a leading dot, nothing before the extension or the waiter's own
// name leads to a name made from the version, with its leading v dropped.
TEST(InstallerName, Table) {
  struct Case {
    const char* url;
    const char* name;
  };
  for (const Case& c : std::vector<Case>{
           {"https://h/d/Vestrel-Setup_1.0.7.exe?token=abc#f", "Vestrel-Setup_1.0.7.exe"},
           {"https://h/d/Setup.EXE", "Setup.EXE"},
           {"https://h/d/setup", "VestrelReview-1.0.7-setup.exe"},
           {"https://h/d/setup.msi", "VestrelReview-1.0.7-setup.exe"},
           {"https://h/d/my setup.exe", "VestrelReview-1.0.7-setup.exe"},
           {"https://h/d/VESTRELUPDATEWAITER.EXE", "VestrelReview-1.0.7-setup.exe"},
           {"https://h/d/.hidden.exe", "VestrelReview-1.0.7-setup.exe"},
           {"https://h/d/a.exe", "a.exe"},
           {"https://h/d/.exe", "VestrelReview-1.0.7-setup.exe"},
           {"https://h/d/", "VestrelReview-1.0.7-setup.exe"},
           {"https://h/d/ab.exe", "ab.exe"},
       }) {
    EXPECT_EQ(InstallerFileName(c.url, "v1.0.7"), c.name) << c.url;
  }
  // "latest" is not a version, so the word "update" takes its place in the name.
  EXPECT_EQ(InstallerFileName("https://h/x", "latest"), "VestrelReview-update-setup.exe");
  // The limit is 120 characters with the extension: 116 + 4 is kept, 117 + 4 is replaced.
  EXPECT_EQ(InstallerFileName("https://h/" + std::string(116, 'a') + ".exe", "1"), std::string(116, 'a') + ".exe");
  EXPECT_EQ(InstallerFileName("https://h/" + std::string(117, 'a') + ".exe", "1"), "VestrelReview-1-setup.exe");
}

// The results are the verdicts 1, 2 and 3 of the download. Letter case in the digest does not
// matter, but 63 digits, or 64 characters with a "z" among them, count as a mismatch.
TEST(VerifyInstaller, Table) {
  const std::string d = Digest("abc");
  std::string upper = d;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(VerifyInstaller(3, d, 3, d), 1);
  EXPECT_EQ(VerifyInstaller(3, d, 3, upper), 1);
  EXPECT_EQ(VerifyInstaller(3, d, 0, d), 2);
  EXPECT_EQ(VerifyInstaller(3, d, 4, d), 2);
  EXPECT_EQ(VerifyInstaller(3, d, 3, Digest("abd")), 3);
  EXPECT_EQ(VerifyInstaller(3, d, 3, d.substr(1)), 3);
  EXPECT_EQ(VerifyInstaller(3, d, 3, "z" + d.substr(1)), 3);
}

}  // namespace
