// The speech-model download in the real player against the fake mirror on
// 127.0.0.1 (in this test process): the needed models and the question, the
// download on the user's word with its progress, the files under their
// names and the service ready again; a mirror stopped in the middle of a
// file and started again, the next run resuming from the ".part"; cancel and
// delete_partial; refused mirrors; the HTTPS mirror trusted through
// SSL_CERT_FILE.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dictation_e2e_helpers.h"
#include "model_mirror.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using dictatione2e::Dictation;
using dictatione2e::Models;
using dictatione2e::Root;
using dictatione2e::Slurp;
using dictatione2e::WaitState;
using model_mirror::Mirror;
using model_mirror::Rule;

const std::string kRev(40, 'a');

// The test models taken out of the models folder and served by the mirror.
struct Served {
  std::string speech, vad;
  std::string speech_path, vad_path;
  Served(const Models& m, Mirror& mirror) {
    speech = Slurp(m.models / m.speech_file);
    vad = Slurp(m.models / m.vad_file);
    fs::remove(m.models / m.speech_file);
    fs::remove(m.models / m.vad_file);
    speech_path = Mirror::PathOf("test/models", kRev, m.speech_file);
    vad_path = Mirror::PathOf("test/models", kRev, m.vad_file);
    Put(mirror);
  }
  void Put(Mirror& mirror) const {
    mirror.Put(speech_path, speech);
    mirror.Put(vad_path, vad);
  }
};

json Ask(e2e::Player& p, const json& request) { return p.Request(request, 20); }

json Fetch(const json& d) { return d.contains("fetch") ? d["fetch"] : json::object(); }

json WaitFetch(e2e::Player& p, const std::string& state, double seconds = 30) {
  return p.RequestUntil({{"cmd", "dictation"}}, [&](const json& d) { return Fetch(d).value("state", "") == state; },
                        seconds);
}

std::uint64_t Partial(const json& d, const std::string& file) {
  for (const json& n : d["models"]["needed"])
    if (n.value("file", "") == file) return n.value("partial_bytes", 0u);
  return 0;
}

// Slow enough to be caught in the middle: 64 KiB every 150 ms.
Rule Slow() {
  Rule r;
  r.chunk_delay_ms = 150;
  return r;
}

// Dictation on (English) with the mirror given over automation; waits for
// the failed start that lists the missing models.
json SwitchOnWithMirror(e2e::Player& p, const std::string& mirror) {
  EXPECT_EQ(Ask(p, {{"cmd", "dictation"}, {"enabled", true}, {"language", "en"}, {"model_mirror", mirror}})
                .value("status", ""),
            "ok");
  return p.RequestUntil({{"cmd", "dictation"}}, [](const json& d) {
    return d.value("state", "") == "failed" && d["models"]["needed"].size() == 2;
  }, 30);
}

}  // namespace

TEST(DictationDownloadE2E, DownloadsOnTheUsersWordResumesAfterACutAndRestartsTheService) {
  Mirror mirror;
  const Models m("download");
  const Served served(m, mirror);
  e2e::Player p(Root("download-run"), m.home, m.env, {}, true);
  ASSERT_TRUE(p.Connect(30)) << p.Output();

  // The public repository first: the models are listed and the question asked.
  ASSERT_EQ(Ask(p, {{"cmd", "dictation"}, {"enabled", true}}).value("status", ""), "ok");
  json d = p.RequestUntil({{"cmd", "dictation"}}, [](const json& r) { return r.value("state", "") == "failed"; }, 30);
  EXPECT_EQ(d.value("reason", ""), "Dictation needs its speech models: download them (the notes panel asks).");
  ASSERT_EQ(d["models"]["needed"].size(), 2u) << d.dump();
  EXPECT_EQ(d["models"]["needed"][0], json({{"file", m.speech_file}, {"label", "small q5_1"},
                                            {"size", served.speech.size()}, {"partial_bytes", 0},
                                            {"host", "huggingface.co"}}));
  EXPECT_EQ(d["models"]["needed"][1].value("label", ""), "Silero VAD v6.2.0");
  EXPECT_EQ(d["models"]["question"],
            "Dictation needs its speech models: small q5_1 and Silero VAD v6.2.0 (1.4 MB) from huggingface.co. They "
            "are downloaded once and kept on this computer. Dictation runs 100 % locally: the audio is never saved "
            "and nothing else leaves this machine.");
  EXPECT_EQ(Fetch(d).value("state", ""), "idle");

  // The studio mirror: the second file comes slowly and the mirror stops in its middle.
  mirror.SetRule(served.vad_path, Slow());
  d = SwitchOnWithMirror(p, mirror.Origin());
  EXPECT_EQ(d.value("model_mirror", ""), mirror.Origin());
  EXPECT_EQ(d["models"]["needed"][0].value("host", ""), "127.0.0.1:" + std::to_string(mirror.port()));
  json reply = Ask(p, {{"cmd", "dictation"}, {"download", true}});
  ASSERT_EQ(reply.value("status", ""), "ok") << reply.dump();
  EXPECT_EQ(Fetch(reply).value("state", ""), "running");
  EXPECT_EQ(Fetch(reply).value("total", 0u), served.speech.size() + served.vad.size());
  EXPECT_EQ(Ask(p, {{"cmd", "dictation"}, {"download", true}}).value("reason", ""), "a download is already under way");
  d = p.RequestUntil({{"cmd", "dictation"}}, [&](const json& r) { return Partial(r, m.vad_file) >= 200000; }, 30);
  ASSERT_GE(Partial(d, m.vad_file), 200000u) << d.dump();
  EXPECT_EQ(Fetch(d).value("current", ""), "Silero VAD v6.2.0");
  EXPECT_GT(Fetch(d).value("received", 0u), served.speech.size());
  mirror.Stop();
  d = WaitFetch(p, "failed");
  ASSERT_EQ(Fetch(d).value("state", ""), "failed") << d.dump();
  const std::string message = Fetch(d).value("message", "");
  EXPECT_EQ(message.rfind("The speech model Silero VAD v6.2.0 could not be downloaded (", 0), 0u) << message;
  EXPECT_NE(message.find("). What arrived is kept: the next try resumes it."), std::string::npos) << message;
  EXPECT_EQ(Slurp(m.models / m.speech_file), served.speech);  // the first file is in place
  const std::uint64_t kept = Partial(d, m.vad_file);
  EXPECT_GE(kept, 200000u);
  EXPECT_LT(kept, served.vad.size());

  // Started again: the next run rehashes the part and asks from its end.
  mirror.Restart();
  mirror.SetRule(served.vad_path, Rule{});
  const std::size_t asked_before = mirror.Requests().size();
  ASSERT_EQ(Ask(p, {{"cmd", "dictation"}, {"download", true}}).value("status", ""), "ok");
  d = WaitFetch(p, "done");
  ASSERT_EQ(Fetch(d).value("state", ""), "done") << d.dump();
  EXPECT_EQ(Fetch(d).value("message", ""), "The speech models are downloaded and checked.");
  EXPECT_EQ(Fetch(d).value("resumed_from", 0u), kept);
  EXPECT_EQ(Fetch(d).value("received", 0u), served.speech.size() + served.vad.size());
  const auto seen = mirror.Requests();
  ASSERT_GT(seen.size(), asked_before);
  EXPECT_EQ(seen.back().path, served.vad_path);
  EXPECT_EQ(seen.back().range, "bytes=" + std::to_string(kept) + "-");
  EXPECT_EQ(seen.back().user_agent.rfind("VestrelReview/", 0), 0u);
  EXPECT_TRUE(Slurp(m.models / m.vad_file) == served.vad);
  EXPECT_TRUE(Slurp(m.models / m.speech_file) == served.speech);
  EXPECT_FALSE(fs::exists(m.models / (m.vad_file + ".part")));
  // The finished download restarts the failed service, which is ready now.
  d = p.RequestUntil({{"cmd", "dictation"}}, [](const json& r) { return r.value("state", "") == "ready"; }, 30);
  EXPECT_EQ(d.value("state", ""), "ready") << d.dump();
  EXPECT_TRUE(d["models"]["needed"].empty());
  EXPECT_EQ(d["models"]["question"], "");
  EXPECT_NE(p.Log().find("[Dictation] the user agreed: downloading 2 speech model(s)"), std::string::npos);
  EXPECT_EQ(p.Request({{"cmd", "quit"}}).value("status", ""), "ok");
  EXPECT_EQ(p.WaitExit(30), 0) << p.Output();
}

TEST(DictationDownloadE2E, CancelKeepsThePartDeletePartialRemovesItAndBadMirrorsBlockTheDownload) {
  Mirror mirror;
  const Models m("cancel");
  const Served served(m, mirror);
  mirror.SetRule(served.speech_path, Slow());
  e2e::Player p(Root("cancel-run"), m.home, m.env, {}, true);
  ASSERT_TRUE(p.Connect(30)) << p.Output();
  EXPECT_EQ(Ask(p, {{"cmd", "dictation"}, {"download", false}}).value("status", ""), "ok");  // nothing runs
  SwitchOnWithMirror(p, mirror.Origin());
  // The mirror is kept with the switch and the language.
  const json kept = json::parse(Slurp(e2e::ConfigOf(m.home)));
  EXPECT_EQ(kept["dictated_notes"],
            json({{"enabled", true}, {"language", "en"}, {"model_mirror", mirror.Origin()}}));

  ASSERT_EQ(Ask(p, {{"cmd", "dictation"}, {"download", true}}).value("status", ""), "ok");
  json d = p.RequestUntil({{"cmd", "dictation"}}, [&](const json& r) { return Partial(r, m.speech_file) > 0; }, 30);
  ASSERT_GT(Partial(d, m.speech_file), 0u);
  // While it runs nothing is deleted, and the command still answers.
  EXPECT_EQ(Ask(p, {{"cmd", "dictation"}, {"delete_partial", true}}).value("status", ""), "ok");
  EXPECT_TRUE(fs::exists(m.models / (m.speech_file + ".part")));
  EXPECT_EQ(Ask(p, {{"cmd", "dictation"}, {"download", false}}).value("status", ""), "ok");
  d = WaitFetch(p, "cancelled");
  ASSERT_EQ(Fetch(d).value("state", ""), "cancelled") << d.dump();
  EXPECT_EQ(Fetch(d).value("message", ""),
            "The speech model small q5_1's download was stopped. What arrived is kept: the next try resumes it.");
  EXPECT_GT(Partial(d, m.speech_file), 0u);
  EXPECT_FALSE(fs::exists(m.models / m.speech_file));
  EXPECT_FALSE(fs::exists(m.models / (m.vad_file + ".part")));  // the second file was never begun

  d = Ask(p, {{"cmd", "dictation"}, {"delete_partial", true}});
  EXPECT_EQ(d.value("status", ""), "ok");
  EXPECT_EQ(Partial(d, m.speech_file), 0u);
  EXPECT_FALSE(fs::exists(m.models / (m.speech_file + ".part")));

  // A mirror with a path, a user part or port 0 blocks the download.
  const std::string host = "127.0.0.1:" + std::to_string(mirror.port());
  for (const std::string& bad : {"http://" + host + "/models", "http://user@" + host, std::string("http://127.0.0.1:0")}) {
    SCOPED_TRACE(bad);
    ASSERT_EQ(Ask(p, {{"cmd", "dictation"}, {"model_mirror", bad}}).value("status", ""), "ok");
    d = p.RequestUntil({{"cmd", "dictation"}}, [](const json& r) {
      return r.value("state", "") == "failed" && r["models"]["needed"].empty();
    }, 30);
    EXPECT_EQ(d.value("reason", ""),
              "The studio mirror of the speech models is not an http(s)://host[:port] address: nothing is downloaded.");
    EXPECT_EQ(d["models"]["question"], "");
    EXPECT_EQ(Ask(p, {{"cmd", "dictation"}, {"download", true}}).value("reason", ""), "no speech model is missing");
  }
  EXPECT_EQ(p.Request({{"cmd", "quit"}}).value("status", ""), "ok");
  EXPECT_EQ(p.WaitExit(30), 0) << p.Output();
}

TEST(DictationDownloadE2E, AnHttpsMirrorTrustedThroughSslCertFile) {
  const Models m("https");
  std::string cert, key;
  ASSERT_TRUE(model_mirror::SelfSignedCert(m.home + "/pki", &cert, &key));
  Mirror mirror(cert, key);
  const Served served(m, mirror);
  std::vector<std::string> env = m.env;
  env.push_back("SSL_CERT_FILE=" + cert);
  e2e::Player p(Root("https-run"), m.home, env, {}, true);
  ASSERT_TRUE(p.Connect(30)) << p.Output();
  SwitchOnWithMirror(p, mirror.Origin());
  ASSERT_EQ(Ask(p, {{"cmd", "dictation"}, {"download", true}}).value("status", ""), "ok");
  json d = WaitFetch(p, "done");
  ASSERT_EQ(Fetch(d).value("state", ""), "done") << d.dump();
  EXPECT_TRUE(Slurp(m.models / m.speech_file) == served.speech);
  EXPECT_TRUE(Slurp(m.models / m.vad_file) == served.vad);
  EXPECT_EQ(Dictation(WaitState(p, "ready")).value("state", ""), "ready");
  EXPECT_EQ(p.Request({{"cmd", "quit"}}).value("status", ""), "ok");
  EXPECT_EQ(p.WaitExit(30), 0) << p.Output();
}
