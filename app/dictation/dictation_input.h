// Sound into the dictation service: the microphone (miniaudio capture,
// 32-bit float mono at 16 kHz) and injected WAV files read on their own
// thread. Everything but the capture callback and the injection body runs on
// the UI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "review/dictation/dictation_service.h"

namespace DictationRuntime {
// The dictation microphone: its device lives in the .cpp (miniaudio stays
// there); the sink gets every captured buffer.
struct Capture {
  bool open = false;
  std::function<void(const float*, std::uint32_t)> sink;
};
}  // namespace DictationRuntime

extern DictationRuntime::Capture g_dictation_mic;
extern std::uint64_t g_dictation_mic_source;   // 0 while closed
extern std::uint64_t g_dictation_next_source;  // starts at 1
extern std::mutex g_dictation_inject_mut;
extern std::string g_dictation_inject_error;   // under g_dictation_inject_mut

// Empty when the microphone is open (also when it already was), else why not.
std::string StartDictationMic();
// Closes the microphone if open and ends its phrase.
void StopDictationMic();

// Push-to-talk, once per frame: a press opens a closed microphone; the
// release closes it only when push-to-talk opened it.
void DictationPushToTalk(bool pressed, bool held);

// The body of "vp-dict-inject": reads, parses and pushes the file as one
// paced packet that ends its source, stores the outcome, and leaves the count
// of live dictation threads.
void InjectDictationWav(std::shared_ptr<DictationThread::Service> service, std::uint64_t source,
                        std::string path);
// Counts the thread among the live ones and starts it detached.
void StartDictationInjection(std::shared_ptr<DictationThread::Service> service, std::uint64_t source,
                             std::string path);

// The steady clock in nanoseconds, as the service times its packets.
std::int64_t DictationNowNs();

namespace dictation_input_detail {
// Replaces the opening of the capture device (tests): returns "" when
// opened, else the refusal; empty: the real device.
extern std::function<std::string(DictationRuntime::Capture&)> g_open_device;
}  // namespace dictation_input_detail
