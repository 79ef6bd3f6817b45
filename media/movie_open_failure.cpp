/*
 * Keeps, for each of two tracks, the last failed open together with counters of open attempts and
 * reopen requests; the failure record is written and copied out whole under the track's mutex,
 * while the counters are atomics that need no lock.
 */
#include "media/movie_open_failure.h"

#include <atomic>
#include <mutex>

namespace {

struct Track {
  std::mutex mut;
  MovieOpenFailure failure;
  std::atomic<std::uint64_t> attempts{0};
  std::atomic<std::uint64_t> reopen_turn{0};
};

Track& Of(int track) {
  // Not deleted, so a thread still running while statics are destroyed finds the mutexes alive.
  static Track* tracks = new Track[2];
  return tracks[track == 1 ? 1 : 0];
}

}  // namespace

void RecordMovieOpenFailure(int track, const std::string& path, bool missing) {
  Track& t = Of(track);
  std::lock_guard<std::mutex> lock(t.mut);
  t.failure.path = path;
  t.failure.missing = missing;
  ++t.failure.serial;
}

void ClearMovieOpenFailure(int track) {
  Track& t = Of(track);
  std::lock_guard<std::mutex> lock(t.mut);
  // serial keeps its value, so the next failure still gets a number not used before.
  t.failure.path.clear();
  t.failure.missing = false;
}

MovieOpenFailure MovieOpenFailureOf(int track) {
  Track& t = Of(track);
  std::lock_guard<std::mutex> lock(t.mut);
  return t.failure;
}

void CountMovieOpenAttempt(int track) { Of(track).attempts.fetch_add(1); }
std::uint64_t MovieOpenAttempts(int track) { return Of(track).attempts.load(); }

void AskMovieReopen(int track) { Of(track).reopen_turn.fetch_add(1); }
std::uint64_t MovieReopenTurn(int track) { return Of(track).reopen_turn.load(); }

bool FileStandsAsBefore(const FileVersion& before, const FileVersion& now) {
  if (!before.known && !now.known) return true;
  return SameFileVersion(before, now);
}
