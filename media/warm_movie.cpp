/*
 * Hands one opened decoder from a worker to movie thread A through a single slot guarded by a
 * mutex. Announce marks the slot as being prepared, Prepare opens the movie without holding the
 * lock and files the result, and Take waits for it, checks that it still fits and moves it out.
 * The slot's path ties the steps together: when it no longer matches, the slot was discarded or
 * replaced and the late result is dropped.
 */
#include "media/warm_movie.h"

#include <pthread.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "app/core/thread_names.h"
#include "media/ffmpeg_decoder.h"
#include "media/file_version.h"

namespace WarmMovie {

namespace {

struct Slot {
  std::string path;  // empty: nothing announced or kept
  bool preparing = false;
  bool abandoned = false;  // A opened another movie while this was prepared
  float scale = 1.0f;
  bool native_hw = false;
  FileVersion version;
  std::unique_ptr<FFmpegDecoder> decoder;  // null when the open or the read failed
  std::vector<std::string> lines;          // what the decoder would have printed
};

struct State {
  std::mutex mutex;
  std::condition_variable done;
  Slot slot;
  Outcome last = Outcome::kNone;
};

// Never deleted, so a worker still running at exit does not find its mutex destroyed.
State& S() {
  static State* s = new State();
  return *s;
}

}  // namespace

void Announce(const std::string& path) {
  State& s = S();
  // Declared outside the lock so that the old decoder is closed after the mutex is released.
  std::unique_ptr<FFmpegDecoder> old;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    old = std::move(s.slot.decoder);
    s.slot = Slot{};
    s.slot.path = path;
    s.slot.preparing = !path.empty();
  }
}

void Prepare(const std::string& path, float scale, bool native_hw, const std::string& reader_thread) {
  if (path.empty()) return;
  {
    std::lock_guard<std::mutex> lock(S().mutex);
    Slot& slot = S().slot;
    // Covers a call without a matching Announce: the slot is claimed here, so Take can wait for
    // it.
    if (slot.path != path || !slot.preparing) {
      slot = Slot{};
      slot.path = path;
      slot.preparing = true;
    }
  }
  // The version is taken before the open, so a change while it runs shows.
  const FileVersion version = FileVersionNow(path);
  std::unique_ptr<FFmpegDecoder> decoder;
  std::vector<std::string> lines;
  // The decoder's lines are held back because they are printed only if A takes this decoder.
  HoldDecoderLinesOnThisThread(&lines);
  char own_name[16] = {};
  const bool named = pthread_getname_np(pthread_self(), own_name, sizeof own_name) == 0;
  if (!reader_thread.empty()) ThreadNames::SetCurrentThreadName(reader_thread);
  try {
    decoder = std::make_unique<FFmpegDecoder>();
    decoder->playback = true;
    if (!decoder->Open(path, 0, scale, native_hw) || !decoder->ReadAhead()) decoder.reset();
  } catch (...) {
    decoder.reset();  // A opens the movie itself
  }
  if (named) pthread_setname_np(pthread_self(), own_name);
  HoldDecoderLinesOnThisThread(nullptr);

  State& s = S();
  std::unique_ptr<FFmpegDecoder> unused;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    Slot& slot = s.slot;
    // A decoder that nobody will take moves to unused, which is destroyed once the lock is gone.
    if (slot.path != path) {
      unused = std::move(decoder);  // replaced or discarded meanwhile
    } else if (slot.abandoned) {
      unused = std::move(decoder);
      slot = Slot{};
    } else {
      slot.scale = scale;
      slot.native_hw = native_hw;
      slot.version = version;
      slot.decoder = std::move(decoder);
      slot.lines = std::move(lines);
      // Also reached with a null decoder after a failed open; Take then wakes and answers
      // kNotOpened.
      slot.preparing = false;
    }
  }
  s.done.notify_all();
}

Outcome Take(const std::string& path, float scale, bool native_hw, FFmpegDecoder& into) {
  State& s = S();
  Slot taken;
  Outcome outcome = Outcome::kNone;
  {
    std::unique_lock<std::mutex> lock(s.mutex);
    if (s.slot.path.empty()) {
      s.last = Outcome::kNone;
      return Outcome::kNone;
    }
    if (s.slot.path != path) {
      // Not waited for: the worker drops it when it is done.
      if (s.slot.preparing) {
        s.slot.abandoned = true;
      } else {
        taken = std::move(s.slot);
        s.slot = Slot{};
      }
      s.last = Outcome::kOtherPath;
      return Outcome::kOtherPath;
    }
    // The wait also ends when the path changes, since Discard clears the slot and wakes the
    // waiter.
    s.done.wait(lock, [&s, &path] { return !s.slot.preparing || s.slot.path != path; });
    if (s.slot.path != path) {
      s.last = Outcome::kNone;  // discarded while it was waited for
      return Outcome::kNone;
    }
    // The slot is emptied before the checks, so a refused decoder is not offered again; it is
    // freed when taken goes out of scope, after the lock.
    taken = std::move(s.slot);
    s.slot = Slot{};
    if (!taken.decoder) {
      outcome = Outcome::kNotOpened;
    } else if (!(taken.scale == scale) || taken.native_hw != native_hw) {
      outcome = Outcome::kOtherSetup;
    } else if (!SameFileVersion(taken.version, FileVersionNow(path))) {
      outcome = Outcome::kFileChanged;
    } else {
      outcome = Outcome::kTaken;
    }
    s.last = outcome;
  }
  if (outcome == Outcome::kTaken) {
    into.TakeOver(std::move(*taken.decoder));
    PrintDecoderLines(taken.lines);
  }
  return outcome;
}

Outcome LastOutcome() {
  std::lock_guard<std::mutex> lock(S().mutex);
  return S().last;
}

void Discard() {
  State& s = S();
  std::unique_ptr<FFmpegDecoder> old;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    old = std::move(s.slot.decoder);
    s.slot = Slot{};
  }
  s.done.notify_all();
}

}  // namespace WarmMovie
