/*
 * Picks the first movie among the launch files and runs two workers on it, one opening it and one
 * probing it. Each worker is started on its own, so a failure to start one is logged and leaves
 * the other running. Finish must join both before it discards what is left.
 */
#include "app/launch_warm.h"

#include <exception>

#include "app/core/launch_args.h"
#include "app/core/log.h"
#include "app/core/thread_names.h"
#include "media/clip_scale.h"
#include "media/movie_thread_a.h"
#include "media/warm_movie.h"
#include "playlist/add_media.h"

namespace {

// Judged by the extension alone; the disk is not asked.
bool IsLaunchMovie(const std::string& file) {
  const std::string ext = LaunchFileExtension(file);
  for (const char* m : {"mov", "mp4", "m4v", "mkv", "avi", "mxf", "webm", "mpg", "mpeg", "ts", "mts", "wmv", "flv"})
    if (ext == m) return true;
  return false;
}

}  // namespace

std::string FirstLaunchMovie(const std::vector<std::string>& launch_files) {
  for (const std::string& f : launch_files)
    if (IsLaunchMovie(f)) return f;
  return std::string();
}

bool LaunchNeedsImageLibrary(const std::vector<std::string>& launch_files) {
  for (const std::string& f : launch_files)
    if (!IsLaunchMovie(f)) return true;
  return false;
}

void LaunchWarmStart::Start(const std::string& movie) {
  // Assigning to a std::thread that is still joinable ends the program, so a second Start before
  // Finish does nothing.
  if (movie.empty() || probe_.joinable() || movie_.joinable()) return;
  // The scale and route movie thread A would choose now; A checks them again
  // when it opens the movie and opens it itself when they changed.
  float scale = 1.0f;
  if (!TryGetMemoizedClipScale(movie, scale)) scale = g_proxy_scale.load();
  const bool native_hw = g_hardware_decode_enabled.load();
  WarmMovie::Announce(movie);
  try {
    // Opened under track A's name, which its decoder's own threads take.
    movie_ = ThreadNames::StartNamedThread("vp-launch-warm", [movie, scale, native_hw] {
      WarmMovie::Prepare(movie, scale, native_hw, "vp-video-a");
    });
  } catch (const std::exception& e) {
    WarmMovie::Discard();
    LogMsg(std::string("[Launch] no worker to open the launch movie ahead (") + e.what() + ")");
  }
  try {
    probe_ = ThreadNames::StartNamedThread("vp-launch-probe", [movie] { ProbeMovieAhead(movie); });
  } catch (const std::exception& e) {
    LogMsg(std::string("[Launch] no worker to probe the launch movie ahead (") + e.what() + ")");
  }
}

void LaunchWarmStart::Finish() {
  if (probe_.joinable()) probe_.join();
  if (movie_.joinable()) movie_.join();
  // Comes after the joins, as a worker still running could prepare the movie after the discard; a
  // repeated call finds nothing to join and only discards again.
  WarmMovie::Discard();
}
