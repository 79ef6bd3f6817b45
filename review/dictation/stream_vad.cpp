/*
 * Turns a stream of samples into finished speech segments, using one probability per 512-sample
 * window. Feed stores each sample twice, in the current window and in a ring of recent audio; a
 * full window goes to Evaluate, which opens or closes a segment, and Close cuts its samples from
 * the ring. All positions count samples from the start of the stream, so ring index is position
 * minus ringStart_.
 */
#include "review/dictation/stream_vad.h"

#include <algorithm>
#include <cmath>

namespace StreamVadLogic {

float StreamVad::Probability(const float* samples, int count) {
  if (!ops.vadDetect || !ops.vadProbCount || !ops.vadProbs) return 0.0f;
  if (!ops.vadDetect(context, samples, count) || ops.vadProbCount(context) <= 0) return 0.0f;
  const float* p = ops.vadProbs(context);
  if (!p) return 0.0f;
  const float v = p[0];
  if (!std::isfinite(v) || !(v > 0.0f)) return 0.0f;
  return v > 1.0f ? 1.0f : v;
}

// A 512-sample window lasts 32 ms at 16 kHz, so 700 ms gives 21 windows; below 32 ms the result is
// still 1.
int SilenceWindows(std::int32_t hangoverMs) { return std::max(1, hangoverMs / 32); }

SpeechSegmenter::SpeechSegmenter(std::int32_t hangoverMs, Prob prob)
    : silenceWindows_(SilenceWindows(hangoverMs)), prob_(std::move(prob)) {
  window_.reserve(kWindow);
}

void SpeechSegmenter::Feed(const float* samples, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    ring_.push_back(samples[i]);
    window_.push_back(samples[i]);
    if (static_cast<std::int64_t>(window_.size()) == kWindow) {
      Evaluate();
      window_.clear();
    }
  }
  TrimRing();
}

void SpeechSegmenter::TrimRing() {
  // In speech, the open segment's lead-in must stay. Otherwise 5248 samples stay, enough for a
  // start found two windows late plus its padding. The slack of 2048 spares an erase on each call.
  const std::int64_t keep_from = inSpeech_ ? std::max<std::int64_t>(0, current_.cutStart)
                                           : position_ - kSpeechPad - kWindow * (kStartWindows + 2);
  if (ringStart_ + 2048 < keep_from) {
    const std::int64_t drop = std::min<std::int64_t>(keep_from - ringStart_, static_cast<std::int64_t>(ring_.size()));
    ring_.erase(ring_.begin(), ring_.begin() + drop);
    ringStart_ += drop;
  }
}

void SpeechSegmenter::Evaluate() {
  const std::int64_t w = position_;
  const float p = prob_ ? prob_(window_.data(), static_cast<int>(kWindow)) : 0.0f;
  position_ += kWindow;
  if (inSpeech_) {
    bool closed = false;
    // The lower threshold keeps quieter speech in an open segment; values from 0.35 to 0.5 extend
    // one but cannot start one.
    if (p >= kNegThreshold) {
      lastVoiced_ = position_;
      silenceRun_ = 0;
    } else if (++silenceRun_ >= silenceWindows_) {
      Close();
      closed = true;
    }
    if (!closed && position_ - current_.start >= kMaxSpeech) Close();
  } else if (p >= kThreshold) {
    if (speechRun_ == 0) candidateStart_ = w;
    if (++speechRun_ >= kStartWindows) {
      inSpeech_ = true;
      current_ = SpeechSegment{};
      current_.start = candidateStart_;
      current_.cutStart = std::max<std::int64_t>(0, candidateStart_ - kSpeechPad);
      silenceRun_ = 0;
      lastVoiced_ = position_;
    }
  } else {
    speechRun_ = 0;
  }
}

void SpeechSegmenter::Close() {
  current_.closedAt = position_;
  inSpeech_ = false;
  current_.end = lastVoiced_;
  speechRun_ = 0;
  silenceRun_ = 0;
  // Eight voiced windows (4096 samples) pass, seven (3584) are dropped. The end excludes the
  // trailing silence.
  if (current_.end - current_.start < kMinSpeech) return;
  current_.cutStart = std::max(current_.cutStart, ringStart_);
  const std::int64_t last = std::min<std::int64_t>(current_.end, ringStart_ + static_cast<std::int64_t>(ring_.size()));
  if (last > current_.cutStart)
    current_.samples.assign(ring_.begin() + (current_.cutStart - ringStart_), ring_.begin() + (last - ringStart_));
  finished_.push_back(std::move(current_));
  current_ = SpeechSegment{};
}

void SpeechSegmenter::End() {
  if (inSpeech_) Close();
}

std::vector<SpeechSegment> SpeechSegmenter::TakeFinished() {
  std::vector<SpeechSegment> out;
  out.swap(finished_);
  return out;
}

}  // namespace StreamVadLogic
