/*
 * Runs the dictation service with real whisper and Silero models on audio spoken by espeak-ng.
 * Pushed packets are cut into segments by the voice detector, each segment goes through the
 * Marking engine, and the phrases that come back carry the times to compare with the silences the
 * audio was built from. Other tests cover stopping in mid-transcription, the cap of the queue and
 * the detector by itself. A test must see Ready() succeed before it pushes audio or looks at the
 * engine.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "dictation_fixtures.h"
#include "review/dictation/dictation_service.h"

using namespace DictationThread;
using Clock = std::chrono::steady_clock;

namespace {

// Where espeak-ng's voice is, without its own lead and tail silence.
struct Spoken {
  // The samples keep their silence at both ends, so users must slice with first and last. Both
  // stay 0 if nothing is loud enough, which is why tests assert last > first.
  std::vector<float> samples;
  std::size_t first = 0, last = 0;  // first and one past the last loud sample
};

Spoken Speak(const std::string& name, const std::string& text) {
  Spoken s;
  s.samples = dictation_fixtures::Speech(name, text);
  for (std::size_t i = 0; i < s.samples.size(); ++i)
    if (std::fabs(s.samples[i]) > 0.02f) {
      // last is at least 1 once a loud sample was seen, so 0 here means that this is the first
      // one, even when it sits at index 0.
      if (s.last == 0) s.first = i;
      s.last = i + 1;
    }
  return s;
}


// Runs the real whisper engine on each segment and answers "segment", so the
// timing of every cut comes back as a phrase.
class Marking : public Engine {
 public:
  explicit Marking(std::unique_ptr<DictationRuntime::WhisperEngine> e) : real_(std::move(e)) {}
  Transcript Transcribe(const std::vector<float>& s, const std::string& lang) override {
    // Raised just around the real call, so another thread can wait until a transcription is under
    // way before it stops the service.
    inside = true;
    Transcript t = real_->Transcribe(s, lang);
    inside = false;
    // A failed or aborted transcript keeps its own text and state, so the marker never hides a
    // failure.
    if (t.ok) t.text = "segment";
    return t;
  }
  void Abort() override { real_->Abort(); }
  std::atomic<bool> inside{false};

 private:
  std::unique_ptr<DictationRuntime::WhisperEngine> real_;
};

struct RealService {
  // Owned by the service, not by this struct. It is set inside the load callback, so read it after
  // Ready() and not once the service is gone.
  Marking* engine = nullptr;
  std::shared_ptr<Service> service;
  RealService() {
    const std::string model = dictation_fixtures::TinyWhisperModel();
    const std::string vad = dictation_fixtures::SileroVadModel();
    Config c;
    // The paths are captured by value because the constructor's locals are gone when a later load
    // runs. Capturing this means the object must stay in place until the load has ended.
    c.load = [this, model, vad](const std::atomic<bool>& cancel) {
      LoadedEngine r;
      DictationEngine::EngineChoice choice;
      choice.threads = 2;
      auto e = std::make_unique<Marking>(DictationRuntime::WhisperEngine::Load(model, choice, &r.error, &cancel));
      // The plain pointer is taken before the move, after which e is empty.
      engine = e.get();
      r.engine = std::move(e);
      r.vadPath = vad;
      return r;
    };
    const auto ops = DictationRuntime::WhisperVadOps();
    c.vadOpen = ops.vadOpen;
    c.vadReset = ops.vadReset;
    c.vadDetect = ops.vadDetect;
    c.vadProbCount = ops.vadProbCount;
    c.vadProbs = ops.vadProbs;
    c.vadFree = ops.vadFree;
    c.language = "en";
    // Installed before Start, so that what the engine logs while loading already goes through the
    // filter.
    DictationRuntime::InstallQuietEngineLog();
    service = Service::Start(std::move(c));
  }
  bool Ready() {
    const auto until = Clock::now() + std::chrono::seconds(20);
    // Leaves the loop on any state but kLoading, so a failed load ends the wait at once and the
    // caller can print the reason.
    while (Clock::now() < until && service->Read().state == kLoading)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return service->Read().state == kReady;
  }
  // Collects until n phrases have come or the time is up. The result can be shorter than n, and
  // also longer since each take is appended whole, so callers check the size before indexing.
  std::vector<Phrase> Phrases(std::size_t n, int seconds) {
    std::vector<Phrase> all;
    const auto until = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < until && all.size() < n) {
      for (auto& p : service->TakePhrases()) all.push_back(std::move(p));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return all;
  }
  ~RealService() {
    // The stop test has already reset the pointer when it gets here, hence the check.
    if (service) service->Stop();
    service.reset();
    // Waits up to 5 s for the service's threads to end, as they may still use the callback's this,
    // and the next test counts live threads from zero.
    const auto until = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < until && LiveThreads().load() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
};

Spoken Monologue() {
  return Speak("monologue",
               "the grain on this plate is far too strong and the highlights are clipping in the sky while the "
               "roto edge flickers around the hair and the keying leaves a green spill on the shoulder and the "
               "retime stutters near the end of the shot so the comp needs another pass with a softer matte and a "
               "warmer grade across the whole sequence before the review tomorrow morning with the director and the "
               "supervisor in the big room upstairs");
}

std::vector<float> Silence(double seconds) { return std::vector<float>(static_cast<std::size_t>(seconds * 16000), 0.0f); }

// Appends the half-open range [a, b); b must not pass the end of from.
void Append(std::vector<float>& to, const std::vector<float>& from, std::size_t a, std::size_t b) {
  to.insert(to.end(), from.begin() + static_cast<long>(a), from.begin() + static_cast<long>(b));
}

std::int64_t Ns(double seconds) { return static_cast<std::int64_t>(seconds * 1e9); }

// Reads the same steady clock as the deadlines, so a stamp made here can be compared with elapsed
// time.
std::int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// Silero answers a few windows after a change of sound: the cuts are held to
// 100 ms of the silences the audio was built with.
constexpr std::int64_t kTolerance = 100000000;

}  // namespace

TEST(RealDictationService, SpeechAtRealTimePaceIsCutAtItsSilences) {
  const Spoken a = Speak("phrase-a", "The grain is too strong on this shot.");
  const Spoken b = Speak("phrase-b", "Please warm up the highlights.");
  ASSERT_GT(a.last, a.first);
  ASSERT_GT(b.last, b.first);
  RealService rs;
  ASSERT_TRUE(rs.Ready()) << rs.service->Read().reason;
  std::vector<float> audio = Silence(1.0);
  Append(audio, a.samples, a.first, a.last);
  const double a_end = 1.0 + double(a.last - a.first) / 16000;
  // 1.5 s is well past the detector's hang-over, so the two sentences become two phrases instead
  // of one.
  audio.insert(audio.end(), 24000, 0.0f);  // 1.5 s
  const double b_start = a_end + 1.5;
  Append(audio, b.samples, b.first, b.last);
  const double b_end = b_start + double(b.last - b.first) / 16000;
  const auto tail = Silence(1.0);
  audio.insert(audio.end(), tail.begin(), tail.end());
  const std::int64_t base = NowNs();
  const auto t0 = Clock::now();
  rs.service->Push({1, base, true, true, audio});
  const auto phrases = rs.Phrases(2, 30);
  ASSERT_EQ(phrases.size(), 2u);
  // Paced: examined no faster than it would be spoken.
  EXPECT_GE(Clock::now() - t0, std::chrono::milliseconds(static_cast<int>(b_end * 1000) - 100));
  // The start is that of the voice. The 200 ms lead-in kept for the recogniser would fall outside
  // the 100 ms tolerance.
  EXPECT_NEAR(double(phrases[0].startNs - base), double(Ns(1.0)), double(kTolerance));
  EXPECT_NEAR(double(phrases[0].endNs - base), double(Ns(a_end)), double(kTolerance));
  EXPECT_NEAR(double(phrases[1].startNs - base), double(Ns(b_start)), double(kTolerance));
  EXPECT_NEAR(double(phrases[1].endNs - base), double(Ns(b_end)), double(kTolerance));
  EXPECT_EQ(rs.service->Read().failed, 0u);
}

TEST(RealDictationService, LongMonologueIsCutAtFifteenSecondsAndACoughIsDropped) {
  const Spoken m = Monologue();
  const Spoken c = Speak("cough", "ha");
  // Must hold before the slice below, which takes 20 s from the first loud sample.
  ASSERT_GT(m.last - m.first, 20u * 16000u) << "espeak-ng spoke " << (m.last - m.first) / 16000.0 << " s";
  RealService rs;
  ASSERT_TRUE(rs.Ready()) << rs.service->Read().reason;
  std::vector<float> cough = Silence(1.0);
  // 3,200 samples are 6.25 windows of 512, under the eight windows a segment needs to be kept.
  Append(cough, c.samples, c.first, std::min(c.last, c.first + 3200));  // 200 ms
  const auto gap = Silence(1.0);
  cough.insert(cough.end(), gap.begin(), gap.end());
  rs.service->Push({1, 0, false, true, cough});
  std::vector<float> audio = Silence(0.5);
  Append(audio, m.samples, m.first, m.first + 20 * 16000);
  audio.insert(audio.end(), gap.begin(), gap.end());
  // Stamped 100 s, far from the cough's packet at 0, so the start time of a phrase tells which
  // packet it came from.
  rs.service->Push({2, Ns(100), false, true, audio});
  const auto phrases = rs.Phrases(2, 60);
  ASSERT_GE(phrases.size(), 2u);
  // The cough made no segment: the first phrase is the monologue's first 15 s.
  EXPECT_NEAR(double(phrases[0].startNs), double(Ns(100.5)), double(kTolerance));
  // The cut falls on a whole window: 469 windows are 240,128 samples or 15.008 s, inside the 50 ms
  // allowed.
  EXPECT_NEAR(double(phrases[0].endNs - phrases[0].startNs), double(Ns(15.0)), double(Ns(0.05)));
  EXPECT_GE(phrases[1].startNs, phrases[0].endNs);
}

TEST(RealDictationService, StopDuringATranscriptionAbortsIt) {
  const Spoken m = Monologue();
  RealService rs;
  ASSERT_TRUE(rs.Ready()) << rs.service->Read().reason;
  std::vector<float> audio = Silence(0.5);
  // 14 s stays below the fifteen-second cut, so the length limit does not split the speech, and
  // the second of silence after it closes the segment.
  Append(audio, m.samples, m.first, std::min(m.last, m.first + 14 * 16000));
  const auto tail = Silence(1.0);
  audio.insert(audio.end(), tail.begin(), tail.end());
  rs.service->Push({1, 0, false, true, audio});
  const auto until = Clock::now() + std::chrono::seconds(30);
  while (Clock::now() < until && !rs.engine->inside.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(rs.engine->inside.load());
  const auto t0 = Clock::now();
  rs.service->Stop();
  rs.service.reset();
  // Waits 2 s longer than the bound, so threads that end late fail just the time check below, and
  // threads that hang fail both.
  while (Clock::now() - t0 < dictation_fixtures::kAbortBound + std::chrono::seconds(2) && LiveThreads().load() > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(LiveThreads().load(), 0);
  EXPECT_LT(Clock::now() - t0, dictation_fixtures::kAbortBound);
}

TEST(RealDictationService, TheQueueDropsItsOldestSamplesPastTheCap) {
  RealService rs;
  ASSERT_TRUE(rs.Ready()) << rs.service->Read().reason;
  // A paced packet holds the VAD thread while more arrives behind it.
  rs.service->Push({1, NowNs(), true, false, Silence(3.0)});
  // Gives the detector thread time to take the paced packet off the queue; its 48,000 samples
  // would otherwise count toward the cap.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  for (int i = 0; i < 6; ++i) rs.service->Push({1, 0, false, false, Silence(100000.0 / 16000)});
  const auto r = rs.service->Read();
  // Six packets of 100,000 samples make 600,000; the cap keeps 400,000 and the other 200,000 are
  // counted as dropped.
  EXPECT_EQ(r.samplesDropped, 200000u);
  EXPECT_EQ(r.queuedSamples, 400000u);
}

TEST(RealVad, ConvertedModelFindsTheSpokenPart) {
  const std::string vad_path = dictation_fixtures::SileroVadModel();
  ASSERT_FALSE(vad_path.empty());
  const auto ops = DictationRuntime::WhisperVadOps();
  void* ctx = ops.vadOpen(vad_path.c_str());
  ASSERT_NE(ctx, nullptr);
  StreamVadLogic::StreamVad vad(ops, ctx);
  const Spoken sp = Speak("probe", "The grain is too strong on this shot, please soften it.");
  ASSERT_GT(sp.last, sp.first);
  std::vector<float> audio(16000, 0.0f);
  audio.insert(audio.end(), sp.samples.begin() + static_cast<long>(sp.first), sp.samples.begin() + static_cast<long>(sp.last));
  audio.insert(audio.end(), 32000, 0.0f);
  // Silero carries state from window to window, so a run starts from a reset.
  ops.vadReset(ctx);
  std::int64_t first = -1, last = -1;
  for (std::size_t w = 0; w + 512 <= audio.size(); w += 512) {
    const float p = vad.Probability(audio.data() + w, 512);
    // The two thresholds are those of the segmenter: 0.5 to begin, 0.35 to go on. first is the
    // start of its window and last the end, so both are multiples of 512; the voice at 16,000
    // begins inside the window at 15,872.
    if (p >= 0.5f && first < 0) first = static_cast<std::int64_t>(w);
    if (p >= 0.35f) last = static_cast<std::int64_t>(w + 512);
  }
  // The voice lies between 1 s and its length after: 100 ms is 1,600 samples.
  EXPECT_NEAR(double(first), 16000.0, 1600.0);
  EXPECT_NEAR(double(last), double(16000 + sp.last - sp.first), 1600.0);
}
