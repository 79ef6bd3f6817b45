/*
 * Turns queued audio packets into timed text with two threads. Push fills a capped queue, RunVad
 * cuts the audio into stretches of speech and passes them to Hand, and RunDictate transcribes
 * them, lets a grouper join them and leaves the phrases for TakePhrases. One mutex guards the
 * packets, one the status and results, one the engine pointer, and no code here holds two at once.
 * Stop only signals; the threads notice it and wind down by themselves, RunDictate joining RunVad
 * before it frees what both use.
 */
#include "review/dictation/dictation_service.h"

#include <chrono>
#include <optional>
#include <thread>

#include "app/core/thread_names.h"
#include "review/dictation/phrase_group.h"

namespace DictationThread {

namespace {
// The speech clock takes this value once a source has ended: later than any real time, yet only a
// quarter of the int64 range, so adding a small margin to it cannot overflow.
constexpr std::int64_t kFarAheadNs = 2305843009213693951;  // 2^61 - 1
// 20 ms at 16000 samples per second, the step in which paced audio reaches the VAD.
constexpr std::size_t kPacedChunk = 320;
}  // namespace

const char* StateName(std::int32_t s) {
  switch (s) {
    case kLoading: return "loading";
    case kReady: return "ready";
    case kFailed: return "failed";
    case kStopped: return "stopped";
    default: return "stopped";
  }
}

namespace {
// Constant-initialised, so the exit wait may read it during static destruction.
constinit std::atomic<std::int64_t> g_live_threads{0};
}  // namespace

std::atomic<std::int64_t>& LiveThreads() { return g_live_threads; }

// One sample lasts 62500 ns. Whole seconds are split off so that the products stay small: s =
// 24000 gives 1 s plus 8000 * 62500 = 500000000 ns, hence baseNs + 1.5 s. A negative index maps to
// the base itself.
std::int64_t SampleTimeNs(std::int64_t baseNs, std::int64_t s) {
  if (s < 0) return baseNs;
  return baseNs + (s / 16000) * 1000000000 + (s % 16000) * 62500;
}

// The detached thread holds its own shared_ptr, so dropping the returned one does not end the
// service; that takes Stop. The count rises before the thread exists, so a waiter cannot read zero
// while it is starting.
std::shared_ptr<Service> Service::Start(Config config) {
  std::shared_ptr<Service> s(new Service(std::move(config)));
  ++LiveThreads();
  ThreadNames::StartNamedThread("vp-dictate", &Service::RunDictate, s).detach();
  return s;
}

Service::~Service() = default;

void Service::Log(const std::string& line) {
  if (config.log) config.log(line);
}

void Service::Changed() {
  if (config.changed) config.changed();
}

// Asked right before each callback, because callbacks run with no lock held. A callback may
// therefore still arrive just after Stop.
bool Service::Stopping() {
  std::lock_guard<std::mutex> lock(statusMutex);
  return stopping;
}

// Over the cap, whole packets are dropped from the oldest end. With 479000 samples queued, a
// packet of 2000 makes 481000, and one old packet of 1000 or more brings it back within 480000.
// The newest packet stays even if it exceeds the cap alone.
void Service::Push(DictationInput::SamplePacket packet) {
  {
    std::lock_guard<std::mutex> lock(queueMutex);
    if (queueClosed) return;
    queuedSamples += packet.samples.size();
    packets.push_back(std::move(packet));
    while (queuedSamples > kQueueCap && packets.size() > 1) {
      const std::uint64_t n = packets.front().samples.size();
      samplesDropped += n;
      queuedSamples -= n;
      packets.pop_front();
    }
  }
  queueWake.notify_one();
}

void Service::Stop() {
  {
    std::lock_guard<std::mutex> lock(statusMutex);
    stopping = true;
    // A failure stays visible after Stop, together with its reason.
    if (state != kFailed) state = kStopped;
  }
  // config.load was given this flag, so a load in progress can see the stop.
  cancel.exchange(true);
  {
    std::lock_guard<std::mutex> lock(queueMutex);
    queueClosed = true;
    packets.clear();
    queuedSamples = 0;
  }
  queueWake.notify_all();
  workWake.notify_all();
  std::lock_guard<std::mutex> lock(engineMutex);
  // Called under the mutex so that the engine cannot be destroyed meanwhile: RunDictate clears the
  // pointer under the same lock before it frees the engine.
  if (engine) engine->Abort();
}

// Does nothing once stopping is set, so a late error cannot replace kStopped.
void Service::Fail(const std::string& message) {
  {
    std::lock_guard<std::mutex> lock(statusMutex);
    if (stopping) return;
    state = kFailed;
    reason = message;
  }
  if (!Stopping()) Log("[Dictation] " + message);
  if (!Stopping()) Changed();
}

// Turns the segment's sample positions into clock times, then queues it. With 32 already waiting
// the oldest is dropped; segments counts that one too.
void Service::Hand(StreamVadLogic::SpeechSegment segment, std::int64_t baseNs) {
  segment.start = SampleTimeNs(baseNs, segment.start);
  segment.end = SampleTimeNs(baseNs, segment.end);
  {
    std::lock_guard<std::mutex> lock(statusMutex);
    ++segments;
    if (toTranscribe.size() >= kSegmentCap) {
      toTranscribe.pop_front();
      ++segmentsDropped;
    }
    toTranscribe.push_back(std::move(segment));
  }
  busy.exchange(true);
  workWake.notify_all();
}

// The two groups are read under separate locks, so the queue figures may be slightly newer than
// the status figures.
Service::Snapshot Service::Read() {
  Snapshot s;
  {
    std::lock_guard<std::mutex> lock(statusMutex);
    s.state = state;
    s.reason = reason;
    s.segments = segments;
    s.phrases = phrases;
    s.failed = failed;
    s.segmentsDropped = segmentsDropped;
    s.lastTranscribeMs = lastTranscribeMs;
  }
  {
    std::lock_guard<std::mutex> lock(queueMutex);
    s.samplesDropped = samplesDropped;
    s.queuedSamples = queuedSamples;
  }
  s.busy = busy.load();
  return s;
}

std::vector<Phrase> Service::TakePhrases() {
  std::lock_guard<std::mutex> lock(statusMutex);
  std::vector<Phrase> out;
  if (!phrasesWaiting) return out;
  out.swap(readyPhrases);
  phrasesWaiting = false;
  return out;
}

// Owns the engine and the VAD for the whole run. Each early exit frees what was acquired so far
// and lowers the thread count once.
void Service::RunDictate(std::shared_ptr<Service> self) {
  Service& s = *self;
  if (s.config.threadStart) s.config.threadStart();
  LoadedEngine loaded;
  if (s.config.load) loaded = s.config.load(s.cancel);
  if (!loaded.engine) {
    const std::string message = loaded.error.empty() ? "the engine could not be loaded" : loaded.error;
    bool report = false;
    {
      std::lock_guard<std::mutex> lock(s.statusMutex);
      if (!s.stopping) {
        s.state = kFailed;
        s.reason = message;
        report = true;
      }
    }
    if (report && !s.Stopping()) s.Log("[Dictation] " + message);
    if (report && !s.Stopping()) s.Changed();
    --LiveThreads();
    return;
  }
  // Must precede the start of the VAD thread, which reads the value once.
  s.hangoverMs.store(loaded.hangoverMs);
  const Config& c = s.config;
  if (!c.vadOpen || !c.vadReset || !c.vadDetect || !c.vadProbCount || !c.vadProbs || !c.vadFree) {
    s.Fail("the VAD's calls are incomplete");
    loaded.engine.reset();
    --LiveThreads();
    return;
  }
  void* ctx = c.vadOpen(loaded.vadPath.c_str());
  if (!ctx) {
    s.Fail("the Silero VAD model cannot be read: " + loaded.vadPath);
    loaded.engine.reset();
    --LiveThreads();
    return;
  }
  c.vadReset(ctx);
  auto vad = std::make_shared<StreamVadLogic::StreamVad>(
      DictationRuntime::VadOps{c.vadOpen, c.vadReset, c.vadDetect, c.vadProbCount, c.vadProbs, c.vadFree}, ctx);
  {
    std::lock_guard<std::mutex> lock(s.engineMutex);
    s.engine = loaded.engine.get();
  }
  {
    std::unique_lock<std::mutex> lock(s.statusMutex);
    // Stop sets the flag before it looks for the engine, and here the engine is published before
    // the flag is read. Whichever comes first, the stop is noticed.
    if (s.stopping) {
      lock.unlock();
      {
        std::lock_guard<std::mutex> el(s.engineMutex);
        s.engine = nullptr;
      }
      vad.reset();
      loaded.engine.reset();
      --LiveThreads();
      return;
    }
    s.state = kReady;
  }
  if (!s.Stopping()) s.Log("[Dictation] ready");
  if (!s.Stopping()) s.Changed();

  ++LiveThreads();
  // The raw pointer is enough because this thread is joined before self is released.
  std::thread vad_thread = ThreadNames::StartNamedThread("vp-dictate-vad", &Service::RunVad, &s, vad);

  PhraseGroup::Grouper grouper;
  while (true) {
    std::unique_lock<std::mutex> lock(s.statusMutex);
    // Nothing notifies when the speech clock moves, so a held phrase is checked every 50 ms. With
    // nothing held, 500 ms will do.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(grouper.Holding() ? 50 : 500);
    s.workWake.wait_until(lock, deadline, [&s] { return s.stopping || !s.toTranscribe.empty(); });
    if (s.stopping) break;
    std::optional<StreamVadLogic::SpeechSegment> seg;
    if (!s.toTranscribe.empty()) {
      seg = std::move(s.toTranscribe.front());
      s.toTranscribe.pop_front();
    }
    // Read under the same lock as the empty check. RunVad hands segments over before it advances
    // the clock, so with an empty queue the clock cannot have passed a segment not yet taken.
    const std::int64_t vad_time = s.vadTimeNs;
    lock.unlock();

    std::vector<PhraseGroup::PhraseSegment> released;
    if (seg) {
      const auto t0 = std::chrono::steady_clock::now();
      const Transcript t = loaded.engine->Transcribe(seg->samples, c.language);
      const double ms =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      {
        std::lock_guard<std::mutex> sl(s.statusMutex);
        // A result that arrives after Stop is discarded.
        if (s.stopping) break;
        s.lastTranscribeMs = ms;
        if (!t.ok) ++s.failed;
      }
      if (!t.ok) s.Log("[Dictation] a transcription failed: " + t.error);
      else if (!t.text.empty()) released = grouper.Add({seg->start, seg->end, t.text, t.language});
    } else {
      released = grouper.Tick(vad_time);
    }
    if (!released.empty()) {
      {
        std::lock_guard<std::mutex> sl(s.statusMutex);
        for (auto& p : released) {
          s.readyPhrases.push_back({p.startNs, p.endNs, std::move(p.text), std::move(p.language)});
          ++s.phrases;
        }
        s.phrasesWaiting = true;
      }
      if (!s.Stopping()) s.Changed();
    }
    // busy outlasts a segment by one more pass; the next idle pass clears it. The lock keeps the
    // test from overwriting a true that Hand sets after queueing.
    if (grouper.Holding() || seg) {
      s.busy.exchange(true);
    } else {
      std::lock_guard<std::mutex> sl(s.statusMutex);
      s.busy.exchange(!s.toTranscribe.empty());
    }
  }

  {
    std::lock_guard<std::mutex> lock(s.engineMutex);
    s.engine = nullptr;
  }
  {
    std::lock_guard<std::mutex> lock(s.queueMutex);
    // RunVad ends only on a closed queue, and Stop may not have reached that step yet. Without
    // this the join could hang.
    s.queueClosed = true;
    s.packets.clear();
    s.queuedSamples = 0;
  }
  s.queueWake.notify_all();
  vad_thread.join();
  grouper.Drop();
  vad.reset();
  loaded.engine.reset();
  // Comes before the count falls, so if this was the last reference the service is gone by then.
  // Nothing below may touch s.
  self.reset();
  --LiveThreads();
}

// Takes packets in order and keeps one segmenter per source. Closing the queue ends it, even in
// the middle of a paced packet.
void Service::RunVad(std::shared_ptr<StreamVadLogic::StreamVad> vad) {
  if (config.threadStart) config.threadStart();
  const std::int32_t hangover = hangoverMs.load();
  std::unique_ptr<StreamVadLogic::SpeechSegmenter> seg;
  std::uint64_t last_source = 0;
  std::int64_t base = 0;
  bool closed = false;

  const auto hand_all = [&] {
    for (auto& f : seg->TakeFinished()) Hand(std::move(f), base);
  };
  const auto end_source = [&] {
    seg->End();
    hand_all();
    seg.reset();
    std::lock_guard<std::mutex> lock(statusMutex);
    // No speech is in progress any more, so Tick need not hold back a lead phrase.
    vadTimeNs = kFarAheadNs;
  };

  while (!closed) {
    DictationInput::SamplePacket packet;
    {
      std::unique_lock<std::mutex> lock(queueMutex);
      while (!queueClosed && packets.empty())
        queueWake.wait_until(lock, std::chrono::steady_clock::now() + std::chrono::milliseconds(500));
      if (queueClosed) break;
      packet = std::move(packets.front());
      packets.pop_front();
      queuedSamples -= packet.samples.size();
    }
    // A new source id ends the previous source even if no packet carried endsSource.
    if (!seg || packet.source != last_source) {
      if (seg) end_source();
      vad->ops.vadReset(vad->context);
      StreamVadLogic::StreamVad* v = vad.get();
      seg = std::make_unique<StreamVadLogic::SpeechSegmenter>(
          hangover, [v](const float* p, int n) { return v->Probability(p, n); });
      // Later packets of the source are placed by the count of samples fed; their startNs is not
      // read.
      base = packet.startNs;
      busy.exchange(true);
    }
    const std::size_t total = packet.samples.size();
    // Unpaced audio goes through in one piece. The minimum of 1 keeps the step above zero for an
    // empty packet, which may still end its source.
    const std::size_t chunk = packet.paced ? kPacedChunk : std::max<std::size_t>(total, 1);
    for (std::size_t at = 0; at < total && !closed; at += chunk) {
      const std::size_t n = std::min(chunk, total - at);
      if (packet.paced) {
        // Real time: a chunk is examined once the clock has passed its end.
        const std::chrono::steady_clock::time_point due{
            std::chrono::nanoseconds(SampleTimeNs(base, seg->Position() + static_cast<std::int64_t>(n)))};
        std::unique_lock<std::mutex> lock(queueMutex);
        // True means the queue was closed; false means the due time came. With 640 samples fed,
        // the next 320 are due at base + 60 ms.
        if (queueWake.wait_until(lock, due, [this] { return queueClosed; })) {
          closed = true;
          break;
        }
      }
      seg->Feed(packet.samples.data() + at, n);
      hand_all();
      std::lock_guard<std::mutex> lock(statusMutex);
      // A lead phrase held for the grouping waits for speech still going on.
      vadTimeNs = SampleTimeNs(base, seg->Settled());
    }
    if (closed) break;
    if (packet.endsSource) end_source();
    last_source = packet.source;
  }
  // Speech still open when the queue closes is dropped, since End is not called.
  seg.reset();
  --LiveThreads();
}

}  // namespace DictationThread
