// A movie opened ahead of movie thread A. The first launch movie is opened
// and its first picture read while the window is being made; A takes that
// decoder when it opens the same file, unchanged, at the same scale, and
// opens the movie itself otherwise.
#pragma once

#include <string>

class FFmpegDecoder;

namespace WarmMovie {

enum class Outcome {
  kNone,         // nothing was prepared
  kTaken,        // A took the prepared decoder
  kOtherPath,    // A opened another movie: the prepared one was dropped
  kOtherSetup,   // A wanted another scale or decode route
  kFileChanged,  // the file changed on disk after it was opened ahead
  kNotOpened,    // the movie could not be opened or its first picture read
};

// Says that `path` is being prepared, before the worker that prepares it
// starts, so that a Take that comes early waits for it.
void Announce(const std::string& path);

// Opens `path` as movie thread A opens a new clip (automatic threads, the
// output scale and decode route given, reading for playback), reads its
// first picture ahead and keeps it for A. Runs on the calling thread, which
// meanwhile bears A's name `reader_thread`: the decoder's own threads are
// named after the thread that makes them, and they are A's.
void Prepare(const std::string& path, float scale, bool native_hw, const std::string& reader_thread);

// Movie thread A, opening `path` at `scale`: moves the prepared decoder into
// `into` (keeping into's audio sink) and returns kTaken, waiting for one
// still being prepared; any other answer leaves `into` as it was. What was
// prepared is used at most once.
Outcome Take(const std::string& path, float scale, bool native_hw, FFmpegDecoder& into);

// What the last Take answered.
Outcome LastOutcome();

// Frees what was not taken (the close, after the worker has ended).
void Discard();

}  // namespace WarmMovie
