/*
 * Feeds the dictation service with sound, from the microphone or from a WAV file. Both paths wrap
 * float samples into packets that carry a source number and a start time, and push them to the
 * service; a last mark tells it that the source has ended. Microphone samples arrive through a
 * callback on miniaudio's thread, while opening and closing happen on the UI thread. File
 * injection runs on its own detached thread, counted in LiveThreads.
 */
#include "app/dictation/dictation_input.h"

#include <chrono>
#include <utility>

#include <miniaudio.h>

#include "app/core/log.h"
#include "app/core/thread_names.h"
#include "app/dictation/dictation_control.h"
#include "review/dictation/wav_input.h"

DictationRuntime::Capture g_dictation_mic;
// 0 while no microphone is open; real source numbers start at 1.
std::uint64_t g_dictation_mic_source = 0;
std::uint64_t g_dictation_next_source = 1;
std::mutex g_dictation_inject_mut;
std::string g_dictation_inject_error;

namespace dictation_input_detail {
// When set, this opens the input in place of miniaudio, and the context and device below stay
// unused.
std::function<std::string(DictationRuntime::Capture&)> g_open_device;
}  // namespace dictation_input_detail

namespace {

ma_context g_mic_context;
ma_device g_mic_device;
// These flags record how far an opening got, so that CloseDevice undoes just that part.
bool g_mic_context_inited = false;
bool g_mic_device_inited = false;

void OnCapture(ma_device* device, void* /*output*/, const void* input, ma_uint32 frames) {
  auto* capture = static_cast<DictationRuntime::Capture*>(device->pUserData);
  // With one channel a frame is one sample, so the frame count serves as the sample count.
  if (input && frames > 0 && capture && capture->sink) capture->sink(static_cast<const float*>(input), frames);
}

void CloseDevice() {
  // The device goes before the context it was created from.
  if (g_mic_device_inited) ma_device_uninit(&g_mic_device);
  if (g_mic_context_inited) ma_context_uninit(&g_mic_context);
  g_mic_device_inited = false;
  g_mic_context_inited = false;
  g_dictation_mic.open = false;
}

std::string OpenDevice(DictationRuntime::Capture& capture) {
  if (dictation_input_detail::g_open_device) return dictation_input_detail::g_open_device(capture);
  ma_device_config config = ma_device_config_init(ma_device_type_capture);
  config.capture.format = ma_format_f32;
  config.capture.channels = 1;
  config.sampleRate = 16000;
  config.dataCallback = OnCapture;
  // The device keeps this pointer, so the capture must outlive it.
  config.pUserData = &capture;
  // Every back end but the null one: its silent "device" is no microphone,
  // and dictation would seem to listen while hearing nothing.
  ma_backend backends[ma_backend_null];
  for (int i = 0; i < ma_backend_null; ++i) backends[i] = static_cast<ma_backend>(i);
  if (ma_context_init(backends, ma_backend_null, nullptr, &g_mic_context) != MA_SUCCESS)
    return "no microphone could be opened";
  g_mic_context_inited = true;
  if (ma_device_init(&g_mic_context, &config, &g_mic_device) != MA_SUCCESS) {
    CloseDevice();
    return "no microphone could be opened";
  }
  g_mic_device_inited = true;
  capture.open = true;
  if (ma_device_start(&g_mic_device) != MA_SUCCESS) {
    CloseDevice();
    return "the microphone refused to start";
  }
  return {};
}

}  // namespace

std::int64_t DictationNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// An already open microphone counts as success. Each attempt takes a new source number, even if
// the device then refuses.
std::string StartDictationMic() {
  if (g_dictation_mic.open) return {};
  const std::shared_ptr<DictationThread::Service> service = g_dictation;
  if (!service || service->Read().state != DictationThread::kReady) return "the dictation is not ready";
  const std::uint64_t source = g_dictation_next_source++;
  if (g_dictation_mic.open) CloseDevice();
  // Holds its own reference to the service, which lives at least until the sink is cleared.
  g_dictation_mic.sink = [service, source](const float* samples, std::uint32_t n) {
    DictationInput::SamplePacket p;
    p.source = source;
    // The block has just ended, so its start lies n samples back, at 62500 ns each for 16 kHz: 160
    // samples give 10 ms. The cast makes the product 64-bit.
    p.startNs = DictationNowNs() - static_cast<std::int64_t>(n) * 62500;
    // Copied because miniaudio's buffer is valid just during the callback.
    p.samples.assign(samples, samples + n);
    service->Push(std::move(p));
  };
  // The sink is set before this, as samples can arrive as soon as the device starts.
  const std::string refused = OpenDevice(g_dictation_mic);
  if (!refused.empty()) {
    g_dictation_mic.open = false;
    g_dictation_mic.sink = nullptr;
    return refused;
  }
  g_dictation_mic.open = true;
  g_dictation_mic_source = source;
  return {};
}

void StopDictationMic() {
  if (!g_dictation_mic.open) return;
  CloseDevice();
  // Cleared after the device is closed, when no callback can still be using it.
  g_dictation_mic.sink = nullptr;
  if (const std::shared_ptr<DictationThread::Service> service = g_dictation) {
    DictationInput::SamplePacket end;
    end.source = g_dictation_mic_source;
    end.endsSource = true;
    service->Push(std::move(end));
  }
  g_dictation_mic_source = 0;
}

namespace {
bool g_talk_opened = false;
}  // namespace

// Opens the microphone on a press and closes it once the key is no longer held. A microphone that
// was already open at the press is left open on release. After a press the function returns at
// once, so the closing happens in a later call at the earliest.
void DictationPushToTalk(bool pressed, bool held) {
  // The microphone may have been closed elsewhere; a stale flag would let a later release close
  // one that the key did not open.
  if (!g_dictation_mic.open) g_talk_opened = false;
  if (pressed && !g_dictation_mic.open) {
    const std::string refused = StartDictationMic();
    if (refused.empty()) g_talk_opened = true;
    else LogMsg("[Dictation] push to talk: " + refused);
    return;
  }
  if (g_talk_opened && !held) {
    StopDictationMic();
    g_talk_opened = false;
  }
}

// Body of the injection thread: the whole file becomes a single paced packet that also ends its
// source. The error text is written on success too, which clears an earlier one.
void InjectDictationWav(std::shared_ptr<DictationThread::Service> service, std::uint64_t source,
                        std::string path) {
  DictationInput::WavAudio wav = DictationInput::ReadWavFile(path);
  std::string error;
  if (wav.ok) {
    DictationInput::SamplePacket p;
    p.source = source;
    p.startNs = DictationNowNs();
    p.paced = true;
    p.endsSource = true;
    p.samples = std::move(wav.samples);
    if (service) service->Push(std::move(p));
  } else {
    error = wav.error;
  }
  {
    std::lock_guard<std::mutex> lock(g_dictation_inject_mut);
    g_dictation_inject_error = error;
  }
  // The reference is dropped before the count falls, because the exit wait takes a count of 0 to
  // mean that the threads are done with the service.
  service.reset();
  --DictationThread::LiveThreads();
}

void StartDictationInjection(std::shared_ptr<DictationThread::Service> service, std::uint64_t source,
                             std::string path) {
  // Counted before the thread exists, so a wait at exit cannot miss one that has not begun to run.
  // The detached thread is never joined; this count is how it is awaited.
  ++DictationThread::LiveThreads();
  ThreadNames::StartNamedThread("vp-dict-inject", InjectDictationWav, std::move(service), source,
                                std::move(path))
      .detach();
}
