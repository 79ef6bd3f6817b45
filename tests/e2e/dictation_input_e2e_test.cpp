// Speech into the real player's dictation over automation: espeak-ng WAV
// files and their sox variants injected through "dictation-inject" and cut
// by the real VAD into the scripted engine's phrases; samples given inline
// up to their limit; every refusal of both commands with nothing changed;
// unreadable files reported as "inject_error"; the microphone refused on a
// machine without one.
#include <gtest/gtest.h>

#include <X11/keysym.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dictation_e2e_helpers.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using dictatione2e::Dictation;
using dictatione2e::Models;
using dictatione2e::Root;
using dictatione2e::WaitState;

// True when the shell reports exit status 0, so a chain of calls joined with && stops at the first
// command that fails, and a missing espeak-ng or sox counts as a failure too.
bool Shell(const std::string& cmd) { return std::system(cmd.c_str()) == 0; }

// Two spoken phrases 1.5 s apart (espeak-ng: 22,050 Hz, 16-bit, mono) and
// their variants; made once.
struct SpeechFiles {
  fs::path dir;
  // Builds the path without looking at the disk; the name is given without its extension, as in
  // Of("r8k") for r8k.wav.
  fs::path Of(const std::string& name) const { return dir / (name + ".wav"); }
};

// The function-local static runs the lambda on the first call in a process, and later calls get
// the same paths. The lock on the directory is taken before the check for existing files, so that
// check and the making of the files belong to one locked step.
const SpeechFiles& Speech() {
  static const SpeechFiles files = [] {
    SpeechFiles f;
    f.dir = dictation_fixtures::Dir() / "inject";
    e2e::FixtureLock lock(f.dir.string());
    // float.wav is the last file of the chain below, so its presence stands for the whole set. A
    // new variant must be made before it, and a directory that already holds float.wav does not
    // get the new file until float.wav is removed.
    if (fs::exists(f.Of("float"))) return f;
    const std::string d = f.dir.string() + "/";
    // The pads put 1.5 s of silence after the first phrase and 1 s after the second, which gives
    // the VAD two separate phrases to cut. The bad files each miss one limit narrowly: long.wav is
    // 300.01 s, yet under 5 MB at 8 kHz, so its length is refused and not its size; big.wav is 64
    // x 1,048,576 + 1 = 67,108,865 bytes; cut.wav keeps 30 bytes, which end inside the format
    // chunk that starts at byte 12.
    const bool made =
        Shell("espeak-ng -v en -s 150 -w '" + d + "a.wav' 'The plate needs a cleaner edge.'") &&
        Shell("espeak-ng -v en -s 150 -w '" + d + "b.wav' 'Grain matches now, approved.'") &&
        Shell("sox '" + d + "a.wav' '" + d + "a_pad.wav' pad 0.5 1.5") &&
        Shell("sox '" + d + "a_pad.wav' '" + d + "b.wav' '" + d + "speech.wav' pad 0 1") &&
        Shell("sox '" + d + "speech.wav' -r 8000 '" + d + "r8k.wav'") &&
        Shell("sox '" + d + "speech.wav' -r 48000 '" + d + "r48k.wav'") &&
        Shell("sox '" + d + "speech.wav' -c 2 '" + d + "stereo.wav'") &&
        Shell("sox '" + d + "speech.wav' -b 24 '" + d + "b24.wav'") &&
        Shell("sox '" + d + "speech.wav' -c 3 '" + d + "three.wav'") &&
        Shell("sox -n -r 8000 -b 16 -c 1 '" + d + "long.wav' synth 300.01 sine 200") &&
        Shell("head -c 30 '" + d + "speech.wav' > '" + d + "cut.wav'") &&
        Shell("cp '" + d + "speech.wav' '" + d + "big.wav' && truncate -s 67108865 '" + d + "big.wav'") &&
        Shell("sox '" + d + "speech.wav' -e floating-point -b 32 '" + d + "float.wav'");
    // An ASSERT cannot be used in a lambda that returns a value, so a failed command is recorded
    // here and the paths are returned all the same. The failure is reported in the test that
    // called Speech() first.
    EXPECT_TRUE(made);
    return f;
  }();
  return files;
}

json Ask(e2e::Player& p, const json& request, double seconds = 20) { return p.Request(request, seconds); }

// The block minus what moves by itself between two looks.
json Settled(json block) {
  // The block is taken by value, so the caller's copy keeps both members. Any new member that
  // changes without a request has to be listed here, or the before and after comparisons of the
  // refusals test will differ for no reason.
  for (const char* k : {"live_threads", "last_transcribe_ms"}) block.erase(k);
  return block;
}

// Waits with "at least" and not "equal", so a surplus segment ends the wait and is then caught by
// the caller's exact comparison. The defaults work against a missing member: absent counts read as
// 0 and an absent "busy" reads as true, so an incomplete block does not end the wait.
json WaitCounts(e2e::Player& p, std::uint64_t segments, std::uint64_t phrases) {
  return p.RequestUntil({{"cmd", "dictation"}}, [&](const json& d) {
    return d.value("segments", 0u) >= segments && d.value("phrases", 0u) >= phrases && !d.value("busy", true);
  }, 60);
}

}  // namespace

// Plays five encodings of the same recording through one running player, waiting for each to be
// transcribed before the next is sent. The counts and the drafts therefore build up in a known
// order, and the draft commands at the end work on that list.
TEST(DictationInputE2E, InjectedSpeechIsCutAndTranscribedAtEveryRateAndLayout) {
  const SpeechFiles& speech = Speech();
  std::string script;
  // Ten lines for five files of two phrases each; another file in the loop below needs two more.
  // The numbers stay single digits so that looking for "1" in a draft cannot match a "phrase 10".
  for (int i = 0; i < 10; ++i) script += "phrase " + std::to_string(i) + "\n";
  const Models m("inject", script);
  m.KeepDictationOn("en");
  // A clip on screen: each phrase becomes a draft on its row.
  const std::string clip = e2e::FrameCodedClip("dictation_inject_48f.mp4", 320, 240, "24", 48);
  e2e::Player p(Root("inject-run"), m.home, m.env, {clip}, true);
  ASSERT_TRUE(p.Connect(30)) << p.Output();
  ASSERT_EQ(Dictation(WaitState(p, "ready")).value("state", ""), "ready") << p.Log();
  // Waits for the clip to be in the playlist as well as for frame 0, because the drafts are later
  // expected on row 0. The frame is asserted again afterwards, so a wait that ran out stops the
  // test there.
  const json shown = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    return st["playback"].value("currentFrame", -1) == 0 && st["playlist"].dump().find("dictation_inject") != std::string::npos;
  }, 30);
  ASSERT_EQ(shown["playback"].value("currentFrame", -1), 0) << shown["playback"].dump();

  // The player's counters run on over the whole session, so the target grows by two per file: 2
  // after "speech", 6 after "r48k", 10 after "float".
  std::uint64_t want = 0;
  std::uint64_t last_source = 0;
  for (const std::string name : {"speech", "r8k", "r48k", "stereo", "float"}) {
    SCOPED_TRACE(name);
    const json reply = Ask(p, {{"cmd", "dictation-inject"}, {"wav", speech.Of(name).string()}});
    ASSERT_EQ(reply.value("status", ""), "ok") << reply.dump();
    EXPECT_EQ(reply.value("cmd", ""), "dictation-inject");
    // A reply without "source" reads as 0, which fails even in the first round, where last_source
    // is still 0.
    const std::uint64_t source = reply.value("source", 0u);
    EXPECT_GT(source, last_source);
    last_source = source;
    want += 2;
    const json d = WaitCounts(p, want, want);
    EXPECT_EQ(d.value("segments", 0u), want) << d.dump();
    EXPECT_EQ(d.value("phrases", 0u), want) << d.dump();
    // The default "x" makes a missing member fail, since the empty string is the value expected
    // when no error occurred. The default 1 for "failed" does the same.
    EXPECT_EQ(d.value("inject_error", "x"), "") << d.dump();
    EXPECT_EQ(d.value("failed", 1u), 0u);
  }
  // The scripted engine's phrases wait as drafts on the clip's row, in order.
  json d = Ask(p, {{"cmd", "dictation"}});
  // An ASSERT, because the loop below indexes all ten entries.
  ASSERT_EQ(d["drafts"].size(), 10u) << d.dump();
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(d["drafts"][i].value("row", -1), 0);
    EXPECT_EQ(d["drafts"][i].value("state", ""), "proposed");
    // Draft i has to carry line i of the script: the third file, for instance, supplies drafts 4
    // and 5.
    EXPECT_NE(d["drafts"][i].value("text", "").find(std::to_string(i)), std::string::npos) << d["drafts"][i].dump();
  }
  // The "draft" member acts on one of them, named by its id and its text.
  const json first = d["drafts"][0];
  const std::string id = first.value("id", "");
  // The id is right and the text is not, which is enough for a refusal: a caller holding an
  // outdated list cannot change a draft that has since been edited.
  json reply = Ask(p, {{"cmd", "dictation"}, {"draft", {{"action", "edit"}, {"id", id}, {"text", "older"}, {"new_text", "x"}}}});
  EXPECT_EQ(reply.value("reason", ""), "no such draft (give its id and its text as listed)") << reply.dump();
  // Id and text are both right here, so the unknown action alone is what gets refused.
  reply = Ask(p, {{"cmd", "dictation"}, {"draft", {{"action", "fix"}, {"id", id}, {"text", first["text"]}}}});
  EXPECT_EQ(reply.value("reason", ""), "\"draft\".\"action\" is one of validate, edit, discard");
  reply = Ask(p, {{"cmd", "dictation"},
                  {"draft", {{"action", "edit"}, {"id", id}, {"text", first["text"]}, {"new_text", "Cleaner edge."}}}});
  ASSERT_EQ(reply.value("status", ""), "ok") << reply.dump();
  EXPECT_EQ(reply["drafts"][0].value("text", ""), "Cleaner edge.");
  // The edit kept the id but replaced the text, so the discard has to name "Cleaner edge."; the
  // text first listed would no longer match.
  reply = Ask(p, {{"cmd", "dictation"}, {"draft", {{"action", "discard"}, {"id", id}, {"text", "Cleaner edge."}}}});
  ASSERT_EQ(reply.value("status", ""), "ok") << reply.dump();
  EXPECT_EQ(reply["drafts"].size(), 9u);

  // The injection threads are gone once their packet is in.
  EXPECT_TRUE(dictatione2e::WaitFor([&] {
    // Polled, because a thread may still be ending when its phrases are already counted. The
    // default -1 keeps a reply without the member from passing.
    return Dictation(p.Request({{"cmd", "status"}})).value("live_threads", -1) == 2;  // the service's two
  }, 10));
  EXPECT_EQ(p.Request({{"cmd", "quit"}}).value("status", ""), "ok");
  EXPECT_EQ(p.WaitExit(30), 0) << p.Output();
}

// One player goes from off to ready, then takes a table of refused requests between two snapshots
// of its state, and last the sample limits and the unreadable files. The order matters: the source
// number checked near the end counts the earlier attempts.
TEST(DictationInputE2E, RefusalsChangeNothingAndUnreadableFilesShowAsInjectError) {
  const SpeechFiles& speech = Speech();
  // Neither phrase is meant to be used: the test ends by checking that "phrases" is still 0.
  const Models m("refusals", "one\ntwo\n");
  const fs::path fifo = fs::path(m.home) / "pipe.wav";
  // Opening a FIFO for reading normally blocks until a writer appears, and none does here. A
  // reader that simply opened the path would hang, which the thread count at the end would show.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path folder = fs::path(m.home) / "folder.wav";
  fs::create_directories(folder);

  e2e::Player p(Root("refusals-run"), m.home, m.env, {}, true);
  ASSERT_TRUE(p.Connect(30)) << p.Output();

  // Off: both commands that need the service say so; the block alone changes nothing.
  json first = Ask(p, {{"cmd", "dictation"}});
  EXPECT_EQ(first.value("status", ""), "ok") << first.dump();
  EXPECT_EQ(first.value("cmd", ""), "dictation");
  EXPECT_EQ(first.value("state", ""), "off");
  EXPECT_FALSE(first.value("enabled", true));
  EXPECT_EQ(Settled(Ask(p, {{"cmd", "dictation"}})), Settled(first));
  // Each request is well formed, down to the sample 0.5 within the range, so being off is the one
  // reason left to refuse it.
  for (const json& r : {json{{"cmd", "dictation"}, {"download", true}}, json{{"cmd", "dictation"}, {"listen", true}},
                        json{{"cmd", "dictation-inject"}, {"samples", {0.5}}}}) {
    const json reply = Ask(p, r);
    EXPECT_EQ(reply.value("status", ""), "error") << r.dump();
    EXPECT_EQ(reply.value("reason", ""), "dictation is off (Preferences, General)") << r.dump();
  }
  // A false "download" asks for nothing, so it is accepted even while dictation is off.
  EXPECT_EQ(Ask(p, {{"cmd", "dictation"}, {"download", false}}).value("status", ""), "ok");

  // On through the command, in French; then back to English.
  json on = Ask(p, {{"cmd", "dictation"}, {"enabled", true}, {"language", "fr"}});
  EXPECT_TRUE(on.value("enabled", false)) << on.dump();
  EXPECT_EQ(on.value("language", ""), "fr");
  ASSERT_EQ(Dictation(WaitState(p, "ready")).value("state", ""), "ready") << p.Log();
  EXPECT_EQ(Ask(p, {{"cmd", "dictation"}, {"language", "en"}}).value("language", ""), "en");
  // Ready is awaited again after the change of language, since the snapshot below includes the
  // state and some of the refusals in the table depend on it.
  ASSERT_EQ(Dictation(WaitState(p, "ready")).value("state", ""), "ready") << p.Log();
  const std::string cfg = e2e::Slurp(fs::path(m.home) / "config" / "vestrel-review" / "session_config.json");
  // The whole object is compared, so an additional key in the saved settings would fail as well.
  EXPECT_EQ(json::parse(cfg)["dictated_notes"], json({{"enabled", true}, {"language", "en"}})) << cfg;

  const json before = Settled(Ask(p, {{"cmd", "dictation"}}));
  // One byte over the limit of 256. The long path in the table works the same way: a slash and
  // 4,096 letters make 4,097 bytes.
  const std::string long_mirror(257, 'a');
  // Each row breaks one rule. The "studio_prompt" row also carries a valid language, "de", to show
  // that a refused request is not applied in part: the later snapshot would show "de" in place of
  // "en". An added "dictation-inject" row can shift the source number expected further down.
  struct Case {
    json request;
    const char* reason;
  } cases[] = {
      {{{"cmd", "dictation"}, {"listen", "yes"}}, "\"listen\" must be true or false"},
      {{{"cmd", "dictation"}, {"enabled", 1}}, "\"enabled\" must be true or false"},
      {{{"cmd", "dictation"}, {"download", "now"}}, "\"download\" must be true or false"},
      {{{"cmd", "dictation"}, {"delete_partial", nullptr}}, "\"delete_partial\" must be true or false"},
      {{{"cmd", "dictation"}, {"studio_prompt", "on"}, {"language", "de"}}, "\"studio_prompt\" must be true or false"},
      {{{"cmd", "dictation"}, {"model_mirror", long_mirror}}, "\"model_mirror\" must be a string of 256 bytes at most"},
      {{{"cmd", "dictation"}, {"model_mirror", 5}}, "\"model_mirror\" must be a string of 256 bytes at most"},
      {{{"cmd", "dictation"}, {"draft", "d1"}}, "\"draft\" must be an object"},
      {{{"cmd", "dictation"}, {"language", "klingon"}}, "\"language\" is one of auto, en, fr, es, de"},
      {{{"cmd", "dictation"}, {"language", 2}}, "\"language\" is one of auto, en, fr, es, de"},
      {{{"cmd", "dictation"}, {"download", true}}, "no speech model is missing"},
      {{{"cmd", "dictation"}, {"listen", true}}, "no microphone could be opened"},
      {{{"cmd", "dictation-inject"}}, "give either \"wav\" or \"samples\""},
      {{{"cmd", "dictation-inject"}, {"wav", "/a.wav"}, {"samples", {0.1}}}, "give either \"wav\" or \"samples\""},
      {{{"cmd", "dictation-inject"}, {"samples", "0.1"}}, "\"samples\" must be an array"},
      {{{"cmd", "dictation-inject"}, {"samples", json::array()}}, "no samples"},
      {{{"cmd", "dictation-inject"}, {"samples", {0.1, "x"}}}, "a sample is not a number"},
      {{{"cmd", "dictation-inject"}, {"samples", {0.1, 1.0001}}}, "a sample is not a number within [-1, 1]"},
      {{{"cmd", "dictation-inject"}, {"samples", {-1.0001}}}, "a sample is not a number within [-1, 1]"},
      {{{"cmd", "dictation-inject"}, {"wav", 7}}, "\"wav\" must be a path"},
      {{{"cmd", "dictation-inject"}, {"wav", ""}}, "\"wav\" must be a path"},
      {{{"cmd", "dictation-inject"}, {"wav", "/" + std::string(4096, 'a')}}, "\"wav\" must be a path"},
      {{{"cmd", "dictation-inject"}, {"wav", "//server/share.wav"}},
       "\"wav\" must be a file on this computer: a network path is refused"},
      {{{"cmd", "dictation-inject"}, {"wav", "\\\\server\\share.wav"}},
       "\"wav\" must be a file on this computer: a network path is refused"},
      {{{"cmd", "dictation-inject"}, {"wav", "speech.wav"}}, "\"wav\" must be an absolute path"},
      {{{"cmd", "dictation-inject"}, {"wav", "C:\\speech.wav"}}, "\"wav\" must be an absolute path"},
  };
  for (const Case& c : cases) {
    // Cut to 200 characters because some requests carry texts of hundreds or thousands of bytes.
    SCOPED_TRACE(c.request.dump().substr(0, 200));
    const json reply = Ask(p, c.request);
    // Compares the complete reply, so a refusal may carry nothing beyond these three members.
    EXPECT_EQ(reply, json({{"status", "error"}, {"cmd", c.request["cmd"]}, {"reason", c.reason}}));
  }
  // One comparison covers the whole table; if it fails, the row responsible has to be found by
  // narrowing the table down.
  EXPECT_EQ(Settled(Ask(p, {{"cmd", "dictation"}})), before);
  EXPECT_EQ(Ask(p, {{"cmd", "dictation"}}).value("listening", true), false);

  // Push-to-talk (D) asks for the microphone too and logs why there is none.
  ASSERT_TRUE(p.PressKey(XK_d));
  EXPECT_TRUE(dictatione2e::WaitFor([&] {
    // The log line is awaited before the block is asked for, so the key press has been handled by
    // the time its count is read.
    return p.Log().find("[Dictation] push to talk: no microphone could be opened") != std::string::npos;
  }, 10)) << p.Log();
  const json talked = Ask(p, {{"cmd", "dictation"}});
  EXPECT_EQ(talked.value("push_to_talk_presses", 0), 1) << talked.dump();
  EXPECT_FALSE(talked.value("listening", true));

  // Samples: 4,800,001 are refused, 4,800,000 accepted with their own source,
  // and 1.0 and -1.0 are within the range.
  json samples = json::array();
  // At 16,000 samples a second, 5 minutes are 300 x 16,000 = 4,800,000, so this is one too many.
  // The zeros are integers, which count as numbers too.
  for (int i = 0; i < 4800001; ++i) samples.push_back(0);
  EXPECT_EQ(Ask(p, {{"cmd", "dictation-inject"}, {"samples", samples}}).value("reason", ""),
            "more than 5 minutes of samples (4,800,000 at 16 kHz)");
  // Dropping one element brings the array to exactly the limit without building it again.
  samples.erase(samples.size() - 1);
  samples[0] = 1.0;
  samples[1] = -1.0;
  // Given 60 s in place of the usual 20, as the player has to take in millions of numbers. Its
  // source number follows from 12 refused injections, the oversized one and 2 tries of the
  // microphone (the "listen" row and the D key): 15 used, so this one gets 16.
  const json accepted = Ask(p, {{"cmd", "dictation-inject"}, {"samples", samples}}, 60);
  EXPECT_EQ(accepted.value("status", ""), "ok") << accepted.dump().substr(0, 300);
  // Every injection past the first three checks used up a number (twelve
  // refused above, then the 4,800,001), and so did each try of the microphone.
  EXPECT_EQ(accepted.value("source", 0u), 16u);

  // Files that cannot be read are accepted and reported afterwards; nothing
  // reaches the service.
  struct Bad {
    fs::path path;
    const char* error;
  } bad[] = {
      {speech.Of("cut"), "the .wav's format chunk is cut"},
      {speech.Of("b24"), "only 16-bit integer or 32-bit float .wav files are read"},
      {speech.Of("three"), "only mono or stereo .wav files are read"},
      {speech.Of("long"), "the .wav is longer than 5 minutes"},
      {speech.Of("big"), "the .wav is larger than 64 MiB"},
      {fifo, "the .wav cannot be read"},
      {folder, "the .wav cannot be read"},
      {fs::path(m.home) / "absent.wav", "the .wav cannot be read"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.path.string());
    // The reply is "ok" because the path itself is acceptable; the content is judged later, which
    // is why the error is polled for in the block.
    const json reply = Ask(p, {{"cmd", "dictation-inject"}, {"wav", b.path.string()}});
    EXPECT_EQ(reply.value("status", ""), "ok") << reply.dump();
    const json d = p.RequestUntil({{"cmd", "dictation"}},
                                  [&](const json& r) { return r.value("inject_error", "") == b.error; }, 20);
    EXPECT_EQ(d.value("inject_error", ""), b.error) << d.dump();
  }
  const json after = Ask(p, {{"cmd", "dictation"}});
  // The default 9 makes a missing count fail. Zero also shows that none of the bad files, nor the
  // two full-scale samples among the zeros, was taken for speech.
  EXPECT_EQ(after.value("segments", 9u), 0u) << after.dump();  // the silent samples held no speech
  EXPECT_EQ(after.value("phrases", 9u), 0u);
  EXPECT_EQ(after.value("state", ""), "ready");
  // A FIFO never held an injection thread: only the service's two are left.
  EXPECT_TRUE(dictatione2e::WaitFor([&] {
    return Dictation(p.Request({{"cmd", "status"}})).value("live_threads", -1) == 2;
  }, 10));
  EXPECT_EQ(p.Request({{"cmd", "quit"}}).value("status", ""), "ok");
  EXPECT_EQ(p.WaitExit(30), 0) << p.Output();
}
