// What track A shows: a movie, or a frame sequence under its clip key, and
// the row whose frame rate the playback clock took. The media switch, the
// automation commands and the loop's own passes change it through here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct LoopState;
struct PictureUploader;

// The clip key of the sequence installed on track A (empty when none): the
// decode workers take its frame files from track A's store only for it.
std::string TrackASequenceKey();

class TrackAMedia {
 public:
  TrackAMedia(LoopState& st, PictureUploader& uploader) : st_(st), uploader_(uploader) {}

  // Puts a movie on track A (empty clears it).
  void ShowMovie(const std::string& path);
  // Puts a frame list on track A under `key`, the playhead kept.
  void InstallSequence(const std::vector<std::string>& frames, const std::string& key);
  // Track A's sequence key, published for the decode workers with it.
  void SetSequenceKey(const std::string& key);
  // The clock takes the row's frame rate.
  void TakeRowRate(std::int32_t row);
  // The clip key on screen: the movie's, else the sequence's (empty: none).
  const std::string& ShownClip() const { return movie.empty() ? seq : movie; }
  // Frames of what track A shows (0 while unknown).
  std::int32_t FrameCount() const;

  std::string movie;              // the movie's clip key, empty for a sequence
  std::string seq;                // the sequence's clip key when track A shows one
  std::int32_t known_count = -1;  // the frame count the loop last saw
  std::int32_t rate_row = -1;     // the row whose rate the clock took

 private:
  LoopState& st_;
  PictureUploader& uploader_;
};
