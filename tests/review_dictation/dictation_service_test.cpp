/*
 * Runs the dictation service on its real threads with a fake voice detector and a fake speech
 * engine. Pushed samples pass through the detector, which cuts them into speech segments; the
 * engine turns these into text, and nearby texts are joined into phrases that TakePhrases hands
 * out. A sample's value doubles as its speech probability, so buffers of constant level script
 * speech and silence. Each test that starts a service waits until the count of live threads is
 * back to zero, since the logs, flags and engine pointers it shares with them are locals.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <thread>

#include "review/dictation/dictation_service.h"

using namespace DictationThread;
using Clock = std::chrono::steady_clock;

namespace {

// The fake model reads each window's probability from its first sample.
float g_prob = 0.0f;
// The value 1 is a mere non-null handle: none of the fakes dereferences it. Any path other than
// /vad.bin gives null, which stands for a model that does not open.
void* FakeOpen(const char* path) { return std::string(path) == "/vad.bin" ? reinterpret_cast<void*>(1) : nullptr; }
void FakeReset(void*) {}
// The first sample decides for the whole window, so a window straddling two levels takes the
// earlier one.
bool FakeDetect(void*, const float* s, int) {
  g_prob = s[0];
  return true;
}
int FakeCount(void*) { return 1; }
// Points at the global, so the value holds until the next FakeDetect overwrites it.
const float* FakeProbs(void*) { return &g_prob; }
// Counts over the whole process, so a test must compare with an earlier reading, not with zero.
std::atomic<int> g_frees{0};
void FakeFree(void*) { ++g_frees; }

// Collects the service's log lines. The hook captures this object by pointer, so a Log must
// outlive the threads that may still call it; the mutex covers calls from those threads while a
// test reads.
struct Log {
  std::mutex mu;
  std::vector<std::string> lines;
  std::function<void(const std::string&)> Hook() {
    return [this](const std::string& l) {
      std::lock_guard<std::mutex> lock(mu);
      lines.push_back(l);
    };
  }
  // Returns a copy, so the caller can compare it without holding the lock.
  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> lock(mu);
    return lines;
  }
};

// Answers the n-th call with the n-th text and later calls with an empty one. In blocking mode it
// stays inside Transcribe until Abort is called, like a long transcription.
class FakeEngine : public Engine {
 public:
  std::vector<std::string> texts;
  bool block = false;  // waits for Abort
  std::atomic<int> calls{0};
  std::mutex mu;
  std::vector<std::size_t> sizes;
  std::atomic<bool> aborted{false};
  Transcript Transcribe(const std::vector<float>& s, const std::string& lang) override {
    Transcript t;
    {
      // The lock ends with this block, before the possible wait below, so a test can read sizes
      // while a call is blocked.
      std::lock_guard<std::mutex> lock(mu);
      sizes.push_back(s.size());
    }
    // Counted after the size is stored: once a test sees calls == 1, sizes already holds that
    // entry and the engine is inside Transcribe.
    const int i = calls++;
    if (block) {
      while (!aborted.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      t.error = "aborted";
      return t;
    }
    t.ok = true;
    // Echoes the requested language, which lets a test follow Config's "fr" through to the
    // finished phrase.
    t.language = lang;
    t.text = i < static_cast<int>(texts.size()) ? texts[static_cast<std::size_t>(i)] : "";
    return t;
  }
  void Abort() override { aborted.store(true); }
};

Config FakeConfig(std::function<LoadedEngine(const std::atomic<bool>&)> load, Log* log) {
  Config c;
  c.load = std::move(load);
  c.vadOpen = FakeOpen;
  c.vadReset = FakeReset;
  c.vadDetect = FakeDetect;
  c.vadProbCount = FakeCount;
  c.vadProbs = FakeProbs;
  c.vadFree = FakeFree;
  c.language = "fr";
  if (log) c.log = log->Hook();
  return c;
}

// Polls until f is true or the time is up. f runs many times, so one with side effects, such as
// draining phrases, must keep what it collected between calls.
template <class F>
bool WaitFor(F f, int ms = 5000) {
  const auto until = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < until) {
    if (f()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // One last look, in case the condition became true during the final sleep.
  return f();
}

// Builds a loader for a fake engine. The service owns the engine; *out is a borrowed pointer,
// filled in while loading, so tests wait for kReady before using it and must not touch it once the
// service is gone.
std::function<LoadedEngine(const std::atomic<bool>&)> Loads(FakeEngine** out, std::vector<std::string> texts,
                                                            bool block = false) {
  return [out, texts, block](const std::atomic<bool>&) {
    LoadedEngine r;
    auto e = std::make_unique<FakeEngine>();
    e->texts = texts;
    e->block = block;
    if (out) *out = e.get();
    r.engine = std::move(e);
    r.vadPath = "/vad.bin";
    r.hangoverMs = 500;
    return r;
  };
}

// The count is shared by all services in the process, so a thread left over from one test would
// also hold up the next.
bool ThreadsEnd() {
  return WaitFor([] { return LiveThreads().load() == 0; });
}

// Makes a run of samples that FakeDetect reports with probability p.
std::vector<float> Level(float p, int samples) { return std::vector<float>(static_cast<std::size_t>(samples), p); }

}  // namespace

TEST(DictationService, LoadingFailures) {
  const struct {
    const char* name;
    std::function<LoadedEngine(const std::atomic<bool>&)> load;
    bool drop_detect;
    std::string reason;
  } cases[] = {
      {"empty loader", nullptr, false, "the engine could not be loaded"},
      {"no engine, no text", [](const std::atomic<bool>&) { return LoadedEngine{}; }, false,
       "the engine could not be loaded"},
      {"no engine with a text",
       [](const std::atomic<bool>&) {
         LoadedEngine r;
         r.error = "Dictation needs its speech models: download them (the notes panel asks).";
         return r;
       },
       false, "Dictation needs its speech models: download them (the notes panel asks)."},
      {"a VAD call missing", Loads(nullptr, {}), true, "the VAD's calls are incomplete"},
      {"the VAD model does not open",
       [](const std::atomic<bool>& c) {
         // Starts from a loader result that would work and changes the path alone, so the failure
         // can come from nothing else.
         LoadedEngine r = Loads(nullptr, {})(c);
         r.vadPath = "/elsewhere.bin";
         return r;
       },
       false, "the Silero VAD model cannot be read: /elsewhere.bin"},
  };
  for (const auto& c : cases) {
    Log log;
    Config cfg = FakeConfig(c.load, &log);
    if (c.drop_detect) cfg.vadDetect = nullptr;
    auto s = Service::Start(std::move(cfg));
    ASSERT_TRUE(WaitFor([&] { return s->Read().state == kFailed; })) << c.name;
    EXPECT_EQ(s->Read().reason, c.reason) << c.name;
    // No Stop has been called yet: a failed service ends its threads by itself. Waiting first also
    // means that no further log line can arrive before the comparison.
    ASSERT_TRUE(ThreadsEnd()) << c.name;
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"[Dictation] " + c.reason}) << c.name;
    s->Stop();  // a failure stays visible
    EXPECT_EQ(s->Read().state, kFailed) << c.name;
    EXPECT_EQ(s->Read().reason, c.reason) << c.name;
  }
}

TEST(DictationService, QueueCapAndSegmentCap) {
  // A failed service consumes nothing: the caps alone bound its memory.
  auto s = Service::Start(FakeConfig([](const std::atomic<bool>&) { return LoadedEngine{}; }, nullptr));
  ASSERT_TRUE(WaitFor([&] { return s->Read().state == kFailed; }));
  s->Push({1, 0, false, false, Level(0.0f, 500000)});
  EXPECT_EQ(s->Read().queuedSamples, 500000u);
  EXPECT_EQ(s->Read().samplesDropped, 0u);
  // The queue is full at 500000 samples. One more pushes out the whole oldest chunk, not a single
  // sample, which leaves 1 queued and 500000 dropped.
  s->Push({1, 0, false, false, Level(0.0f, 1)});
  EXPECT_EQ(s->Read().queuedSamples, 1u);
  EXPECT_EQ(s->Read().samplesDropped, 500000u);
  // The queue holds 32 segments, so the 33rd drops the oldest, the one starting at index 0. Hand
  // converts indices to times: index 1 is 1000000000 / 16000 = 62500 ns.
  for (int i = 0; i < 33; ++i) {
    StreamVadLogic::SpeechSegment seg;
    seg.start = i;
    s->Hand(std::move(seg), 0);
  }
  EXPECT_EQ(s->Read().segments, 33u);
  EXPECT_EQ(s->Read().segmentsDropped, 1u);
  {
    // toTranscribe is read directly here, so the test takes the mutex itself.
    std::lock_guard<std::mutex> lock(s->statusMutex);
    EXPECT_EQ(s->toTranscribe.size(), 32u);
    EXPECT_EQ(s->toTranscribe.front().start, 62500);  // index 1 at base 0
  }
  s->Stop();
  // After Stop a push is ignored. The sample that was still queued is gone as well, yet neither
  // counts as dropped: the total stays at 500000.
  s->Push({1, 0, false, false, Level(0.0f, 10)});
  EXPECT_EQ(s->Read().queuedSamples, 0u);
  EXPECT_EQ(s->Read().samplesDropped, 500000u);
  EXPECT_TRUE(ThreadsEnd());
}

// At 16000 samples a second, 16001 samples last 1000062500 ns, added to the base of 1000000000. A
// negative index counts as 0 and gives the base itself.
TEST(DictationService, SampleTimes) {
  EXPECT_EQ(SampleTimeNs(1000000000, 16001), 2000062500);
  EXPECT_EQ(SampleTimeNs(5, -3), 5);
  EXPECT_EQ(SampleTimeNs(0, 16000), 1000000000);
}

TEST(DictationService, SpeechBecomesATimedPhrase) {
  Log log;
  FakeEngine* engine = nullptr;
  auto s = Service::Start(FakeConfig(Loads(&engine, {"", "Shot 12.", "The grain is too strong."}), &log));
  ASSERT_TRUE(WaitFor([&] { return s->Read().state == kReady; }));
  EXPECT_EQ(s->hangoverMs.load(), 500);
  const std::int64_t base = 7000000000;
  // 1 s of silence, 0.5 s of speech, 1 s silence, 0.5 s, 0.5 s silence, 0.5 s, end.
  std::vector<float> a;
  // Silence of 8192 samples lasts 512 ms, just over the 500 ms hangover, so the last two stretches
  // of speech become separate segments. Segment starts are samples 16384, 40960 and 57344.
  for (auto [p, n] : std::vector<std::pair<float, int>>{
           {0.0f, 16384}, {0.9f, 8192}, {0.0f, 16384}, {0.9f, 8192}, {0.0f, 8192}, {0.9f, 8192}}) {
    const auto part = Level(p, n);
    a.insert(a.end(), part.begin(), part.end());
  }
  s->Push({3, base, false, false, a});
  // The last speech has no silence after it; this empty chunk with the end flag closes its
  // segment.
  s->Push({3, base, false, true, {}});
  ASSERT_TRUE(WaitFor([&] { return s->Read().phrases == 1; }));
  const auto phrases = s->TakePhrases();
  ASSERT_EQ(phrases.size(), 1u);
  // The first transcript is empty (dropped); the lead phrase and the next,
  // 0.5 s apart, join.
  EXPECT_EQ(phrases[0].text, "Shot 12, The grain is too strong.");
  EXPECT_EQ(phrases[0].language, "fr");
  // The dropped first segment does not count, so the phrase starts at sample 40960, 2.56 s after
  // the base, and ends at sample 65536, 4.096 s after it.
  EXPECT_EQ(phrases[0].startNs, SampleTimeNs(base, 16384 + 8192 + 16384));
  EXPECT_EQ(phrases[0].endNs, SampleTimeNs(base, 16384 + 8192 + 16384 + 8192 + 8192 + 8192));
  const auto r = s->Read();
  EXPECT_EQ(r.segments, 3u);
  EXPECT_EQ(r.failed, 0u);
  {
    std::lock_guard<std::mutex> lock(engine->mu);
    ASSERT_EQ(engine->sizes.size(), 3u);
    // 3200 samples are 200 ms of audio from before the detected speech.
    EXPECT_EQ(engine->sizes[0], 8192u + 3200u);  // the lead-in comes along
  }
  // Taking phrases empties the list, so each is handed out once.
  EXPECT_TRUE(s->TakePhrases().empty());
  const int frees = g_frees.load();
  s->Stop();
  s.reset();
  ASSERT_TRUE(ThreadsEnd());
  // Exactly one more free than before: the detector is released once, not once per thread or per
  // call.
  EXPECT_EQ(g_frees.load(), frees + 1);
  EXPECT_EQ(log.Lines(), std::vector<std::string>{"[Dictation] ready"});
}

TEST(DictationService, ALeadPhraseWaitsForALongRemarkStillBeingSpoken) {
  FakeEngine* engine = nullptr;
  auto s = Service::Start(FakeConfig(Loads(&engine, {"Shot 12.", "The grain is too strong on the left."}), nullptr));
  ASSERT_TRUE(WaitFor([&] { return s->Read().state == kReady; }));
  // Real time: 0.5 s lead, 0.7 s pause, a remark of 2 s, 1 s of silence. The
  // remark is still spoken 1.2 s after the lead ended; the lead waits for it.
  std::vector<float> a;
  for (auto [p, n] : std::vector<std::pair<float, int>>{{0.9f, 8192}, {0.0f, 11264}, {0.9f, 32768}, {0.0f, 16384}}) {
    const auto part = Level(p, n);
    a.insert(a.end(), part.begin(), part.end());
  }
  // The base comes from the steady clock because real-time feeding measures the sample times
  // against that clock.
  const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
  s->Push({4, now, true, true, a});
  // The audio lasts 68608 / 16000 = 4.288 s and is fed at real speed, so the default limit of 5 s
  // would leave little room.
  ASSERT_TRUE(WaitFor([&] { return s->Read().segments == 2 && !s->Read().busy; }, 15000));
  std::vector<DictationThread::Phrase> phrases;
  // TakePhrases drains, so the phrases are gathered outside the lambda. Had the lead been released
  // alone, the text check below would fail.
  ASSERT_TRUE(WaitFor([&] {
    for (auto& p : s->TakePhrases()) phrases.push_back(std::move(p));
    return !phrases.empty();
  }));
  ASSERT_EQ(phrases.size(), 1u);
  EXPECT_EQ(phrases[0].text, "Shot 12, The grain is too strong on the left.");
  s->Stop();
  s.reset();
  ASSERT_TRUE(ThreadsEnd());
}

TEST(DictationService, StopAbortsATranscriptionAndEndsTheThreads) {
  Log log;
  FakeEngine* engine = nullptr;
  auto s = Service::Start(FakeConfig(Loads(&engine, {}, true), &log));
  ASSERT_TRUE(WaitFor([&] { return s->Read().state == kReady; }));
  // The second of silence closes the segment, so the engine gets called although no end flag is
  // sent.
  auto a = Level(0.9f, 16000);
  const auto quiet = Level(0.0f, 16000);
  a.insert(a.end(), quiet.begin(), quiet.end());
  s->Push({1, 0, false, false, a});
  ASSERT_TRUE(WaitFor([&] { return engine->calls.load() == 1; }));
  const auto t0 = Clock::now();
  // The fake engine waits without a limit, so the threads can end only if Stop reaches its Abort.
  s->Stop();
  s.reset();
  ASSERT_TRUE(ThreadsEnd());
  EXPECT_LT(Clock::now() - t0, std::chrono::seconds(1));
  // The aborted transcription is dropped unlogged.
  EXPECT_EQ(log.Lines(), std::vector<std::string>{"[Dictation] ready"});
}

TEST(DictationService, StopWhileLoadingIsSilent) {
  Log log;
  std::atomic<bool> loading{false};
  // The loader returns no engine after the cancel. In a running service that would be logged as a
  // failure; after Stop it must leave neither a log line nor the failed state.
  auto s = Service::Start(FakeConfig(
      [&loading](const std::atomic<bool>& cancel) {
        loading = true;
        while (!cancel.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return LoadedEngine{};
      },
      &log));
  // Makes sure Stop arrives while the loader is running, not before it has begun.
  ASSERT_TRUE(WaitFor([&] { return loading.load(); }));
  EXPECT_EQ(s->Read().state, kLoading);
  s->Stop();
  // The state changes within Stop itself, without waiting for the loading thread to end.
  EXPECT_EQ(s->Read().state, kStopped);
  ASSERT_TRUE(ThreadsEnd());
  EXPECT_TRUE(log.Lines().empty());
}

TEST(DictationService, PacedFeedingStopsAtOnce) {
  FakeEngine* engine = nullptr;
  auto s = Service::Start(FakeConfig(Loads(&engine, {}), nullptr));
  ASSERT_TRUE(WaitFor([&] { return s->Read().state == kReady; }));
  const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
  s->Push({1, now, true, true, Level(0.0f, 80000)});  // 5 s, real time
  // vadTimeNs is the time up to which samples were examined; it is read under the service's own
  // mutex.
  const auto examined = [&] {
    std::lock_guard<std::mutex> lock(s->statusMutex);
    return s->vadTimeNs;
  };
  ASSERT_TRUE(WaitFor([&] { return examined() > now; }));
  // The examined time never runs ahead of the clock by more than one chunk.
  const auto until = Clock::now() + std::chrono::milliseconds(300);
  while (Clock::now() < until) {
    // Read before the clock: a delay between the two reads can then only make the clock later, not
    // cause a false failure.
    const std::int64_t seen = examined();
    const auto clock_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
    // 20 ms is 320 samples.
    ASSERT_LE(seen, clock_ns + 20000000);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // About 0.3 s of the 5 s have been fed by now, so a stop that waited for the rest would take
  // about 4.7 s and miss the limit below.
  const auto t0 = Clock::now();
  s->Stop();
  s.reset();
  ASSERT_TRUE(ThreadsEnd());
  // The stop ended the wait: the rest of the 5 s was never waited for.
  EXPECT_LT(Clock::now() - t0, std::chrono::seconds(4));
}
