// The dictation service: packets in, speech segments cut on "vp-dictate-vad",
// transcribed and grouped on "vp-dictate", phrases out for the UI thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "review/dictation/dictation_engine.h"
#include "review/dictation/stream_vad.h"

namespace DictationInput {
// Mono-indexed samples at 16000 per second; packets with the same source id continue one another.
struct SamplePacket {
  std::uint64_t source = 0;
  // Steady-clock time of the first sample, used from the packet that opens a source.
  std::int64_t startNs = 0;
  // When set, samples are examined no earlier than the clock reaches them.
  bool paced = false;
  bool endsSource = false;
  std::vector<float> samples;
};
}  // namespace DictationInput

namespace DictationThread {

// load and all six VAD calls are needed to reach kReady. threadStart, changed and log may be
// empty; they run on the service's threads with no service lock held.
struct Config {
  std::function<LoadedEngine(const std::atomic<bool>&)> load;
  void* (*vadOpen)(const char*) = nullptr;
  void (*vadReset)(void*) = nullptr;
  bool (*vadDetect)(void*, const float*, int) = nullptr;
  int (*vadProbCount)(void*) = nullptr;
  const float* (*vadProbs)(void*) = nullptr;
  void (*vadFree)(void*) = nullptr;
  std::string language = "auto";
  std::function<void()> threadStart;
  std::function<void()> changed;
  std::function<void(const std::string&)> log;
};

struct Phrase {
  std::int64_t startNs = 0;
  std::int64_t endNs = 0;
  std::string text;
  std::string language;
};

// Loading leads to ready or failed; Stop turns every state but kFailed into kStopped.
enum State : std::int32_t { kLoading = 0, kReady = 1, kFailed = 2, kStopped = 3 };
const char* StateName(std::int32_t state);

// Samples, which is 30 seconds of audio.
constexpr std::uint64_t kQueueCap = 480000;
constexpr std::size_t kSegmentCap = 32;

// Running dictation threads of the process (the service's and injections).
std::atomic<std::int64_t>& LiveThreads();

// Segment sample index to steady-clock time, given the source's base time.
std::int64_t SampleTimeNs(std::int64_t baseNs, std::int64_t index);

class Service {
 public:
  static std::shared_ptr<Service> Start(Config config);
  ~Service();

  void Push(DictationInput::SamplePacket packet);
  void Stop();
  void Hand(StreamVadLogic::SpeechSegment segment, std::int64_t baseNs);

  struct Snapshot {
    std::int32_t state = kLoading;
    std::string reason;
    std::uint64_t segments = 0, phrases = 0, failed = 0, segmentsDropped = 0;
    double lastTranscribeMs = 0.0;
    std::uint64_t samplesDropped = 0, queuedSamples = 0;
    bool busy = false;
  };
  Snapshot Read();
  // Moves the waiting phrases out (UI thread).
  std::vector<Phrase> TakePhrases();

  // Fixed after Start.
  const Config config;

  // RunDictate overwrites the default with the loaded engine's value; a change after the VAD
  // thread has started has no effect on it.
  std::atomic<std::int32_t> hangoverMs{500};

  // Guards packets, both sample counts and queueClosed; queueWake waits on it.
  std::mutex queueMutex;
  std::condition_variable queueWake;
  std::deque<DictationInput::SamplePacket> packets;
  std::uint64_t queuedSamples = 0;
  std::uint64_t samplesDropped = 0;
  bool queueClosed = false;

  // Guards everything from stopping to phrasesWaiting; workWake waits on it.
  std::mutex statusMutex;
  std::condition_variable workWake;
  bool stopping = false;
  std::int32_t state = kLoading;
  std::string reason;
  std::uint64_t segments = 0, phrases = 0, failed = 0, segmentsDropped = 0;
  double lastTranscribeMs = 0.0;
  std::deque<StreamVadLogic::SpeechSegment> toTranscribe;
  // How far speech detection has settled, as clock time; the grouper's Tick compares against it.
  std::int64_t vadTimeNs = 0;
  std::vector<Phrase> readyPhrases;
  bool phrasesWaiting = false;

  std::mutex engineMutex;
  // Borrowed from RunDictate, which owns the engine; null before loading and during teardown.
  Engine* engine = nullptr;

  std::atomic<bool> cancel{false};
  // Set by the worker threads, and not cleared by Stop.
  std::atomic<bool> busy{false};

 private:
  explicit Service(Config c) : config(std::move(c)) {}
  static void RunDictate(std::shared_ptr<Service> self);
  void RunVad(std::shared_ptr<StreamVadLogic::StreamVad> vad);
  void Fail(const std::string& message);
  void Log(const std::string& line);
  void Changed();
  bool Stopping();
};

}  // namespace DictationThread
