// The "vp-note-images" worker: reads and stores attached files, runs copies
// beside saved playlists and relay tasks off the UI thread, and hands results
// back for the UI thread's pump.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "review/review_notes.h"

enum NoteImageJobKind : int32_t {
  kNoteJobAttach = 0,
  kNoteJobTile = 3,
  kNoteJobFull = 4,
  kNoteJobCopy = 5,
  kNoteJobNotice = 6,
  kNoteJobRelay = 7,
  kNoteJobUiTask = 8,
};

struct NoteImageJob {
  int32_t kind = kNoteJobAttach;
  int32_t row = -1;
  std::string media_path;
  std::string source;
  NoteAttachment attachment;
  std::function<void()> task;
};

struct NoteImageResult {
  int32_t kind = kNoteJobAttach;
  int32_t row = -1;
  std::string media_path;
  int32_t code = 0;
  NoteAttachment attachment;
  NoteAttachment image;
  bool found = false;
  std::vector<unsigned char> pixels;  // RGBA, rows top to bottom
  int32_t width = 0;
  int32_t height = 0;
  std::string notice;
  bool warning = false;
  std::function<void()> task;
};

struct NoteImageQueues {
  std::mutex mutex;
  std::condition_variable jobReady;
  std::deque<NoteImageJob> jobs;
  std::deque<NoteImageResult> results;
  std::atomic<bool> resultsPending{false};
  bool workerStarted = false;
  bool stopping = false;
  int32_t jobsOutstanding = 0;
  int32_t running_kind = -1;  // the job on the worker now, -1 none
  std::atomic<int32_t> copiesInFlight{0};
  std::condition_variable copiesDone;
};

NoteImageQueues& NoteImages();

// Wakes the UI thread after results were handed in; the player installs it.
void SetNoteImageWake(void (*wake)());

void QueueNoteImageJob(NoteImageJob job);
// Runs a copy task ahead of queued decodes.
void RunOnNoteImageWorker(std::function<void()> task);
// Waits up to `timeout_ms` for the copy tasks; logs and answers false when
// some were still running then.
bool WaitNoteImageCopies(int timeout_ms);
// Ends the worker after its current job (close, after the copies were waited for).
void StopNoteImageWorker();
// Runs `task` on the UI thread at its next pump.
void ApplyOnRenderThread(std::function<void()> task);
// Shows a notice about note images; any thread.
void PostNoteImageNotice(const std::string& text, bool warning);

// Kind 0's work: the file at `path` read and added to the store; only a
// regular file is opened, so a FIFO or a device can never block the worker.
NoteAttachmentStore::Added AttachFileToStore(NoteAttachmentStore& store, const std::string& path);

// Jobs of one kind queued or running.
int32_t NoteImageJobsOfKind(int32_t kind);
// Results still waiting for the UI thread plus jobs queued or running.
int32_t NoteImagesPending();

namespace NoteImageDetail {
// The decode step of tile and viewer jobs; installed by the decoder.
using Decoder = void (*)(const NoteImageJob& job, NoteImageResult& result);
void SetDecoder(Decoder decoder);
// For tests: the thread starter, so a failed start can be seen.
using Starter = bool (*)(void (*body)());
void SetStarterForTests(Starter starter);
}  // namespace NoteImageDetail
