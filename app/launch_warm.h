// The warm start of the first launch movie. As soon as this process knows it
// is the player, before the window, workers probe the movie as its playlist
// add will and open it for movie thread A with its first picture read; the
// add and A, each in its own step, find that work done and use it when the
// file is unchanged (else they do it themselves, as without a warm start).
#pragma once

#include <string>
#include <thread>
#include <vector>

// The launch file that becomes track A's movie: the first whose extension
// names a movie, as given; empty when none.
std::string FirstLaunchMovie(const std::vector<std::string>& launch_files);
// Whether a launch file is anything but a movie (a still, a sequence, a
// folder, a playlist), whose first picture needs the image library.
bool LaunchNeedsImageLibrary(const std::vector<std::string>& launch_files);

class LaunchWarmStart {
 public:
  LaunchWarmStart() = default;
  ~LaunchWarmStart() { Finish(); }
  LaunchWarmStart(const LaunchWarmStart&) = delete;
  LaunchWarmStart& operator=(const LaunchWarmStart&) = delete;

  // Starts the work for `movie` (nothing for an empty path).
  void Start(const std::string& movie);
  // Waits for the workers and frees what nobody took. Called before the
  // libraries are torn down; safe to call twice.
  void Finish();

 private:
  std::thread probe_;
  std::thread movie_;
};
