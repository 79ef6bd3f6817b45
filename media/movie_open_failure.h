// What the movie threads learnt when a file would not open. A file that
// failed is not tried again until something changes: the file on disk (it
// appears, or is written), the path asked for (a relink, another row), or the
// main loop showing the row again. The main loop reads the record to stop the
// spinner and to tell the user.
#pragma once

#include <cstdint>
#include <string>

#include "media/file_version.h"

struct MovieOpenFailure {
  std::string path;        // empty: the track's last open did not fail
  bool missing = false;    // nothing is at the path
  std::uint64_t serial = 0;  // grows with every failure recorded
};

// Track 0 is A, 1 is B.
void RecordMovieOpenFailure(int track, const std::string& path, bool missing);
void ClearMovieOpenFailure(int track);
MovieOpenFailure MovieOpenFailureOf(int track);

// Opens the track's thread has tried since the start (a figure for the
// automation status: a file that cannot open must not be tried in a loop).
void CountMovieOpenAttempt(int track);
std::uint64_t MovieOpenAttempts(int track);

// The main loop shows a row (again): a failed file is worth one more try.
void AskMovieReopen(int track);
std::uint64_t MovieReopenTurn(int track);

// Whether the file stands as it stood when it failed: both looks found
// nothing, or both found the same unchanged file.
bool FileStandsAsBefore(const FileVersion& before, const FileVersion& now);
