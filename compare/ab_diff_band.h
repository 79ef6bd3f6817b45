// Which frames of an A/B comparison differ, worked out in the background
// from the frames already in the RAM cache: each frame is reduced to a
// 256 x 256 luma signature, the two signatures are compared by 8 x 8 block
// sums and a 2 x 2 marked-sample test, and the runs of differing frames are
// published by generation for the timeline's band. Frames that are not in
// the cache are never decoded here; they are retried later.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace AbDifference {

enum SampleType : int { kU8 = 0, kHalf = 1, kFloat = 2, kU16 = 3 };

// A decoded frame as a signature reads it.
struct ImageView {
  const std::uint8_t* data = nullptr;
  std::size_t bytes = 0;
  int width = 0, height = 0;
  int channels = 0;     // 3 or 4 accepted
  int sample_type = 0;  // SampleType; anything else is unreadable
};

constexpr int kSide = 256;

struct BandSignature {
  bool valid = false;
  std::vector<std::uint8_t> luma;  // kSide rows of kSide samples
  std::string why_invalid;         // for the log, when not valid
};
BandSignature BandSignatureOf(const ImageView& view);

struct BandDistance {
  float mean = 0, max = 0;
  bool block_flag = false;  // a 2 x 2 square of samples differing by more than 25
};
BandDistance BandDistanceOf(const BandSignature& a, const BandSignature& b);
bool FrameDiffers(const BandDistance& d);

// Consecutive indices in state 2 as inclusive (first, last) pairs.
using Runs = std::vector<std::pair<std::int32_t, std::int32_t>>;
Runs RunsOfStates(const std::vector<std::uint8_t>& states);

}  // namespace AbDifference

// What one comparison compares; a locked track is compared at its locked
// frame for every index.
struct AbBandPair {
  std::string key_a, key_b;
  std::int32_t layer_a = 0, layer_b = 0;
  std::int32_t count_a = 0, count_b = 0;
  std::int32_t offset_b = 0;
  bool lock_a = false, lock_b = false;
  std::int32_t locked_a = 0, locked_b = 0;
  bool operator==(const AbBandPair&) const = default;
};

// A frame fetched for the band: `keep` holds its memory alive while
// `view` is read.
struct AbBandFrame {
  std::shared_ptr<const void> keep;
  AbDifference::ImageView view;
};

class AbDifferenceBand {
 public:
  using Fetch = std::function<AbBandFrame(const std::string& key, std::int32_t frame, std::int32_t layer)>;
  AbDifferenceBand(Fetch fetch, std::function<void()> notify, std::function<void(const std::string&)> log = {});
  ~AbDifferenceBand();  // stops and joins the worker
  AbDifferenceBand(const AbDifferenceBand&) = delete;
  AbDifferenceBand& operator=(const AbDifferenceBand&) = delete;

  // New inputs empty the states and runs; starts the worker when needed.
  void Watch(const AbBandPair& pair);
  // A pause holds the worker; clearing it gives it 30 new tries.
  void SetPaused(bool paused);
  bool Paused() const;
  // Stops and joins the worker (the fetch is never called afterwards).
  void Stop();

  // The runs when the generation differs from `seen` (which is updated).
  bool RunsIfNew(std::uint64_t& seen, AbDifference::Runs& out);
  struct Facts {
    std::uint64_t generation = 0;
    std::int32_t decided = 0, different = 0, undecided = 0;
    std::int32_t idle_passes = 0;
    bool worker = false, idle = true, paused = false;
  };
  Facts FactsNow() const;

 private:
  void Run();
  bool HasWorkLocked() const;

  Fetch fetch_;
  std::function<void()> notify_;
  std::function<void(const std::string&)> log_;
  mutable std::mutex mut_;
  std::condition_variable cv_;
  std::thread worker_;
  bool paused_ = false, stop_ = false, idle_ = true, states_ready_ = false;
  int idle_passes_ = 0;
  std::uint64_t generation_ = 0, input_generation_ = 0;
  AbBandPair pair_;
  std::vector<std::uint8_t> states_;
  AbDifference::Runs runs_;
  std::string last_invalid_;  // logged once per reason
};
