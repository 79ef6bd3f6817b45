// The microphone's open and close around the service, with the capture
// device replaced (this machine has none; the real refusal is checked end to
// end): refusals, source numbers, the packets of the sink and the end of
// source, and push-to-talk opening and closing only what it opened.
#include "app/dictation/dictation_input.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/dictation/dictation_control.h"

namespace {

// A service that stays loading until the test calls it ready.
std::shared_ptr<DictationThread::Service> LoadingService() {
  DictationThread::Config c;
  c.load = [](const std::atomic<bool>& cancel) {
    while (!cancel.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return DictationThread::LoadedEngine{};
  };
  return DictationThread::Service::Start(std::move(c));
}

void SetReady(DictationThread::Service& s) {
  std::lock_guard<std::mutex> lock(s.statusMutex);
  s.state = DictationThread::kReady;
}

std::vector<DictationInput::SamplePacket> TakePackets(DictationThread::Service& s) {
  std::lock_guard<std::mutex> lock(s.queueMutex);
  std::vector<DictationInput::SamplePacket> out(s.packets.begin(), s.packets.end());
  s.packets.clear();
  s.queuedSamples = 0;
  return out;
}

struct FakeDevice {
  int opens = 0;
  std::string refusal;
  FakeDevice() {
    dictation_input_detail::g_open_device = [this](DictationRuntime::Capture& c) {
      ++opens;
      if (refusal.empty()) c.open = true;
      return refusal;
    };
  }
  ~FakeDevice() {
    StopDictationMic();
    dictation_input_detail::g_open_device = nullptr;
    if (g_dictation) g_dictation->Stop();
    g_dictation.reset();
  }
};

}  // namespace

TEST(DictationMic, OpensOnlyForAReadyServiceAndEndsItsPhraseOnClose) {
  FakeDevice device;
  EXPECT_EQ(StartDictationMic(), "the dictation is not ready");  // no service
  g_dictation = LoadingService();
  const std::uint64_t next = g_dictation_next_source;
  EXPECT_EQ(StartDictationMic(), "the dictation is not ready");  // loading
  EXPECT_EQ(g_dictation_next_source, next);
  EXPECT_EQ(device.opens, 0);

  SetReady(*g_dictation);
  ASSERT_EQ(StartDictationMic(), "");
  EXPECT_TRUE(g_dictation_mic.open);
  EXPECT_EQ(g_dictation_mic_source, next);
  EXPECT_EQ(g_dictation_next_source, next + 1);
  EXPECT_EQ(StartDictationMic(), "");  // already open: no new number, no new device
  EXPECT_EQ(g_dictation_next_source, next + 1);
  EXPECT_EQ(device.opens, 1);

  // A captured buffer becomes one packet stamped with its first sample's time.
  const std::vector<float> buffer(160, 0.25f);
  const std::int64_t before = DictationNowNs();
  ASSERT_TRUE(g_dictation_mic.sink);
  g_dictation_mic.sink(buffer.data(), 160);
  auto packets = TakePackets(*g_dictation);
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_EQ(packets[0].source, next);
  EXPECT_FALSE(packets[0].paced);
  EXPECT_FALSE(packets[0].endsSource);
  EXPECT_EQ(packets[0].samples, buffer);
  EXPECT_LE(packets[0].startNs, DictationNowNs() - 160 * 62500);
  EXPECT_GE(packets[0].startNs, before - 160 * 62500);

  StopDictationMic();
  EXPECT_FALSE(g_dictation_mic.open);
  EXPECT_EQ(g_dictation_mic_source, 0u);
  packets = TakePackets(*g_dictation);
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_EQ(packets[0].source, next);
  EXPECT_TRUE(packets[0].endsSource);
  EXPECT_TRUE(packets[0].samples.empty());
  StopDictationMic();  // closed: nothing more
  EXPECT_TRUE(TakePackets(*g_dictation).empty());

  // A device that cannot open uses up its number and says why.
  device.refusal = "no microphone could be opened";
  EXPECT_EQ(StartDictationMic(), "no microphone could be opened");
  EXPECT_FALSE(g_dictation_mic.open);
  EXPECT_EQ(g_dictation_next_source, next + 2);
}

TEST(DictationMic, PushToTalkClosesOnlyWhatItOpened) {
  FakeDevice device;
  g_dictation = LoadingService();
  SetReady(*g_dictation);

  DictationPushToTalk(true, true);
  EXPECT_TRUE(g_dictation_mic.open);
  DictationPushToTalk(false, true);  // still held
  EXPECT_TRUE(g_dictation_mic.open);
  DictationPushToTalk(false, false);  // released
  EXPECT_FALSE(g_dictation_mic.open);
  ASSERT_EQ(TakePackets(*g_dictation).size(), 1u);  // its end of source

  // Opened by the Dictate button: a press and release leave it open.
  ASSERT_EQ(StartDictationMic(), "");
  DictationPushToTalk(true, true);
  DictationPushToTalk(false, false);
  EXPECT_TRUE(g_dictation_mic.open);
  StopDictationMic();

  // Stopping dictation closes a microphone push-to-talk opened.
  DictationPushToTalk(true, true);
  ASSERT_TRUE(g_dictation_mic.open);
  StopDictation();
  EXPECT_FALSE(g_dictation_mic.open);
  EXPECT_FALSE(g_dictation);
}
