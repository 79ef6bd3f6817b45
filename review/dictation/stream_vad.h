// Cuts one source's samples into speech segments from Silero probabilities
// of 512-sample windows.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "review/dictation/dictation_engine.h"

namespace StreamVadLogic {

struct SpeechSegment {
  std::int64_t start = 0;
  std::int64_t end = 0;
  std::int64_t cutStart = 0;
  std::int64_t closedAt = 0;
  std::vector<float> samples;
};

// The model in use; its context is freed with the last holder.
struct StreamVad {
  DictationRuntime::VadOps ops;
  void* context = nullptr;
  StreamVad(DictationRuntime::VadOps o, void* c) : ops(o), context(c) {}
  StreamVad(const StreamVad&) = delete;
  StreamVad& operator=(const StreamVad&) = delete;
  ~StreamVad() {
    if (context && ops.vadFree) ops.vadFree(context);
  }
  // The speech probability of one window, clamped to 0..1; failures are 0.
  float Probability(const float* samples, int count);
};

constexpr std::int64_t kWindow = 512;
constexpr std::int64_t kSpeechPad = 3200;
constexpr std::int64_t kMaxSpeech = 240000;
constexpr std::int64_t kMinSpeech = 4000;
constexpr int kStartWindows = 2;
constexpr float kThreshold = 0.5f;
constexpr float kNegThreshold = 0.35f;

int SilenceWindows(std::int32_t hangoverMs);

class SpeechSegmenter {
 public:
  using Prob = std::function<float(const float*, int)>;
  SpeechSegmenter(std::int32_t hangoverMs, Prob prob);

  // Feeds samples; finished segments collect in Finished().
  void Feed(const float* samples, std::size_t count);
  // The source ended: closes an open segment (a partial window is not used).
  void End();
  std::vector<SpeechSegment> TakeFinished();
  std::int64_t Position() const { return position_; }
  // How far the audio is settled: the start of speech under way (it belongs
  // to a segment not handed yet), else the position.
  std::int64_t Settled() const { return inSpeech_ ? current_.start : speechRun_ > 0 ? candidateStart_ : position_; }
  bool InSpeech() const { return inSpeech_; }
  std::int64_t RingStart() const { return ringStart_; }
  std::size_t RingSize() const { return ring_.size(); }

 private:
  void Evaluate();
  void Close();
  void TrimRing();

  int silenceWindows_;
  Prob prob_;
  std::vector<float> window_;
  std::deque<float> ring_;
  std::int64_t ringStart_ = 0;
  std::int64_t position_ = 0;
  bool inSpeech_ = false;
  int speechRun_ = 0;
  int silenceRun_ = 0;
  std::int64_t candidateStart_ = 0;
  std::int64_t lastVoiced_ = 0;
  SpeechSegment current_;
  std::vector<SpeechSegment> finished_;
};

}  // namespace StreamVadLogic
