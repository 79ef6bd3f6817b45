#include "app/core/http_transport.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/core/text.h"
#include "http_test_peers.h"

namespace {

using namespace http_peers;
using namespace http_transport_detail;

// Sets environment variables for one test and puts the old values back.
class ScopedEnv {
 public:
  // Clears the proxy and certificate variables first, then applies `vars`, so a test starts from a
  // known state. A null value means unset, while "" sets an empty variable. The change is
  // process-wide, and nested scopes must end in reverse order for the old values to come back.
  ScopedEnv(std::initializer_list<std::pair<const char*, const char*>> vars) {
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "no_proxy",
                             "NO_PROXY", "SSL_CERT_FILE", "SSL_CERT_DIR"}) {
      Save(name);
      ::unsetenv(name);
    }
    for (const auto& [k, v] : vars) {
      Save(k);
      if (v) ::setenv(k, v, 1);
      else ::unsetenv(k);
    }
  }
  ~ScopedEnv() {
    for (const auto& [k, v] : old_) {
      if (v.first) ::setenv(k.c_str(), v.second.c_str(), 1);
      else ::unsetenv(k.c_str());
    }
  }

 private:
  void Save(const char* name) {
    // A name can be in both the fixed list and `vars`. Only the first save counts, because by the
    // second one the variable has already been unset and its old value would be lost.
    if (old_.count(name)) return;
    const char* v = std::getenv(name);
    // The flag tells a variable that was unset from one that was set but empty, so each is
    // restored as it was.
    old_[name] = {v != nullptr, v ? v : ""};
  }
  std::map<std::string, std::pair<bool, std::string>> old_;
};

// An httplib server on 127.0.0.1 (plain or TLS) running on its own thread.
class LoopbackServer {
 public:
  explicit LoopbackServer(std::unique_ptr<httplib::Server> server) : server_(std::move(server)) {}
  // Binding happens before the thread starts, so the port is known as soon as this returns. The
  // wait lets the server begin to serve before a test uses it, and gives up after ten seconds
  // instead of hanging.
  void Start() {
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!server_->is_running() && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  ~LoopbackServer() {
    // stop() makes the listening call return so that the join can finish. The joinable check
    // covers a server that was never started.
    server_->stop();
    if (thread_.joinable()) thread_.join();
  }
  httplib::Server& server() { return *server_; }
  int port() const { return port_; }
  std::string Url(const std::string& scheme = "http", const std::string& host = "127.0.0.1") const {
    return scheme + "://" + host + ":" + std::to_string(port_);
  }

 private:
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
};

// What a route saw of one request. `has_content_type` tells a missing header from an empty one,
// and `remote_port` is the client's port, so equal values point to a reused connection.
struct Recorded {
  std::string method, path, query, body, content_type, content_length, user_agent;
  bool has_content_type = false;
  int remote_port = 0;
  std::vector<std::string> file_names;
  std::map<std::string, std::string> fields;
};

// The routes every plain and TLS test server answers.
void AddRoutes(httplib::Server& s, std::mutex& mutex, std::vector<Recorded>& seen) {
  // The mutex and the list are captured by reference and must outlive the server that runs these
  // routes.
  auto record = [&mutex, &seen](const httplib::Request& req) {
    Recorded r;
    r.method = req.method;
    r.path = req.path;
    // The library keeps parameters sorted by name, so "?x=1&y=two" becomes "x=1;y=two;" and the
    // result doesn't show the order in which they were sent.
    for (const auto& [k, v] : req.params) r.query += k + "=" + v + ";";
    r.body = req.body;
    r.content_type = req.get_header_value("Content-Type");
    r.has_content_type = req.has_header("Content-Type");
    r.content_length = req.get_header_value("Content-Length");
    r.user_agent = req.get_header_value("User-Agent");
    r.remote_port = req.remote_port;
    for (const auto& [name, file] : req.files) {
      r.fields[name] = file.content;
      if (!file.filename.empty()) r.file_names.push_back(file.filename);
    }
    // The library may serve connections on several threads, so the list is locked; the record is
    // filled in beforehand to keep the lock short.
    std::lock_guard<std::mutex> lock(mutex);
    seen.push_back(r);
  };
  auto any = [record](const httplib::Request& req, httplib::Response& res) {
    record(req);
    res.set_header("X-Echo-Method", req.method);
    res.set_content("hello " + req.path, "text/plain");
  };
  // Only paths that begin with "/api/" match and are recorded. "/moved" and "/big" leave no
  // record, and other paths get the library's own 404.
  s.Get(R"(/api/.*)", any);
  s.Post(R"(/api/.*)", any);
  s.Put(R"(/api/.*)", any);
  s.Patch(R"(/api/.*)", any);
  s.Delete(R"(/api/.*)", any);
  s.Get("/moved", [](const httplib::Request&, httplib::Response& res) {
    res.status = 302;
    res.set_header("Location", "/api/elsewhere");
  });
  // Large enough that a streaming client receives the body in more than one piece.
  s.Get("/big", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(300000, 'b'), "application/octet-stream");
  });
}

class HttpTransportPlain : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = std::make_unique<LoopbackServer>(std::make_unique<httplib::Server>());
    AddRoutes(server_->server(), mutex_, seen_);
    server_->Start();
  }
  std::unique_ptr<ITransport> Make(const std::string& site_suffix = "/api/",
                                   HttpTransportConfig cfg = {}) {
    // Replaces any site URL in the passed configuration, since the port is known only after SetUp
    // has started the server.
    cfg.site_url = server_->Url() + site_suffix;
    std::string error;
    auto t = MakeHttpTransport(cfg, &error);
    EXPECT_TRUE(t) << error;
    return t;
  }
  std::vector<Recorded> Seen() {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
  }
  // Member order matters here. The environment is cleared before anything else is built, and the
  // server, declared last, is destroyed first, while the mutex and the list its routes use still
  // exist.
  ScopedEnv env_{};
  std::mutex mutex_;
  std::vector<Recorded> seen_;
  std::unique_ptr<LoopbackServer> server_;
};

// Sends several requests over one transport and checks the answers first, then what the server
// recorded. The indexes into `seen` follow the order of sending, so a request added in between
// shifts them.
TEST_F(HttpTransportPlain, TargetsMethodsAndAnswers) {
  auto t = Make();
  HttpRequest get;
  get.url = "/items?x=1&y=two";
  get.headers = {{"X-Trace", "1"}};
  HttpResponse r = t->Send(get);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "hello /api/items");
  // Header lookup ignores case: the route sets "X-Echo-Method" and the test asks for
  // "x-echo-method".
  EXPECT_EQ(r.Header("content-type"), "text/plain");
  EXPECT_EQ(r.Header("x-echo-method"), "GET");
  EXPECT_TRUE(r.error_kind.empty());

  HttpRequest glued;
  glued.url = "x";  // glued to the base path as it stands
  // The base path loses its trailing slash, so "/api/" and "x" give "/apix", which no route
  // matches. With "/items" the same rule gives "/api/items".
  EXPECT_EQ(t->Send(glued).status, 404);

  HttpRequest post;
  post.method = "POST";
  post.url = "/notes";
  post.body = R"({"a":1})";
  EXPECT_EQ(t->Send(post).status, 200);

  HttpRequest untyped;
  untyped.method = "PUT";
  untyped.url = "/raw";
  untyped.body = "bytes";
  // An explicit empty type differs from leaving the field alone: the POST above sets none and
  // arrives as "application/json".
  untyped.content_type = "";
  EXPECT_EQ(t->Send(untyped).status, 200);

  HttpRequest del;
  del.method = "DELETE";
  del.url = "/notes/1";
  // DELETE goes out without its body and without a content type, which the checks on the fourth
  // record confirm.
  del.body = "must not be sent";
  EXPECT_EQ(t->Send(del).status, 200);

  // Method names are case-sensitive. "get" is turned down with status 0 and leaves no record on
  // the server.
  HttpRequest lower;
  lower.method = "get";
  lower.url = "/items";
  r = t->Send(lower);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.error_kind, "network");
  EXPECT_EQ(r.error, "unsupported method get");

  const std::vector<Recorded> seen = Seen();
  ASSERT_EQ(seen.size(), 4u);  // the 404 is answered by the library, not a route
  EXPECT_EQ(seen[0].path, "/api/items");
  EXPECT_EQ(seen[0].query, "x=1;y=two;");
  EXPECT_NE(seen[0].user_agent.find("cpp-httplib"), std::string::npos);
  EXPECT_EQ(seen[1].body, R"({"a":1})");
  EXPECT_EQ(seen[1].content_type, "application/json");
  EXPECT_EQ(seen[2].body, "bytes");
  // cpp-httplib 0.11 labels a body without a type itself.
  EXPECT_EQ(seen[2].content_type, "text/plain");
  EXPECT_EQ(seen[3].method, "DELETE");
  EXPECT_TRUE(seen[3].body.empty());
  EXPECT_FALSE(seen[3].has_content_type);
  // One kept connection for all of them.
  EXPECT_EQ(seen[0].remote_port, seen[3].remote_port);
}

// Following the redirect would reach "/api/elsewhere", a recorded route, so an empty list proves
// that it wasn't followed.
TEST_F(HttpTransportPlain, RedirectsAreReturnedNotFollowed) {
  auto t = Make("");
  HttpRequest req;
  req.url = "/moved";
  const HttpResponse r = t->Send(req);
  EXPECT_EQ(r.status, 302);
  EXPECT_EQ(r.Header("Location"), "/api/elsewhere");
  EXPECT_TRUE(Seen().empty());
}

TEST_F(HttpTransportPlain, MultipartFormsForPostPutAndPatch) {
  auto t = Make();
  for (const char* method : {"POST", "PUT", "PATCH"}) {
    SCOPED_TRACE(method);
    HttpRequest req;
    req.method = method;
    req.url = "/upload";
    // The form parts take the place of this body, and the content type comes from the form too.
    req.body = "ignored";
    // The explicit length of 7 keeps the zero byte inside the image data; a plain literal would
    // end there. The quotes in the file name must arrive as %22, since a bare quote would end the
    // name in the part's header.
    req.form_parts = {{"comment", "", "text/plain", "looks good"},
                      {"image", "frame \"12\".png", "image/png", std::string("\x89PNG\0\r\n", 7)}};
    EXPECT_EQ(t->Send(req).status, 200);
    // The route records before it answers, so after Send returns the last entry belongs to this
    // request.
    Recorded r = Seen().back();
    EXPECT_EQ(r.method, method);
    EXPECT_EQ(r.content_type.rfind("multipart/form-data; boundary=", 0), 0u) << r.content_type;
    EXPECT_EQ(r.fields["comment"], "looks good");
    EXPECT_EQ(r.fields["image"], std::string("\x89PNG\0\r\n", 7));
    EXPECT_EQ(r.file_names, std::vector<std::string>{"frame %2212%22.png"});
  }
}

TEST_F(HttpTransportPlain, StreamedGet) {
  auto t = Make("");
  std::string collected;
  int status_seen = 0;
  size_t pieces = 0;
  HttpRequest req;
  req.url = "/big";
  // Runs when the head has arrived and before on_data gets any bytes; its return value decides
  // whether the transfer goes on.
  req.on_response = [&](int32_t status, const HttpHeaders& headers) {
    status_seen = status;
    EXPECT_TRUE(collected.empty()) << "the head comes before any body byte";
    bool has_length = false;
    // The or-assignment keeps an earlier match while the remaining headers are checked.
    for (const auto& [k, v] : headers) has_length |= k == "Content-Length" && v == "300000";
    EXPECT_TRUE(has_length);
    return true;
  };
  req.on_data = [&](const char* data, size_t size) {
    collected.append(data, size);
    ++pieces;
    return true;
  };
  HttpResponse r = t->Send(req);
  EXPECT_EQ(r.status, 200);
  // The bytes went to on_data, so the response's own body stays empty.
  EXPECT_TRUE(r.body.empty());
  EXPECT_EQ(status_seen, 200);
  EXPECT_EQ(collected, std::string(300000, 'b'));
  EXPECT_GT(pieces, 1u);

  // on_response is still the callback from above and expects nothing collected yet, so without
  // this clear its check would fail on the second request.
  collected.clear();
  // Refusing the first piece cancels the transfer. The result is a network failure with status 0,
  // even though a 200 head had already come in.
  req.on_data = [](const char*, size_t) { return false; };
  r = t->Send(req);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.error_kind, "network");
  EXPECT_EQ(r.error, "Connection handling canceled");

  // Refusing at the head gives the same error text as refusing at the data.
  req.on_response = [](int32_t, const HttpHeaders&) { return false; };
  EXPECT_EQ(t->Send(req).error, "Connection handling canceled");
}

TEST(HttpTransportFailures, ServersThatFailEachWay) {
  ScopedEnv env{};
  // Nobody listens.
  int dead_port = 0;
  ::close(ListenLoopback(1, dead_port));
  // Never answers.
  RawServer silent([](int fd) {
    std::string head, rest;
    ReadHead(fd, head, rest);
    char c;
    // The client gives up after its read time-out of one second and closes, which makes the socket
    // readable and ends this wait. The 20 seconds are only an upper limit, so the server's
    // destructor isn't held up for that long.
    pollfd p{fd, POLLIN, 0};
    ::poll(&p, 1, 20000);
    [[maybe_unused]] ssize_t n = ::recv(fd, &c, 1, 0);
  });
  // Closes in the middle of the body.
  RawServer cut([](int fd) {
    std::string head, rest;
    if (!ReadHead(fd, head, rest)) return;
    // Promises 1000 bytes but sends 10; the handler then returns and RawServer closes the
    // connection, so the client sees the body cut short.
    SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n0123456789");
  });
  struct Case {
    const char* name;
    int port;
    int read_timeout_s;
    const char* kind;
    const char* text;
  };
  // The silent server gets a read time-out of 1 s to keep the test quick, and that number appears
  // again in the expected text.
  const std::vector<Case> cases = {
      {"refused", dead_port, 5, "network", "Could not establish connection"},
      {"silent", silent.port(), 1, "timeout", "no answer within 1 s"},
      {"closes mid-body", cut.port(), 5, "network", "Failed to read connection"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HttpTransportConfig cfg;
    cfg.site_url = "http://127.0.0.1:" + std::to_string(c.port);
    cfg.read_timeout_s = c.read_timeout_s;
    cfg.connect_timeout_s = 2;
    auto t = MakeHttpTransport(cfg);
    ASSERT_TRUE(t);
    HttpRequest req;
    req.url = "/x";
    const HttpResponse r = t->Send(req);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.error_kind, c.kind);
    EXPECT_EQ(r.error, c.text);
    // A failed request carries nothing of a partial answer: the head and the ten bytes sent by the
    // cut-off server are dropped.
    EXPECT_TRUE(r.headers.empty());
    EXPECT_TRUE(r.body.empty());
  }
}

TEST(HttpTransportTargets, PercentEncodingUnlessVerbatim) {
  ScopedEnv env{};
  std::mutex mutex;
  std::vector<std::string> lines;
  RawServer server([&](int fd) {
    std::string head, rest;
    // Answers request after request on one connection until the client closes it or five seconds
    // pass without another head.
    while (ReadHead(fd, head, rest, 5000)) {
      {
        std::lock_guard<std::mutex> lock(mutex);
        lines.push_back(head.substr(0, head.find("\r\n")));
      }
      SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    }
  });
  for (bool verbatim : {false, true}) {
    HttpTransportConfig cfg;
    cfg.site_url = "http://127.0.0.1:" + std::to_string(server.port()) + "/base/";
    cfg.verbatim_path = verbatim;
    auto t = MakeHttpTransport(cfg);
    HttpRequest req;
    // The two raw bytes C3 A9 must be sent as %C3%A9 unless the path is verbatim. The existing %2F
    // and %2B must stay as they are in both modes; encoding them again would give %252F and %252B.
    req.url = "/dl/a%2Fb/x\xC3\xA9.mov?sig=A%2B";
    EXPECT_EQ(t->Send(req).status, 200);
  }
  // The server's threads are still alive here, so the list needs its lock. Being declared later,
  // the lock is released before the server is destroyed and joins them.
  std::lock_guard<std::mutex> lock(mutex);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "GET /base/dl/a%2Fb/x%C3%A9.mov?sig=A%2B HTTP/1.1");
  EXPECT_EQ(lines[1], "GET /base/dl/a%2Fb/x\xC3\xA9.mov?sig=A%2B HTTP/1.1");
}

TEST(HttpTransportFailures, ConnectTimeout) {
  ScopedEnv env{};
  // A listener whose queue is full drops new connection attempts, so the
  // connect itself waits until its time-out.
  int port = 0;
  // A backlog of 0 leaves the smallest queue, and nothing ever accepts from it, so a few
  // connections are enough to fill it.
  const int listener = ListenLoopback(0, port);
  std::vector<int> fillers;
  for (int i = 0; i < 4; ++i) {
    // Non-blocking, because the attempts that no longer fit in the queue would otherwise hang this
    // loop.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    fillers.push_back(fd);
  }
  // The queue is full once one of them has connected.
  std::vector<pollfd> polls;
  for (int fd : fillers) polls.push_back({fd, POLLOUT, 0});
  ASSERT_GT(::poll(polls.data(), polls.size(), 5000), 0);
  HttpTransportConfig cfg;
  cfg.site_url = "http://127.0.0.1:" + std::to_string(port);
  cfg.connect_timeout_s = 1;
  auto t = MakeHttpTransport(cfg);
  const HttpResponse r = t->Send(HttpRequest{});
  EXPECT_EQ(r.error_kind, "timeout");
  EXPECT_EQ(r.error, "Connection timed out");
  for (int fd : fillers) ::close(fd);
  ::close(listener);
}

// Tests against TLS servers that share one set of certificates. Test bodies use `pki_` without a
// null check and rely on SetUp to skip them when it is missing.
class HttpTransportTls : public ::testing::Test {
 protected:
  // Runs once for the suite because making the certificates starts many processes. Without openssl
  // the pointer stays null. The process id in the folder name keeps parallel runs apart.
  static void SetUpTestSuite() {
    if (std::system("command -v openssl >/dev/null 2>&1") != 0) return;
    pki_ = new TestPki(TestPki::Make(::testing::TempDir() + "/http_tls_pki_" + std::to_string(::getpid())));
  }
  static void TearDownTestSuite() {
    // `dir` is set even when making the certificates failed halfway, so the files already written
    // are removed as well.
    if (pki_) std::filesystem::remove_all(pki_->dir);
    delete pki_;
    pki_ = nullptr;
  }
  void SetUp() override {
    if (!pki_ || !pki_->ok) GTEST_SKIP() << "the openssl program is needed to make test certificates";
  }
  // The routes write to the fixture's list, so the returned server must be gone before the fixture
  // is. A local variable in the test body meets that.
  std::unique_ptr<LoopbackServer> Serve(const std::string& cert, const std::string& key) {
    auto s = std::make_unique<LoopbackServer>(
        std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str()));
    AddRoutes(s->server(), mutex_, seen_);
    s->Start();
    return s;
  }
  // Makes a new transport for each call, so no connection or TLS session is carried over and the
  // current environment applies. If the transport can't be made, the reason comes back in `error`
  // without a request being sent.
  static HttpResponse GetOnce(const std::string& site, const std::string& ca_file = "",
                              const std::string& proxy = "") {
    HttpTransportConfig cfg;
    cfg.site_url = site;
    cfg.ca_cert_file = ca_file;
    cfg.proxy = proxy;
    cfg.connect_timeout_s = 3;
    cfg.read_timeout_s = 5;
    std::string error;
    auto t = MakeHttpTransport(cfg, &error);
    if (!t) {
      HttpResponse r;
      r.error = error;
      return r;
    }
    HttpRequest req;
    req.url = "/api/ping";
    return t->Send(req);
  }
  static TestPki* pki_;
  std::mutex mutex_;
  std::vector<Recorded> seen_;
};
TestPki* HttpTransportTls::pki_ = nullptr;

// Each server has one thing wrong at most, so each failure text can be tied to one cause: name,
// trust or no TLS at all.
TEST_F(HttpTransportTls, TrustAndVerification) {
  auto good = Serve(pki_->server_cert, pki_->server_key);
  auto wrong_name = Serve(pki_->wrong_name_cert, pki_->wrong_name_key);
  auto self_signed = Serve(pki_->self_cert, pki_->self_key);
  LoopbackServer plain(std::make_unique<httplib::Server>());
  AddRoutes(plain.server(), mutex_, seen_);
  plain.Start();

  {
    ScopedEnv env{{"SSL_CERT_FILE", pki_->ca.c_str()}};
    const HttpResponse r = GetOnce(good->Url("https"));
    EXPECT_EQ(r.status, 200) << r.error;
    EXPECT_EQ(r.body, "hello /api/ping");
    EXPECT_EQ(GetOnce(good->Url("https", "localhost")).status, 200);
    // The chain is good because the test authority signed this certificate, but it names only
    // other.test, so the failure must come from the host name check.
    const HttpResponse name = GetOnce(wrong_name->Url("https"));
    EXPECT_EQ(name.error_kind, "tls");
    EXPECT_EQ(name.error, "SSL server hostname verification failed");
    // This certificate has the right names, so only the missing trust can make it fail.
    const HttpResponse untrusted = GetOnce(self_signed->Url("https"));
    EXPECT_EQ(untrusted.error_kind, "tls");
    EXPECT_EQ(untrusted.error, "SSL server verification failed");
    // The server answers in plain HTTP, so the handshake itself fails before any certificate is
    // seen.
    const HttpResponse not_tls = GetOnce(plain.Url("https"));
    EXPECT_EQ(not_tls.error_kind, "tls");
    EXPECT_EQ(not_tls.error, "SSL connection failed");
  }
  {
    ScopedEnv env{};
    // The configured file alone is trusted.
    EXPECT_EQ(GetOnce(good->Url("https"), pki_->ca).status, 200);
    const HttpResponse other = GetOnce(good->Url("https"), pki_->other_ca);
    EXPECT_EQ(other.error_kind, "tls");
    EXPECT_EQ(other.error, "SSL server verification failed");
    // A CA file that doesn't exist is reported as a TLS failure of the request, with a kind,
    // rather than as a refusal to make the transport.
    const HttpResponse missing = GetOnce(good->Url("https"), pki_->dir + "/missing.pem");
    EXPECT_EQ(missing.error_kind, "tls");
    EXPECT_EQ(missing.error, "SSL certificate loading failed");
    // Without the test authority the system's authorities do not trust it.
    EXPECT_EQ(GetOnce(good->Url("https")).error_kind, "tls");
  }
}

TEST_F(HttpTransportTls, HttpsThroughAProxyTunnelWithCredentials) {
  auto good = Serve(pki_->server_cert, pki_->server_key);
  TestProxy proxy;
  ScopedEnv env{{"SSL_CERT_FILE", pki_->ca.c_str()}};
  // The user part ends at the last "@", and the path is ignored. "%40" isn't decoded: the proxy
  // must receive exactly "alice:p%40ss:w" in Base64.
  const std::string proxy_url =
      "http://alice:p%40ss:w@127.0.0.1:" + std::to_string(proxy.port()) + "/ignored";
  const HttpResponse r = GetOnce(good->Url("https", "localhost"), "", proxy_url);
  EXPECT_EQ(r.status, 200) << r.error;
  const auto seen = proxy.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "CONNECT");
  // The proxy is given the site's host name as written, not an address looked up by the client.
  EXPECT_EQ(seen[0].target, "localhost:" + std::to_string(good->port()));
  EXPECT_EQ(seen[0].proxy_authorization, "Basic " + Base64Encode("alice:p%40ss:w"));

  // A tunnel that opens to a site with an untrusted certificate stays a TLS failure.
  auto self_signed = Serve(pki_->self_cert, pki_->self_key);
  // The proxy did its part here, so the kind has to be "tls"; "proxy" is kept for tunnels that
  // never opened.
  const HttpResponse behind = GetOnce(self_signed->Url("https", "localhost"), "", proxy.url());
  EXPECT_EQ(behind.error_kind, "tls");
  EXPECT_EQ(behind.error, "SSL server verification failed");

  // The proxy refuses the tunnel, drops it, or cannot be reached.
  TestProxy refusing(TestProxy::Mode::RefuseConnect);
  TestProxy closing(TestProxy::Mode::CloseOnConnect);
  // Opening and closing a listener gives a port on which nothing listens, so a connection to it is
  // refused at once.
  int dead_port = 0;
  ::close(ListenLoopback(1, dead_port));
  // The three ways to fail look the same to the caller: one kind and one text.
  for (const std::string& p : {refusing.url(), closing.url(), "http://127.0.0.1:" + std::to_string(dead_port)}) {
    SCOPED_TRACE(p);
    const HttpResponse f = GetOnce(good->Url("https", "localhost"), "", p);
    EXPECT_EQ(f.status, 0);
    EXPECT_EQ(f.error_kind, "proxy");
    EXPECT_EQ(f.error, "Proxy connection failed");
  }
}

TEST_F(HttpTransportPlain, ProxyChoiceFromSettingAndEnvironment) {
  TestProxy lower_proxy;
  TestProxy upper_proxy;
  // Builds a transport on each call, so the variables set in the surrounding block are the ones
  // that count. The proxies live through the whole test and their counts add up from block to
  // block.
  auto get = [this] {
    HttpTransportConfig cfg;
    cfg.site_url = server_->Url() + "/api";
    auto t = MakeHttpTransport(cfg);
    HttpRequest req;
    req.url = "/via";
    return t->Send(req);
  };
  {
    // The temporary strings last until this statement ends, which is enough because setenv copies
    // them. With both spellings set, the lower-case one wins.
    ScopedEnv env{{"http_proxy", lower_proxy.url().c_str()}, {"HTTP_PROXY", upper_proxy.url().c_str()}};
    EXPECT_EQ(get().status, 200);
    ASSERT_EQ(lower_proxy.seen().size(), 1u);
    // A plain http request reaches the proxy with the full URL as its target, where an https site
    // would use CONNECT.
    EXPECT_EQ(lower_proxy.seen()[0].target, server_->Url() + "/api/via");
    EXPECT_TRUE(lower_proxy.seen()[0].proxy_authorization.empty());
    EXPECT_TRUE(upper_proxy.seen().empty());
  }
  {
    // An empty lower-case variable counts as not set, so the upper-case one is used.
    ScopedEnv env{{"http_proxy", ""}, {"HTTP_PROXY", upper_proxy.url().c_str()}};
    EXPECT_EQ(get().status, 200);
    EXPECT_EQ(upper_proxy.seen().size(), 1u);
  }
  {
    // For an http site only the http variables count.
    ScopedEnv env{{"HTTPS_PROXY", upper_proxy.url().c_str()}};
    EXPECT_EQ(get().status, 200);
    // Still 1 from the block before, so this request went straight to the server.
    EXPECT_EQ(upper_proxy.seen().size(), 1u);
  }
  {
    // Exempt by name, by range; other entries do not stop the proxy.
    ScopedEnv env{{"HTTP_PROXY", upper_proxy.url().c_str()},
                  {"no_proxy", "localhost, .example.test 10.0.0.0/8 127.0.0.0/8"}};
    EXPECT_EQ(get().status, 200);
    HttpTransportConfig cfg;
    cfg.site_url = server_->Url("http", "localhost");
    HttpRequest req;
    req.url = "/api/by-name";
    EXPECT_EQ(MakeHttpTransport(cfg)->Send(req).status, 200);
    EXPECT_EQ(upper_proxy.seen().size(), 1u);
  }
  {
    ScopedEnv env{{"HTTP_PROXY", upper_proxy.url().c_str()},
                  {"NO_PROXY", ("127.0.0.1:" + std::to_string(server_->port()) + ",127.0.0.2/8x").c_str()}};
    // Neither entry applies, although the first names this very host and port, so the request goes
    // through the proxy and the count rises to 2.
    EXPECT_EQ(get().status, 200);
    EXPECT_EQ(upper_proxy.seen().size(), 2u) << "entries with a port or a bad prefix are ignored";
  }
  {
    ScopedEnv env{{"HTTP_PROXY", upper_proxy.url().c_str()}};
    HttpTransportConfig cfg;
    cfg.site_url = server_->Url();
    // The setting outranks the environment: "direct" switches off the proxy named there, and a
    // proxy URL, tried below, replaces it.
    cfg.proxy = "direct";
    HttpRequest req;
    req.url = "/api/direct";
    EXPECT_EQ(MakeHttpTransport(cfg)->Send(req).status, 200);
    EXPECT_EQ(upper_proxy.seen().size(), 2u);
    cfg.proxy = lower_proxy.url();
    EXPECT_EQ(MakeHttpTransport(cfg)->Send(req).status, 200);
    EXPECT_EQ(lower_proxy.seen().size(), 2u);
  }
}

TEST(HttpTransportCreation, RefusedSettings) {
  struct Case {
    const char* site;
    const char* proxy;
    const char* https_proxy_env;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"ftp://x/", "", nullptr, "the site URL is not an http:// or https:// URL"},
      {"https://x/", "", "https://proxy:443", "the proxy is not an http://host:port URL"},
      {"https://x/", "socks5://p:1", nullptr, "the proxy is not an http://host:port URL"},
      {"https://x/", "p:0", nullptr, "the proxy is not an http://host:port URL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.site);
    // A null entry leaves HTTPS_PROXY unset, so in those rows only the setting can be the cause of
    // the refusal.
    ScopedEnv env{{"HTTPS_PROXY", c.https_proxy_env}};
    HttpTransportConfig cfg;
    cfg.site_url = c.site;
    cfg.proxy = c.proxy;
    // The starting text shows both halves of the rule: a refusal overwrites it, and a success
    // further down leaves it alone.
    std::string error = "untouched";
    EXPECT_EQ(MakeHttpTransport(cfg, &error), nullptr);
    EXPECT_EQ(error, c.error);
  }
  ScopedEnv env{};
  HttpTransportConfig cfg;
  // The same site URL as in the last three rows, which shows that it was the proxy that was
  // refused there.
  cfg.site_url = "https://x/";
  std::string error = "untouched";
  EXPECT_NE(MakeHttpTransport(cfg, &error), nullptr);
  EXPECT_EQ(error, "untouched");
  // "DIRECT" is not the keyword: it is a proxy host named so.
  {
    ScopedEnv e{};
    EXPECT_EQ(ChooseProxyText("DIRECT", "https"), "DIRECT");
  }
  {
    ScopedEnv e{{"https_proxy", "a:1"}, {"HTTPS_PROXY", "b:1"}, {"http_proxy", "c:1"}};
    // The scheme selects the pair of variables and lower case comes first, so https gives "a:1"
    // and http gives "c:1".
    EXPECT_EQ(ChooseProxyText("", "https"), "a:1");
    EXPECT_EQ(ChooseProxyText("", "http"), "c:1");
    // "direct" gives an empty text, meaning no proxy, even though https_proxy is set.
    EXPECT_EQ(ChooseProxyText("direct", "https"), "");
  }
}

TEST(HttpTransportPieces, NoProxyMatching) {
  // Commas and spaces both separate entries, and empty ones are dropped. Entries keep their case,
  // dots and brackets; making sense of them is left to NoProxyExempts.
  const std::vector<std::string> list =
      SplitNoProxy(" localhost,.Example.TEST.  10.0.0.0/8,[fd00::]/8 , host:8080,name/x,1.2.3.4/33,");
  EXPECT_EQ(list, (std::vector<std::string>{"localhost", ".Example.TEST.", "10.0.0.0/8", "[fd00::]/8",
                                            "host:8080", "name/x", "1.2.3.4/33"}));
  struct Case {
    const char* host;
    bool exempt;
  };
  for (const Case& c : std::vector<Case>{{"localhost", true},
                                        {"LOCALHOST.", true},
                                        {"example.test", true},
                                        {"shots.example.test", true},
                                        {"badexample.test", false},
                                        {"10.1.2.3", true},
                                        {"11.0.0.1", false},
                                        {"fd12::1", true},
                                        {"fe80::1", false},
                                        {"host", false},
                                        {"1.2.3.4", false},
                                        {"name", false}}) {
    EXPECT_EQ(NoProxyExempts(list, c.host), c.exempt) << c.host;
  }
  EXPECT_TRUE(NoProxyExempts({"*"}, "anything"));
  EXPECT_TRUE(NoProxyExempts({"127.0.0.1"}, "127.0.0.1"));
  EXPECT_FALSE(NoProxyExempts({"127.0.0.1"}, "127.0.0.2"));
  EXPECT_TRUE(NoProxyExempts({"::1"}, "::1"));
  // A prefix of 0 compares no bits at all, so every IPv4 address is inside it.
  EXPECT_TRUE(NoProxyExempts({"0.0.0.0/0"}, "192.168.1.1"));
  // Names never match addresses, addresses never names.
  EXPECT_FALSE(NoProxyExempts({"1"}, "10.0.0.1"));
  EXPECT_FALSE(NoProxyExempts({"10.0.0.0/8"}, "10.example"));
}

TEST(HttpTransportPieces, FailureClassification) {
  struct Case {
    LibFailure failure;
    bool via_proxy;
    bool tunnel_refused;
    bool chain_verified;
    int64_t elapsed_ns;
    int32_t read_timeout_s;
    const char* kind;
    const char* text;
  };
  const int64_t s = 1000000000LL;
  // A failed read counts as a time-out from 50 ms before the limit: with 60 s, 59.95 s is a
  // time-out and one nanosecond less is a network failure. A limit of 0 never gives a time-out. A
  // refused tunnel outranks what the library reported, so Read and SSLConnection both become
  // "proxy". For a failed verification, `chain_verified` decides between the host name text and
  // the general one.
  const std::vector<Case> cases = {
      {LibFailure::SSLConnection, false, false, false, 0, 60, "tls", "SSL connection failed"},
      {LibFailure::SSLLoadingCerts, false, false, false, 0, 60, "tls", "SSL certificate loading failed"},
      {LibFailure::SSLServerVerification, false, false, false, 0, 60, "tls", "SSL server verification failed"},
      {LibFailure::SSLServerVerification, true, false, true, 0, 60, "tls",
       "SSL server hostname verification failed"},
      {LibFailure::ConnectionTimeout, false, false, false, 10 * s, 60, "timeout", "Connection timed out"},
      {LibFailure::Read, false, false, false, 60 * s - 50000000, 60, "timeout", "no answer within 60 s"},
      {LibFailure::Read, false, false, false, 60 * s - 50000001, 60, "network", "Failed to read connection"},
      {LibFailure::Read, false, false, false, 10 * s, 60, "network", "Failed to read connection"},
      {LibFailure::Read, false, false, false, 10 * s, 0, "network", "Failed to read connection"},
      {LibFailure::Connection, false, false, false, 0, 60, "network", "Could not establish connection"},
      {LibFailure::Connection, true, false, false, 0, 60, "proxy", "Proxy connection failed"},
      {LibFailure::Read, true, true, false, 0, 60, "proxy", "Proxy connection failed"},
      {LibFailure::Read, true, false, false, 0, 60, "network", "Failed to read connection"},
      {LibFailure::SSLConnection, true, true, false, 0, 60, "proxy", "Proxy connection failed"},
      {LibFailure::SSLConnection, true, false, false, 0, 60, "tls", "SSL connection failed"},
      {LibFailure::Canceled, false, false, false, 0, 60, "network", "Connection handling canceled"},
      {LibFailure::Write, false, false, false, 0, 60, "network", "Failed to write connection"},
      {LibFailure::Compression, false, false, false, 0, 60, "network", "Compression failed"},
  };
  // The error text labels a failed kind check, since the rows have no names of their own.
  for (const Case& c : cases) {
    FailureFacts f;
    f.failure = c.failure;
    f.via_proxy = c.via_proxy;
    f.tunnel_refused = c.tunnel_refused;
    f.chain_verified = c.chain_verified;
    f.elapsed_ns = c.elapsed_ns;
    f.read_timeout_s = c.read_timeout_s;
    const ClassifiedFailure got = ClassifyFailure(f);
    EXPECT_EQ(got.kind, c.kind) << c.text;
    EXPECT_EQ(got.text, c.text);
  }
}

TEST(HttpTransportPieces, MultipartBodyShape) {
  // An empty file name leaves out the filename attribute, and an empty type leaves out the whole
  // Content-Type line, as the first part shows. Every part ends in "\r\n", and the last boundary
  // has two more dashes, without which a reader would wait for another part.
  EXPECT_EQ(MultipartBody({{"a", "", "", "1"}, {"f", "x.txt", "text/plain", "hi"}}, "B"),
            "--B\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n"
            "--B\r\nContent-Disposition: form-data; name=\"f\"; filename=\"x.txt\"\r\n"
            "Content-Type: text/plain\r\n\r\nhi\r\n--B--\r\n");
}

}  // namespace
