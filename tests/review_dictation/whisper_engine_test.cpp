/*
 * Checks the choice of a speech model for the machine, the refusals of the model loader, the log
 * filter and the whisper engine itself. The choice is a plain function over a list of devices, so
 * its cases need no hardware. The loader reports missing models through a global list guarded by a
 * mutex, and a generation number tells a current load from a stale one. The engine is loaded with
 * the tiny model, used once, then aborted for good.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include <ggml.h>

#include "dictation_fixtures.h"
#include "review/dictation/dictation_engine.h"
#include "review/dictation/model_ready.h"

using DictationEngine::ChooseEngine;
using DictationEngine::VulkanDevice;

TEST(DictationEngine, DeviceChoice) {
  // 2^31 bytes, the least memory that makes a graphics device acceptable; the limit itself is
  // included.
  const std::uint64_t two_gib = 2147483648ull;
  const struct {
    const char* name;
    std::vector<VulkanDevice> devices;
    std::int32_t model, onCpu, device, hangover;
  } cases[] = {
      {"no device", {}, 1, 1, -1, 500},
      {"integrated only", {{"Intel UHD", true, 8 * two_gib}}, 1, 1, -1, 500},
      {"software renderer", {{"LLVMpipe (LLVM 15)", false, 8 * two_gib}}, 1, 1, -1, 500},
      {"lavapipe, swiftshader, basic render",
       {{"lavapipe", false, 8 * two_gib}, {"SwiftShader Device", false, 8 * two_gib},
        {"Microsoft Basic Render Driver", false, 8 * two_gib}},
       1, 1, -1, 500},
      {"one byte under 2 GiB", {{"Radeon", false, two_gib - 1}}, 1, 1, -1, 500},
      {"exactly 2 GiB", {{"Radeon", false, two_gib}}, 0, 0, 0, 400},
      {"the first acceptable wins, counting the integrated before it",
       {{"Intel UHD", true, two_gib}, {"GeForce A", false, 4 * two_gib}, {"GeForce B", false, 4 * two_gib}}, 0, 0,
       1, 400},
  };
  for (const auto& c : cases) {
    const auto got = ChooseEngine(c.devices, 4);
    EXPECT_EQ(got.model, c.model) << c.name;
    EXPECT_EQ(got.onCpu, c.onCpu) << c.name;
    // The index counts in the full device list, refused entries too: with an integrated device at
    // 0, the first acceptable one is 1. Without any it is -1, so the description is compared for a
    // chosen device alone.
    EXPECT_EQ(got.device, c.device) << c.name;
    EXPECT_EQ(got.hangoverMs, c.hangover) << c.name;
    EXPECT_EQ(got.threads, 4) << c.name;
    if (c.device >= 0) {
      EXPECT_EQ(got.deviceDescription, c.devices[static_cast<std::size_t>(c.device)].description) << c.name;
    }
  }
  EXPECT_EQ(DictationEngine::EngineLabel(ChooseEngine({}, 4)), "whisper small q5_1 cpu");
  EXPECT_EQ(DictationEngine::EngineLabel(ChooseEngine({{"GeForce", false, two_gib}}, 4)),
            "whisper large-v3-turbo q5_0 gpu");
  // The count is capped at 4. std::thread::hardware_concurrency may answer 0 when it does not
  // know, and 0 gives 4 as well.
  for (auto [hc, threads] : std::vector<std::pair<unsigned, int>>{{16, 4}, {4, 4}, {3, 3}, {2, 2}, {1, 1}, {0, 4}})
    EXPECT_EQ(DictationEngine::RecognitionThreads(hc), threads) << hc;
  // No graphics back end is built: the walk finds none.
  EXPECT_TRUE(DictationRuntime::GraphicsDevices().empty());
}

TEST(DictationEngine, LoaderRefusals) {
  std::atomic<bool> cancel{false};
  {
    const auto saved = DictationEngine::detail::g_has_avx2;
    // Stands in for a processor without AVX2. The hook is global, so it is put back right after
    // the call, before a check can leave it changed for later tests.
    DictationEngine::detail::g_has_avx2 = [] { return false; };
    {
      std::lock_guard<std::mutex> lock(g_dictation_needed_mut);
      g_dictation_needed = {{0, "kept", "kept"}};
    }
    const auto r = LoadDictationEngine("/nowhere", "", "", g_dictation_load_generation, cancel);
    DictationEngine::detail::g_has_avx2 = saved;
    EXPECT_FALSE(r.engine);
    EXPECT_EQ(r.error, DictationEngine::kNoAvx2Text);
    EXPECT_EQ(DictationNeededNow().size(), 1u);  // no model check at all
  }
  const auto folder = dictation_fixtures::Dir() / "loader-empty";
  std::filesystem::create_directories(folder);
  {
    // The built-in rows have no fixed revision yet: nothing is fetched.
    std::uint64_t gen = 0;
    {
      std::lock_guard<std::mutex> lock(g_dictation_needed_mut);
      // Raising the number makes this the current load, which may rewrite the list. The row left
      // by the block above is therefore gone afterwards.
      gen = ++g_dictation_load_generation;
    }
    const auto r = LoadDictationEngine(folder.string(), "", "", gen, cancel);
    EXPECT_FALSE(r.engine);
    EXPECT_EQ(r.error, "The speech model small q5_1 has no fixed revision: it is not downloaded.");
    EXPECT_TRUE(DictationNeededNow().empty());
  }
  {
    // A stale load leaves the list alone.
    {
      std::lock_guard<std::mutex> lock(g_dictation_needed_mut);
      g_dictation_needed = {{2, "later", "later"}};
    }
    const auto r = LoadDictationEngine(folder.string(), "", "", g_dictation_load_generation - 1, cancel);
    EXPECT_FALSE(r.engine);
    // Asserted, since the next line would index an empty list otherwise.
    ASSERT_EQ(DictationNeededNow().size(), 1u);
    EXPECT_EQ(DictationNeededNow()[0].url, "later");
  }
  {
    // With no folder named, the load stops with its own sentence instead of trying a relative
    // path.
    const auto r = LoadDictationEngine("", "", "", g_dictation_load_generation, cancel);
    EXPECT_EQ(r.error, "Dictated notes have no folder for their speech models on this computer.");
  }
}

TEST(DictationEngine, QuietLogPassesOnlyErrors) {
  std::vector<std::string> lines;
  std::function<void(const std::string&)> sink = [&lines](const std::string& l) { lines.push_back(l); };
  DictationRuntime::QuietEngineLog(GGML_LOG_LEVEL_WARN, "a warning\n", &sink);
  DictationRuntime::QuietEngineLog(GGML_LOG_LEVEL_INFO, "info\n", &sink);
  DictationRuntime::QuietEngineLog(GGML_LOG_LEVEL_ERROR, nullptr, &sink);
  DictationRuntime::QuietEngineLog(GGML_LOG_LEVEL_ERROR, "bad\n", nullptr);
  DictationRuntime::QuietEngineLog(GGML_LOG_LEVEL_ERROR, "failed to open\n", &sink);
  // Of five calls one gets through, with a prefix added and its line break removed. Warnings,
  // infos, a null text and a null sink are dropped without a crash.
  EXPECT_EQ(lines, std::vector<std::string>{"[Dictation] engine: failed to open\n"});
}

TEST(WhisperEngine, TinyModelLoadsTranscribesAndAborts) {
  DictationRuntime::InstallQuietEngineLog();
  const std::string model = dictation_fixtures::TinyWhisperModel();
  DictationEngine::EngineChoice choice;
  choice.threads = 2;
  std::string error;
  EXPECT_FALSE(DictationRuntime::WhisperEngine::Load(model + ".none", choice, &error, nullptr));
  EXPECT_EQ(error, "the speech model could not be loaded: " + model + ".none");
  // Set before the call, so the load must give no engine although the model file is good.
  std::atomic<bool> cancel{true};
  EXPECT_FALSE(DictationRuntime::WhisperEngine::Load(model, choice, &error, &cancel));

  auto engine = DictationRuntime::WhisperEngine::Load(model, choice, &error, nullptr);
  ASSERT_TRUE(engine) << error;
  EXPECT_TRUE(engine->Prompt().empty());
  const auto t = engine->Transcribe(std::vector<float>(8000, 0.0f), "en");
  EXPECT_TRUE(t.ok) << t.error;
  EXPECT_EQ(t.error, "");

  // An abort during a long transcription ends it.
  std::vector<float> long_audio(16000 * 30, 0.0f);
  // The call borrows engine and long_audio by reference. running is declared after both and a
  // std::async future waits in its destructor, so they outlive the call even if a check below
  // returns early.
  auto running = std::async(std::launch::async, [&] { return engine->Transcribe(long_audio, "en"); });
  // Time for the transcription to get going. An abort that came first would still end it, because
  // the abort stays in force.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  const auto t0 = std::chrono::steady_clock::now();
  engine->Abort();
  ASSERT_EQ(running.wait_for(dictation_fixtures::kAbortBound), std::future_status::ready);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, dictation_fixtures::kAbortBound);
  const auto aborted = running.get();
  EXPECT_FALSE(aborted.ok);
  // Every later call returns at once, without an error text.
  const auto after = engine->Transcribe(std::vector<float>(16000, 0.0f), "en");
  EXPECT_FALSE(after.ok);
  EXPECT_EQ(after.error, "");
}
