// The speech-model download against the fake mirror on 127.0.0.1: the
// redirect rules, the ranged request's headers, every answer the fetcher
// handles (206, 200 ignoring the range, 416, short and long bodies, wrong
// digests, refused statuses), resuming by rehashing the part file, stops,
// write failures, and the fetcher's runs and sentences.
#include <gtest/gtest.h>

#include <openssl/sha.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "model_mirror.h"
#include "review/dictation/model_download.h"
#include "vp_test_paths.h"

namespace {

namespace fs = std::filesystem;
using model_mirror::Mirror;
using model_mirror::Rule;
using ModelDownload::ModelOutcome;
using ModelDownload::ModelPlan;

// Makes repeatable pseudo-random content: the same seed gives the same bytes, and a shorter result
// is a prefix of a longer one. Different seeds give files of equal size that differ in their
// digest. The arithmetic wraps at 32 bits by design of the generator.
std::string Bytes(std::size_t n, unsigned seed) {
  std::string s(n, '\0');
  std::uint32_t x = seed * 2654435761u + 1;
  for (char& c : s) {
    x = x * 1664525u + 1013904223u;
    // Takes the top byte because the low bits of such a generator repeat after short periods.
    c = static_cast<char>(x >> 24);
  }
  return s;
}

// Gives the digest as lower-case hex, high half of each byte first: 0xAF becomes "af".
std::string Sha(const std::string& s) {
  unsigned char md[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(s.data()), s.size(), md);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned char c : md) {
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  return out;
}

// A file that cannot be opened reads as an empty string, so comparing with real content also shows
// that the file exists.
std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Write(const fs::path& p, const std::string& s) {
  fs::create_directories(p.parent_path());
  // The temporary stream is closed at the end of this statement, so the bytes are on file before
  // the code under test looks.
  std::ofstream(p, std::ios::binary) << s;
}

// The process id keeps test processes running side by side apart, and the removal clears what an
// earlier process with the same id left. Within one process each caller needs its own leaf, or it
// would wipe another's folder.
fs::path Scratch(const std::string& leaf) {
  const fs::path d = fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "model_download" /
                     (std::to_string(::getpid()) + "-" + leaf);
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

const std::string kRev(40, 'b');

// Size and digest are computed from the given bytes, so the row expects exactly these. Tests
// provoke mismatches by changing the part file or what the mirror serves, not the row.
ModelStore::ModelEntry Row(const std::string& file, const std::string& bytes) {
  ModelStore::ModelEntry e;
  e.id = 1;
  e.label = "small q5_1";
  e.file = file;
  e.repository = "org/models";
  e.revision = kRev;
  e.size = bytes.size();
  e.sha256 = Sha(bytes);
  return e;
}

// Makes one ranged request and lets it run to its end, since both callbacks return true.
// status_seen is written only if the response callback runs, so a caller that checks it should
// reset it first.
UpdateInstall::RangeResult Get(const std::string& url, std::uint64_t offset, int* status_seen = nullptr,
                               std::string* body = nullptr) {
  UpdateInstall::RangeSink sink;
  sink.on_response = [status_seen](int status, const std::string&) {
    if (status_seen) *status_seen = status;
    return true;
  };
  sink.on_data = [body](const char* d, std::size_t n) {
    if (body) body->append(d, n);
    return true;
  };
  return ModelDownload::ModelRangeGet(url, offset, sink, "VestrelReview/test");
}

// The mirror's range function as the player binds it.
ModelDownload::RangeFn Range() {
  return [](const std::string& url, std::uint64_t offset, const UpdateInstall::RangeSink& sink) {
    return ModelDownload::ModelRangeGet(url, offset, sink, "VestrelReview/test");
  };
}

}  // namespace

TEST(ModelRangeGet, RedirectRules) {
  // A change from http to https is followed, the reverse is refused. A location starting with one
  // slash keeps scheme, host and port, as the 8443 case shows. Refused are "//host" forms, paths
  // without a leading slash, other schemes, user names in the address, an empty host, and spaces
  // or control characters, including 0x7f.
  struct Case {
    const char* current;
    const char* location;
    const char* next;  // empty: refused
  } cases[] = {
      {"https://a.example/x", "https://b.example/y", "https://b.example/y"},
      {"http://a.example/x", "https://b.example/y", "https://b.example/y"},
      {"http://a.example/x", "http://b.example/y", "http://b.example/y"},
      {"https://a.example/x", "http://b.example/y", ""},
      {"https://a.example:8443/x", "/other/path?q=1", "https://a.example:8443/other/path?q=1"},
      {"http://127.0.0.1:9/x", "/y", "http://127.0.0.1:9/y"},
      {"https://a.example/x", "//b.example/y", ""},
      {"https://a.example/x", "b.example/y", ""},
      {"https://a.example/x", "ftp://b.example/y", ""},
      {"https://a.example/x", "https://user@b.example/y", ""},
      {"https://a.example/x", "https://user:pw@b.example/y", ""},
      {"https://a.example/x", "https:///y", ""},
      {"https://a.example/x", "https://b.example/a b", ""},
      {"https://a.example/x", "https://b.example/a\tb", ""},
      {"https://a.example/x", "https://b.example/a\x7f", ""},
      {"https://a.example/x", "", ""},
      {"ftp://a.example/x", "/y", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.current) + " -> " + c.location);
    EXPECT_EQ(ModelDownload::RedirectTarget(c.current, c.location), c.next);
  }
}

TEST(ModelRangeGet, SendsItsHeadersFollowsAtMostFiveRedirectsAndPassesOtherAnswers) {
  Mirror m;
  Mirror other;  // another host: "localhost" rather than "127.0.0.1"
  const std::string file = Bytes(200000, 1);
  m.Put("/f", file);
  other.Put("/g", file);

  std::string body;
  int status = 0;
  UpdateInstall::RangeResult r = Get(m.Origin() + "/f", 0, &status, &body);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.error, "");
  // Compared inside EXPECT_TRUE so that a failure does not print 200000 binary bytes.
  EXPECT_TRUE(body == file);
  body.clear();
  r = Get(m.Origin() + "/f", 190000, &status, &body);
  EXPECT_EQ(r.status, 206);
  EXPECT_TRUE(body == file.substr(190000));
  auto seen = m.Requests();
  ASSERT_EQ(seen.size(), 2u);
  // Offset 0 sends no Range header at all, which is why the first answer is a 200 and the second a
  // 206.
  EXPECT_EQ(seen[0].range, "");
  EXPECT_EQ(seen[1].range, "bytes=190000-");
  for (const auto& s : seen) {
    EXPECT_EQ(s.user_agent, "VestrelReview/test");
    EXPECT_EQ(s.accept_encoding, "identity");
  }

  // A redirect to another host is followed with the same headers; its body
  // never reaches the sink.
  m.SetRule("/to-other", Rule::Redirect("http://localhost:" + std::to_string(other.port()) + "/g", 302));
  body.clear();
  r = Get(m.Origin() + "/to-other", 1000, &status, &body);
  EXPECT_EQ(r.status, 206);
  EXPECT_TRUE(body == file.substr(1000));
  // The offset has to survive the redirect: without its Range header the second host would send
  // the whole file, and the caller would take it for the bytes from 1000 on.
  ASSERT_EQ(other.Requests().size(), 1u);
  EXPECT_EQ(other.Requests()[0].range, "bytes=1000-");
  EXPECT_EQ(other.Requests()[0].user_agent, "VestrelReview/test");

  // Five hops end in the file; six are refused.
  for (int i = 1; i <= 6; ++i)
    m.SetRule("/hop" + std::to_string(i), Rule::Redirect("/hop" + std::to_string(i + 1), i % 2 ? 301 : 307));
  // Closes the chain. From /hop3 the way leads over hops 4, 5, 6 and 7 to /f, which makes five
  // redirects; from /hop2 it is six. The chain mixes 301, 307 and 308, so each of these must be
  // followed.
  m.SetRule("/hop7", Rule::Redirect("/f", 308));
  body.clear();
  r = Get(m.Origin() + "/hop3", 0, &status, &body);
  EXPECT_EQ(r.status, 200);
  EXPECT_TRUE(body == file);
  body.clear();
  r = Get(m.Origin() + "/hop2", 0, &status, &body);
  // A refused redirect reports status 0 with an error text, not the 3xx status of the last answer.
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.error, "redirect refused");
  EXPECT_TRUE(body.empty());

  // Three of the forms from the rules table, now sent by a server, to show that the request
  // applies those rules.
  for (const char* location : {"//localhost/g", "http://u@localhost/g", "/a b"}) {
    m.SetRule("/bad", Rule::Redirect(location, 302));
    EXPECT_EQ(Get(m.Origin() + "/bad", 0).error, "redirect refused") << location;
  }

  // A 404 is handed to the status callback and is the result's status.
  status = 0;
  r = Get(m.Origin() + "/missing", 0, &status);
  EXPECT_EQ(status, 404);
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(Get("ftp://127.0.0.1/x", 0).error, "not an http:// or https:// URL");
}

TEST(ModelRangeGet, LoopbackGoesDirectAndHttpsNeverStepsDownToHttp) {
  const fs::path d = Scratch("tls");
  std::string cert, key;
  // The certificate signs itself, so the client accepts the mirror only because SSL_CERT_FILE
  // names this file below.
  ASSERT_TRUE(model_mirror::SelfSignedCert(d.string(), &cert, &key));
  Mirror tls(cert, key);
  Mirror plain;
  const std::string file = Bytes(70000, 2);
  tls.Put("/f", file);
  plain.Put("/f", file);
  ::setenv("SSL_CERT_FILE", cert.c_str(), 1);
  // A proxy that does not exist: loopback hosts never use it.
  ::setenv("http_proxy", "http://127.0.0.1:1", 1);
  ::setenv("https_proxy", "http://127.0.0.1:1", 1);
  // The variables set above belong to the whole process. From here to the unsetenv calls there are
  // only EXPECTs, because a failing ASSERT would return early and leave them set for later tests.
  std::string body;
  EXPECT_EQ(Get(tls.Origin() + "/f", 0, nullptr, &body).status, 200);
  EXPECT_TRUE(body == file);
  EXPECT_EQ(Get(plain.Origin() + "/f", 0).status, 200);

  tls.SetRule("/down", Rule::Redirect(plain.Origin() + "/f", 302));
  EXPECT_EQ(Get(tls.Origin() + "/down", 0).error, "redirect refused");
  // The one request is the direct fetch above, so the refused step down sent nothing to the plain
  // mirror.
  EXPECT_TRUE(plain.Requests().size() == 1u);
  tls.SetRule("/same", Rule::Redirect("/f", 301));
  body.clear();
  // The range is kept across a redirect over TLS too: the last 5000 bytes arrive as a 206.
  EXPECT_EQ(Get(tls.Origin() + "/same", 65000, nullptr, &body).status, 206);
  EXPECT_TRUE(body == file.substr(65000));
  ::unsetenv("http_proxy");
  ::unsetenv("https_proxy");
  ::unsetenv("SSL_CERT_FILE");
}

namespace {

// One download set up to succeed: its own mirror, scratch folder, row and plan. A test then spoils
// a single thing, such as the part file or the mirror's rule, before calling Run.
struct Fixture {
  Mirror m;
  fs::path dir;
  std::string bytes;
  ModelStore::ModelEntry row;
  ModelPlan plan;
  std::atomic<bool> stop{false};
  std::vector<std::uint64_t> progress;

  explicit Fixture(const std::string& leaf, std::size_t size = 600000) {
    dir = Scratch(leaf);
    bytes = Bytes(size, 7);
    row = Row("ggml-small-q5_1.bin", bytes);
    const std::string path = Mirror::PathOf("org/models", kRev, row.file);
    m.Put(path, bytes);
    // The plan points at the row member, so a copied Fixture would still refer to the old one's
    // row. The models folder is not created here; the download has to do that.
    plan = {&row, m.Origin() + path, (dir / "models" / row.file).string()};
  }
  std::string Path() const { return Mirror::PathOf("org/models", kRev, row.file); }
  // Must match the name the downloader gives its partial file, since tests both plant and inspect
  // it.
  std::string Part() const { return plan.target + ".part"; }
  // Progress values add up over repeated runs, and the stop flag stays as the test left it.
  ModelOutcome Run() {
    return ModelDownload::RunModelDownload(plan, Range(), stop, [this](std::uint64_t n) { progress.push_back(n); },
                                           10);
  }
};

}  // namespace

TEST(RunModelDownload, FetchesResumesAndRestartsAsTheServerAnswers) {
  {
    SCOPED_TRACE("fresh: one request, checked, named, the part gone");
    Fixture f("fresh");
    const ModelOutcome o = f.Run();
    EXPECT_EQ(o.code, ModelDownload::kFetched);
    EXPECT_EQ(o.requests, 1u);
    EXPECT_EQ(o.bytes, f.bytes.size());
    EXPECT_TRUE(Slurp(f.plan.target) == f.bytes);
    EXPECT_FALSE(fs::exists(f.Part()));
    ASSERT_FALSE(f.progress.empty());
    EXPECT_EQ(f.progress.back(), f.bytes.size());
    EXPECT_LE(f.progress.size(), 102u);  // at most once per percent, plus the ends
  }
  {
    SCOPED_TRACE("a whole, right part is named without a request");
    Fixture f("whole-part");
    // The part already has the full size, so hashing it settles the matter and the mirror sees no
    // request.
    Write(f.Part(), f.bytes);
    const ModelOutcome o = f.Run();
    EXPECT_EQ(o.code, ModelDownload::kFetched);
    EXPECT_EQ(o.requests, 0u);
    EXPECT_EQ(o.resumed, f.bytes.size());
    EXPECT_TRUE(Slurp(f.plan.target) == f.bytes);
    EXPECT_TRUE(f.m.Requests().empty());
  }
  {
    SCOPED_TRACE("a whole part with a wrong digest is fetched again from zero");
    Fixture f("wrong-part");
    // Same length but another seed: the size looks complete and only the digest can reveal the
    // mistake.
    Write(f.Part(), Bytes(f.bytes.size(), 99));
    const ModelOutcome o = f.Run();
    EXPECT_EQ(o.code, ModelDownload::kFetched);
    EXPECT_TRUE(o.discarded);
    ASSERT_EQ(f.m.Requests().size(), 1u);
    EXPECT_EQ(f.m.Requests()[0].range, "");
    EXPECT_TRUE(Slurp(f.plan.target) == f.bytes);
  }
  {
    SCOPED_TRACE("a part of 100,000 bytes resumes with a 206 from byte 100,000");
    Fixture f("resume");
    Write(f.Part(), f.bytes.substr(0, 100000));
    const ModelOutcome o = f.Run();
    EXPECT_EQ(o.code, ModelDownload::kFetched);
    EXPECT_EQ(o.resumed, 100000u);
    ASSERT_EQ(f.m.Requests().size(), 1u);
    EXPECT_EQ(f.m.Requests()[0].range, "bytes=100000-");
    // The mirror sends just the 500000 bytes still needed. The digest covers the whole file, so
    // the planted part has to be hashed as well.
    EXPECT_EQ(f.m.BytesSent(), f.bytes.size() - 100000);
    EXPECT_TRUE(Slurp(f.plan.target) == f.bytes);
  }
  {
    SCOPED_TRACE("a part larger than the model is thrown away");
    Fixture f("too-big-part");
    // One byte too many is enough: such a part cannot be the start of the right file, so it is
    // dropped and the request carries no range.
    Write(f.Part(), Bytes(f.bytes.size() + 1, 3));
    const ModelOutcome o = f.Run();
    EXPECT_EQ(o.code, ModelDownload::kFetched);
    EXPECT_TRUE(o.discarded);
    EXPECT_EQ(f.m.Requests()[0].range, "");
  }
  {
    SCOPED_TRACE("a server that ignores the range restarts the file in the same transfer");
    Fixture f("ignore-range");
    // The server answers with all 600000 bytes although 250000 are on disk. Appending would give
    // 850000, so the part has to be emptied before the first new byte is written.
    Write(f.Part(), f.bytes.substr(0, 250000));
    f.m.SetRule(f.Path(), Rule::Of(Rule::kIgnoreRange));
    const ModelOutcome o = f.Run();
    EXPECT_EQ(o.code, ModelDownload::kFetched);
    EXPECT_EQ(o.restarts, 1u);
    // The restart uses the answer already arriving instead of asking a second time.
    EXPECT_EQ(o.requests, 1u);
    EXPECT_TRUE(Slurp(f.plan.target) == f.bytes);  // only the new bytes
  }
  {
    SCOPED_TRACE("416 deletes the part and asks at once for the whole file");
    Fixture f("416");
    Write(f.Part(), f.bytes.substr(0, 5000));
    Rule r;
    r.kind = Rule::k416;
    // The rule applies to one request, after which the mirror serves the file normally. The first
    // request asks from byte 5000, the second has no range.
    r.times = 1;
    f.m.SetRule(f.Path(), r);
    const ModelOutcome o = f.Run();
    EXPECT_EQ(o.code, ModelDownload::kFetched);
    EXPECT_TRUE(o.discarded);
    ASSERT_EQ(f.m.Requests().size(), 2u);
    EXPECT_EQ(f.m.Requests()[0].range, "bytes=5000-");
    EXPECT_EQ(f.m.Requests()[1].range, "");
  }
  {
    SCOPED_TRACE("bodies cut short are resumed by the retries");
    Fixture f("cut");
    Rule r;
    // Each answer ends after 150000 bytes of its own body, for three requests. They bring the part
    // to 150000, 300000 and 450000 bytes, and the fourth request delivers the last 150000.
    r.cut_after = 150000;
    r.times = 3;
    f.m.SetRule(f.Path(), r);
    const ModelOutcome o = f.Run();
    EXPECT_EQ(o.code, ModelDownload::kFetched) << o.message;
    EXPECT_EQ(o.requests, 4u);
    const auto seen = f.m.Requests();
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[1].range, "bytes=150000-");
    EXPECT_EQ(seen[2].range, "bytes=300000-");
    EXPECT_EQ(seen[3].range, "bytes=450000-");
    EXPECT_TRUE(Slurp(f.plan.target) == f.bytes);
  }
}

TEST(RunModelDownload, FailuresEndTheFileWithTheirCodeAndLeaveWhatTheySay) {
  {
    SCOPED_TRACE("every try cut short: code 3 after five attempts, the part kept");
    Fixture f("always-cut");
    Rule r;
    // Without a count the rule holds for each request. Five tries of 100000 bytes leave 500000 of
    // 600000, so the download gives up although each try made progress.
    r.cut_after = 100000;
    f.m.SetRule(f.Path(), r);
    const ModelOutcome o = f.Run();
    EXPECT_EQ(o.code, ModelDownload::kTransferFailed);
    EXPECT_EQ(o.requests, 5u);
    EXPECT_FALSE(o.message.empty());
    EXPECT_EQ(fs::file_size(f.Part()), 500000u);
    EXPECT_FALSE(fs::exists(f.plan.target));
    EXPECT_NE(ModelDownload::FailureSentence(&f.row, o).find(" What arrived is kept: the next try resumes it."),
              std::string::npos);
  }
  {
    // Bytes from another position must not be appended, so the part keeps its 100000 bytes and
    // stays usable for a later resume.
    SCOPED_TRACE("a 206 naming another first byte is a refused status");
    Fixture f("wrong-206");
    Write(f.Part(), f.bytes.substr(0, 100000));
    f.m.SetRule(f.Path(), Rule::Of(Rule::kWrongRange));
    const ModelOutcome o = f.Run();
    EXPECT_EQ(o.code, ModelDownload::kRefusedStatus);
    EXPECT_EQ(o.message, "HTTP 206");
    EXPECT_EQ(ModelDownload::FailureSentence(&f.row, o),
              "The speech model small q5_1 could not be downloaded: the server answered HTTP 206.");
    EXPECT_EQ(fs::file_size(f.Part()), 100000u);
  }
  {
    SCOPED_TRACE("404");
    Fixture f("404");
    f.m.SetRule(f.Path(), Rule::Of(Rule::k404));
    const ModelOutcome o = f.Run();
    EXPECT_EQ(o.code, ModelDownload::kRefusedStatus);
    EXPECT_EQ(o.message, "HTTP 404");
  }
  {
    SCOPED_TRACE("more bytes than the model has");
    Fixture f("long");
    // The row still expects the original size, so the single extra byte is over the limit. The
    // part is deleted, so a later try does not build on it.
    f.m.Put(f.Path(), f.bytes + "x");
    const ModelOutcome o = f.Run();
    EXPECT_EQ(o.code, ModelDownload::kTooLong);
    EXPECT_FALSE(fs::exists(f.Part()));
    EXPECT_EQ(ModelDownload::FailureSentence(&f.row, o),
              "The speech model small q5_1 was refused: the server sent more bytes than the model has. It was "
              "deleted; nothing was kept.");
  }
  {
    SCOPED_TRACE("the right size with another digest");
    Fixture f("digest");
    // Another seed at the same length gets past the size check, which leaves the digest to refuse
    // it. The file must not appear under its final name.
    f.m.Put(f.Path(), Bytes(f.bytes.size(), 8));
    const ModelOutcome o = f.Run();
    EXPECT_EQ(o.code, ModelDownload::kNotExpected);
    EXPECT_FALSE(fs::exists(f.Part()));
    EXPECT_FALSE(fs::exists(f.plan.target));
    EXPECT_EQ(ModelDownload::FailureSentence(&f.row, o),
              "The speech model small q5_1 was refused: the file received is not the expected one (its SHA-256 "
              "differs). It was deleted; nothing was kept.");
  }
  {
    SCOPED_TRACE("a redirect to a refused address");
    Fixture f("redirect");
    // The refusal has its own code, apart from a failed transfer or a refused status.
    f.m.SetRule(f.Path(), Rule::Redirect("//elsewhere/x", 302));
    EXPECT_EQ(f.Run().code, ModelDownload::kRedirectRefused);
  }
  {
    SCOPED_TRACE("the models folder is a file");
    Fixture f("unwritable");
    // A plain file now occupies the folder's name, so the folder cannot be created. This has to
    // show before any request is sent.
    Write(f.dir / "models", "a file where the folder should be");
    const ModelOutcome o = f.Run();
    EXPECT_EQ(o.code, ModelDownload::kWriteFailed);
    EXPECT_EQ(ModelDownload::FailureSentence(&f.row, o),
              "The speech model small q5_1 could not be written in the models' folder.");
    EXPECT_TRUE(f.m.Requests().empty());
  }
  {
    SCOPED_TRACE("an incomplete plan");
    Fixture f("no-row");
    // A null entry ends the run with a code instead of being dereferenced, and FailureSentence
    // likewise accepts null and returns an empty text.
    f.plan.entry = nullptr;
    EXPECT_EQ(f.Run().code, ModelDownload::kWriteFailed);
    EXPECT_EQ(ModelDownload::FailureSentence(nullptr, ModelOutcome{}), "");
  }
  {
    SCOPED_TRACE("stopped in the middle: code 7, the part kept for the next try");
    Fixture f("stop");
    Rule r;
    // Slows the mirror between chunks so that the stop takes effect while the file is still
    // arriving.
    r.chunk_delay_ms = 20;
    f.m.SetRule(f.Path(), r);
    ModelDownload::RangeFn range = Range();
    std::atomic<bool>& stop = f.stop;
    const ModelOutcome o = ModelDownload::RunModelDownload(
        f.plan, range, stop, [&](std::uint64_t n) {
          if (n >= 200000) stop = true;
        }, 10);
    EXPECT_EQ(o.code, ModelDownload::kStopped);
    EXPECT_GE(o.bytes, 200000u);
    EXPECT_LT(o.bytes, f.bytes.size());
    // The reported count and the part's size must agree, because the next run resumes from what is
    // on disk.
    EXPECT_EQ(fs::file_size(f.Part()), o.bytes);
    // The flag is not cleared by the run, so it has to be reset before the next one.
    f.stop = false;
    f.m.SetRule(f.Path(), Rule{});
    const ModelOutcome again = f.Run();
    EXPECT_EQ(again.code, ModelDownload::kFetched);
    EXPECT_EQ(again.resumed, o.bytes);
    EXPECT_TRUE(Slurp(f.plan.target) == f.bytes);
  }
}

TEST(ModelFetcher, RunsPlansInOrderOneRunAtATime) {
  Mirror m;
  const fs::path dir = Scratch("fetcher");
  const std::string a = Bytes(300000, 11), b = Bytes(400000, 12);
  // The plans below hold pointers to these two rows, so the rows must live until the last run has
  // ended.
  ModelStore::ModelEntry ra = Row("a.bin", a), rb = Row("b.bin", b);
  ra.label = "large-v3-turbo q5_0";
  rb.label = "Silero VAD v6.2.0";
  m.Put("/a", a);
  m.Put("/b", b);
  Rule slow;
  // Keeps the first file arriving long enough for the second Start and the stop request to fall
  // within the run.
  slow.chunk_delay_ms = 30;
  m.SetRule("/a", slow);
  const std::vector<ModelPlan> plans = {{&ra, m.Origin() + "/a", (dir / "a.bin").string()},
                                        {&rb, m.Origin() + "/b", (dir / "b.bin").string()}};
  // Declared after the mirror, the rows and the plans, and so destroyed before them.
  ModelDownload::ModelFetcher fetcher;
  EXPECT_EQ(fetcher.Get().state, ModelDownload::kIdle);
  // An empty list is refused and does not use up a generation: the first real run below is number
  // 1.
  EXPECT_FALSE(fetcher.Start({}, Range(), nullptr, nullptr, 10));
  std::atomic<int> changes{0}, starts{0};
  // Returns the last snapshot even when the 30 s run out; the state is then still kRunning and the
  // check that follows fails instead of hanging.
  const auto wait_end = [&] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (fetcher.Get().state == ModelDownload::kRunning && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return fetcher.Get();
  };

  ASSERT_TRUE(fetcher.Start(plans, Range(), [&] { ++starts; }, [&] { ++changes; }, 10));
  ModelDownload::FetchSnapshot s = fetcher.Get();
  // The total covers both files, 700000 bytes, from the start of the run.
  EXPECT_EQ(s.total, a.size() + b.size());
  EXPECT_EQ(s.generation, 1u);
  EXPECT_FALSE(fetcher.Start(plans, Range(), nullptr, nullptr, 10));  // one run at a time
  // Stopped while the first file arrives: cancelled, the part kept, the second untouched.
  while (fetcher.Get().received < 100000) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  fetcher.RequestStop();
  // RequestStop only asks; the run ends later, so the files and counters are checked after this
  // wait.
  s = wait_end();
  EXPECT_EQ(s.state, ModelDownload::kCancelled);
  EXPECT_EQ(s.message, "The speech model large-v3-turbo q5_0's download was stopped. What arrived is kept: the next "
                       "try resumes it.");
  // A stopped run still names the file it was working on, whereas a finished one clears the name.
  EXPECT_EQ(s.current, "large-v3-turbo q5_0");
  EXPECT_TRUE(fs::exists(dir / "a.bin.part"));
  EXPECT_FALSE(fs::exists(dir / "b.bin.part"));
  EXPECT_EQ(starts.load(), 1);
  EXPECT_GT(changes.load(), 3);
  // Measured after the run has ended, when the part no longer grows.
  const std::uint64_t kept = fs::file_size(dir / "a.bin.part");

  // The next run resumes it with fresh counts and a higher generation.
  m.SetRule("/a", Rule{});
  ASSERT_TRUE(fetcher.Start(plans, Range(), nullptr, nullptr, 10));
  s = wait_end();
  EXPECT_EQ(s.state, ModelDownload::kDone);
  EXPECT_EQ(s.generation, 2u);
  EXPECT_EQ(s.message, "The speech models are downloaded and checked.");
  EXPECT_EQ(s.current, "");
  // The kept bytes count as received, so the sum is the full 700000 although fewer bytes came over
  // the wire. The two requests are one for each file, and only a.bin had anything to resume.
  EXPECT_EQ(s.received, a.size() + b.size());
  EXPECT_EQ(s.requests, 2u);
  EXPECT_EQ(s.resumed_from, kept);
  EXPECT_TRUE(Slurp(dir / "a.bin") == a);
  EXPECT_TRUE(Slurp(dir / "b.bin") == b);

  // A first file that fails leaves the second alone; the message names only it.
  fs::remove(dir / "a.bin");
  // With both files gone, the absence of b.bin afterwards shows that the second plan did not run.
  fs::remove(dir / "b.bin");
  m.SetRule("/a", Rule::Of(Rule::k404));
  ASSERT_TRUE(fetcher.Start(plans, Range(), nullptr, nullptr, 10));
  s = wait_end();
  EXPECT_EQ(s.state, ModelDownload::kFailed);
  // Failed runs take a generation as well, just like the cancelled one.
  EXPECT_EQ(s.generation, 3u);
  EXPECT_EQ(s.message, "The speech model large-v3-turbo q5_0 could not be downloaded: the server answered HTTP 404.");
  EXPECT_FALSE(fs::exists(dir / "b.bin"));
  // The run before ended with /b, so /a as the last path shows that this run asked for nothing
  // after its failure.
  EXPECT_EQ(m.Requests().back().path, "/a");
}
